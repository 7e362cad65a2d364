// The DVD2AVI project decoder over a video stream: every picture is decoded and written out as
// YUY2, as the project source does. The first byte chooses the stream kind and the transform.
#include <vector>

#include "playback/filters/d2v/projectdecoder.h"
#include "tests/fuzz/inputfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static CInputFile input;
  input.Write(data + 1, size - 1);
  d2v::CDvdProjectDecoder decoder;
  if (!decoder.OpenStream({input.Name()}, data[0] & 1, 1 + (data[0] >> 1) % 4)) return 0;
  std::vector<uint8_t> frame;
  while (decoder.ReadPictureHeader()) {
    const size_t pitch = size_t(decoder.OutputWidth()) * 2;
    frame.resize(pitch * decoder.OutputHeight());
    decoder.DecodePicture(true, frame.data(), int(pitch));
  }
  return 0;
}
