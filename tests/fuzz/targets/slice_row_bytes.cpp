// The count of a video stream's slice bytes by row: any bytes, split anywhere, give shares within
// the rows, and the same shares as the bytes taken whole, for half the bytes and for any share.
#include <cassert>

#include "playback/filters/mpegvideo/slicerowbytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte: the size of the pieces the rest is split into; the second, the share of the
  // bytes asked for (0 for half).
  const size_t piece = size_t(data[0]) + 1;
  const int upperBytes = data[1] == 0 ? CSliceRowBytes::kWholeShare / 2 : data[1] * CSliceRowBytes::kWholeShare / 255;
  const uint8_t *start = data + 2, *end = data + size;
  CSliceRowBytes whole(upperBytes), split(upperBytes);
  whole.Add(start, end);
  for (const uint8_t* at = start; at < end; at += piece) split.Add(at, end - at > ptrdiff_t(piece) ? at + piece : end);
  for (int codingType = 0; codingType <= 4; ++codingType) {
    const int share = whole.UpperShareOfTheBytes(codingType);
    assert(share >= -1 && share <= CSliceRowBytes::kWholeShare);
    assert(split.UpperShareOfTheBytes(codingType) == share);
  }
  return 0;
}
