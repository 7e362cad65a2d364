// The RealVideo stream header of a video type's type-specific bytes.
#include <cassert>

#include "playback/filters/realcodecs/rvstreamheader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RvStreamHeader header;
  if (ReadRvStreamHeader(data, size, header)) assert(header.sizeCount >= 1 && header.sizeCount <= kRvMaxSizes);
  return 0;
}
