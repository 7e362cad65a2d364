// d2vdump PROJECT [OUT [FRAME...]]: opens a DVD2AVI project with our decoder and prints one line
// "frames N width W height H rate R pictures P"; with OUT, writes the YUY2 frames (all of them in
// order, or the numbers given) to OUT and prints how many were written and the decoding time.
// Exit 0, 1 when the project is refused, 3 when a fetch fails.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "playback/filters/d2v/projectdecoder.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: d2vdump PROJECT [OUT [FRAME...]]\n");
    return 2;
  }
  auto decoder = std::make_unique<d2v::CDvdProjectDecoder>();
  if (!decoder->Open(argv[1], true)) {
    std::printf("refused\n");
    return 1;
  }
  const int width = decoder->OutputWidth(), height = decoder->OutputHeight();
  std::printf("frames %d width %d height %d rate %d pictures %d\n", decoder->FrameCount(), width, height,
              decoder->FrameRate(), decoder->PictureCount());
  if (argc < 3) return 0;
  std::vector<int> order;
  for (int i = 3; i < argc; ++i) order.push_back(std::atoi(argv[i]));
  if (order.empty())
    for (int n = 0; n < decoder->FrameCount(); ++n) order.push_back(n);
  FILE* out = std::strcmp(argv[2], "-") == 0 ? nullptr : std::fopen(argv[2], "wb");
  std::vector<uint8_t> frame(size_t(width) * height * 2);
  LARGE_INTEGER start, end, frequency;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  int written = 0;
  for (int n : order) {
    if (!decoder->GetFrame(n, frame.data(), width * 2)) {
      std::printf("fetch of frame %d failed\n", n);
      return 3;
    }
    if (out) std::fwrite(frame.data(), 1, frame.size(), out);
    ++written;
  }
  QueryPerformanceCounter(&end);
  if (out) std::fclose(out);
  double seconds = double(end.QuadPart - start.QuadPart) / frequency.QuadPart;
  std::printf("written %d seconds %.3f fps %.1f\n", written, seconds, written / seconds);
  return 0;
}
