// Waits. The demultiplexing thread and the delivery threads wait for each other on condition
// variables under the queue lock, which under Wine cost no round trip to the wineserver (see
// condvar.h), and each side wakes the other only when the other waits: the delivery thread when
// its queue was empty, the demultiplexer when a queue it found full is down to half, another pin
// ran dry, or a flush or a failure came. The delivery thread takes its queue whole.
#include "playback/filters/splitterbase/basesplitter.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstring>
#include <new>

#include "classlib/exceptions.h"
#include "dshowbase/dshowutil.h"
#include "dshowbase/memallocator.h"
#include "playback/filters/splitterbase/payloadallocator.h"
#include "playback/filters/splitterbase/syncfilereader.h"
#include "playback/filters/support/foreignguids.h"

namespace {

constexpr DWORD kSeekingCaps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                               AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetStopPos |
                               AM_SEEKING_CanGetDuration;
// Whether the allocator is of the class of Wine's stock memory allocator: a COM object's first
// word is its class's table of methods, the same for every object of the class.
bool IsStockMemoryAllocator(IMemAllocator* pAllocator) {
  CComPtr<IMemAllocator> pStock;
  if (FAILED(::CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                reinterpret_cast<void**>(&pStock))) || !pStock) {
    return false;
  }
  return *reinterpret_cast<void**>(pAllocator) == *reinterpret_cast<void**>(pStock.p);
}

// The first demultiplexing pass runs as if a seek had come, without one to answer.
constexpr DWORD kFirstPass = ~0u;
// A delivery thread that grows the buffers asks again for them after this, while the peer holds
// some.
constexpr DWORD kLongestBufferWaitMs = 16;

}  // namespace

// --- input pin ---

CSplitterInputPin::CSplitterInputPin(CBaseSplitterFilter* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBasePin(TEXT("CSplitterInputPin"), pFilter, pLock, phr, L"Input", PINDIR_INPUT) {}

CSplitterInputPin::~CSplitterInputPin() = default;

HRESULT CSplitterInputPin::CheckConnect(IPin* pPin) {
  HRESULT hr = CBasePin::CheckConnect(pPin);
  if (FAILED(hr)) return hr;
  CComQIPtr<IAsyncReader> pReader(pPin);
  return pReader ? S_OK : E_NOINTERFACE;
}

HRESULT CSplitterInputPin::CompleteConnect(IPin* pPin) {
  HRESULT hr = CBasePin::CompleteConnect(pPin);
  if (FAILED(hr)) return hr;
  if (!pPin) return E_POINTER;
  m_pAsyncReader.Release();
  if (FAILED(pPin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&m_pAsyncReader))) || !m_pAsyncReader) {
    m_pAsyncReader.Release();
    return E_NOINTERFACE;
  }
  return static_cast<CBaseSplitterFilter*>(m_pFilter)->CreateStreamPins(m_pAsyncReader);
}

HRESULT CSplitterInputPin::BreakConnect() {
  HRESULT hr = CBasePin::BreakConnect();
  if (FAILED(hr)) return hr;
  m_pAsyncReader.Release();
  return S_OK;
}

HRESULT CSplitterInputPin::GetAsyncReader(IAsyncReader** ppReader) {
  if (!ppReader) return E_POINTER;
  *ppReader = nullptr;
  if (!m_pAsyncReader) return VFW_E_NOT_CONNECTED;
  return m_pAsyncReader.CopyTo(ppReader);
}

// --- output pin ---

CBaseSplitterOutputPin::CBaseSplitterOutputPin(const std::vector<CMediaType>& mts, LPCWSTR pName,
                                               CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseOutputPin(TEXT("CBaseSplitterOutputPin"), pFilter, pLock, phr, pName), m_mts(mts) {}

// The filter has ended the delivery thread at its last release.
CBaseSplitterOutputPin::~CBaseSplitterOutputPin() { assert(!ThreadExists()); }

void CBaseSplitterOutputPin::StopDeliveryThread() {
  if (!ThreadExists()) return;
  {
    CAutoLock lock(&QueueLock());
    m_bStopping = true;
    m_cvWork.WakeAll();
  }
  InterruptBufferWait();
  Close();
  m_bStopping = false;
}

CBaseSplitterFilter* CBaseSplitterOutputPin::Splitter() const { return static_cast<CBaseSplitterFilter*>(m_pFilter); }

CCritSec& CBaseSplitterOutputPin::QueueLock() const { return Splitter()->m_csQueues; }

STDMETHODIMP CBaseSplitterOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseSplitterOutputPin::Active() {
  CAutoLock lock(m_pLock);
  m_bLeaving = false;
  if (IsConnected() && !ThreadExists()) {
    m_bThreadRunning = true;
    if (!Create()) {
      m_bThreadRunning = false;
      return E_OUTOFMEMORY;
    }
  }
  return CBaseOutputPin::Active();
}

HRESULT CBaseSplitterOutputPin::Inactive() {
  CAutoLock lock(m_pLock);
  // A delivery thread waiting for a free buffer (all of them held downstream) would never see
  // the exit: the decommitted allocator sends it away first.
  m_bLeaving = true;
  if (m_pAllocator) m_pAllocator->Decommit();
  StopDeliveryThread();
  m_payloads.Clear();
  return CBaseOutputPin::Inactive();
}

HRESULT CBaseSplitterOutputPin::CheckMediaType(const CMediaType* pmt) {
  for (const CMediaType& mt : m_mts) {
    if (mt.majortype == pmt->majortype && mt.subtype == pmt->subtype) return S_OK;
  }
  return E_INVALIDARG;
}

HRESULT CBaseSplitterOutputPin::GetMediaType(int iPosition, CMediaType* pmt) {
  CAutoLock lock(m_pLock);
  if (iPosition < 0) return E_INVALIDARG;
  if (static_cast<size_t>(iPosition) >= m_mts.size()) return VFW_S_NO_MORE_ITEMS;
  *pmt = m_mts[iPosition];
  return S_OK;
}

HRESULT CBaseSplitterOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties) {
  pProperties->cBuffers = 2;
  pProperties->cbBuffer = static_cast<long>(m_mt.lSampleSize);
  ALLOCATOR_PROPERTIES actual = {};
  HRESULT hr = pAlloc->SetProperties(pProperties, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer < pProperties->cbBuffer ? E_FAIL : S_OK;
}

// Wine's memory allocator, which most peers hand out or would be given, makes two round trips to
// the wineserver a sample (a semaphore taken and given back); the layer's own make none, and a
// returned sample wakes a delivery thread that waits for one. Only a peer whose allocator is that
// stock one, or that has none (Wine's null renderer), is given ours: a renderer's or a filter's
// own allocator (Wine's video renderers, the stream selector) may be what its samples must come
// from. Ours carries the payloads themselves unless the peer asks for an alignment or a prefix
// the heap's arrays lack: then it copies them.
HRESULT CBaseSplitterOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) {
  *ppAlloc = nullptr;
  m_bCarriesPayloads = false;
  CComPtr<IMemAllocator> pPeers;
  const HRESULT hrPeers = pPin->GetAllocator(&pPeers);
  if (hrPeers == VFW_E_NO_ALLOCATOR || (SUCCEEDED(hrPeers) && pPeers && IsStockMemoryAllocator(pPeers))) {
    ALLOCATOR_PROPERTIES request = {};
    pPin->GetAllocatorRequirements(&request);  // the peer may have no wishes (E_NOTIMPL)
    if (request.cbAlign == 0) request.cbAlign = 1;
    const bool bCarries = CPayloadAllocator::Meets(request);
    HRESULT hr = S_OK;
    CComPtr<IMemAllocator> pOwn(bCarries ? static_cast<IMemAllocator*>(new (std::nothrow) CPayloadAllocator(&hr))
                                         : new (std::nothrow) CMemAllocator(TEXT("splitter allocator"), nullptr, &hr));
    if (pOwn && SUCCEEDED(hr) && SUCCEEDED(DecideBufferSize(pOwn, &request)) &&
        SUCCEEDED(pPin->NotifyAllocator(pOwn, FALSE))) {
      m_bCarriesPayloads = bCarries;
      *ppAlloc = pOwn.Detach();
      return S_OK;
    }
  }
  return CBaseOutputPin::DecideAllocator(pPin, ppAlloc);
}

HRESULT CBaseSplitterOutputPin::DeliverBeginFlush() {
  m_fFlushing = true;
  m_bEndedAtStop = false;
  m_rtDeliveredMedia = -1;
  {
    // With the delivery result: a packet queued from now on is turned away, none slips in between,
    // and the delivery thread drops what it took before.
    CAutoLock lock(&QueueLock());
    m_hrDeliver = S_FALSE;
    ++m_flushCount;
    m_queue.clear();
    m_queuedPackets = m_queuedBytes = 0;
    m_cvWork.WakeAll();
    Splitter()->WakeProducer();
  }
  InterruptBufferWait();
  HRESULT hr = S_OK;
  if (IsConnected()) {
    hr = GetConnected()->BeginFlush();
    m_bPeerFlushing = SUCCEEDED(hr);
  }
  return hr;
}

// The thread has said that it waits (or is about to) before it looks at the flush count and the
// end, and the caller changed them before it looks here: one of the two sees the other.
void CBaseSplitterOutputPin::InterruptBufferWait() {
  if (m_bAwaitingBuffer && m_pAllocator) m_pAllocator->Decommit();
}

HRESULT CBaseSplitterOutputPin::DeliverEndFlush() {
  HRESULT hr = S_OK;
  {
    // The begin flush has made the peer give back at once whatever the delivery thread hands it.
    CAutoLock lock(&m_csDeliverLock);
    ResetAfterFlush();
    m_bDiscontinuityOwed = false;
    // Every begin flush that reached the peer is ended, whether or not the pin delivers.
    if (m_bPeerFlushing && IsConnected()) hr = GetConnected()->EndFlush();
    m_bPeerFlushing = false;
  }
  if (!m_bThreadRunning) return S_FALSE;
  {
    CAutoLock lock(&QueueLock());
    m_hrDeliver = S_OK;
  }
  m_fFlushing = false;
  return hr;
}

HRESULT CBaseSplitterOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  if (m_fFlushing) return S_FALSE;
  m_rtStart = tStart;
  m_dRate = dRate;
  m_rtDeliveredMedia = -1;
  m_bEndedAtStop = false;
  if (!m_bThreadRunning) return S_FALSE;
  HRESULT hr = CBaseOutputPin::DeliverNewSegment(tStart, tStop, dRate);
  if (FAILED(hr)) return hr;
  QueueTextRendererPrimer();
  return S_OK;
}

// A text renderer downstream, directly or behind other filters, is given a blank line at each new
// segment so that it clears what it showed.
void CBaseSplitterOutputPin::QueueTextRendererPrimer() {
  for (IPin* pPin = GetConnected(); pPin;) {
    IBaseFilter* pFilter = PinOwnerFilter(pPin);
    if (!pFilter) return;
    if (FilterClassId(pFilter) == kClsidTextRenderer) {
      auto p = std::make_unique<Packet>();
      p->TrackNumber = Packet::kTextRendererTrack;
      p->rtStart = -1;
      p->rtStop = 0;
      p->pData = {0x20, 0x00};
      QueuePacket(std::move(p));
      return;
    }
    IPin* pOut = FirstPinOfDirection(pFilter, PINDIR_OUTPUT);
    IPin* pNext = nullptr;
    if (!pOut || FAILED(pOut->ConnectedTo(&pNext)) || !pNext) return;
    pNext->Release();  // the filters of the graph keep it
    pPin = pNext;
  }
}

bool CBaseSplitterOutputPin::QueueIsEmpty() {
  CAutoLock lock(&QueueLock());
  return m_queuedPackets == 0;
}

bool CBaseSplitterOutputPin::MustWait(bool bAnotherPinStarves, bool bWaited) const {
  if (m_queuedPackets == 0) return false;
  const size_t share = bWaited ? 2 : 1;
  if (m_queuedPackets >= kHardCapPackets / share || m_queuedBytes >= kHardCapBytes / share) return true;
  const bool bFull = m_queuedPackets > kMaxQueuedPackets / share || m_queuedBytes > kMaxQueuedBytes / share;
  return bFull && !bAnotherPinStarves;
}

HRESULT CBaseSplitterOutputPin::QueuePacket(std::unique_ptr<Packet> p) {
  if (!m_bThreadRunning) return S_FALSE;
  CBaseSplitterFilter* splitter = Splitter();
  CAutoLock lock(&splitter->m_csQueues);
  // A full queue takes more while another pin has nothing: a renderer may wait for that pin
  // before it takes more of this one's. The hard caps still hold.
  for (bool bWaited = false;; bWaited = true) {
    if (m_hrDeliver != S_OK) return m_hrDeliver;
    const bool bAnotherPinStarves = splitter->AnotherPinStarves(this);
    if (!MustWait(bAnotherPinStarves, bWaited)) break;
    splitter->m_pRoomWanted = this;
    splitter->m_bRoomWantedWhileStarving = bAnotherPinStarves;
    splitter->m_cvRoom.Sleep(splitter->m_csQueues);
    splitter->m_pRoomWanted = nullptr;
  }
  ++m_queuedPackets;
  m_queuedBytes += p ? p->pData.size() : 0;
  m_queue.push_back(std::move(p));
  // Only the first packet of a batch wakes the delivery thread: it takes them all.
  if (m_bDeliveryWaits) {
    m_bDeliveryWaits = false;
    m_cvWork.Wake();
  }
  return S_OK;
}

bool CBaseSplitterOutputPin::TakeQueue(Batch& batch, unsigned& flushCount) {
  CAutoLock lock(&QueueLock());
  while (m_queue.empty() && !m_bStopping) {
    m_bDeliveryWaits = true;
    m_cvWork.Sleep(QueueLock());
  }
  m_bDeliveryWaits = false;
  if (m_bStopping) return false;
  batch.swap(m_queue);
  flushCount = m_flushCount;
  return true;
}

bool CBaseSplitterOutputPin::StartDelivery(const Packet* p, unsigned flushCount) {
  CAutoLock lock(&QueueLock());
  // A flush has emptied the counts with the queue.
  if (m_bStopping || flushCount != m_flushCount) return false;
  --m_queuedPackets;
  m_queuedBytes -= p ? p->pData.size() : 0;
  Splitter()->NoteQueueDrained(this);
  return m_hrDeliver == S_OK;
}

void CBaseSplitterOutputPin::KeepDeliveryResult(HRESULT hr, unsigned flushCount) {
  CAutoLock lock(&QueueLock());
  if (flushCount != m_flushCount || m_hrDeliver != S_OK) return;
  m_hrDeliver = hr;
  Splitter()->WakeProducer();
}

DWORD CBaseSplitterOutputPin::ThreadProc() {
  {
    CAutoLock lock(&QueueLock());
    m_hrDeliver = S_OK;
  }
  m_fFlushing = false;
  Batch batch;
  unsigned flushCount = 0;
  while (TakeQueue(batch, flushCount)) DeliverBatch(batch, flushCount);
  m_bThreadRunning = false;
  return 0;
}

void CBaseSplitterOutputPin::DeliverBatch(Batch& batch, unsigned flushCount) {
  for (; !batch.empty(); batch.pop_front()) {
    if (!StartDelivery(batch.front().get(), flushCount)) continue;
    HRESULT hr;
    {
      CAutoLock lock(&m_csDeliverLock);
      // A flush that began after the packet was taken has ended its segment: it goes unsent.
      if (flushCount != m_flushCount) continue;
      m_sendingFlushCount = flushCount;
      hr = DeliverPacket(std::move(batch.front()));
    }
    if (hr != S_OK) KeepDeliveryResult(hr, flushCount);
  }
}

// The packet, or the end of the stream for a null one, unless the stream has ended at its stop;
// memory that the packet's size asked for and could not be had ends the pin's delivery.
HRESULT CBaseSplitterOutputPin::DeliverPacket(std::unique_ptr<Packet> p) {
  if (m_bEndedAtStop) return S_OK;
  if (p && IsPastTheStop(*p)) {
    p.reset();
    m_bEndedAtStop = true;
    Splitter()->m_bCutAtStop = true;
  }
  try {
    return p ? SendPacket(std::move(p)) : DeliverEndOfStream();
  } catch (const std::bad_alloc&) {
    Splitter()->NotifyEvent(EC_ERRORABORT, E_OUTOFMEMORY, 0);
    return E_OUTOFMEMORY;
  }
}

bool CBaseSplitterOutputPin::IsPastTheStop(const Packet& p) const {
  return Splitter()->m_bStopSet && p.TrackNumber != Packet::kTextRendererTrack &&
         p.rtStart >= Splitter()->m_rtStop - m_rtStart;
}

bool CBaseSplitterOutputPin::IsSendingCancelled() const {
  return m_sendingFlushCount != m_flushCount || m_hrDeliver != S_OK || m_bStopping;
}

// The allocator's own wait, which its release ends, and no polling: a flush or the thread's end
// sends the thread away by decommitting the allocator (InterruptBufferWait).
HRESULT CBaseSplitterOutputPin::GetBufferUnlessFlushed(IMediaSample** ppSample) {
  for (;;) {
    m_bAwaitingBuffer = true;
    HRESULT hr = IsSendingCancelled() ? S_FALSE : GetDeliveryBuffer(ppSample, nullptr, nullptr, 0);
    m_bAwaitingBuffer = false;
    // A decommit that waited for the peer's samples (buffers grown while a flush came, a flush
    // that sent this thread away) has left the allocator decommitted: while the pin is active it
    // is committed again.
    if (hr != VFW_E_NOT_COMMITTED || m_bLeaving || FAILED(m_pAllocator->Commit())) return hr;
    if (IsSendingCancelled()) return S_FALSE;
  }
}

// A packet larger than the buffers: they grow to half as much again, without a flush, once the
// peer has given back the samples it holds (it may keep one while it is paused; a flush or a stop
// ends the wait). The allocator is committed again however the wait ended.
HRESULT CBaseSplitterOutputPin::GrowBuffers(long length) {
  ALLOCATOR_PROPERTIES props = {}, actual = {};
  HRESULT hr = m_pAllocator->GetProperties(&props);
  if (FAILED(hr) || FAILED(hr = m_pAllocator->Decommit())) return hr;
  // In 64 bits: a packet of more than 1.4 GB would wrap the 32-bit product.
  props.cbBuffer = static_cast<long>(std::min<LONGLONG>(static_cast<LONGLONG>(length) * 3 / 2, LONG_MAX));
  for (;;) {
    hr = m_pAllocator->SetProperties(&props, &actual);
    if (hr != VFW_E_BUFFERS_OUTSTANDING || IsSendingCancelled()) break;
    // The allocator tells no one of a sample's return: asked again after a while, or at once
    // after a flush or at the thread's end, which wake this sleep.
    CAutoLock lock(&QueueLock());
    if (!IsSendingCancelled()) m_cvWork.Sleep(QueueLock(), kLongestBufferWaitMs);
  }
  const HRESULT hrCommit = m_bLeaving ? S_OK : m_pAllocator->Commit();
  if (FAILED(hr)) return hr;
  if (FAILED(hrCommit)) return hrCommit;
  return actual.cbBuffer < length ? E_FAIL : S_OK;
}

HRESULT CBaseSplitterOutputPin::TakePayloadIntoSample(Packet& p, CComPtr<IMediaSample>& pSample) {
  const long length = static_cast<long>(p.pData.size());
  HRESULT hr = GetBufferUnlessFlushed(&pSample);
  if (hr != S_OK) return hr;
  if (m_bCarriesPayloads) {
    m_payloads.Give(CPayloadAllocator::Exchange(pSample, std::move(p.pData)));
  } else {
    if (pSample->GetSize() < length) {
      pSample.Release();
      if (FAILED(hr = GrowBuffers(length)) || (hr = GetBufferUnlessFlushed(&pSample)) != S_OK) return hr;
      if (pSample->GetSize() < length) return E_FAIL;
    }
    BYTE* pData = nullptr;
    if (FAILED(hr = pSample->GetPointer(&pData))) return hr;
    memcpy(pData, p.pData.data(), length);
    m_payloads.Give(std::move(p.pData));
  }
  pSample->SetActualDataLength(length);
  return S_OK;
}

HRESULT CBaseSplitterOutputPin::SendPacket(std::unique_ptr<Packet> p) {
  // The first packet of a segment may carry nothing: the next sample starts the discontinuity.
  if (p->pData.empty()) {
    m_bDiscontinuityOwed = m_bDiscontinuityOwed || p->bDiscontinuity;
    return S_OK;
  }
  // The segment's rate, which its new segment told the peer.
  if (m_dRate > 0 && m_dRate != 1.0) {
    p->rtStart = static_cast<REFERENCE_TIME>(p->rtStart / m_dRate);
    p->rtStop = static_cast<REFERENCE_TIME>(p->rtStop / m_dRate);
  }

  CComPtr<IMediaSample> pSample;
  HRESULT hr = TakePayloadIntoSample(*p, pSample);
  if (hr != S_OK) return hr;
  pSample->SetTime(&p->rtStart, &p->rtStop);
  pSample->SetMediaTime(nullptr, nullptr);
  pSample->SetDiscontinuity(p->bDiscontinuity || m_bDiscontinuityOwed);
  m_bDiscontinuityOwed = false;
  pSample->SetSyncPoint(p->bSyncPoint);
  pSample->SetPreroll(p->rtStart < 0);
  hr = Deliver(pSample);
  if (hr == S_OK) {
    ++m_nDelivered;
    if (p->rtStart >= 0 && p->TrackNumber != Packet::kTextRendererTrack) {
      m_rtDeliveredMedia = std::max<REFERENCE_TIME>(m_rtDeliveredMedia.load(), static_cast<REFERENCE_TIME>(p->rtStart * m_dRate));
    }
  }
  return hr;
}

// --- the pin's IMediaSeeking: the filter's ---

STDMETHODIMP CBaseSplitterOutputPin::GetCapabilities(DWORD* p) { return Splitter()->GetCapabilities(p); }
STDMETHODIMP CBaseSplitterOutputPin::CheckCapabilities(DWORD* p) { return Splitter()->CheckCapabilities(p); }
STDMETHODIMP CBaseSplitterOutputPin::IsFormatSupported(const GUID* p) { return Splitter()->IsFormatSupported(p); }
STDMETHODIMP CBaseSplitterOutputPin::QueryPreferredFormat(GUID* p) { return Splitter()->QueryPreferredFormat(p); }
STDMETHODIMP CBaseSplitterOutputPin::GetTimeFormat(GUID* p) { return Splitter()->GetTimeFormat(p); }
STDMETHODIMP CBaseSplitterOutputPin::IsUsingTimeFormat(const GUID* p) { return Splitter()->IsUsingTimeFormat(p); }
STDMETHODIMP CBaseSplitterOutputPin::SetTimeFormat(const GUID* p) { return Splitter()->SetTimeFormat(p); }
STDMETHODIMP CBaseSplitterOutputPin::GetDuration(LONGLONG* p) { return Splitter()->GetDuration(p); }
STDMETHODIMP CBaseSplitterOutputPin::GetStopPosition(LONGLONG* p) { return Splitter()->GetStopPosition(p); }
STDMETHODIMP CBaseSplitterOutputPin::GetCurrentPosition(LONGLONG* p) { return Splitter()->GetCurrentPosition(p); }
STDMETHODIMP CBaseSplitterOutputPin::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                                       const GUID* pSourceFormat) {
  return Splitter()->ConvertTimeFormat(pTarget, pTargetFormat, Source, pSourceFormat);
}
STDMETHODIMP CBaseSplitterOutputPin::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                                  DWORD dwStopFlags) {
  return Splitter()->SetPositions(pCurrent, dwCurrentFlags, pStop, dwStopFlags);
}
STDMETHODIMP CBaseSplitterOutputPin::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
  return Splitter()->GetPositions(pCurrent, pStop);
}
STDMETHODIMP CBaseSplitterOutputPin::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
  return Splitter()->GetAvailable(pEarliest, pLatest);
}
STDMETHODIMP CBaseSplitterOutputPin::SetRate(double dRate) { return Splitter()->SetRate(dRate); }
STDMETHODIMP CBaseSplitterOutputPin::GetRate(double* p) { return Splitter()->GetRate(p); }
STDMETHODIMP CBaseSplitterOutputPin::GetPreroll(LONGLONG* p) { return Splitter()->GetPreroll(p); }

// --- filter ---

CBaseSplitterFilter::CBaseSplitterFilter(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr, const CLSID& clsid)
    : CBaseFilter(pName, pUnk, this, clsid), m_eEndFlush(FALSE) {
  if (phr) *phr = S_OK;
  m_pInput = std::make_unique<CSplitterInputPin>(this, this, phr);
}

CBaseSplitterFilter::~CBaseSplitterFilter() { assert(!ThreadExists()); }

void CBaseSplitterFilter::OnFinalRelease() {
  CAutoLock lock(this);
  StopDemuxThread();
  // The delivery threads use the filter's queues and the derived pins' members.
  for (auto& pin : m_pOutputs) pin->StopDeliveryThread();
}

void CBaseSplitterFilter::StopDemuxThread() {
  if (ThreadExists()) {
    CallWorker(CMD_EXIT);
    Close();
  }
}

void CBaseSplitterFilter::ReplaceFile(ParsedFile file) {
  CAutoLock lock(this);
  StopDemuxThread();
  m_pFile = std::move(file);
}

STDMETHODIMP CBaseSplitterFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IFileSourceFilter) {
    if (m_pInput) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
  }
  if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  if (riid == IID_IAMOpenProgress) return GetInterface(static_cast<IAMOpenProgress*>(this), ppv);
  if (riid == IID_IAMMediaContent) return GetInterface(static_cast<IAMMediaContent*>(this), ppv);
  if (riid == IID_IChapterInfo) return GetInterface(static_cast<IChapterInfo*>(this), ppv);
  if (riid == IID_IKeyFrameInfo) return GetInterface(static_cast<IKeyFrameInfo*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int CBaseSplitterFilter::GetPinCount() {
  return static_cast<int>(m_pOutputs.size()) + (m_pInput ? 1 : 0);
}

CBasePin* CBaseSplitterFilter::GetPin(int n) {
  CAutoLock lock(this);
  if (n >= 0 && static_cast<size_t>(n) < m_pOutputs.size()) return m_pOutputs[n].get();
  if (n == static_cast<int>(m_pOutputs.size())) return m_pInput.get();
  return nullptr;
}

void CBaseSplitterFilter::AddOutputPin(DWORD track, std::unique_ptr<CBaseSplitterOutputPin> pin) {
  m_pPinMap[track] = pin.get();
  m_pOutputs.push_back(std::move(pin));
  IncrementPinVersion();
}

void CBaseSplitterFilter::RemoveOutputPins() {
  m_pPinMap.clear();
  m_pOutputs.clear();
  IncrementPinVersion();
}

void CBaseSplitterFilter::DeleteInputPin() {
  m_pInput.reset();
  IncrementPinVersion();
}

void CBaseSplitterFilter::DeliverBeginFlushToAll() {
  m_fFlushing = true;
  for (auto& pin : m_pOutputs) pin->DeliverBeginFlush();
}

void CBaseSplitterFilter::DeliverEndFlushToAll() {
  for (auto& pin : m_pOutputs) pin->DeliverEndFlush();
  m_fFlushing = false;
  m_eEndFlush.Set();
}

STDMETHODIMP CBaseSplitterFilter::Stop() {
  CAutoLock lock(this);
  if (ThreadExists()) {
    DeliverBeginFlushToAll();
    StopDemuxThread();
    DeliverEndFlushToAll();
  }
  HRESULT hr = CBaseFilter::Stop();
  return FAILED(hr) ? hr : S_OK;
}

STDMETHODIMP CBaseSplitterFilter::Pause() {
  CAutoLock lock(this);
  const bool bWasStopped = m_State == State_Stopped;
  HRESULT hr = CBaseFilter::Pause();
  if (FAILED(hr)) return hr;
  if (bWasStopped && !ThreadExists()) {
    m_rtStart = m_rtNewStart;
    m_bDemuxRunning = true;
    if (!Create()) {
      m_bDemuxRunning = false;
      return E_OUTOFMEMORY;
    }
  }
  return S_OK;
}

STDMETHODIMP CBaseSplitterFilter::Run(REFERENCE_TIME tStart) {
  CAutoLock lock(this);
  HRESULT hr = CBaseFilter::Run(tStart);
  return FAILED(hr) ? hr : S_OK;
}

template <class Result, class Function>
Result CBaseSplitterFilter::RunStep(Function f, Result failed) {
  try {
    return CallCatchingExceptions<Result>(f, failed);
  } catch (const std::bad_alloc&) {
    NotifyEvent(EC_ERRORABORT, E_OUTOFMEMORY, 0);
    return failed;
  }
}

DWORD CBaseSplitterFilter::ThreadProc() {
  if (!RunStep<bool>([this] { return PrepareDemux(); }, false)) {
    for (;;) {
      DWORD cmd = GetRequest();
      if (cmd == CMD_EXIT) m_bDemuxRunning = false;
      Reply(S_OK);
      if (cmd == CMD_EXIT) return 0;
    }
  }
  m_eEndFlush.Set();
  m_fFlushing = false;
  RunSegments();
  return 0;
}

void CBaseSplitterFilter::RunSegments() {
  for (DWORD cmd = kFirstPass;; cmd = GetRequest()) {
    if (cmd == CMD_EXIT) {
      m_bDemuxRunning = false;
      Reply(S_OK);
      return;
    }
    m_rtStart = m_rtNewStart;
    m_rtStop = m_rtNewStop.load();
    RunStep<bool>([this] { SeekDemux(m_rtStart); return true; }, false);
    if (cmd != kFirstPass) Reply(S_OK);
    m_eEndFlush.Wait();

    m_bDiscontinuitySent.clear();
    m_pActivePins.clear();
    m_bCutAtStop = false;
    for (auto& pin : m_pOutputs) {
      if (m_fFlushing) break;
      if (pin->IsConnected()) {
        pin->DeliverNewSegment(m_rtStart, m_rtStop, m_dRate);
        m_pActivePins.push_back(pin.get());
      }
    }
    RunStep<HRESULT>([this] { return RunDemux(); }, E_FAIL);
    for (CBaseSplitterOutputPin* pin : m_pActivePins) {
      DWORD pending;
      if (CheckRequest(&pending)) break;
      pin->QueueEndOfStream();
    }
  }
}

// A pin whose stream has passed the segment's stop ends now; the others go on.
void CBaseSplitterFilter::EndPinAtStop(std::vector<CBaseSplitterOutputPin*>::iterator active) {
  CBaseSplitterOutputPin* pin = *active;
  m_pActivePins.erase(active);
  m_bCutAtStop = true;
  pin->QueueEndOfStream();
}

bool CBaseSplitterFilter::AnotherPinStarves(const CBaseSplitterOutputPin* pin) const {
  return std::any_of(m_pActivePins.begin(), m_pActivePins.end(), [pin](const CBaseSplitterOutputPin* other) {
    return other != pin && other->m_queuedPackets == 0;
  });
}

void CBaseSplitterFilter::NoteQueueDrained(const CBaseSplitterOutputPin* pin) {
  if (!m_pRoomWanted) return;
  const bool bRoom = pin == m_pRoomWanted ? !pin->MustWait(m_bRoomWantedWhileStarving, true)
                                          : pin->m_queuedPackets == 0;
  if (bRoom) m_cvRoom.Wake();
}

void CBaseSplitterFilter::WakeProducer() { m_cvRoom.WakeAll(); }

HRESULT CBaseSplitterFilter::EmitPacket(std::unique_ptr<Packet> p) {
  auto found = m_pPinMap.find(p->TrackNumber);
  CBaseSplitterOutputPin* pin = found == m_pPinMap.end() ? nullptr : found->second;
  auto active = std::find(m_pActivePins.begin(), m_pActivePins.end(), pin);
  if (!pin || !pin->IsConnected() || active == m_pActivePins.end()) {
    return m_pActivePins.empty() && m_bCutAtStop ? kSegmentEnded : S_FALSE;
  }
  if (m_bStopSet && p->rtStart >= m_rtStop) {
    EndPinAtStop(active);
    return m_pActivePins.empty() ? kSegmentEnded : S_OK;
  }

  p->rtStart -= m_rtStart;
  p->rtStop -= m_rtStart;
  const DWORD track = p->TrackNumber;
  const bool bSeen = std::find(m_bDiscontinuitySent.begin(), m_bDiscontinuitySent.end(), track) !=
                     m_bDiscontinuitySent.end();
  p->bDiscontinuity = !bSeen;

  HRESULT hr = pin->QueuePacket(std::move(p));
  if (hr != S_OK) {
    m_pActivePins.erase(active);
    return m_pActivePins.empty() ? hr : S_OK;
  }
  if (!bSeen) m_bDiscontinuitySent.push_back(track);
  return S_OK;
}

REFERENCE_TIME CBaseSplitterFilter::CurrentPosition() const {
  if (!ThreadExists()) return m_rtNewStart;
  REFERENCE_TIME delivered = 0;
  for (const auto& pin : m_pOutputs) delivered = std::max(delivered, pin->DeliveredMediaTime());
  return m_rtStart + delivered;
}

std::vector<BYTE> CBaseSplitterFilter::NewPayload(DWORD track, size_t size) const {
  CBaseSplitterOutputPin* pin = GetOutputPinOfTrack(track);
  return pin ? pin->TakePayload(size) : std::vector<BYTE>(size);
}

// --- IFileSourceFilter ---

STDMETHODIMP CBaseSplitterFilter::Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE*) {
  if (!pszFileName) return E_POINTER;
  HRESULT hr = E_FAIL;
  CComPtr<IAsyncReader> pReader(new (std::nothrow) CSyncFileReader(pszFileName, hr));
  if (!pReader) return E_FAIL;
  hr = SUCCEEDED(hr) ? CreateStreamPins(pReader) : E_FAIL;
  if (FAILED(hr)) return hr;
  SetCurFile(pszFileName);
  return S_OK;
}

// --- IMediaSeeking ---

STDMETHODIMP CBaseSplitterFilter::GetCapabilities(DWORD* pCapabilities) {
  if (!pCapabilities) return E_POINTER;
  *pCapabilities = kSeekingCaps;
  return S_OK;
}

STDMETHODIMP CBaseSplitterFilter::CheckCapabilities(DWORD* pCapabilities) {
  if (!pCapabilities) return E_POINTER;
  const DWORD asked = *pCapabilities;
  *pCapabilities &= kSeekingCaps;
  if (asked == 0 || *pCapabilities == asked) return S_OK;
  return *pCapabilities ? S_FALSE : E_FAIL;
}

STDMETHODIMP CBaseSplitterFilter::IsFormatSupported(const GUID* pFormat) {
  if (!pFormat) return E_POINTER;
  return *pFormat == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

STDMETHODIMP CBaseSplitterFilter::QueryPreferredFormat(GUID* pFormat) { return GetTimeFormat(pFormat); }

STDMETHODIMP CBaseSplitterFilter::GetTimeFormat(GUID* pFormat) {
  if (!pFormat) return E_POINTER;
  *pFormat = TIME_FORMAT_MEDIA_TIME;
  return S_OK;
}

STDMETHODIMP CBaseSplitterFilter::IsUsingTimeFormat(const GUID* pFormat) { return IsFormatSupported(pFormat); }

STDMETHODIMP CBaseSplitterFilter::SetTimeFormat(const GUID* pFormat) {
  return IsFormatSupported(pFormat) == S_OK ? S_OK : E_INVALIDARG;
}

// The getters take no lock: a renderer asks for the stop while it takes the end of the stream from
// a delivery thread that a Stop, holding the filter lock, waits for.
STDMETHODIMP CBaseSplitterFilter::GetStopPosition(LONGLONG* pStop) {
  if (!pStop) return E_POINTER;
  *pStop = m_rtNewStop;
  return S_OK;
}

STDMETHODIMP CBaseSplitterFilter::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                               DWORD dwStopFlags) {
  CAutoLock lock(this);
  const DWORD currentPositioning = pCurrent ? dwCurrentFlags & AM_SEEKING_PositioningBitsMask : 0;
  const DWORD stopPositioning = pStop ? dwStopFlags & AM_SEEKING_PositioningBitsMask : 0;
  if (currentPositioning == 0 && stopPositioning == 0) return S_OK;

  // Relative positions count from what is shown, not from what the demultiplexer read ahead.
  const REFERENCE_TIME rtShown = CurrentPosition();
  REFERENCE_TIME rtCurrent = rtShown, rtStop = m_rtNewStop;
  if (currentPositioning == AM_SEEKING_AbsolutePositioning) rtCurrent = *pCurrent;
  else if (currentPositioning != AM_SEEKING_NoPositioning) rtCurrent += *pCurrent;
  // Nothing comes before the start of the file.
  rtCurrent = std::max<REFERENCE_TIME>(rtCurrent, 0);
  if (stopPositioning == AM_SEEKING_AbsolutePositioning) rtStop = *pStop;
  else if (stopPositioning == AM_SEEKING_RelativePositioning) rtStop += *pStop;
  else if (stopPositioning == AM_SEEKING_IncrementalPositioning) rtStop = rtCurrent + *pStop;

  const bool bStopMoved = rtStop != m_rtNewStop;
  if (bStopMoved) m_bStopSet = true;
  if (currentPositioning == AM_SEEKING_NoPositioning || rtCurrent == rtShown) {
    if (!bStopMoved) return S_OK;
    // Only the stop moved: the running segment takes it where it is, unless a pin has already
    // ended at the old one and the new one lies later.
    const bool bEndedEarly = m_bCutAtStop && rtStop > m_rtStop;
    m_rtNewStop = rtStop;
    if (!ThreadExists()) return S_OK;
    m_rtStop = rtStop;
    if (bEndedEarly) Restart(rtShown);
    return S_OK;
  }
  m_rtNewStop = rtStop;
  Restart(rtCurrent);
  return S_OK;
}

void CBaseSplitterFilter::RaiseStopWithDuration(REFERENCE_TIME duration) {
  if (!m_bStopSet && duration > m_rtNewStop) m_rtNewStop = duration;
}

void CBaseSplitterFilter::Restart(REFERENCE_TIME rtStart) {
  m_rtNewStart = rtStart;
  if (ThreadExists()) {
    DeliverBeginFlushToAll();
    CallWorker(CMD_SEEK);
    DeliverEndFlushToAll();
  }
}

STDMETHODIMP CBaseSplitterFilter::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
  if (pCurrent) *pCurrent = CurrentPosition();
  if (pStop) *pStop = m_rtNewStop;
  return S_OK;
}

STDMETHODIMP CBaseSplitterFilter::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
  if (pEarliest) *pEarliest = 0;
  return GetDuration(pLatest);
}

STDMETHODIMP CBaseSplitterFilter::SetRate(double dRate) {
  if (!(dRate > 0)) return E_INVALIDARG;
  CAutoLock lock(this);
  if (dRate == m_dRate) return S_OK;
  const REFERENCE_TIME rtShown = CurrentPosition();
  m_dRate = dRate;
  // A running stream goes on from where it is shown in a new segment that carries the rate.
  if (ThreadExists()) Restart(rtShown);
  return S_OK;
}

STDMETHODIMP CBaseSplitterFilter::GetRate(double* pdRate) {
  if (!pdRate) return E_POINTER;
  *pdRate = m_dRate;
  return S_OK;
}

STDMETHODIMP CBaseSplitterFilter::GetPreroll(LONGLONG* pllPreroll) {
  if (!pllPreroll) return E_POINTER;
  *pllPreroll = 0;
  return S_OK;
}
