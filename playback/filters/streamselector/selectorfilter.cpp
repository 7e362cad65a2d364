// Locks. The filter lock (the base's, every pin's too) serialises state changes and connections.
// The pin lock guards the input list, the selection, the type-rebuild flag and the count of
// samples in flight; it is held over no call out of the filter. An input's receive lock
// serialises its samples and is held while one goes to "Out"; the application's thread never
// takes it. The transform lock, taken inside a receive lock, serialises the output type's change
// and the transform between inputs (a swap that gave up waiting for the old input's sample lets
// the new input's start beside it); it is held over no call downstream, and a derived filter's
// own lock (the switcher's settings) is taken inside it, never around it.
#include "playback/filters/streamselector/selectorfilter.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <new>

#include "dshowbase/dshowutil.h"

namespace {

// The system AVI splitter and another splitter that deliver each stream on a thread of its own,
// so that holding one stream back cannot starve another.
const CLSID kClsidOtherThreadedSplitter = {0xf07e245f, 0x5a1f, 0x4d1e, {0x8b, 0xff, 0xdc, 0x31, 0xd8, 0x4a, 0x55, 0xab}};
// A downstream interface whose first method after IUnknown answers 0 for a type it takes.
const IID kIidDownstreamTypeCheck = {0x4a9a62d3, 0x27d4, 0x403d, {0x91, 0xe9, 0x89, 0xf5, 0x40, 0xe5, 0x55, 0x34}};
struct IDownstreamTypeCheck : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE AcceptsType(const AM_MEDIA_TYPE* pmt) = 0;
};

// DecideBufferSize and RenegotiateOutput both raise an audio request to this floor, so a swap
// between inputs that ask for eight buffers or fewer does not rebuild the allocator for their
// number alone.
const long kMinAudioBuffers = 8;
// A swap waits this long at most, on the application's thread, for the old input's sample in
// flight: the flush has made the downstream hand it back, and a wait for a buffer gives up.
const DWORD kInFlightWaitMs = 2000;
const DWORD kLongestBufferWaitMs = 10;

std::wstring ChannelName(LONG n) { return L"Channel " + std::to_wstring(n); }

// The file name after the last slash, backslashes counted as slashes.
CStringW FileNameOfSource(IBaseFilter* pFilter) {
  CComQIPtr<IFileSourceFilter> pFileSource(pFilter);
  LPOLESTR pszFile = NULL;
  if (!pFileSource || FAILED(pFileSource->GetCurFile(&pszFile, NULL)) || pszFile == NULL) return CStringW();
  CStringW strFile(pszFile);
  ::CoTaskMemFree(pszFile);
  strFile.Replace(L'\\', L'/');
  const int nSlash = strFile.ReverseFind(L'/');
  return nSlash >= 0 ? strFile.Mid(nSlash + 1) : strFile;
}

bool IsAudioType(const CMediaType& mt) { return *mt.Type() == MEDIATYPE_Audio; }

}  // namespace

// ---------------------------------------------------------------------------------------------
CSelectorAllocator::CSelectorAllocator(CSelectorInputPin* pPin, HRESULT* phr)
    : CMemAllocator(TEXT("CSelectorAllocator"), NULL, phr), m_pPin(pPin) {}

// The allocator is a member of its pin, so its references are counted on the filter: a peer that
// still holds the allocator keeps the filter alive, and with it the pin and this object's memory.
STDMETHODIMP_(ULONG) CSelectorAllocator::NonDelegatingAddRef() { return m_pPin->Filter()->AddRef(); }
STDMETHODIMP_(ULONG) CSelectorAllocator::NonDelegatingRelease() { return m_pPin->Filter()->Release(); }

// ---------------------------------------------------------------------------------------------
CSelectorInputPin::CSelectorInputPin(CSelectorFilter* pFilter, HRESULT* phr, LPCWSTR pszName)
    : CBaseInputPin(TEXT("CSelectorInputPin"), pFilter, &pFilter->m_csFilter, phr, pszName),
      m_pSelector(pFilter),
      m_allocator(this, phr) {}

CSelectorInputPin::~CSelectorInputPin() {
  // The base releases m_pAllocator; the own allocator's references are the filter's.
  if (m_pAllocator == &m_allocator) m_pAllocator = nullptr;
}

// The answer is a snapshot: a swap may change the selection right after it. Code that must rely on
// being selected while it handles a sample goes through BeginInFlight instead, which tests and
// counts in one step.
bool CSelectorInputPin::IsSelected() const { return m_pSelector->SelectedInput() == this; }

HRESULT CSelectorInputPin::CheckMediaType(const CMediaType* pmt) { return m_pSelector->IsInputTypeAccepted(pmt); }

// The filter's own output is refused, as the connection would feed the filter with its own
// samples.
HRESULT CSelectorInputPin::CheckConnect(IPin* pPin) {
  if (pPin == static_cast<IPin*>(m_pSelector->Output())) return E_FAIL;
  return CBaseInputPin::CheckConnect(pPin);
}

// A type has to suit both this filter and the peer of "Out". While "Out" is unconnected
// DownstreamAccepts answers S_OK, so the base's check alone decides.
STDMETHODIMP CSelectorInputPin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
  HRESULT hr = CBaseInputPin::QueryAccept(pmt);
  if (hr != S_OK) return hr;
  return m_pSelector->Output()->DownstreamAccepts(pmt) == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP CSelectorInputPin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
  // The type is tested before the old peer is let go, so a type the downstream refuses leaves an
  // existing connection as it was.
  if (pmt != NULL && m_pSelector->Output()->DownstreamAccepts(pmt) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  if (m_Connected != nullptr) {
    m_Connected->Release();
    m_Connected = nullptr;
  }
  return SUCCEEDED(CBaseInputPin::ReceiveConnection(pConnector, pmt)) ? S_OK : E_FAIL;
}

STDMETHODIMP CSelectorInputPin::GetAllocator(IMemAllocator** ppAllocator) {
  if (ppAllocator == NULL) return E_POINTER;
  *ppAllocator = &m_allocator;
  m_allocator.AddRef();
  return S_OK;
}

// The flag tells whether the own allocator's properties describe the samples that arrive. When the
// peer brought another allocator, Deliver measures the sample itself, and the output's
// CheckMediaType takes no type but the input's current one.
STDMETHODIMP CSelectorInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) {
  HRESULT hr = CBaseInputPin::NotifyAllocator(pAllocator, bReadOnly);
  if (SUCCEEDED(hr)) m_bUsesOwnAllocator = pAllocator == static_cast<IMemAllocator*>(&m_allocator);
  return hr;
}

// OnInputConnected selects this pin if it is the first one connected and adds a free input when
// none is left; its failure fails the connection. The name is looked up last, once nothing can
// fail the connection any more.
HRESULT CSelectorInputPin::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = CBaseInputPin::CompleteConnect(pReceivePin);
  if (FAILED(hr)) return hr;
  hr = m_pSelector->OnInputConnected(this);
  if (FAILED(hr)) return hr;
  TakeNameFromSource();
  return S_OK;
}

// Walks upstream from the connected pin to the file source; the stream is named after the pin
// through which the chain leaves the farthest filter of several outputs.
void CSelectorInputPin::TakeNameFromSource() {
  CStringW strStream;
  bool bBranched = false;
  bool bHaveFilter = false;
  CComPtr<IPin> pUpstream(m_Connected);
  // The walk ends at a pin without an owner filter, at the file source, or where no further
  // upstream pin is found. A later filter with several outputs overwrites strStream, and the count
  // comes before the source test, so a source that splits the file itself also names the stream.
  while (pUpstream) {
    IBaseFilter* pFilter = PinOwnerFilter(pUpstream);
    if (pFilter == NULL) break;
    bHaveFilter = true;
    int nOutputs = 0, nConnectedInputs = 0, nConnectedOutputs = 0;
    CountFilterPins(pFilter, NULL, &nOutputs, &nConnectedInputs, &nConnectedOutputs);
    if (nOutputs > 1) strStream = PinDisplayName(pUpstream);
    const CLSID clsid = FilterClassId(pFilter);
    if (clsid == CLSID_AviSplitter || clsid == kClsidOtherThreadedSplitter) m_bBlockingAllowed = true;
    if (nConnectedInputs > 1 || nConnectedOutputs > 1) bBranched = true;
    if (CComQIPtr<IFileSourceFilter>(pFilter)) {
      CStringW strName = FileNameOfSource(pFilter);
      if (!strName.IsEmpty()) {
        // For a file C:\films\a.avi and a branching pin displayed as "Stream 01", the input is
        // called "a.avi / Stream 01". Without a filter of several outputs it is just "a.avi".
        if (!strStream.IsEmpty()) strName += L" / " + strStream;
        // PIN_INFO holds MAX_PIN_NAME characters with the terminator.
        m_pName = static_cast<LPCWSTR>(strName.Left(MAX_PIN_NAME - 1));
      }
      break;
    }
    pUpstream = UpstreamPinOf(pFilter);
  }
  // A chain without a branch feeds this input alone, so holding its thread at the gate starves no
  // other stream. Behind a branch one thread may serve several streams, and blocking it needs one
  // of the two splitters recognised above.
  if (!bBranched || !bHaveFilter) m_bBlockingAllowed = true;
}

// The gate is set before the base activates the pin. An unselected input that may block then holds
// its sender at the first sample; one that may not block passes the gate by and has its samples
// refused in Receive.
HRESULT CSelectorInputPin::Active() {
  if (IsSelected())
    OpenGate();
  else
    CloseGate();
  return CBaseInputPin::Active();
}

HRESULT CSelectorInputPin::Inactive() {
  // Receive waits at the gate without a time limit, so a stop has to open it or the sender's
  // thread would stay there.
  OpenGate();
  return CBaseInputPin::Inactive();
}

// A flush or an end of stream needs a peer on both sides of the filter. The three callers ask
// before they do anything else, so a refused event leaves the base's flush state untouched.
HRESULT CSelectorInputPin::CheckStreamEvent() const {
  return IsConnected() && m_pSelector->Output()->IsConnected() ? S_OK : VFW_E_NOT_CONNECTED;
}

STDMETHODIMP CSelectorInputPin::BeginFlush() {
  HRESULT hr = CheckStreamEvent();
  if (FAILED(hr)) return hr;
  hr = CBaseInputPin::BeginFlush();
  if (FAILED(hr)) return hr;
  // The flush of an unselected input ends here, as passing it on would throw away what the
  // selected input has delivered. Its gate is opened instead, so that a sender held in Receive
  // returns and the upstream filter can finish its flush.
  if (IsSelected()) return m_pSelector->Output()->DeliverBeginFlush();
  OpenGate();
  return S_OK;
}

STDMETHODIMP CSelectorInputPin::EndFlush() {
  HRESULT hr = CheckStreamEvent();
  if (FAILED(hr)) return hr;
  hr = CBaseInputPin::EndFlush();
  if (FAILED(hr)) return hr;
  if (IsSelected()) return m_pSelector->Output()->DeliverEndFlush();
  // The gate closes again for the samples after the flush. On a stopped pin it stays open, as
  // Inactive left it.
  if (!IsStopped()) CloseGate();
  return S_OK;
}

STDMETHODIMP CSelectorInputPin::EndOfStream() {
  HRESULT hr = CheckStreamEvent();
  if (FAILED(hr)) return hr;
  // An unselected stream that runs out is answered with S_OK and goes no further, so a shorter
  // track does not end the one being heard.
  return IsSelected() ? m_pSelector->Output()->DeliverEndOfStream() : S_OK;
}

// An unconnected input reports success and forwards nothing. Unlike a flush or an end of stream, a
// segment goes on to "Out" without a look at the selection.
STDMETHODIMP CSelectorInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  if (!IsConnected()) return S_OK;
  if (!m_pSelector->Output()->IsConnected()) return VFW_E_NOT_CONNECTED;
  CBaseInputPin::NewSegment(tStart, tStop, dRate);
  return m_pSelector->Output()->DeliverNewSegment(tStart, tStop, dRate);
}

STDMETHODIMP CSelectorInputPin::Receive(IMediaSample* pSample) {
  if (pSample == NULL) return E_POINTER;
  // The type is taken even from a sample that is refused below: a sender attaches a new type to
  // the first sample that has it, and an unselected input would otherwise miss the change.
  TakeMediaTypeOf(pSample);
  // The wait comes before the sample is counted as in flight, so a swap does not wait for a sender
  // held at the gate. The gate also opens for flushes and stops, which is why the selection is
  // tested again right after it.
  if (m_bBlockingAllowed) m_gate.Wait(INFINITE);
  if (!m_pSelector->BeginInFlight(this)) return UnselectedAnswer();
  HRESULT hr;
  {
    CAutoLock lock(&m_csReceive);
    hr = CBaseInputPin::Receive(pSample);
    if (hr == S_OK) hr = ReceiveSelected(pSample);
  }
  // There is no return between BeginInFlight and this line; a missed call would leave the count
  // above zero and make the following swaps wait out their whole time.
  m_pSelector->EndInFlight();
  return hr;
}

HRESULT CSelectorInputPin::ReceiveSelected(IMediaSample* pSample) {
  HRESULT hr = m_pSelector->Deliver(this, pSample);
  // A swap cut the delivery short, or the flushing downstream dropped it.
  if (hr != S_OK && !IsSelected()) return UnselectedAnswer();
  // S_FALSE would tell the sender to stop, so a skipped sample is answered with S_OK. The event
  // marks the first of a run: for skipped, skipped, delivered, skipped it is sent twice.
  if (hr == S_FALSE) {
    if (!m_bQualityChanged) {
      m_pSelector->NotifyEvent(EC_QUALITY_CHANGE, 0, 0);
      m_bQualityChanged = true;
    }
    return S_OK;
  }
  m_bQualityChanged = false;
  return hr;
}

// ---------------------------------------------------------------------------------------------
CSelectorOutputPin::CSelectorOutputPin(CSelectorFilter* pFilter, HRESULT* phr)
    : CBaseOutputPin(TEXT("CSelectorOutputPin"), pFilter, &pFilter->m_csFilter, phr, L"Out"), m_pSelector(pFilter) {}

CSelectorOutputPin::~CSelectorOutputPin() = default;

STDMETHODIMP CSelectorOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == NULL) return E_POINTER;
  if (riid == IID_IStreamBuilder) return GetInterface(static_cast<IStreamBuilder*>(this), ppv);
  if (riid == IID_IMediaSeeking || riid == IID_IMediaPosition) {
    // The relay is made when a seeking interface is first asked for and then kept with the pin.
    // Its non-delegating query is used because the delegating one would go to the owner and come
    // back to this method.
    if (!m_pSeeking) {
      m_pSeeking.reset(new (std::nothrow) CSelectorSeekingRelay(m_pSelector, GetOwner()));
      if (!m_pSeeking) return E_OUTOFMEMORY;
    }
    return m_pSeeking->NonDelegatingQueryInterface(riid, ppv);
  }
  return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CSelectorOutputPin::CheckConnect(IPin* pPin) {
  if (!IsAudioRendererFilter(PinOwnerFilter(pPin))) return E_FAIL;
  return CBaseOutputPin::CheckConnect(pPin);
}

HRESULT CSelectorOutputPin::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = CBaseOutputPin::CompleteConnect(pReceivePin);
  if (FAILED(hr)) return hr;
  // What the last peer offered is dropped before the new one is asked. The result of the query is
  // not checked: the interface is optional, and DownstreamAccepts falls back on the peer pin's
  // QueryAccept.
  m_pDownstreamTypeCheck.Release();
  IBaseFilter* pDownstream = PinOwnerFilter(pReceivePin);
  if (pDownstream != NULL)
    pDownstream->QueryInterface(kIidDownstreamTypeCheck, reinterpret_cast<void**>(&m_pDownstreamTypeCheck));
  return S_OK;
}

HRESULT CSelectorOutputPin::BreakConnect() {
  m_pDownstreamTypeCheck.Release();
  return CBaseOutputPin::BreakConnect();
}

HRESULT CSelectorOutputPin::DownstreamAccepts(const AM_MEDIA_TYPE* pmt) {
  // With nothing connected to "Out" any type passes, so inputs can be connected first.
  if (!IsConnected()) return S_OK;
  // The pointer is kept as IUnknown but was obtained under the type check's own IID, so the cast
  // down reaches the right methods. Its 0 becomes S_OK and any other answer S_FALSE.
  if (m_pDownstreamTypeCheck)
    return static_cast<IDownstreamTypeCheck*>(static_cast<IUnknown*>(m_pDownstreamTypeCheck))->AcceptsType(pmt) == 0
               ? S_OK
               : S_FALSE;
  return GetConnected()->QueryAccept(pmt);
}

// "Out" takes a type only if the selected input's upstream peer accepts it too. Without a
// connected selected input there is no one to ask, and the answer is S_FALSE.
HRESULT CSelectorOutputPin::CheckMediaType(const CMediaType* pmt) {
  CSelectorInputPin* pSelected = m_pSelector->SelectedInput();
  if (pSelected == NULL || !pSelected->IsConnected()) return S_FALSE;
  if (!pSelected->UsesOwnAllocator() && *pmt != pSelected->CurrentMediaType()) return VFW_E_TYPE_NOT_ACCEPTED;
  return pSelected->GetConnected()->QueryAccept(pmt) == S_OK ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

STDMETHODIMP CSelectorOutputPin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
  HRESULT hr = CBaseOutputPin::QueryAccept(pmt);
  if (hr != S_OK) return hr;
  return CheckMediaType(static_cast<const CMediaType*>(pmt)) == S_OK ? S_OK : S_FALSE;
}

// The types offered are those of the selected input's upstream peer, in its order: position 2
// skips two and takes the third. The enumerator allocates the type it returns, so it is freed here
// once copied.
HRESULT CSelectorOutputPin::GetMediaType(int nPosition, CMediaType* pmt) {
  CSelectorInputPin* pSelected = m_pSelector->SelectedInput();
  if (pSelected == NULL || !pSelected->IsConnected()) return E_UNEXPECTED;
  if (nPosition < 0) return E_INVALIDARG;
  CComPtr<IEnumMediaTypes> pTypes;
  if (FAILED(pSelected->GetConnected()->EnumMediaTypes(&pTypes)) || !pTypes) return VFW_S_NO_MORE_ITEMS;
  if (nPosition > 0 && pTypes->Skip(nPosition) != S_OK) return VFW_S_NO_MORE_ITEMS;
  AM_MEDIA_TYPE* pType = NULL;
  if (pTypes->Next(1, &pType, NULL) != S_OK || pType == NULL) return VFW_S_NO_MORE_ITEMS;
  *pmt = *pType;
  DeleteMediaType(pType);
  return S_OK;
}

HRESULT CSelectorOutputPin::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pRequest) {
  CSelectorInputPin* pSelected = m_pSelector->SelectedInput();
  if (pSelected == NULL || !pSelected->IsConnected()) return E_UNEXPECTED;
  ALLOCATOR_PROPERTIES wanted = {};
  if (FAILED(pSelected->OwnAllocator().GetProperties(&wanted))) return E_UNEXPECTED;
  // Each value is the larger of the two requests. If the input's allocator has 4 buffers of 4096
  // bytes and the request is 2 of 8192, an audio stream gets 8 buffers of 8192 bytes.
  if (IsAudioType(pSelected->CurrentMediaType())) wanted.cBuffers = std::max(wanted.cBuffers, kMinAudioBuffers);
  wanted.cBuffers = std::max(wanted.cBuffers, pRequest->cBuffers);
  wanted.cbBuffer = std::max(wanted.cbBuffer, pRequest->cbBuffer);
  wanted.cbAlign = std::max(wanted.cbAlign, 1L);
  ALLOCATOR_PROPERTIES actual = {};
  HRESULT hr = pAllocator->SetProperties(&wanted, &actual);
  if (FAILED(hr)) return hr;
  // An allocator may report success and still grant less than it was asked for, so the granted
  // values are compared as well.
  return actual.cBuffers < wanted.cBuffers || actual.cbBuffer < wanted.cbBuffer ? E_FAIL : S_OK;
}

// Quality messages concern the stream being played, so they go straight to the selected input's
// upstream peer, with this filter named as the sender.
STDMETHODIMP CSelectorOutputPin::Notify(IBaseFilter* pSender, Quality q) {
  CSelectorInputPin* pSelected = m_pSelector->SelectedInput();
  if (pSelected == NULL || !pSelected->IsConnected()) return VFW_E_NOT_CONNECTED;
  CComQIPtr<IQualityControl> pUpstream(pSelected->GetConnected());
  return pUpstream ? pUpstream->Notify(m_pSelector, q) : E_NOTIMPL;
}

STDMETHODIMP CSelectorOutputPin::Render(IPin* ppinOut, IGraphBuilder* pGraph) {
  if (ppinOut == NULL || pGraph == NULL) return E_POINTER;
  CComPtr<IBaseFilter> pRenderer;
  HRESULT hr = pRenderer.CoCreateInstance(CLSID_DSoundRender, NULL, CLSCTX_ALL);
  if (FAILED(hr)) return hr;
  // The renderer joins the graph before the connection, since a graph connects pins of its own
  // filters. If the connection fails it is removed again, so that no unconnected renderer stays
  // behind.
  hr = pGraph->AddFilter(pRenderer, L"Default DirectSound Device");
  if (FAILED(hr)) return hr;
  IPin* pInput = FirstFreePinOfDirection(pRenderer, PINDIR_INPUT);
  if (pInput != NULL && SUCCEEDED(pGraph->ConnectDirect(ppinOut, pInput, NULL))) return S_OK;
  pGraph->RemoveFilter(pRenderer);
  return E_FAIL;
}

STDMETHODIMP CSelectorOutputPin::Backout(IPin*, IGraphBuilder*) { return S_OK; }

// ---------------------------------------------------------------------------------------------
CSelectorSeekingRelay::CSelectorSeekingRelay(CSelectorFilter* pFilter, LPUNKNOWN pOwner)
    : CPosPassThru(TEXT("CSelectorSeekingRelay"), pOwner), m_pFilter(pFilter) {}

// The selection is read at each call, so after a swap the answer is the new input's peer. The
// caller owns the reference added here.
HRESULT CSelectorSeekingRelay::PeerPin(IPin** ppPeer) {
  *ppPeer = nullptr;
  CSelectorInputPin* pSelected = m_pFilter->SelectedInput();
  if (pSelected == NULL || !pSelected->IsConnected()) return E_NOTIMPL;
  *ppPeer = pSelected->GetConnected();
  (*ppPeer)->AddRef();
  return S_OK;
}

// The call goes to the peer of every connected input, so that unselected streams keep the same
// position, rate and format and are ready for a swap. Peers without the interface are passed over.
// The selected input's result is returned, or E_NOTIMPL when it gave none.
template <class I, class Call>
HRESULT CSelectorSeekingRelay::TellAll(Call call) {
  CSelectorInputPin* pSelected = m_pFilter->SelectedInput();
  HRESULT hrSelected = E_NOTIMPL;
  for (CSelectorInputPin* pPin : m_pFilter->ConnectedInputs()) {
    CComQIPtr<I> pUpstream(pPin->GetConnected());
    if (!pUpstream) continue;
    const HRESULT hr = call(pUpstream.p);
    if (pPin == pSelected) hrSelected = hr;
  }
  return hrSelected;
}

// Every upstream filter gets its own copy of the positions: one may hand back what it clamped.
STDMETHODIMP CSelectorSeekingRelay::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                                 DWORD dwStopFlags) {
  CSelectorInputPin* pSelected = m_pFilter->SelectedInput();
  const LONGLONG current = pCurrent != NULL ? *pCurrent : 0;
  const LONGLONG stop = pStop != NULL ? *pStop : 0;
  // These start as the caller's own values, which therefore come back unchanged if the selected
  // input's peer does not answer.
  LONGLONG selectedCurrent = current, selectedStop = stop;
  const HRESULT hr = TellAll<IMediaSeeking>([&](IMediaSeeking* p) {
    LONGLONG c = current, s = stop;
    const HRESULT hrOne = p->SetPositions(pCurrent != NULL ? &c : NULL, dwCurrentFlags, pStop != NULL ? &s : NULL,
                                          dwStopFlags);
    // TellAll does not tell the callback which pin it is at, so the selected peer's interface is
    // fetched again and compared.
    if (pSelected != NULL && p == CComQIPtr<IMediaSeeking>(pSelected->GetConnected()).p) {
      selectedCurrent = c;
      selectedStop = s;
    }
    return hrOne;
  });
  if (pCurrent != NULL) *pCurrent = selectedCurrent;
  if (pStop != NULL) *pStop = selectedStop;
  return hr;
}

STDMETHODIMP CSelectorSeekingRelay::SetTimeFormat(const GUID* pFormat) {
  return TellAll<IMediaSeeking>([&](IMediaSeeking* p) { return p->SetTimeFormat(pFormat); });
}

STDMETHODIMP CSelectorSeekingRelay::SetRate(double dRate) {
  // Rate zero is refused before any upstream filter hears of it, so the streams cannot end up with
  // different rates; put_Rate does the same.
  if (dRate == 0.0) return E_INVALIDARG;
  return TellAll<IMediaSeeking>([&](IMediaSeeking* p) { return p->SetRate(dRate); });
}

STDMETHODIMP CSelectorSeekingRelay::put_CurrentPosition(REFTIME time) {
  return TellAll<IMediaPosition>([&](IMediaPosition* p) { return p->put_CurrentPosition(time); });
}
STDMETHODIMP CSelectorSeekingRelay::put_StopTime(REFTIME time) {
  return TellAll<IMediaPosition>([&](IMediaPosition* p) { return p->put_StopTime(time); });
}
STDMETHODIMP CSelectorSeekingRelay::put_PrerollTime(REFTIME time) {
  return TellAll<IMediaPosition>([&](IMediaPosition* p) { return p->put_PrerollTime(time); });
}
STDMETHODIMP CSelectorSeekingRelay::put_Rate(double dRate) {
  if (dRate == 0.0) return E_INVALIDARG;
  return TellAll<IMediaPosition>([&](IMediaPosition* p) { return p->put_Rate(dRate); });
}

// ---------------------------------------------------------------------------------------------
CSelectorFilter::CSelectorFilter(LPCTSTR pszName, LPUNKNOWN pUnk, HRESULT* phr, REFCLSID clsid)
    : CBaseFilter(pszName, pUnk, &m_csFilter, clsid) {
  // Both events start out matching the fields: no sample is in flight and no input is selected.
  m_noneInFlight.Set();
  m_deselected.Set();
  HRESULT hr = S_OK;
  m_pOutput.reset(new (std::nothrow) CSelectorOutputPin(this, &hr));
  m_inputs.emplace_back(new (std::nothrow) CSelectorInputPin(this, &hr, ChannelName(GetPinVersion()).c_str()));
  if (!m_pOutput || !m_inputs.back()) hr = E_OUTOFMEMORY;
  // The caller's result is written on failure alone, so an error already stored there is not
  // covered by a success.
  if (phr != NULL && FAILED(hr)) *phr = hr;
}

CSelectorFilter::~CSelectorFilter() = default;

STDMETHODIMP CSelectorFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == NULL) return E_POINTER;
  if (riid == IID_IAMStreamSelect) return GetInterface(static_cast<IAMStreamSelect*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int CSelectorFilter::GetPinCount() {
  CAutoLock lock(&m_csPins);
  return static_cast<int>(m_inputs.size()) + 1;
}

// Pin 0 is "Out" and the inputs follow, so n = 1 is m_inputs[0].
CBasePin* CSelectorFilter::GetPin(int n) {
  CAutoLock lock(&m_csPins);
  if (n == 0) return m_pOutput.get();
  if (n < 1 || n > static_cast<int>(m_inputs.size())) return nullptr;
  return m_inputs[n - 1].get();
}

// Callers walk a copy of the pointers, so they can call into the pins without holding the pin
// lock. The pointers outlast a growing m_inputs, which moves its unique_ptrs but not the pins they
// own.
std::vector<CSelectorInputPin*> CSelectorFilter::Inputs() {
  CAutoLock lock(&m_csPins);
  std::vector<CSelectorInputPin*> inputs;
  for (const auto& pPin : m_inputs) inputs.push_back(pPin.get());
  return inputs;
}

// Count, Info and Enable number the streams by this list, not by m_inputs. If the second of three
// inputs is free, stream 1 is the third input, and the numbers shift when an input is connected or
// disconnected.
std::vector<CSelectorInputPin*> CSelectorFilter::ConnectedInputs() {
  std::vector<CSelectorInputPin*> inputs = Inputs();
  inputs.erase(std::remove_if(inputs.begin(), inputs.end(), [](CSelectorInputPin* p) { return !p->IsConnected(); }),
               inputs.end());
  return inputs;
}

CSelectorInputPin* CSelectorFilter::SelectedInput() {
  CAutoLock lock(&m_csPins);
  return m_pSelected;
}

// The caller holds the pin lock. The event mirrors the pointer, so that GetBufferWhileSelected can
// sleep on it and wake as soon as the selection is cleared.
void CSelectorFilter::SetSelected(CSelectorInputPin* pPin) {
  m_pSelected = pPin;
  if (pPin != nullptr)
    m_deselected.Reset();
  else
    m_deselected.Set();
}

// Test and count share one lock with the swap: either the selection was cleared first and the
// sample is refused, or the sample is counted first and the swap waits for it. Each true answer
// needs one EndInFlight.
bool CSelectorFilter::BeginInFlight(CSelectorInputPin* pPin) {
  CAutoLock lock(&m_csPins);
  if (m_pSelected != pPin) return false;
  if (m_nInFlight++ == 0) m_noneInFlight.Reset();
  return true;
}

void CSelectorFilter::EndInFlight() {
  CAutoLock lock(&m_csPins);
  if (--m_nInFlight == 0) m_noneInFlight.Set();
}

void CSelectorFilter::WaitForInFlightSamples() { m_noneInFlight.Wait(kInFlightWaitMs); }

HRESULT CSelectorFilter::OnInputConnected(CSelectorInputPin* pPin) {
  CAutoLock lock(&m_csPins);
  int nConnected = 0;
  for (const auto& pInput : m_inputs) nConnected += pInput->IsConnected() ? 1 : 0;
  // The count includes the pin just connected, so 1 means it is the first, and it is selected.
  if (nConnected == 1 && pPin->IsConnected()) SetSelected(pPin);
  if (nConnected < static_cast<int>(m_inputs.size())) return S_OK;
  // The version goes up before the new pin is made: pin enumerators can notice the change, and the
  // new input's channel number differs from the earlier ones.
  IncrementPinVersion();
  HRESULT hr = S_OK;
  std::unique_ptr<CSelectorInputPin> pNew(new (std::nothrow)
                                              CSelectorInputPin(this, &hr, ChannelName(GetPinVersion()).c_str()));
  if (!pNew || FAILED(hr)) return E_FAIL;
  m_inputs.push_back(std::move(pNew));
  return S_OK;
}

STDMETHODIMP CSelectorFilter::Count(DWORD* pcStreams) {
  if (pcStreams == NULL) return E_POINTER;
  *pcStreams = static_cast<DWORD>(ConnectedInputs().size());
  return S_OK;
}

STDMETHODIMP CSelectorFilter::Info(long lIndex, AM_MEDIA_TYPE** ppmt, DWORD* pdwFlags, LCID* plcid, DWORD* pdwGroup,
                                   WCHAR** ppszName, IUnknown** ppObject, IUnknown** ppUnk) {
  const std::vector<CSelectorInputPin*> inputs = ConnectedInputs();
  if (lIndex < 0 || lIndex >= static_cast<long>(inputs.size())) return E_INVALIDARG;
  CSelectorInputPin* pPin = inputs[lIndex];
  if (ppmt != NULL) {
    *ppmt = CreateMediaType(&pPin->CurrentMediaType());
    if (*ppmt == NULL) return E_OUTOFMEMORY;
  }
  // All streams share group 0, of which one plays at a time, so the selected one is flagged as
  // exclusive and the others have no flag.
  if (pdwFlags != NULL) *pdwFlags = pPin == SelectedInput() ? AMSTREAMSELECTINFO_EXCLUSIVE : 0;
  if (plcid != NULL) *plcid = 0;
  if (pdwGroup != NULL) *pdwGroup = 0;
  if (ppObject != NULL) *ppObject = NULL;
  if (ppUnk != NULL) *ppUnk = NULL;
  if (ppszName != NULL) {
    const HRESULT hr = AMGetWideString(pPin->Name(), ppszName);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

CSelectorFilter::GraphPause CSelectorFilter::PauseGraph() {
  GraphPause pause;
  CComQIPtr<IMediaControl> pControl(m_pGraph);
  OAFilterState state = State_Stopped;
  // Mid-change the graph names the state it is going to, which is all that is asked here: the
  // caller (the application's thread) does not wait for its renderers.
  if (pControl && SUCCEEDED(pControl->GetState(0, &state)) && state == State_Running) {
    pControl->Pause();
    pause.bWasRunning = true;
  }
  CComQIPtr<IMediaSeeking> pSeeking(m_pGraph);
  pause.bHavePosition = pSeeking && SUCCEEDED(pSeeking->GetCurrentPosition(&pause.position));
  return pause;
}

void CSelectorFilter::ResumeGraph(const GraphPause& pause) {
  CComQIPtr<IMediaSeeking> pSeeking(m_pGraph);
  LONGLONG position = pause.position;
  // The graph seeks back to where it was before it runs again. The upstream filters then send from
  // that position, and the newly selected stream does not start wherever its own sender had got
  // to. The stop position is left alone.
  if (pause.bHavePosition && pSeeking)
    pSeeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, NULL, AM_SEEKING_NoPositioning);
  CComQIPtr<IMediaControl> pControl(m_pGraph);
  if (pause.bWasRunning && pControl) pControl->Run();
}

STDMETHODIMP CSelectorFilter::Enable(long lIndex, DWORD dwFlags) {
  // One stream can be switched on; switching all on, or all off with flags of 0, is not offered.
  if (dwFlags != AMSTREAMSELECTENABLE_ENABLE) return E_NOTIMPL;
  const std::vector<CSelectorInputPin*> inputs = ConnectedInputs();
  if (lIndex < 0 || lIndex >= static_cast<long>(inputs.size())) return E_INVALIDARG;
  const GraphPause pause = PauseGraph();
  SelectInput(inputs[lIndex]);
  ResumeGraph(pause);
  return S_OK;
}

// The old input's sample in flight ends inside the flush (the downstream drops it, or its wait
// for a buffer gives up), so that nothing of it follows the new input's samples.
void CSelectorFilter::SelectInput(CSelectorInputPin* pPin) {
  {
    // With the selection cleared, new samples are refused and a wait for an output buffer gives
    // up. The lock is let go before the flush, because EndInFlight needs it to report the old
    // sample finished.
    CAutoLock lock(&m_csPins);
    SetSelected(nullptr);
  }
  for (CSelectorInputPin* pInput : Inputs()) {
    pInput->OpenGate();
    // All inputs are put in the state of an unselected one: the gate is closed while the filter is
    // paused or running, and open while it is stopped, so that no sender is held.
    if (!IsStopped()) pInput->CloseGate();
  }
  if (m_pOutput->IsConnected()) {
    m_pOutput->DeliverBeginFlush();
    // The wait lies inside the flush on purpose: after the flush has ended, the downstream would
    // accept the old input's late sample again.
    WaitForInFlightSamples();
    m_pOutput->DeliverEndFlush();
  }
  CAutoLock lock(&m_csPins);
  // Set even when both inputs have the same type, so that the new input's next sample carries its
  // type downstream and OnOutputTypeChanged is called.
  m_bRebuildType = true;
  SetSelected(pPin);
  if (pPin != nullptr) pPin->OpenGate();
}

HRESULT CSelectorFilter::TransformSample(IMediaSample* pIn, IMediaSample* pOut) {
  BYTE* pSource = NULL;
  BYTE* pTarget = NULL;
  if (pIn == NULL || pOut == NULL || FAILED(pIn->GetPointer(&pSource)) || FAILED(pOut->GetPointer(&pTarget)) ||
      pSource == NULL || pTarget == NULL)
    return S_FALSE;
  // The copy is cut to the output buffer: 5000 bytes into a buffer of 4096 copy 4096. A negative
  // length becomes 0, as memcpy would take it for a huge size.
  const long cb = std::max(0L, std::min(pIn->GetActualDataLength(), pOut->GetSize()));
  std::memcpy(pTarget, pSource, cb);
  pOut->SetActualDataLength(cb);
  return S_OK;
}

// Deliver calls this for each media sample, outside the transform lock, and compares the result
// with the output's current type. An override that answers differently for the same input causes a
// type change.
CMediaType CSelectorFilter::BuildOutputType(const CMediaType& mtIn) { return mtIn; }

// Called under the transform lock, before the first sample of the new type is transformed, so an
// override can prepare for that type here.
void CSelectorFilter::OnOutputTypeChanged(const CMediaType&, const CMediaType&) {}

// The output allocator is rebuilt only when its buffers no longer fit the new type.
HRESULT CSelectorFilter::RenegotiateOutput(CSelectorInputPin* pPin, const CMediaType& mtOut) {
  IMemAllocator* pAllocator = m_pOutput->Allocator();
  if (pAllocator == NULL) return S_OK;
  ALLOCATOR_PROPERTIES wanted = {}, current = {}, actual = {};
  pPin->OwnAllocator().GetProperties(&wanted);
  if (IsAudioType(mtOut)) wanted.cBuffers = std::max(wanted.cBuffers, kMinAudioBuffers);
  // Deliver has stored the input's buffer size as the type's sample size, and BuildOutputType may
  // have changed it.
  wanted.cbBuffer = static_cast<long>(mtOut.GetSampleSize());
  wanted.cbAlign = std::max(wanted.cbAlign, 1L);
  if (FAILED(pAllocator->GetProperties(&current))) return E_FAIL;
  // Alignment and prefix must match, but more or larger buffers will do: 8 buffers of 4096 bytes
  // are kept for a request of 8 of 2048 and rebuilt for 8 of 8192.
  if (current.cbAlign == wanted.cbAlign && current.cbPrefix == wanted.cbPrefix && current.cBuffers >= wanted.cBuffers &&
      current.cbBuffer >= wanted.cbBuffer)
    return S_OK;
  // An allocator takes new properties only when decommitted and with no buffer outstanding, so the
  // flush first makes the downstream hand its samples back.
  m_pOutput->DeliverBeginFlush();
  m_pOutput->DeliverEndFlush();
  pAllocator->Decommit();
  HRESULT hr = pAllocator->SetProperties(&wanted, &actual);
  if (SUCCEEDED(hr)) hr = pAllocator->Commit();
  return hr;
}

// The downstream may hold every buffer (a paused renderer, a peer that queues its samples): the
// wait for one gives up once the input is no longer selected.
HRESULT CSelectorFilter::GetBufferWhileSelected(CSelectorInputPin* pPin, IMediaSample** ppOut, REFERENCE_TIME* pStart,
                                                REFERENCE_TIME* pStop, DWORD dwFlags) {
  // The waits grow as 1, 2, 4, 8 and then 10 ms. AM_GBF_NOWAIT keeps the thread out of a blocking
  // call that a swap could not end. The pointer is compared on every round because, once another
  // input is selected, the event is reset again.
  for (DWORD waitMs = 1;; waitMs = std::min(2 * waitMs, kLongestBufferWaitMs)) {
    if (SelectedInput() != pPin) return VFW_E_WRONG_STATE;
    const HRESULT hr = m_pOutput->GetDeliveryBuffer(ppOut, pStart, pStop, dwFlags | AM_GBF_NOWAIT);
    if (hr != VFW_E_TIMEOUT) return hr;
    m_deselected.Wait(waitMs);
  }
}

HRESULT CSelectorFilter::Deliver(CSelectorInputPin* pPin, IMediaSample* pSample) {
  const AM_SAMPLE2_PROPERTIES* pProps = pPin->SampleProps();
  // A sample that is not media data passes through untouched, without an output buffer or a
  // transform.
  if (pProps->dwStreamId != AM_STREAM_MEDIA) return m_pOutput->Deliver(pSample);

  CMediaType mtIn(pPin->CurrentMediaType());
  ALLOCATOR_PROPERTIES inProps = {};
  pPin->OwnAllocator().GetProperties(&inProps);
  if (!pPin->UsesOwnAllocator()) inProps.cbBuffer = pSample->GetSize();
  // The sample size carries the buffer size on to RenegotiateOutput. It is at least 1, since a
  // sample size of 0 stands for variable size in a media type.
  mtIn.SetSampleSize(static_cast<ULONG>(std::max(inProps.cbBuffer, 1L)));
  const bool bTimed = (pProps->dwSampleFlags & AM_SAMPLE_TIMEVALID) != 0;
  const bool bStopValid = (pProps->dwSampleFlags & AM_SAMPLE_STOPVALID) != 0;
  const CMediaType mtOut = BuildOutputType(mtIn);

  bool bTypeChanged = false;
  {
    CAutoLock lock(&m_csPins);
    // A larger buffer counts as a change even if the type is otherwise equal; a smaller one does
    // not. The flag is read and cleared under one lock, so a swap that sets it later is seen by
    // the next sample.
    bTypeChanged = mtOut != m_pOutput->CurrentMediaType() ||
                   m_pOutput->CurrentMediaType().GetSampleSize() < mtOut.GetSampleSize() || m_bRebuildType;
    m_bRebuildType = false;
  }
  if (bTypeChanged && FAILED(RenegotiateOutput(pPin, mtOut))) return E_FAIL;

  DWORD dwFlags = 0;
  if (!(pProps->dwSampleFlags & AM_SAMPLE_SPLICEPOINT)) dwFlags |= AM_GBF_NOTASYNCPOINT;
  REFERENCE_TIME tStart = pProps->tStart, tStop = pProps->tStop;
  CComPtr<IMediaSample> pOut;
  if (FAILED(GetBufferWhileSelected(pPin, &pOut, bTimed ? &tStart : NULL, bStopValid ? &tStop : NULL, dwFlags)) ||
      !pOut)
    return E_FAIL;
  // Output samples are used again and again, so a type attached earlier is removed, and the three
  // flags below are written whether true or false.
  pOut->SetMediaType(NULL);
  if (bTimed) pOut->SetTime(&tStart, bStopValid ? &tStop : NULL);
  pOut->SetSyncPoint((pProps->dwSampleFlags & AM_SAMPLE_SPLICEPOINT) != 0);
  pOut->SetDiscontinuity((pProps->dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) != 0);
  pOut->SetPreroll((pProps->dwSampleFlags & AM_SAMPLE_PREROLL) != 0);
  LONGLONG mediaStart = 0, mediaStop = 0;
  if (pSample->GetMediaTime(&mediaStart, &mediaStop) == S_OK) pOut->SetMediaTime(&mediaStart, &mediaStop);

  HRESULT hr;
  {
    CAutoLock lock(&m_csTransform);
    if (bTypeChanged) {
      // The output's type, the sample's attached type and the derived filter's state change
      // together before the data is transformed. The downstream learns of the new type from the
      // very sample that first has it.
      m_pOutput->SetType(mtOut);
      pOut->SetMediaType(const_cast<CMediaType*>(&mtOut));
      OnOutputTypeChanged(mtIn, mtOut);
    }
    hr = TransformSample(pSample, pOut);
  }
  // A sample the transform did not finish with S_OK is not delivered; its result goes back to
  // ReceiveSelected.
  if (hr != S_OK) return hr;
  hr = m_pOutput->Deliver(pOut);
  if (FAILED(hr)) {
    CAutoLock lock(&m_csPins);
    // The downstream may have failed before it took the new type, so the next sample announces the
    // type again.
    m_bRebuildType = true;
  }
  return hr;
}
