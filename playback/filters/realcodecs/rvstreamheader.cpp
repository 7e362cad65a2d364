#include "playback/filters/realcodecs/rvstreamheader.h"

#include <algorithm>

#include "playback/filters/support/bytereader.h"

namespace {

// The RealVideo header's fields end at byte 34; the sizes the codec may be told are bytes 34-37.
const size_t kRvHeaderFields = 34;
const size_t kRvHeaderWithSizes = 38;
const ULONG kFirstVersionWithSizes = 0x20200002;

}  // namespace

bool ReadRvStreamHeader(const BYTE* p, size_t cb, RvStreamHeader& h) {
  if (p == nullptr || cb < kRvHeaderFields) return false;
  h.codec = LoadLe<DWORD>(p + 8);
  h.width = LoadBe<WORD>(p + 12);
  h.height = LoadBe<WORD>(p + 14);
  h.firstTypeValue = LoadBe<DWORD>(p + 26);
  h.secondTypeValue = LoadBe<DWORD>(p + 30);
  h.bSizesMessage = (h.codec == kRv20 || h.codec == kRv30) && h.secondTypeValue >= kFirstVersionWithSizes;
  h.sizes[0] = h.width;
  h.sizes[1] = h.height;
  h.sizeCount = 1;
  if (!h.bSizesMessage) return true;
  if (cb < kRvHeaderWithSizes) return false;
  for (size_t i = 0; i < 4; ++i) h.sizes[2 + i] = 4u * p[kRvHeaderFields + i];
  // The codec reads no more pairs than the message holds.
  h.sizeCount = std::min<ULONG>(((h.firstTypeValue >> 16) & 7) + 1, kRvMaxSizes);
  return true;
}
