#include "playback/filters/sourcebase/seekablesourcestream.h"

#include <algorithm>

CSeekableSourceStream::CSeekableSourceStream(LPCTSTR pName, CSource* pFilter, HRESULT* phr)
    : CSourceStream(pName, phr, pFilter, L"Output"),
      CSourceSeeking(pName, static_cast<IPin*>(this), phr, &m_csShared) {}

CSeekableSourceStream::~CSeekableSourceStream() {
  // No seeking call may still be inside the lock when it goes.
  CAutoLock lock(&m_csShared);
}

STDMETHODIMP CSeekableSourceStream::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IMediaSeeking) return CSourceSeeking::NonDelegatingQueryInterface(riid, ppv);
  return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
}

void CSeekableSourceStream::SetFrameTimeAndDuration(REFERENCE_TIME rtFrameTime, REFERENCE_TIME rtDuration) {
  CAutoLock lock(&m_csShared);
  m_rtFrameTime = rtFrameTime;
  m_rtDuration = m_rtStop = std::max<REFERENCE_TIME>(rtDuration, 0);
}

HRESULT CSeekableSourceStream::SetOneBuffer(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties,
                                            long cbBuffer) {
  pProperties->cBuffers = 1;
  pProperties->cbBuffer = cbBuffer;
  ALLOCATOR_PROPERTIES granted = {};
  const HRESULT hr = pAlloc->SetProperties(pProperties, &granted);
  if (FAILED(hr)) return hr;
  return granted.cbBuffer < cbBuffer ? E_FAIL : S_OK;
}

// The counters are read before the frame and moved after it: a skip asked for meanwhile (a late
// renderer) moves the next frame, and a seek moves them itself once the thread stands still.
HRESULT CSeekableSourceStream::FillBuffer(IMediaSample* pSample) {
  BYTE* pBuffer = nullptr;
  if (FAILED(pSample->GetPointer(&pBuffer)) || pBuffer == nullptr) return S_FALSE;
  REFERENCE_TIME rtSampleTime, rtFrameTime;
  int nFrame;
  {
    CAutoLock lock(&m_csShared);
    if (m_rtPosition >= m_rtStop) return S_FALSE;
    rtSampleTime = m_rtSampleTime;
    rtFrameTime = m_rtFrameTime;
    nFrame = static_cast<int>(m_rtPosition / m_rtFrameTime);
  }
  long cbLength = pSample->GetSize();
  const HRESULT hr = FillFrame(pSample, nFrame, pBuffer, cbLength);
  // A frame cut short goes to a downstream that flushes or stops, which drops it: neither the
  // frame nor the end of the stream is told.
  if (StopRequested()) {
    pSample->SetActualDataLength(0);
    return S_OK;
  }
  if (hr != S_OK) return hr;
  pSample->SetActualDataLength(cbLength);
  CAutoLock lock(&m_csShared);
  REFERENCE_TIME rtStart = static_cast<REFERENCE_TIME>(rtSampleTime * (1.0 / m_dRateSeeking));
  REFERENCE_TIME rtStop = rtStart + static_cast<REFERENCE_TIME>(rtFrameTime * (1.0 / m_dRateSeeking));
  pSample->SetTime(&rtStart, &rtStop);
  m_rtSampleTime += rtFrameTime;
  m_rtPosition += rtFrameTime;
  pSample->SetSyncPoint(TRUE);
  if (m_bDiscontinuity) {
    pSample->SetDiscontinuity(TRUE);
    m_bDiscontinuity = false;
  }
  return S_OK;
}

HRESULT CSeekableSourceStream::Deliver(IMediaSample* pSample) {
  const HRESULT hr = CSourceStream::Deliver(pSample);
  if (hr == S_OK) {
    // The streaming thread fills and delivers in turn: the counters stand just after this frame.
    CAutoLock lock(&m_csShared);
    m_rtDeliveredSampleTime = m_rtSampleTime;
    m_rtDeliveredPosition = m_rtPosition;
  }
  return hr;
}

HRESULT CSeekableSourceStream::Inactive() {
  m_bStopRequested = true;
  const HRESULT hr = CSourceStream::Inactive();
  m_bStopRequested = false;
  return hr;
}

HRESULT CSeekableSourceStream::StopThread() {
  m_bStopRequested = true;
  const HRESULT hr = Stop();
  m_bStopRequested = false;
  return hr;
}

HRESULT CSeekableSourceStream::OnThreadCreate() {
  CAutoLock lock(&m_csShared);
  MoveCounters(0, m_rtStart);
  return S_OK;
}

void CSeekableSourceStream::MoveCounters(REFERENCE_TIME rtSampleTime, REFERENCE_TIME rtPosition) {
  m_rtSampleTime = m_rtDeliveredSampleTime = rtSampleTime;
  m_rtPosition = m_rtDeliveredPosition = rtPosition;
}

HRESULT CSeekableSourceStream::OnThreadStartPlay() {
  REFERENCE_TIME rtStart, rtStop;
  double dRate;
  {
    CAutoLock lock(&m_csShared);
    m_bDiscontinuity = true;
    rtStart = m_rtStart;
    rtStop = m_rtStop;
    dRate = m_dRateSeeking;
  }
  return DeliverNewSegment(rtStart, rtStop, dRate);
}

void CSeekableSourceStream::ClampPositions() {
  m_rtStart = std::clamp<REFERENCE_TIME>(m_rtStart, 0, m_rtDuration);
  m_rtStop = std::clamp<REFERENCE_TIME>(m_rtStop, 0, m_rtDuration);
}

HRESULT CSeekableSourceStream::ChangeStart() {
  {
    CAutoLock lock(&m_csShared);
    ClampPositions();
  }
  RestartAfterSeek(true);
  return S_OK;
}

HRESULT CSeekableSourceStream::ChangeStop() {
  {
    CAutoLock lock(&m_csShared);
    ClampPositions();
    if (m_rtPosition < m_rtStop) return S_OK;
  }
  RestartAfterSeek(false);
  return S_OK;
}

STDMETHODIMP CSeekableSourceStream::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                                 DWORD dwStopFlags) {
  const HRESULT hr = CSourceSeeking::SetPositions(pCurrent, dwCurrentFlags & ~AM_SEEKING_ReturnTime, pStop,
                                                  dwStopFlags & ~AM_SEEKING_ReturnTime);
  if (FAILED(hr)) return hr;
  CAutoLock lock(&m_csShared);
  if (pCurrent != nullptr && (dwCurrentFlags & AM_SEEKING_ReturnTime)) *pCurrent = m_rtStart;
  if (pStop != nullptr && (dwStopFlags & AM_SEEKING_ReturnTime)) *pStop = m_rtStop;
  return hr;
}

STDMETHODIMP CSeekableSourceStream::SetRate(double dRate) {
  if (!(dRate > 0)) return E_INVALIDARG;
  {
    CAutoLock lock(&m_csShared);
    m_dRateSeeking = dRate;
  }
  RestartAfterSeek(false);
  return S_OK;
}

// The counters move only once the thread stands still: moved before, a frame filled between the
// move and the stop would advance them, and that frame is flushed.
void CSeekableSourceStream::RestartAfterSeek(bool bFromStart) {
  const bool bStreaming = ThreadExists();
  if (bStreaming) {
    // The begin flush frees a streaming thread that waits for a buffer or in a Receive, and
    // comes first so that a frame cut short is dropped.
    DeliverBeginFlush();
    StopThread();
  }
  {
    CAutoLock lock(&m_csShared);
    if (bFromStart) MoveCounters(0, m_rtStart);
    else if (bStreaming) MoveCounters(m_rtDeliveredSampleTime, m_rtDeliveredPosition);
  }
  if (bStreaming) {
    DeliverEndFlush();
    Run();
  }
}
