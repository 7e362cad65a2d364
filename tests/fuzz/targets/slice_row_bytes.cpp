// The count of a video stream's slice bytes by row: any bytes, split anywhere, give shares within
// the rows, and the same shares as the bytes taken whole.
#include <cassert>

#include "playback/filters/mpegvideo/slicerowbytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte: the size of the pieces the rest is split into.
  const size_t piece = size_t(data[0]) + 1;
  const uint8_t *start = data + 1, *end = data + size;
  CSliceRowBytes whole, split;
  whole.Add(start, end);
  for (const uint8_t* at = start; at < end; at += piece) split.Add(at, end - at > ptrdiff_t(piece) ? at + piece : end);
  for (int codingType = 0; codingType <= 4; ++codingType) {
    const int share = whole.UpperShareOfHalfTheBytes(codingType);
    assert(share >= -1 && share <= CSliceRowBytes::kWholeShare);
    assert(split.UpperShareOfHalfTheBytes(codingType) == share);
  }
  return 0;
}
