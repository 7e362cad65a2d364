// The allocator whose samples carry the splitter's payload arrays: what a fresh sample holds, what
// a sample hands back when it takes a payload, and which peers' requests its samples meet.
#include <gtest/gtest.h>

#include <vector>

#include "comsupport/comptr.h"
#include "playback/filters/splitterbase/payloadallocator.h"

namespace {

TEST(PayloadAllocator, ASampleCarriesThePayloadItselfAndHandsBackTheArrayItHeld) {
  HRESULT hr = S_OK;
  CComPtr<IMemAllocator> pAllocator(new CPayloadAllocator(&hr));
  // In order: buffer count, buffer size, alignment, prefix.
  ALLOCATOR_PROPERTIES request = {2, 4096, 1, 0}, actual = {};
  ASSERT_EQ(S_OK, pAllocator->SetProperties(&request, &actual));
  ASSERT_EQ(S_OK, pAllocator->Commit());
  CComPtr<IMediaSample> pSample;
  ASSERT_EQ(S_OK, pAllocator->GetBuffer(&pSample, NULL, NULL, 0));
  EXPECT_EQ(4096, pSample->GetSize());

  std::vector<BYTE> payload(100000, 0x5A);
  // The address is taken before the move. Moving a vector passes on its heap array, so finding
  // this address in the sample later proves that the payload was not copied.
  const BYTE* pPayload = payload.data();
  std::vector<BYTE> held = CPayloadAllocator::Exchange(pSample, std::move(payload));
  EXPECT_EQ(4096u, held.size());
  BYTE* pData = nullptr;
  ASSERT_EQ(S_OK, pSample->GetPointer(&pData));
  EXPECT_EQ(pPayload, pData);
  EXPECT_EQ(100000, pSample->GetSize());
  EXPECT_EQ(S_OK, pSample->SetActualDataLength(100000));
  EXPECT_EQ(0x5A, pData[99999]);

  std::vector<BYTE> second(10, 0x11);
  // The assignment drops the 4096-byte array from the first exchange. What comes back now must be
  // the 100000-byte payload, still at its old address, while the size falls to 10.
  held = CPayloadAllocator::Exchange(pSample, std::move(second));
  EXPECT_EQ(pPayload, held.data());
  EXPECT_EQ(10, pSample->GetSize());
  // The sample goes before Decommit, so none is outstanding when the allocator shuts down.
  pSample.Release();
  EXPECT_EQ(S_OK, pAllocator->Decommit());
}

TEST(PayloadAllocator, MeetsOnlyRequestsThatTheHeapsArraysServe) {
  struct Case {
    LONG align, prefix;
    bool bMeets;
  };
  // Alignments up to 8 pass without a prefix. 16 is stricter than that, 3 and 0 are not powers of
  // two, and a prefix would need room ahead of the payload's first byte.
  const Case cases[] = {{1, 0, true}, {2, 0, true}, {4, 0, true}, {8, 0, true},
                        {16, 0, false}, {3, 0, false}, {1, 4, false}, {0, 0, false}};
  for (const Case& c : cases) {
    ALLOCATOR_PROPERTIES request = {2, 4096, c.align, c.prefix};
    EXPECT_EQ(c.bMeets, CPayloadAllocator::Meets(request)) << c.align << " " << c.prefix;
  }
}

}  // namespace
