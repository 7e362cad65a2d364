// The sub-picture units of a DVD stream as they arrive, in time order, with the navigator's
// palette, highlight and show-all switch; which of them are due and drawing them. Not locked:
// its owner (the sub-picture pin) holds its own lock around every call.
#pragma once

#include "playback/filters/mpegvideo/dvdsubpictureunit.h"

#include "dshowbase/dshowdecls.h"

#include <deque>
#include <memory>
#include <vector>

class CDvdSubPictureList {
public:
  // The payload of one sample (its system headers gone): a timed one starts a unit and drops
  // the units still open; an untimed one continues the last unit.
  void Add(const uint8_t* payload, size_t length, bool timed, REFERENCE_TIME start);
  void Clear() { m_units.clear(); }
  // Drops the units that have ended by t (those never drawn too: units hidden by the show-all
  // switch, say, would otherwise pile up and be scanned at every picture).
  bool HasDue(REFERENCE_TIME t);
  // Drops the units that have ended by t and draws the due ones.
  void Render(REFERENCE_TIME t, const SubPicturePlanes& planes);
  void SetPalette(const SubPicturePaletteEntry palette[16]);
  void SetShowAll(bool showAll) { m_showAll = showAll; }
  // True when a listed unit's highlight changed (the picture then needs drawing again).
  bool SetHighlight(const AM_PROPERTY_SPHLI& highlight);

private:
  struct Unit {
    REFERENCE_TIME start = 0, stop = kOpen;
    std::vector<uint8_t> data;
    std::unique_ptr<AM_PROPERTY_SPHLI> highlight;
    bool forced = false;
    bool complete = false;  // its control sequences parse: it can be drawn
  };
  static const REFERENCE_TIME kOpen = 0x7FFFFFFFFFFFFFFFLL;

  // Reads the unit's control sequences into its stop time and forced flag.
  static bool Parse(Unit& unit, SubPictureControl* control);
  void DropEnded(REFERENCE_TIME t);
  bool IsShown(const Unit& unit, REFERENCE_TIME t) const;
  void Draw(Unit& unit, const SubPicturePlanes& planes) const;

  std::deque<Unit> m_units;
  std::unique_ptr<AM_PROPERTY_SPHLI> m_pendingHighlight;
  SubPicturePaletteEntry m_palette[16] = {};
  bool m_showAll = true;
};
