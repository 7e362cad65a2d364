#include "playback/filters/disc/cdtext.h"

namespace {
constexpr int kTextOffset = 4;
constexpr int kTextBytes = 12;
constexpr BYTE kFirstTextType = 0x80;

int BlockOf(const BYTE* pack) { return (pack[3] >> 4) & 7; }
bool IsDoubleByte(const BYTE* pack) { return (pack[3] & 0x80) != 0; }
int TrackOf(const BYTE* pack) { return pack[1] & 0x7F; }
int CharacterPositionOf(const BYTE* pack) { return pack[3] & 15; }

// Single-byte texts are ISO 8859-1 (ASCII its lower half), whose codes are Unicode's.
CStringW TextFromUnits(const std::vector<WORD>& units) {
  CStringW text;
  for (WORD unit : units) text += static_cast<wchar_t>(unit);
  return text;
}
}  // namespace

void CCdText::Parse(const BYTE* data, size_t size, int lastTrack) {
  for (auto& texts : m_texts) texts.assign(static_cast<size_t>(lastTrack) + 1, CStringW());
  if (!data || size < kHeadSize) return;
  const size_t count = (size - kHeadSize) / kPackSize;
  for (int type = 0; type < 16; ++type) ParseType(data + kHeadSize, count, kFirstTextType + type, lastTrack);
}

// The text fields of a type's packs run on from pack to pack: each track's text ends in a NUL
// and the next track's follows; a lone TAB repeats the text of the track before.
void CCdText::ParseType(const BYTE* packs, size_t count, int packType, int lastTrack) {
  std::vector<CStringW>& texts = m_texts[packType - kFirstTextType];
  std::vector<WORD> current;
  CStringW previous;
  int track = -1;
  for (size_t i = 0; i < count; ++i) {
    const BYTE* pack = packs + i * kPackSize;
    if (pack[0] != packType || BlockOf(pack) != 0) continue;
    // A pack that starts a track's text sets the count right again after a lost pack.
    if (CharacterPositionOf(pack) == 0 || track < 0) {
      track = TrackOf(pack);
      current.clear();
    }
    const bool doubleByte = IsDoubleByte(pack);
    const int unitSize = doubleByte ? 2 : 1;
    const WORD tab = doubleByte ? 0x0909 : 0x09;
    for (int at = 0; at + unitSize <= kTextBytes; at += unitSize) {
      const BYTE* p = pack + kTextOffset + at;
      const WORD unit = doubleByte ? static_cast<WORD>(p[0] | p[1] << 8) : p[0];
      if (unit != 0) {
        current.push_back(unit);
        continue;
      }
      const CStringW text = current.size() == 1 && current[0] == tab ? previous : TextFromUnits(current);
      if (track <= lastTrack) texts[static_cast<size_t>(track)] = text;
      previous = text;
      current.clear();
      ++track;
    }
  }
}

CStringW CCdText::Text(int packType, int track) const {
  if (packType < kFirstTextType || packType >= kFirstTextType + 16) return CStringW();
  const auto& texts = m_texts[packType - kFirstTextType];
  return track >= 0 && static_cast<size_t>(track) < texts.size() ? texts[static_cast<size_t>(track)] : CStringW();
}
