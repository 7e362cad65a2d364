/*
 * Recycles large byte arrays under one lock: Take hands out the first kept array with enough
 * capacity, and Give takes arrays back within a byte budget.
 */
#include "playback/filters/splitterbase/payloadpool.h"

#include <algorithm>

std::vector<BYTE> CPayloadPool::Take(size_t size) {
  std::vector<BYTE> payload;
  if (size >= kSmallestKept) {
    CAutoLock lock(&m_lock);
    auto fits = std::find_if(m_kept.begin(), m_kept.end(),
                             [size](const std::vector<BYTE>& kept) { return kept.capacity() >= size; });
    if (fits != m_kept.end()) {
      m_keptBytes -= fits->capacity();
      payload.swap(*fits);
      m_kept.erase(fits);
    }
  }
  payload.resize(size);
  return payload;
}

void CPayloadPool::Give(std::vector<BYTE> payload) {
  if (payload.capacity() < kSmallestKept) return;
  CAutoLock lock(&m_lock);
  // m_keptBytes stays within the limit, so the subtraction cannot wrap. With 6 MB kept, a 3 MB
  // array exceeds the remaining 2 MB.
  if (payload.capacity() > kMostKeptBytes - m_keptBytes) return;
  m_keptBytes += payload.capacity();
  m_kept.push_back(std::move(payload));
}

void CPayloadPool::Clear() {
  CAutoLock lock(&m_lock);
  std::vector<std::vector<BYTE>>().swap(m_kept);
  m_keptBytes = 0;
}
