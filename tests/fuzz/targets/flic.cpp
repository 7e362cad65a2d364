// A FLIC file: its header and frame index, every frame shown in order and a few out of order,
// each copied out as RGB32 rows as the FLIC source does.
#include <vector>

#include "playback/filters/flic/flicanimation.h"
#include "tests/fuzz/inputfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CInputFile input;
  input.Write(data, size);
  const std::string name = input.Name();
  CFlicAnimation flic;
  if (flic.Open(std::wstring(name.begin(), name.end()).c_str()) != S_OK) return 0;
  std::vector<BYTE> rgb(size_t(flic.Width()) * 4 * flic.Height());
  const int count = flic.FrameCount();
  for (int n : {0, 1, 2, count - 1, count / 2, 0, count + 5})
    if (n < 64) {
      flic.ShowFrame(n);
      flic.CopyRgb32(rgb.data(), flic.Width() * 4, flic.Height(), n & 1);
    }
  for (int n = 3; n < count && n < 64; ++n) flic.ShowFrame(n);
  return 0;
}
