// CPayloadAllocator: the allocator a splitter's pin hands a peer that has none of its own to
// insist on. Its samples carry a packet's payload array itself: the pin exchanges the packet's
// array for the one the sample held, so the bytes read from the file reach the peer without a
// copy, and the array the sample gave up goes back to the pin's pool for the next packet. A fresh
// sample holds an array of the allocator's buffer size; one that has carried a payload holds an
// array of that payload's size, which its GetSize tells.
#pragma once

#include <vector>

#include "dshowbase/memallocator.h"

class CPayloadAllocator : public CBaseAllocator {
public:
  explicit CPayloadAllocator(HRESULT* phr);
  ~CPayloadAllocator() override;

  // Whether its samples meet the peer's request: the heap aligns arrays to 8 bytes and leaves no
  // room in front of them.
  static bool Meets(const ALLOCATOR_PROPERTIES& request);
  // The sample, one of this allocator's, carries `payload` from now on; the array it held is
  // handed back.
  static std::vector<BYTE> Exchange(IMediaSample* pSample, std::vector<BYTE> payload);

protected:
  HRESULT Alloc() override;
  void Free() override;
};
