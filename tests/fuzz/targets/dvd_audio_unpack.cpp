// The AC-3/DTS repacker's walk over the packs and PES packets of a DVD-form sample, into an output
// buffer of a size the first input byte gives as a share of the sample's (255: as large).
#include <cassert>
#include <memory>

#include "playback/filters/ac3dtsrepacker/dvdaudiounpack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const BYTE* sample = data + 1;
  const size_t cbSample = size - 1;
  const size_t cbOut = cbSample * data[0] / 255;
  // On the heap and no larger than said, so that a write past it shows.
  std::unique_ptr<BYTE[]> out(new BYTE[cbOut]);
  const size_t cbWritten = UnpackDvdAudio(sample, cbSample, out.get(), cbOut);
  assert(cbWritten <= cbSample);
  return 0;
}
