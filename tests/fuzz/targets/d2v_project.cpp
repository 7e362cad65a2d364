// The DVD2AVI project file: read, then every frame of its list fetched in order and a few out of
// order, into a buffer of the output size as the project source does.
#include <vector>

#include "playback/filters/d2v/projectdecoder.h"
#include "tests/fuzz/inputfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CInputFile input;
  input.Write(data, size);
  d2v::CDvdProjectDecoder decoder;
  if (!decoder.Open(input.Name(), true)) return 0;
  const size_t pitch = size_t(decoder.OutputWidth()) * 2;
  std::vector<uint8_t> frame(pitch * decoder.OutputHeight());
  const int count = decoder.FrameCount();
  for (int n = 0; n < count; ++n) decoder.GetFrame(n, frame.data(), int(pitch));
  for (int n : {count / 2, 0, count - 1, count / 3}) decoder.GetFrame(n, frame.data(), int(pitch));
  return 0;
}
