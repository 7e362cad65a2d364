/*
 * Reads the header in front of each part of a RealVideo frame, and the picture size coded at the
 * start of a RealVideo 4 frame. Both readers check the length before each step and return false on
 * data that ends early, after which their results must not be used. A header that Read accepts
 * keeps offset within frameLength, which PartLength relies on.
 */
#include "playback/filters/realmedia/rvpacket.h"

#include <algorithm>

#include "playback/filters/support/bytereader.h"

namespace {

// A number of 14 or 30 bits: the second-highest bit of the first 16-bit word says which.
bool ReadNumber(CByteReader& bytes, DWORD& value, WORD* pFirst = nullptr) {
  WORD first = 0, second = 0;
  if (!bytes.ReadBe(first)) return false;
  if (pFirst) *pFirst = first;
  // 0x4123 is the short form of 291; the words 0x0001 and 0x86A0 together give 100000. The top bit
  // is no part of the number, and callers find it through pFirst.
  if (first & 0x4000) {
    value = first & 0x3FFF;
    return true;
  }
  if (!bytes.ReadBe(second)) return false;
  value = (static_cast<DWORD>(first) << 16 | second) & 0x3FFFFFFF;
  return true;
}

// Bits most significant first; reading past the end fails instead of inventing zeros.
class CBitReader {
 public:
  CBitReader(const BYTE* data, size_t length) : m_data(data), m_bits(length * 8) {}
  bool Read(int count, DWORD& value) {
    if (m_bits - m_pos < static_cast<size_t>(count)) return false;
    value = 0;
    for (int i = 0; i < count; ++i, ++m_pos) value = value << 1 | ((m_data[m_pos / 8] >> (7 - m_pos % 8)) & 1);
    return true;
  }

 private:
  const BYTE* m_data;
  size_t m_bits;
  size_t m_pos = 0;
};

// Bytes of 255 go on adding; the first other byte is the last. The data's end ends it unfinished.
bool ReadExtendedSize(CBitReader& bits, DWORD& size) {
  // The bytes 255 and 45 give 4 * 300 = 1200.
  size = 0;
  for (DWORD value = 255; value == 255;) {
    if (!bits.Read(8, value)) return false;
    size += 4 * value;
  }
  return true;
}

}  // namespace

bool RvPacketHeader::Read(const BYTE* data, size_t length) {
  *this = RvPacketHeader();
  CByteReader bytes(data, length);
  BYTE first = 0;
  if (!bytes.ReadBe(first)) return false;
  type = first & 0xC0;
  if (type != kFrameOfSeveral && !bytes.Skip(1)) return false;
  if (type == kWholeFrame) {
    // The cap keeps an oversized payload from being cut short by the cast; one past the limit
    // fails the last check.
    frameLength = static_cast<DWORD>(std::min<size_t>(bytes.Remaining(), kMaxFrameLength + 1));
  } else {
    WORD lengthWord = 0;
    DWORD second = 0;
    if (!ReadNumber(bytes, frameLength, &lengthWord) || !ReadNumber(bytes, second) || !bytes.Skip(1)) return false;
    bSingleSlice = (lengthWord & 0x8000) != 0;
    // A last part counts its offset back from the frame's end: 200 in a frame of 1000 gives 800. A
    // count beyond the frame sets an offset that the last check refuses.
    if (type == kFrameOfSeveral) timestamp = second;
    else if (type == kLastPartOfFrame) offset = second <= frameLength ? frameLength - second : kMaxFrameLength + 1;
    else offset = second;
  }
  size = bytes.Position();
  return offset <= frameLength && frameLength <= kMaxFrameLength;
}

size_t RvPacketHeader::PartLength(size_t length) const {
  // Call only after Read has succeeded on the same length, or the differences wrap. With 300 bytes
  // left and 200 missing from the frame, the other 100 belong to the next header.
  return std::min<size_t>(frameLength - offset, length - size);
}

bool DecodeRv40FrameSize(const BYTE* data, size_t length, DWORD& width, DWORD& height) {
  static const DWORD kWidths[8] = {160, 176, 240, 320, 352, 640, 704, 0};
  static const DWORD kHeights[8] = {120, 132, 144, 240, 288, 480, 0, 0};
  static const DWORD kMoreHeights[4] = {180, 360, 576, 0};
  CBitReader bits(data, length);
  DWORD skipped, code;
  if (!bits.Read(13, skipped) || !bits.Read(13, skipped) || !bits.Read(3, code)) return false;
  width = kWidths[code];
  if (width == 0 && !ReadExtendedSize(bits, width)) return false;
  if (!bits.Read(3, code)) return false;
  height = kHeights[code];
  if (height == 0) {
    DWORD extra;
    if (!bits.Read(1, extra)) return false;
    // Code 6 with extra bit 1 gives 13 & 3 = 1, a height of 360. Code 7 gives 576 with bit 0, and
    // with bit 1 the height follows in extended form.
    height = kMoreHeights[((code * 2) | extra) & 3];
    if (height == 0 && !ReadExtendedSize(bits, height)) return false;
  }
  return true;
}
