/*
 * Finds the RealAudio header behind a wave format, reads its big-endian fields and then the
 * codec's extra data. Offsets count from the mark, not from the start of the block. The caller's
 * structure is filled along the way, so it may be partly changed when the result is false.
 */
#include "playback/filters/realcodecs/rastreamheader.h"

#include <algorithm>
#include <iterator>

#include "playback/filters/support/bytereader.h"

namespace {

const BYTE kRealAudioMark[3] = {0x2E, 0x72, 0x61};
const size_t kRaHeader = 48;

// Where the codec's extra data starts: version 4 after the two names at 56 and 3 more bytes,
// version 5 at 74.
bool SeekExtraData(CByteReader& header, WORD version) {
  if (version == 5) return header.Seek(74);
  // Each name is a length byte and that many characters. Two names of 4 bytes put the data's
  // length field at 56 + 5 + 5 + 3 = 69.
  BYTE length = 0;
  return header.Seek(56) && header.ReadBe(length) && header.Skip(length) && header.ReadBe(length) &&
         header.Skip(length) && header.Skip(3);
}

}  // namespace

bool ReadRaStreamHeader(const BYTE* pFormat, size_t cbFormat, RaStreamHeader& h) {
  if (cbFormat < sizeof(WAVEFORMATEX)) return false;
  const WORD cbExtra = reinterpret_cast<const WAVEFORMATEX*>(pFormat)->cbSize;
  // A cbSize of 18, the structure's own size, adds nothing; 10 makes the search start at 28.
  const size_t start = sizeof(WAVEFORMATEX) + (cbExtra == sizeof(WAVEFORMATEX) ? 0 : cbExtra);
  if (start >= cbFormat) return false;
  const BYTE* pTypeSpecific = pFormat + start;
  const size_t cbTypeSpecific = cbFormat - start;
  const BYTE* pEnd = pTypeSpecific + cbTypeSpecific;
  const BYTE* pMark = std::search(pTypeSpecific, pEnd, std::begin(kRealAudioMark), std::end(kRealAudioMark));
  if (pMark == pEnd) return false;
  CByteReader header(pMark, static_cast<size_t>(pEnd - pMark));
  // The fixed fields read below end at byte 46, so this one check covers them.
  if (!header.HasBytes(kRaHeader)) return false;
  const BYTE* p = header.Current();
  h.version = LoadBe<WORD>(p + 16);
  h.flavour = LoadBe<WORD>(p + 22);
  h.codedFrameSize = LoadBe<DWORD>(p + 24);
  h.subPacketHeight = LoadBe<WORD>(p + 40);
  h.subPacketSize = LoadBe<WORD>(p + 44);
  if (h.version != 4 && h.version != 5) return false;
  DWORD cbData = 0;
  if (!SeekExtraData(header, h.version) || !header.ReadBe(cbData)) return false;
  // The length is the file's: no more is taken than the block holds.
  const size_t cbTaken = std::min<size_t>(cbData, header.Remaining());
  h.extraData.assign(header.Current(), header.Current() + cbTaken);
  return true;
}
