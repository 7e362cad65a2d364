/*
 * Finds where the payload of a sample begins by adding up the lengths of the headers in front of
 * it, in stream order. A header that is absent or unreadable measures 0, so the next kind is tried
 * at the same offset.
 */
#include "playback/filters/mpegvideo/mpegsystemheaders.h"

#include <algorithm>

namespace {

bool StartsWithCode(const uint8_t* p, size_t left, uint8_t code) {
  return left >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == code;
}

// The bytes a header at p occupies, 0 when it is not one of its kind or is cut short.
size_t PackHeaderLength(const uint8_t* p, size_t left) {
  if (!StartsWithCode(p, left, 0xBA) || left < 5) return 0;
  if ((p[4] & 0xF0) == 0x20) return 12;  // MPEG-1: '0010' then the clock
  if ((p[4] & 0xC0) != 0x40 || left < 14) return 0;
  return 14 + (p[13] & 7);  // MPEG-2, with its stuffing
}

size_t SystemHeaderLength(const uint8_t* p, size_t left) {
  if (!StartsWithCode(p, left, 0xBB) || left < 6) return 0;
  return 6 + (size_t(p[4]) << 8 | p[5]);
}

size_t PesHeaderLength(const uint8_t* p, size_t left, MpegPesHeaders pes) {
  // The mask takes the codes E0 to FF, so a sequence header (B3) at the front is left for the
  // decoder.
  if (left < 4 || p[0] != 0 || p[1] != 0 || p[2] != 1 || (p[3] & 0xE0) != 0xE0) return 0;
  if (pes == MpegPesHeaders::Mpeg1Packet) return 18;
  if (pes != MpegPesHeaders::Mpeg2 || left < 9) return 0;
  return 9 + p[8];
}

}  // namespace

size_t SkipMpegSystemHeaders(const uint8_t* data, size_t length, MpegPesHeaders pes) {
  size_t at = 0;
  at += std::min(PackHeaderLength(data, length), length);
  at += std::min(SystemHeaderLength(data + at, length - at), length - at);
  at += std::min(PesHeaderLength(data + at, length - at, pes), length - at);
  return at;
}

size_t SkipSubPictureSystemHeaders(const uint8_t* data, size_t length) {
  size_t at = std::min(PackHeaderLength(data, length), length);
  // With a header length of 5 the skip is 9 + 5 + 1 = 15 bytes.
  if (StartsWithCode(data + at, length - at, 0xBD) && length - at >= 9)
    at += std::min(size_t(9) + data[at + 8] + 1, length - at);
  return at;
}
