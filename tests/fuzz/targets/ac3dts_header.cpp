// The AC-3 and DTS recogniser over the first bytes of a raw stream file.
#include <cassert>

#include "playback/filters/ac3dts/ac3dtsstreamformat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Ac3DtsStreamFormat format = RecogniseAc3DtsStream(data, size);
  if (format.cbChunk != 0) assert(format.cbChunk > 0 && format.rtChunk > 0 && format.nSamplesPerSec > 0);
  return 0;
}
