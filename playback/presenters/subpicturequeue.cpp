/*
 * Finds or renders the overlay picture for a given time, in two ways that share the base class's
 * source, frame rate and clock. The direct queue keeps one picture and renders inside the look-up
 * when that picture does not cover the time. The render-ahead queue has a worker that SetTime,
 * SetFPS and Invalidate wake; each pass trims the list, adds later segments and then applies a
 * pending invalidation. Look-ups there only search the list under m_csQueueLock, which the worker
 * does not hold while it draws.
 */
#include "playback/presenters/subpicturequeue.h"

namespace {

bool Covers(ISubPictureSurface* pSubPic, REFERENCE_TIME rt) {
  return pSubPic->GetStart() <= rt && rt < pSubPic->GetStop();
}

// Holds a source locked for a scope.
class CSourceLock {
public:
  explicit CSourceLock(ISubPictureSource* pSource) : m_pSource(pSource), m_locked(SUCCEEDED(pSource->Lock())) {}
  ~CSourceLock() {
    if (m_locked) m_pSource->Unlock();
  }
  CSourceLock(const CSourceLock&) = delete;
  CSourceLock& operator=(const CSourceLock&) = delete;
  bool Locked() const { return m_locked; }

private:
  ISubPictureSource* m_pSource;
  bool m_locked;
};

}  // namespace

// --- CSubPictureQueueBase ---

CSubPictureQueueBase::CSubPictureQueueBase(ISubPictureAllocator* pAllocator, HRESULT* phr)
    : CUnknown("CSubPictureQueueBase", nullptr), m_pAllocator(pAllocator) {
  if (phr) *phr = pAllocator ? S_OK : E_FAIL;
}

STDMETHODIMP CSubPictureQueueBase::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_ISubPictureQueue) return GetInterface(static_cast<ISubPictureQueue*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CSubPictureQueueBase::SetSubPictureSource(ISubPictureSource* pSource) {
  CAutoLock lock(&m_csQueueLock);
  m_pSource = pSource;
  // -1 lies before every non-negative time, so no picture of the old source stays. The
  // render-ahead override takes m_csQueueLock again here, which works because a critical section
  // is re-entrant for its own thread.
  Invalidate(-1);
  return S_OK;
}

STDMETHODIMP CSubPictureQueueBase::GetSubPictureSource(ISubPictureSource** ppSource) {
  if (!ppSource) return E_POINTER;
  CAutoLock lock(&m_csQueueLock);
  *ppSource = nullptr;
  if (!m_pSource) return E_FAIL;
  return m_pSource.CopyTo(ppSource);
}

STDMETHODIMP CSubPictureQueueBase::SetFPS(double fps) {
  m_fps = fps;
  return S_OK;
}

STDMETHODIMP CSubPictureQueueBase::SetTime(REFERENCE_TIME rtNow) {
  m_rtNow = rtNow;
  return S_OK;
}

// Hands out a counted copy, so a source replaced during rendering lives until the renderer lets go
// of it.
CComPtr<ISubPictureSource> CSubPictureQueueBase::Source() {
  CAutoLock lock(&m_csQueueLock);
  return m_pSource;
}

HRESULT CSubPictureQueueBase::RenderTo(ISubPictureSurface* pSubPic, ISubPictureSource* pSource,
                                       REFERENCE_TIME rtStart, REFERENCE_TIME rtStop, double fps) {
  if (!pSubPic || !pSource) return E_FAIL;
  // Both callers already hold the source's lock, so the source's Lock has to nest on one thread.
  CSourceLock sourceLock(pSource);
  if (!sourceLock.Locked()) return E_FAIL;
  HRESULT hr = pSubPic->ClearDirtyRect(kTransparentSubPixel);
  if (FAILED(hr)) return hr;
  SubPictureSurfaceDesc desc;
  hr = pSubPic->Lock(desc);
  if (FAILED(hr)) return hr;
  RECT changed = {};
  // Draws the segment as it is at its midpoint: [1000, 3000) is rendered for 2000. The result is
  // returned only after the times are set and the surface is unlocked.
  hr = pSource->Render(desc, (rtStart + rtStop) / 2, fps, changed);
  pSubPic->SetStart(rtStart);
  pSubPic->SetStop(rtStop);
  pSubPic->Unlock(&changed);
  return hr;
}

// --- CDirectSubPictureQueue ---

CDirectSubPictureQueue::CDirectSubPictureQueue(ISubPictureAllocator* pAllocator, HRESULT* phr)
    : CSubPictureQueueBase(pAllocator, phr) {}

STDMETHODIMP CDirectSubPictureQueue::Invalidate(REFERENCE_TIME) {
  CAutoLock lock(&m_csLock);
  m_pSubPic.Release();
  return S_OK;
}

bool CDirectSubPictureQueue::RenderCached(ISubPictureSource* pSource, REFERENCE_TIME rtNow) {
  CSourceLock sourceLock(pSource);
  if (!sourceLock.Locked()) return false;
  const double fps = m_fps;
  SubPicturePosition pos = pSource->GetStartPosition(rtNow, fps);
  if (!pos) return false;
  REFERENCE_TIME rtStart = pSource->GetStart(pos, fps);
  REFERENCE_TIME rtStop = pSource->GetStop(pos, fps);
  if (pSource->IsAnimated(pos)) {
    // An animated segment gets a span of one time unit, so a look-up for another time renders
    // again. For a time of 500 the span is [500, 501), and its midpoint, 1001 / 2, is 500 again.
    rtStart = rtNow;
    rtStop = rtNow + 1;
  }
  if (rtNow < rtStart || rtNow >= rtStop) return false;
  // Write-only dynamic pictures are not drawn on directly: the static picture is drawn and then
  // copied over. SUCCEEDED also accepts S_FALSE, so a segment that draws nothing is cached as a
  // blank picture.
  if (!m_pAllocator->IsDynamicWriteOnly()) return SUCCEEDED(RenderTo(m_pSubPic, pSource, rtStart, rtStop, fps));
  CComPtr<ISubPictureSurface> pStatic;
  return SUCCEEDED(m_pAllocator->GetStatic(&pStatic)) &&
         SUCCEEDED(RenderTo(pStatic, pSource, rtStart, rtStop, fps)) && SUCCEEDED(pStatic->CopyTo(m_pSubPic));
}

STDMETHODIMP_(bool) CDirectSubPictureQueue::LookupSubPicture(REFERENCE_TIME rtNow, ISubPictureSurface** ppSubPic) {
  if (!ppSubPic) return false;
  *ppSubPic = nullptr;
  CAutoLock lock(&m_csLock);
  if (!m_pSubPic && FAILED(m_pAllocator->AllocDynamic(&m_pSubPic))) return false;
  bool found = Covers(m_pSubPic, rtNow);
  if (!found) {
    CComPtr<ISubPictureSource> pSource = Source();
    found = pSource && RenderCached(pSource, rtNow);
  }
  if (found) m_pSubPic.CopyTo(ppSubPic);
  return found;
}

STDMETHODIMP CDirectSubPictureQueue::GetStatsOf(int index, REFERENCE_TIME& start, REFERENCE_TIME& stop) {
  CAutoLock lock(&m_csLock);
  if (index != 0 || !m_pSubPic) return E_INVALIDARG;
  start = m_pSubPic->GetStart();
  stop = m_pSubPic->GetStop();
  return S_OK;
}

STDMETHODIMP CDirectSubPictureQueue::GetStats(int& count, REFERENCE_TIME& now, REFERENCE_TIME& start,
                                              REFERENCE_TIME& stop) {
  CAutoLock lock(&m_csLock);
  count = m_pSubPic ? 1 : 0;
  now = m_rtNow;
  start = m_pSubPic ? m_pSubPic->GetStart() : 0;
  stop = m_pSubPic ? m_pSubPic->GetStop() : 0;
  return S_OK;
}

// --- CRenderAheadSubPictureQueue ---

CRenderAheadSubPictureQueue::CRenderAheadSubPictureQueue(ISubPictureAllocator* pAllocator, int nMaxSubPic,
                                                         HRESULT* phr)
    : CSubPictureQueueBase(pAllocator, phr), m_nMaxSubPic(nMaxSubPic) {
  if (phr && FAILED(*phr)) return;
  if (nMaxSubPic < 1) {
    if (phr) *phr = E_INVALIDARG;
    return;
  }
  if (!pAllocator || !Create()) {
    if (phr) *phr = E_FAIL;
  }
}

CRenderAheadSubPictureQueue::~CRenderAheadSubPictureQueue() {
  // The flag ends a running RenderAhead loop at its next segment, the event ends the worker's
  // wait, and Close waits for the thread before the members it uses are destroyed.
  m_fInvalidate = true;
  m_eventQuit.Set();
  Close();
}

STDMETHODIMP CRenderAheadSubPictureQueue::SetFPS(double fps) {
  CSubPictureQueueBase::SetFPS(fps);
  m_eventWake.Set();
  return S_OK;
}

STDMETHODIMP CRenderAheadSubPictureQueue::SetTime(REFERENCE_TIME rtNow) {
  CSubPictureQueueBase::SetTime(rtNow);
  m_eventWake.Set();
  return S_OK;
}

STDMETHODIMP CRenderAheadSubPictureQueue::Invalidate(REFERENCE_TIME rtInvalidate) {
  {
    CAutoLock lock(&m_csQueueLock);
    m_rtInvalidate = rtInvalidate;
    m_fInvalidate = true;
  }
  m_eventWake.Set();
  return S_OK;
}

STDMETHODIMP_(bool) CRenderAheadSubPictureQueue::LookupSubPicture(REFERENCE_TIME rtNow, ISubPictureSurface** ppSubPic) {
  if (!ppSubPic) return false;
  *ppSubPic = nullptr;
  CAutoLock lock(&m_csQueueLock);
  for (const auto& pSubPic : m_queue) {
    if (Covers(pSubPic, rtNow)) {
      pSubPic.CopyTo(ppSubPic);
      return true;
    }
  }
  return false;
}

STDMETHODIMP CRenderAheadSubPictureQueue::GetStatsOf(int index, REFERENCE_TIME& start, REFERENCE_TIME& stop) {
  CAutoLock lock(&m_csQueueLock);
  if (index < 0 || index >= static_cast<int>(m_queue.size())) return E_INVALIDARG;
  start = m_queue[index]->GetStart();
  stop = m_queue[index]->GetStop();
  return S_OK;
}

STDMETHODIMP CRenderAheadSubPictureQueue::GetStats(int& count, REFERENCE_TIME& now, REFERENCE_TIME& start,
                                                   REFERENCE_TIME& stop) {
  CAutoLock lock(&m_csQueueLock);
  count = static_cast<int>(m_queue.size());
  now = m_rtNow;
  start = m_rtQueueStart;
  stop = m_queue.empty() ? m_rtQueueStart : m_queue.back()->GetStop();
  return S_OK;
}

int CRenderAheadSubPictureQueue::ListLength() {
  CAutoLock lock(&m_csQueueLock);
  return static_cast<int>(m_queue.size());
}

// With [0, 10) and [10, 20) listed and the last trimming at 5, a time of 12 drops the first
// picture and answers 20. A time of 3 after that empties the list and answers 3.
REFERENCE_TIME CRenderAheadSubPictureQueue::Trim(REFERENCE_TIME rtNow) {
  CAutoLock lock(&m_csQueueLock);
  if (rtNow >= m_rtQueueStart) {
    while (!m_queue.empty() && m_queue.front()->GetStop() <= rtNow) m_queue.pop_front();
  } else {
    m_queue.clear();  // a seek back: every picture is for later times
  }
  m_rtQueueStart = rtNow;
  return m_queue.empty() ? rtNow : m_queue.back()->GetStop();
}

// Lists the segments from now on that are not listed yet, up to m_nMaxSubPic pictures. With
// rtReach at 20, segment [10, 20) is skipped and [20, 30) is rendered. The flag is read before
// each segment, so an invalidation ends the pass early.
void CRenderAheadSubPictureQueue::RenderAhead(REFERENCE_TIME rtNow, REFERENCE_TIME rtReach) {
  CComPtr<ISubPictureSource> pSource = Source();
  if (!pSource) return;
  CSourceLock sourceLock(pSource);
  if (!sourceLock.Locked()) return;
  const double fps = m_fps;
  for (SubPicturePosition pos = pSource->GetStartPosition(rtNow, fps);
       pos && !m_fInvalidate && ListLength() < m_nMaxSubPic; pos = pSource->GetNext(pos)) {
    REFERENCE_TIME rtStart = pSource->GetStart(pos, fps);
    REFERENCE_TIME rtStop = pSource->GetStop(pos, fps);
    if (rtStop <= rtNow) continue;
    // Breaking off here relies on the source returning segments in order of their start.
    if (rtStart >= rtNow + kRenderAheadLimit) break;
    if (rtStop <= rtReach) continue;
    // The static picture is shared and drawn over on the next turn, so each result is copied to a
    // dynamic picture of its own.
    CComPtr<ISubPictureSurface> pStatic;
    if (FAILED(m_pAllocator->GetStatic(&pStatic))) break;
    HRESULT hr = RenderTo(pStatic, pSource, rtStart, rtStop, fps);
    if (FAILED(hr)) break;
    if (hr != S_OK) continue;  // nothing drawn
    CComPtr<ISubPictureSurface> pDynamic;
    if (FAILED(m_pAllocator->AllocDynamic(&pDynamic)) || FAILED(pStatic->CopyTo(pDynamic))) break;
    // Taken just for the insertion, so look-ups need not wait for the drawing above. A picture
    // finished after an invalidation still goes in; ApplyInvalidation then judges it like the
    // others.
    CAutoLock lock(&m_csQueueLock);
    m_queue.push_back(pDynamic);
  }
}

// Works back from the latest picture. For an invalidation at 15, [20, 30) is dropped, [10, 20) is
// cut to [10, 15) and [0, 10) stays. The list then reaches only to 15, so a later pass can render
// [10, 20) anew.
void CRenderAheadSubPictureQueue::ApplyInvalidation() {
  CAutoLock lock(&m_csQueueLock);
  while (!m_queue.empty()) {
    ISubPictureSurface* pSubPic = m_queue.back();
    if (pSubPic->GetStop() <= m_rtInvalidate) break;
    if (pSubPic->GetStart() >= m_rtInvalidate) {
      m_queue.pop_back();
      continue;
    }
    pSubPic->SetStop(m_rtInvalidate);  // spans the time: cut there
    break;
  }
  // Cleared under the lock that Invalidate holds when it sets the flag, so a new request is either
  // covered by this run or stays pending.
  m_fInvalidate = false;
}

DWORD CRenderAheadSubPictureQueue::ThreadProc() {
  ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_LOWEST);
  // Quit comes first because the wait reports the lowest signalled index, so it wins over a
  // pending wake-up.
  const HANDLE events[] = {m_eventQuit, m_eventWake};
  while (::WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
    const REFERENCE_TIME rtNow = m_rtNow;
    REFERENCE_TIME rtReach = Trim(rtNow);
    RenderAhead(rtNow, rtReach);
    if (m_fInvalidate) {
      ApplyInvalidation();
      // The pass rendered nothing after the invalidation: render now what it dropped, instead of
      // waiting for the next clock tick (a new source would otherwise stay blank while paused).
      m_eventWake.Set();
    }
  }
  return 0;
}
