#include "playback/filters/splitterbase/basesplitter.h"

#include <algorithm>
#include <cstring>

#include "dshowbase/dshowutil.h"
#include "playback/filters/splitterbase/syncfilereader.h"

namespace {

// A pin's queue holds about this many packets before the demultiplexer waits for it, or fewer when
// they hold this many bytes (always one at least): 500 raw frames would hold half a gigabyte, and
// each frame the queue holds is one more payload array that is allocated afresh instead of reused.
constexpr size_t kMaxQueuedPackets = 500;
constexpr size_t kMaxQueuedBytes = CPayloadPool::kMostKeptBytes;
constexpr DWORD kSeekingCaps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                               AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetStopPos |
                               AM_SEEKING_CanGetDuration;
// The first demultiplexing pass runs as if a seek had come, without one to answer.
constexpr DWORD kFirstPass = ~0u;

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

CBaseSplitterOutputPin::~CBaseSplitterOutputPin() {
  if (ThreadExists()) {
    CallWorker(0);
    Close();
  }
}

STDMETHODIMP CBaseSplitterOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IMediaSeeking) return m_pFilter->QueryInterface(riid, ppv);
  return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseSplitterOutputPin::Active() {
  CAutoLock lock(m_pLock);
  if (IsConnected() && !ThreadExists()) {
    m_bThreadRunning = true;
    if (!Create()) m_bThreadRunning = false;
  }
  return CBaseOutputPin::Active();
}

HRESULT CBaseSplitterOutputPin::Inactive() {
  CAutoLock lock(m_pLock);
  // A delivery thread waiting for a free buffer (all of them held downstream) would never see
  // the exit: the decommitted allocator sends it away first.
  if (m_pAllocator) m_pAllocator->Decommit();
  if (ThreadExists()) {
    CallWorker(0);
    Close();
  }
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

HRESULT CBaseSplitterOutputPin::DeliverBeginFlush() {
  m_eEndFlush.Reset();
  m_fFlushed = false;
  m_fFlushing = true;
  m_hrDeliver = S_FALSE;
  {
    CAutoLock lock(&m_csQueueLock);
    m_queue.clear();
    m_queuedBytes = 0;
  }
  HRESULT hr = S_OK;
  if (IsConnected()) {
    hr = GetConnected()->BeginFlush();
    if (FAILED(hr)) m_eEndFlush.Set();
  }
  return hr;
}

HRESULT CBaseSplitterOutputPin::DeliverEndFlush() {
  if (!m_bThreadRunning) return S_FALSE;
  HRESULT hr = S_OK;
  if (IsConnected()) {
    // The begin flush has made the peer give back at once whatever the delivery thread hands it.
    CAutoLock lock(&m_csDeliverLock);
    hr = GetConnected()->EndFlush();
  }
  m_hrDeliver = S_OK;
  m_fFlushing = false;
  m_fFlushed = true;
  m_eEndFlush.Set();
  return hr;
}

HRESULT CBaseSplitterOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  if (m_fFlushing) return S_FALSE;
  m_rtStart = tStart;
  if (!m_bThreadRunning) return S_FALSE;
  HRESULT hr = CBaseOutputPin::DeliverNewSegment(tStart, tStop, dRate);
  if (FAILED(hr)) return hr;
  QueueTextRendererPrimer();
  return S_OK;
}

// A text renderer downstream, directly or behind other filters, is given a blank line at each new
// segment so that it clears what it showed.
void CBaseSplitterOutputPin::QueueTextRendererPrimer() {
  static const GUID textRenderer = GuidFromText("{48025243-2D39-11CE-875D-00608CB78066}");
  for (IPin* pPin = GetConnected(); pPin;) {
    IBaseFilter* pFilter = PinOwnerFilter(pPin);
    if (!pFilter) return;
    if (FilterClassId(pFilter) == textRenderer) {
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

HRESULT CBaseSplitterOutputPin::QueuePacket(std::unique_ptr<Packet> p) {
  if (!m_bThreadRunning) return S_FALSE;
  for (;;) {
    bool bFull;
    {
      CAutoLock lock(&m_csQueueLock);
      bFull = m_queue.size() > kMaxQueuedPackets || (!m_queue.empty() && m_queuedBytes > kMaxQueuedBytes);
    }
    if (m_hrDeliver != S_OK || !bFull) break;
    ::Sleep(1);
  }
  if (m_hrDeliver != S_OK) return m_hrDeliver;
  CAutoLock lock(&m_csQueueLock);
  m_queuedBytes += p ? p->pData.size() : 0;
  m_queue.push_back(std::move(p));
  return m_hrDeliver;
}

DWORD CBaseSplitterOutputPin::ThreadProc() {
  m_hrDeliver = S_OK;
  m_fFlushing = m_fFlushed = false;
  m_eEndFlush.Set();
  for (;;) {
    ::Sleep(1);
    DWORD cmd;
    if (CheckRequest(&cmd)) {
      m_bThreadRunning = false;
      GetRequest();
      Reply(S_OK);
      return 0;
    }
    size_t queued;
    do {
      std::unique_ptr<Packet> p;
      bool bTaken = false;
      {
        CAutoLock lock(&m_csQueueLock);
        queued = m_queue.size();
        if (queued > 0) {
          p = std::move(m_queue.front());
          m_queue.pop_front();
          m_queuedBytes -= p ? p->pData.size() : 0;
          bTaken = true;
        }
      }
      if (m_hrDeliver == S_OK && bTaken) {
        m_fFlushed = false;
        HRESULT hr;
        {
          CAutoLock lock(&m_csDeliverLock);
          hr = p ? SendPacket(std::move(p)) : DeliverEndOfStream();
        }
        m_eEndFlush.Wait();
        if (hr != S_OK && !m_fFlushed) {
          CAutoLock lock(&m_csQueueLock);
          m_hrDeliver = hr;
          break;
        }
      }
    } while (queued > 1);
  }
}

HRESULT CBaseSplitterOutputPin::SendPacket(std::unique_ptr<Packet> p) {
  if (p->pData.empty()) return S_OK;
  const long length = static_cast<long>(p->pData.size());
  double dRate = 1.0;
  IMediaSeeking* pSeeking = nullptr;
  if (SUCCEEDED(m_pFilter->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&pSeeking)))) {
    if (SUCCEEDED(pSeeking->GetRate(&dRate)) && dRate > 0) {
      p->rtStart = static_cast<REFERENCE_TIME>(p->rtStart / dRate);
      p->rtStop = static_cast<REFERENCE_TIME>(p->rtStop / dRate);
    }
    pSeeking->Release();
  }

  IMediaSample* pSample = nullptr;
  HRESULT hr = GetDeliveryBuffer(&pSample, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  if (pSample->GetSize() < length) {
    // A packet larger than the buffers: grow them to half as much again, once for this packet.
    pSample->Release();
    pSample = nullptr;
    CBaseOutputPin::DeliverBeginFlush();
    CBaseOutputPin::DeliverEndFlush();
    ALLOCATOR_PROPERTIES props = {}, actual = {};
    if (FAILED(hr = m_pAllocator->Decommit()) || FAILED(hr = m_pAllocator->GetProperties(&props))) return hr;
    props.cbBuffer = length * 3 / 2;
    if (FAILED(hr = m_pAllocator->SetProperties(&props, &actual)) || FAILED(hr = m_pAllocator->Commit()) ||
        FAILED(hr = GetDeliveryBuffer(&pSample, nullptr, nullptr, 0))) {
      return hr;
    }
    if (pSample->GetSize() < length) {
      pSample->Release();
      return E_FAIL;
    }
  }
  BYTE* pData = nullptr;
  if (SUCCEEDED(hr = pSample->GetPointer(&pData))) {
    memcpy(pData, p->pData.data(), length);
    m_payloads.Give(std::move(p->pData));
    pSample->SetActualDataLength(length);
    pSample->SetTime(&p->rtStart, &p->rtStop);
    pSample->SetMediaTime(nullptr, nullptr);
    pSample->SetDiscontinuity(p->bDiscontinuity);
    pSample->SetSyncPoint(p->bSyncPoint);
    pSample->SetPreroll(p->rtStart < 0);
    hr = Deliver(pSample);
    if (hr == S_OK) ::InterlockedIncrement(&m_nDelivered);
  }
  pSample->Release();
  return hr;
}

// --- filter ---

CBaseSplitterFilter::CBaseSplitterFilter(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr, const CLSID& clsid)
    : CBaseFilter(pName, pUnk, this, clsid), m_eEndFlush(FALSE) {
  if (phr) *phr = S_OK;
  m_pInput = std::make_unique<CSplitterInputPin>(this, this, phr);
}

CBaseSplitterFilter::~CBaseSplitterFilter() {
  CAutoLock lock(this);
  StopDemuxThread();
}

void CBaseSplitterFilter::StopDemuxThread() {
  if (ThreadExists()) {
    CallWorker(CMD_EXIT);
    Close();
  }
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
  DeliverBeginFlushToAll();
  StopDemuxThread();
  DeliverEndFlushToAll();
  HRESULT hr = CBaseFilter::Stop();
  return FAILED(hr) ? hr : S_OK;
}

STDMETHODIMP CBaseSplitterFilter::Pause() {
  CAutoLock lock(this);
  const bool bWasStopped = m_State == State_Stopped;
  HRESULT hr = CBaseFilter::Pause();
  if (FAILED(hr)) return hr;
  if (bWasStopped && !ThreadExists()) {
    m_bDemuxRunning = true;
    if (!Create()) m_bDemuxRunning = false;
  }
  return S_OK;
}

STDMETHODIMP CBaseSplitterFilter::Run(REFERENCE_TIME tStart) {
  CAutoLock lock(this);
  HRESULT hr = CBaseFilter::Run(tStart);
  return FAILED(hr) ? hr : S_OK;
}

DWORD CBaseSplitterFilter::ThreadProc() {
  if (!PrepareDemux()) {
    for (;;) {
      DWORD cmd = GetRequest();
      if (cmd == CMD_EXIT) m_bDemuxRunning = false;
      Reply(S_OK);
      if (cmd == CMD_EXIT) return 0;
    }
  }
  m_eEndFlush.Set();
  m_fFlushing = false;
  for (DWORD cmd = kFirstPass;; cmd = GetRequest()) {
    if (cmd == CMD_EXIT) {
      m_bDemuxRunning = false;
      Reply(S_OK);
      return 0;
    }
    m_rtStart = m_rtNewStart;
    m_rtStop = m_rtNewStop;
    SeekDemux(m_rtStart);
    if (cmd != kFirstPass) Reply(S_OK);
    m_eEndFlush.Wait();

    m_bDiscontinuitySent.clear();
    m_pActivePins.clear();
    for (auto& pin : m_pOutputs) {
      if (m_fFlushing) break;
      if (pin->IsConnected()) {
        pin->DeliverNewSegment(m_rtStart, m_rtStop, m_dRate);
        m_pActivePins.push_back(pin.get());
      }
    }
    RunDemux();
    for (CBaseSplitterOutputPin* pin : m_pActivePins) {
      DWORD pending;
      if (CheckRequest(&pending)) break;
      pin->QueueEndOfStream();
    }
  }
}

HRESULT CBaseSplitterFilter::EmitPacket(std::unique_ptr<Packet> p) {
  auto found = m_pPinMap.find(p->TrackNumber);
  CBaseSplitterOutputPin* pin = found == m_pPinMap.end() ? nullptr : found->second;
  auto active = std::find(m_pActivePins.begin(), m_pActivePins.end(), pin);
  if (!pin || !pin->IsConnected() || active == m_pActivePins.end()) return S_FALSE;

  m_rtCurrent = p->rtStart;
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

std::vector<BYTE> CBaseSplitterFilter::NewPayload(DWORD track, size_t size) const {
  CBaseSplitterOutputPin* pin = GetOutputPinOfTrack(track);
  return pin ? pin->TakePayload(size) : std::vector<BYTE>(size);
}

// --- IFileSourceFilter ---

STDMETHODIMP CBaseSplitterFilter::Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE*) {
  if (!pszFileName) return E_POINTER;
  CString fileName(pszFileName);
  HRESULT hr = E_FAIL;
  CComPtr<IAsyncReader> pReader(new (std::nothrow) CSyncFileReader(fileName, hr));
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
  if (*pCapabilities == 0) return S_OK;
  if ((*pCapabilities & kSeekingCaps) == 0) return E_FAIL;
  return *pCapabilities == kSeekingCaps ? S_OK : S_FALSE;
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

STDMETHODIMP CBaseSplitterFilter::GetStopPosition(LONGLONG* pStop) { return GetDuration(pStop); }

STDMETHODIMP CBaseSplitterFilter::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                               DWORD dwStopFlags) {
  CAutoLock lock(this);
  const DWORD currentPositioning = dwCurrentFlags & AM_SEEKING_PositioningBitsMask;
  const DWORD stopPositioning = dwStopFlags & AM_SEEKING_PositioningBitsMask;
  if ((!pCurrent && !pStop) || (currentPositioning == 0 && stopPositioning == 0)) return S_OK;

  REFERENCE_TIME rtCurrent = m_rtCurrent, rtStop = m_rtStop;
  if (pCurrent) {
    if (currentPositioning == AM_SEEKING_AbsolutePositioning) rtCurrent = *pCurrent;
    else if (currentPositioning != AM_SEEKING_NoPositioning) rtCurrent += *pCurrent;
  }
  if (pStop) {
    if (stopPositioning == AM_SEEKING_AbsolutePositioning) rtStop = *pStop;
    else if (stopPositioning == AM_SEEKING_RelativePositioning) rtStop += *pStop;
    else if (stopPositioning == AM_SEEKING_IncrementalPositioning) rtStop = rtCurrent + *pStop;
  }
  if (rtCurrent == m_rtCurrent && rtStop == m_rtStop) return S_OK;

  m_rtCurrent = m_rtNewStart = rtCurrent;
  m_rtNewStop = rtStop;
  if (ThreadExists()) {
    DeliverBeginFlushToAll();
    CallWorker(CMD_SEEK);
    DeliverEndFlushToAll();
  }
  return S_OK;
}

STDMETHODIMP CBaseSplitterFilter::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
  if (pCurrent) *pCurrent = m_rtCurrent;
  if (pStop) *pStop = m_rtStop;
  return S_OK;
}

STDMETHODIMP CBaseSplitterFilter::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
  if (pEarliest) *pEarliest = 0;
  return GetDuration(pLatest);
}

STDMETHODIMP CBaseSplitterFilter::SetRate(double dRate) {
  if (!(dRate > 0)) return E_INVALIDARG;
  m_dRate = dRate;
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
