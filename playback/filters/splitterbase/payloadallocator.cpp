/*
 * Fills the base allocator's lists with samples that own their buffer as a vector. A sample's
 * array changes through Carry, which sets the pointer and size again after the swap, since both
 * belong to the array that just moved out. Alloc calls it for the first buffer and Exchange for a
 * packet's payload.
 */
#include "playback/filters/splitterbase/payloadallocator.h"

#include <memory>
#include <new>

namespace {

constexpr LONG kHeapAlignment = 8;

class CPayloadSample : public CMediaSample {
public:
  explicit CPayloadSample(CBaseAllocator* pAllocator) : CMediaSample(TEXT("payload sample"), pAllocator, nullptr) {}

  void Carry(std::vector<BYTE>& payload) {
    m_payload.swap(payload);
    SetPointer(m_payload.data(), static_cast<LONG>(m_payload.size()));
  }

private:
  std::vector<BYTE> m_payload;
};

}  // namespace

CPayloadAllocator::CPayloadAllocator(HRESULT* phr) : CBaseAllocator(TEXT("payload allocator"), nullptr, phr) {}

CPayloadAllocator::~CPayloadAllocator() { Free(); }

bool CPayloadAllocator::Meets(const ALLOCATOR_PROPERTIES& request) {
  return request.cbPrefix == 0 && request.cbAlign > 0 && kHeapAlignment % request.cbAlign == 0;
}

std::vector<BYTE> CPayloadAllocator::Exchange(IMediaSample* pSample, std::vector<BYTE> payload) {
  static_cast<CPayloadSample*>(pSample)->Carry(payload);
  return payload;
}

HRESULT CPayloadAllocator::Alloc() {
  Free();
  try {
    // Room for the pointers is taken before the first sample exists, so neither push_back below
    // can throw and leave a sample on one list alone.
    m_allSamples.reserve(static_cast<size_t>(m_lCount));
    m_lFree.reserve(static_cast<size_t>(m_lCount));
    for (LONG i = 0; i < m_lCount; ++i) {
      auto sample = std::make_unique<CPayloadSample>(this);
      std::vector<BYTE> buffer(static_cast<size_t>(m_lSize));
      sample->Carry(buffer);
      m_allSamples.push_back(sample.get());
      m_lFree.push_back(sample.release());
    }
  } catch (const std::bad_alloc&) {
    Free();
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

void CPayloadAllocator::Free() { DeleteSamples(); }
