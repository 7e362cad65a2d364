/*
 * Collects sub-picture units from sample payloads and draws those due at a given time. Add parses
 * the last unit again after each piece, so a unit becomes drawable once its bytes are all there.
 * HasDue and Render both erase the units that have ended before they look, so time has to move
 * forward between calls unless the list is cleared and filled again. A highlight goes to the units
 * showing at its start time or waits for the unit that starts then.
 */
#include "playback/filters/mpegvideo/dvdsubpicturelist.h"

#include <algorithm>
#include <cstring>

namespace {
// Converts 90 kHz ticks to 100 ns units, 90000 giving 10000000. The cast comes first so that the
// product does not overflow 32 bits.
REFERENCE_TIME FromPts(ULONG pts) { return REFERENCE_TIME(pts) * 10000 / 90; }
}  // namespace

void CDvdSubPictureList::Add(const uint8_t* payload, size_t length, bool timed, REFERENCE_TIME start) {
  if (!timed) {
    if (m_units.empty()) return;
    std::vector<uint8_t>& data = m_units.back().data;
    // A unit's size field has 16 bits: what goes past that is no part of it.
    data.insert(data.end(), payload, payload + std::min(length, kMaxSubPictureUnitBytes - std::min(data.size(), kMaxSubPictureUnitBytes)));
  } else {
    m_units.erase(std::remove_if(m_units.begin(), m_units.end(), [](const Unit& u) { return u.stop == kOpen; }),
                  m_units.end());
    Unit unit;
    unit.start = start;
    unit.data.assign(payload, payload + std::min(length, kMaxSubPictureUnitBytes));
    // The waiting highlight is taken only on an exact match of start times, and moving it leaves
    // none pending.
    if (m_pendingHighlight && FromPts(m_pendingHighlight->StartPTM) == start) unit.highlight = std::move(m_pendingHighlight);
    m_units.push_back(std::move(unit));
  }
  SubPictureControl control;
  Parse(m_units.back(), &control);
}

bool CDvdSubPictureList::Parse(Unit& unit, SubPictureControl* control) {
  unit.forced = false;
  unit.complete = ParseSubPictureControl(unit.data.data(), unit.data.size(), control);
  if (!unit.complete) return false;
  unit.forced = control->forced;
  // The delay counts steps of 1024 ticks at 90 kHz: 90 gives 10000 * 1024 = 10240000, or 1.024 s
  // after the start. Without a stop command the unit stays open until the next timed one drops it.
  if (control->hasStop) unit.stop = unit.start + (REFERENCE_TIME(control->stopDelay) * 10000 / 90) * 1024;
  return true;
}

bool CDvdSubPictureList::IsShown(const Unit& unit, REFERENCE_TIME t) const {
  return unit.complete && unit.start <= t && t < unit.stop && (unit.forced || m_showAll);
}

void CDvdSubPictureList::DropEnded(REFERENCE_TIME t) {
  m_units.erase(std::remove_if(m_units.begin(), m_units.end(), [&](const Unit& u) { return u.stop <= t; }),
                m_units.end());
}

bool CDvdSubPictureList::HasDue(REFERENCE_TIME t) {
  DropEnded(t);
  return std::any_of(m_units.begin(), m_units.end(), [&](const Unit& u) { return IsShown(u, t); });
}

void CDvdSubPictureList::Render(REFERENCE_TIME t, const SubPicturePlanes& planes) {
  DropEnded(t);
  for (Unit& unit : m_units)
    if (IsShown(unit, t)) Draw(unit, planes);
}

void CDvdSubPictureList::Draw(Unit& unit, const SubPicturePlanes& planes) const {
  // The control data is not kept in the unit, so it is parsed again for each drawing.
  SubPictureControl control;
  if (!Parse(unit, &control)) return;
  SubPictureLook look;
  std::memcpy(look.colour, control.colour, 2);
  std::memcpy(look.contrast, control.contrast, 2);
  look.clip = {control.left, control.top, control.right, control.bottom};
  if (const AM_PROPERTY_SPHLI* h = unit.highlight.get()) {
    RECT button = {h->StartX, h->StartY, h->StopX, h->StopY};
    if (!IntersectRect(&look.clip, &look.clip, &button)) return;
    // Its colour and contrast bytes have the layout of the unit's own commands.
    const BYTE* colCon = reinterpret_cast<const BYTE*>(&h->ColCon);
    std::memcpy(look.colour, colCon, 2);
    std::memcpy(look.contrast, colCon + 2, 2);
  }
  DrawSubPictureUnit(unit.data.data(), control, look, m_palette, planes);
}

void CDvdSubPictureList::SetPalette(const SubPicturePaletteEntry palette[16]) {
  // The size comes from the member, since the parameter is just a pointer.
  std::memcpy(m_palette, palette, sizeof(m_palette));
}

bool CDvdSubPictureList::SetHighlight(const AM_PROPERTY_SPHLI& highlight) {
  m_pendingHighlight.reset();
  const REFERENCE_TIME t = FromPts(highlight.StartPTM);
  bool changed = false;
  for (Unit& unit : m_units) {
    if (!(unit.start <= t && t < unit.stop)) continue;
    unit.highlight.reset();
    changed = true;
    if (highlight.HLISS == 0) break;
    unit.highlight.reset(new AM_PROPERTY_SPHLI(highlight));
  }
  // No listed unit covers the start time: the highlight is kept for Add to attach.
  if (!changed && highlight.HLISS != 0) m_pendingHighlight.reset(new AM_PROPERTY_SPHLI(highlight));
  return changed;
}
