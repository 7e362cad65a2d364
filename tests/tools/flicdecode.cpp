// flicdecode FILE: indexes FILE as our FLIC source does and decodes every frame in order into
// RGB32 through its palette, as the source delivers them; prints the frame count, the size and
// the milliseconds of the index and of the decoding. Exit 0, or 1 when the file is refused.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "playback/filters/flic/flicanimation.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: flicdecode FILE\n");
    return 2;
  }
  const std::wstring path(argv[1], argv[1] + strlen(argv[1]));
  LARGE_INTEGER frequency, started, indexed, decoded;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&started);
  CFlicAnimation animation;
  const HRESULT hr = animation.Open(path.c_str());
  if (FAILED(hr)) {
    printf("refused: 0x%08lX\n", static_cast<unsigned long>(hr));
    return 1;
  }
  QueryPerformanceCounter(&indexed);
  std::vector<BYTE> rgb(static_cast<size_t>(animation.Width()) * animation.Height() * 4);
  for (int n = 0; n < animation.FrameCount(); ++n) {
    animation.ShowFrame(n);
    animation.CopyRgb32(rgb.data(), animation.Width() * 4, animation.Height(), false);
  }
  QueryPerformanceCounter(&decoded);
  const auto ms = [&frequency](LARGE_INTEGER from, LARGE_INTEGER to) {
    return (to.QuadPart - from.QuadPart) * 1000.0 / frequency.QuadPart;
  };
  printf("%d frames of %dx%d: index %.1f ms, decoding %.1f ms\n", animation.FrameCount(), animation.Width(),
         animation.Height(), ms(started, indexed), ms(indexed, decoded));
  return 0;
}
