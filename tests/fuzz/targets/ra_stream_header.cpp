// The RealAudio stream header of an audio type's wave format block.
#include <cassert>

#include "playback/filters/realcodecs/rastreamheader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RaStreamHeader header;
  if (ReadRaStreamHeader(data, size, header)) assert(header.extraData.size() <= size);
  return 0;
}
