/*
 * Receives samples on an input pin, transforms each into a buffer from the output pin's allocator
 * and delivers the result downstream. The pins mostly pass connection, media type and streaming
 * calls to the filter, which holds the shared state. m_csFilter covers state changes and flushes,
 * m_csReceive covers samples and end of stream; where both are needed, m_csFilter is taken first.
 * The input has to be connected before the output, because the types offered and checked on the
 * output depend on the input's type.
 */
#include "dshowbase/transform.h"

#include "dshowbase/mediaposition.h"

#include <cwchar>
#include <new>

CTransformFilter::CTransformFilter(LPCTSTR name, LPUNKNOWN outer, REFCLSID clsid)
    : CBaseFilter(name, outer, &m_csFilter, clsid) {}

CTransformFilter::~CTransformFilter() {
  delete m_pInput;
  delete m_pOutput;
}

CBasePin* CTransformFilter::GetPin(int n) {
  // The pins are made on first request and as a pair, so a non-null m_pInput implies a non-null
  // m_pOutput. Stop and Pause rely on this when they test only the input pointer.
  if (!m_pInput) {
    HRESULT hr = S_OK;
    m_pInput = new (std::nothrow) CTransformInputPin("Transform input pin", this, &hr, L"XForm In");
    if (!m_pInput || FAILED(hr)) {
      delete m_pInput;
      m_pInput = nullptr;
      return nullptr;
    }
    m_pOutput = new (std::nothrow) CTransformOutputPin("Transform output pin", this, &hr, L"XForm Out");
    // A failed output pin takes the input pin with it, so the pair stays complete or absent and
    // the next call tries again.
    if (!m_pOutput || FAILED(hr)) {
      delete m_pOutput;
      delete m_pInput;
      m_pOutput = nullptr;
      m_pInput = nullptr;
      return nullptr;
    }
  }
  if (n == 0) return m_pInput;
  if (n == 1) return m_pOutput;
  return nullptr;
}

STDMETHODIMP CTransformFilter::FindPin(LPCWSTR id, IPin** pin) {
  if (!id || !pin) return E_POINTER;
  // The pins' ids, as QueryId answers them.
  CBasePin* found = nullptr;
  // Going through GetPin rather than the members creates the pins if nobody has asked for them
  // yet.
  if (std::wcscmp(id, L"In") == 0) found = GetPin(0);
  else if (std::wcscmp(id, L"Out") == 0) found = GetPin(1);
  *pin = found;
  if (!found) return VFW_E_NOT_FOUND;
  // GetPin returns a borrowed pointer, but the caller of FindPin receives a reference that it must
  // release.
  found->AddRef();
  return S_OK;
}

STDMETHODIMP CTransformFilter::Stop() {
  CAutoLock lock(&m_csFilter);
  if (m_State == State_Stopped) return S_OK;
  // Pause calls StartStreaming only with both pins connected, so without them there is no
  // streaming to end and resetting the state is enough.
  if (!m_pInput || !m_pInput->IsConnected() || !m_pOutput->IsConnected()) {
    m_State = State_Stopped;
    m_bEOSDelivered = FALSE;
    return S_OK;
  }
  // The input first: its decommitted allocator turns upstream's next delivery away, then the
  // receive lock waits for the sample being transformed.
  m_pInput->Inactive();
  CAutoLock receiveLock(&m_csReceive);
  m_pOutput->Inactive();
  // The pins a derived transform adds (a second output, say) stop with the two.
  for (int i = 2, count = GetPinCount(); i < count; ++i) {
    CBasePin* pin = GetPin(i);
    if (pin && pin->IsConnected()) pin->Inactive();
  }
  // Both locks are held here, so no sample is inside Receive while the derived class tears down.
  // If it fails, the state stays unchanged and Stop can be called again.
  HRESULT hr = StopStreaming();
  if (SUCCEEDED(hr)) {
    m_State = State_Stopped;
    m_bEOSDelivered = FALSE;
  }
  return hr;
}

STDMETHODIMP CTransformFilter::Pause() {
  CAutoLock lock(&m_csFilter);
  HRESULT hr = S_OK;
  if (m_State == State_Paused) {
    // nothing to do
  } else if (!m_pInput || !m_pInput->IsConnected()) {
    // Nothing will come in: end the stream downstream once, so the graph can complete.
    if (m_pOutput && m_pOutput->IsConnected() && !m_bEOSDelivered) {
      m_pOutput->DeliverEndOfStream();
      m_bEOSDelivered = TRUE;
    }
    m_State = State_Paused;
  } else if (!m_pOutput->IsConnected()) {
    // With no output, only the state changes; CheckStreaming on the input pin refuses samples with
    // VFW_E_NOT_CONNECTED.
    m_State = State_Paused;
  } else {
    // Going from running to paused keeps the streaming already set up. From stopped, the receive
    // lock keeps samples away from Transform until StartStreaming has finished.
    if (m_State == State_Stopped) {
      CAutoLock receiveLock(&m_csReceive);
      hr = StartStreaming();
    }
    if (SUCCEEDED(hr)) hr = CBaseFilter::Pause();
  }
  // Each successful or failed Pause starts these flags afresh, so a later dropped sample can raise
  // the quality event again.
  m_bSampleSkipped = FALSE;
  m_bQualityChanged = FALSE;
  return hr;
}

// A derived class overrides this unless it replaces Receive, the method that calls it.
HRESULT CTransformFilter::Transform(IMediaSample*, IMediaSample*) { return E_UNEXPECTED; }

// Fetches an output buffer and copies the input sample's timing and flags to it. On success the
// caller owns the reference in outSample; on failure outSample is not written.
HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* sample, IMediaSample** outSample) {
  const AM_SAMPLE2_PROPERTIES* props = m_pInput->SampleProps();
  // The allocator is told about a dropped predecessor and about a sample that is not a sync point
  // before it picks a buffer.
  DWORD flags = m_bSampleSkipped ? AM_GBF_PREVFRAMESKIPPED : 0;
  if (!(props->dwSampleFlags & AM_SAMPLE_SPLICEPOINT)) flags |= AM_GBF_NOTASYNCPOINT;
  bool timed = (props->dwSampleFlags & AM_SAMPLE_TIMEVALID) != 0;
  // Local copies are passed on, because GetDeliveryBuffer takes non-const pointers and the input's
  // properties must stay as they are.
  REFERENCE_TIME start = props->tStart, stop = props->tStop;
  IMediaSample* out = nullptr;
  HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, timed ? &start : nullptr,
                                            (props->dwSampleFlags & AM_SAMPLE_STOPVALID) ? &stop : nullptr,
                                            flags);
  if (FAILED(hr)) return hr;
  *outSample = out;
  if (timed) out->SetTime(&start, (props->dwSampleFlags & AM_SAMPLE_STOPVALID) ? &stop : nullptr);
  out->SetSyncPoint((props->dwSampleFlags & AM_SAMPLE_SPLICEPOINT) != 0);
  // After a dropped sample the output has a gap even when the input had none, so either cause
  // marks the discontinuity.
  out->SetDiscontinuity((props->dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) != 0 || m_bSampleSkipped);
  out->SetPreroll((props->dwSampleFlags & AM_SAMPLE_PREROLL) != 0);
  LONGLONG mediaStart = 0, mediaStop = 0;
  // Media times are optional on a sample; the output gets them only if the input carries them.
  if (sample->GetMediaTime(&mediaStart, &mediaStop) == S_OK) out->SetMediaTime(&mediaStart, &mediaStop);
  return S_OK;
}

HRESULT CTransformFilter::Receive(IMediaSample* sample) {
  // Control data on a stream other than the media passes untouched.
  if (m_pInput->SampleProps()->dwStreamId != AM_STREAM_MEDIA) return m_pOutput->Deliver(sample);
  IMediaSample* out = nullptr;
  HRESULT hr = InitializeOutputSample(sample, &out);
  if (FAILED(hr)) return hr;
  hr = Transform(sample, out);
  // S_OK delivers the output, S_FALSE drops it, and any other result goes back upstream as it is.
  if (hr == S_OK) {
    hr = m_pOutput->Deliver(out);
    m_bSampleSkipped = FALSE;
  } else if (hr == S_FALSE) {
    // Dropped on purpose (quality): the next delivered sample is a discontinuity.
    m_bSampleSkipped = TRUE;
    // One event is enough for a run of drops; the flag holds further ones back until Pause clears
    // it.
    if (!m_bQualityChanged) {
      NotifyEvent(EC_QUALITY_CHANGE, 0, 0);
      m_bQualityChanged = TRUE;
    }
    // S_FALSE from Receive would tell upstream to stop sending, so an intended drop is reported as
    // success.
    hr = S_OK;
  }
  // Delivered, dropped or failed, the buffer's reference from InitializeOutputSample is given back
  // here; otherwise the allocator would run out of free samples.
  out->Release();
  return hr;
}

HRESULT CTransformFilter::EndOfStream() { return m_pOutput ? m_pOutput->DeliverEndOfStream() : S_OK; }

HRESULT CTransformFilter::BeginFlush() { return m_pOutput ? m_pOutput->DeliverBeginFlush() : S_OK; }

HRESULT CTransformFilter::EndFlush() { return m_pOutput ? m_pOutput->DeliverEndFlush() : S_OK; }

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  return m_pOutput ? m_pOutput->DeliverNewSegment(start, stop, rate) : S_OK;
}

CTransformInputPin::CTransformInputPin(LPCTSTR objectName, CTransformFilter* filter, HRESULT* phr,
                                       LPCWSTR pinName)
    : CBaseInputPin(objectName, filter, &filter->m_csFilter, phr, pinName), m_pTransformFilter(filter) {}

HRESULT CTransformInputPin::CheckConnect(IPin* pin) {
  // The filter can refuse a peer before the base class examines it.
  HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_INPUT, pin);
  if (FAILED(hr)) return hr;
  return CBaseInputPin::CheckConnect(pin);
}

HRESULT CTransformInputPin::BreakConnect() {
  m_pTransformFilter->BreakConnect(PINDIR_INPUT);
  return CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::CompleteConnect(IPin* receivePin) {
  HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_INPUT, receivePin);
  if (FAILED(hr)) return hr;
  return CBaseInputPin::CompleteConnect(receivePin);
}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType* type) {
  HRESULT hr = m_pTransformFilter->CheckInputType(type);
  // S_FALSE counts as a refusal too, so only an exact S_OK goes on.
  if (hr != S_OK) return hr;
  CTransformOutputPin* output = m_pTransformFilter->m_pOutput;
  // When the output is already connected, a new input type must also convert to the type agreed
  // there.
  if (output && output->IsConnected()) return m_pTransformFilter->CheckTransform(type, &output->CurrentMediaType());
  return S_OK;
}

HRESULT CTransformInputPin::SetMediaType(const CMediaType* type) {
  HRESULT hr = CBasePin::SetMediaType(type);
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->SetMediaType(PINDIR_INPUT, type);
}

HRESULT CTransformInputPin::CheckStreaming() {
  CTransformOutputPin* output = m_pTransformFilter->m_pOutput;
  if (!output || !output->IsConnected()) return VFW_E_NOT_CONNECTED;
  return CBaseInputPin::CheckStreaming();
}

STDMETHODIMP CTransformInputPin::EndOfStream() {
  // Taking the receive lock makes the end of stream wait for the sample in progress, so it cannot
  // overtake it downstream.
  CAutoLock lock(&m_pTransformFilter->m_csReceive);
  HRESULT hr = CheckStreaming();
  return hr == S_OK ? m_pTransformFilter->EndOfStream() : hr;
}

STDMETHODIMP CTransformInputPin::BeginFlush() {
  // The filter lock is used, not the receive lock: a thread in Receive may be blocked downstream
  // while holding that one, and this flush is what frees it. Waiting for it here could deadlock.
  CAutoLock lock(&m_pTransformFilter->m_csFilter);
  CTransformOutputPin* output = m_pTransformFilter->m_pOutput;
  if (!IsConnected() || !output || !output->IsConnected()) return VFW_E_NOT_CONNECTED;
  // The input pin enters the flush before downstream is told, so new samples are turned away
  // first.
  HRESULT hr = CBaseInputPin::BeginFlush();
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->BeginFlush();
}

STDMETHODIMP CTransformInputPin::EndFlush() {
  CAutoLock lock(&m_pTransformFilter->m_csFilter);
  CTransformOutputPin* output = m_pTransformFilter->m_pOutput;
  if (!IsConnected() || !output || !output->IsConnected()) return VFW_E_NOT_CONNECTED;
  // The order is the reverse of BeginFlush: downstream leaves the flush before this pin accepts
  // samples again.
  HRESULT hr = m_pTransformFilter->EndFlush();
  if (FAILED(hr)) return hr;
  return CBaseInputPin::EndFlush();
}

STDMETHODIMP CTransformInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  CBasePin::NewSegment(start, stop, rate);
  return m_pTransformFilter->NewSegment(start, stop, rate);
}

STDMETHODIMP CTransformInputPin::Receive(IMediaSample* sample) {
  CAutoLock lock(&m_pTransformFilter->m_csReceive);
  // The base class goes first because the filter reads SampleProps for this sample. Any result
  // other than S_OK keeps the sample from the filter.
  HRESULT hr = CBaseInputPin::Receive(sample);
  return hr == S_OK ? m_pTransformFilter->Receive(sample) : hr;
}

CTransformOutputPin::CTransformOutputPin(LPCTSTR objectName, CTransformFilter* filter, HRESULT* phr,
                                         LPCWSTR pinName)
    : CBaseOutputPin(objectName, filter, &filter->m_csFilter, phr, pinName), m_pTransformFilter(filter) {}

CTransformOutputPin::~CTransformOutputPin() {
  if (m_pPosition) m_pPosition->Release();
}

STDMETHODIMP CTransformOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IMediaPosition || riid == IID_IMediaSeeking) {
    if (!ppv) return E_POINTER;
    // One helper serves both interfaces. It is created on the first query and kept, and it is
    // given the input pin so that seeking can be passed upstream.
    if (!m_pPosition) {
      HRESULT hr = S_OK;
      // Aggregated by this pin: its IUnknown calls come back here.
      auto* passThru = new (std::nothrow) CPosPassThru("Transform pass-through", GetOwner(), &hr,
                                                       m_pTransformFilter->m_pInput);
      if (!passThru) return E_OUTOFMEMORY;
      // The non-delegating interface is kept because the ordinary one would forward its calls to
      // this pin. The cast works because both interfaces have the same three methods in the same
      // order.
      m_pPosition = reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(passThru));
      // This is the reference the destructor releases; if construction reported an error,
      // releasing it below disposes of the helper.
      m_pPosition->AddRef();
      if (FAILED(hr)) {
        m_pPosition->Release();
        m_pPosition = nullptr;
        return hr;
      }
    }
    return m_pPosition->QueryInterface(riid, ppv);
  }
  return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CTransformOutputPin::CheckConnect(IPin* pin) {
  CTransformInputPin* input = m_pTransformFilter->m_pInput;
  // Without an input type there is nothing to check an output type against.
  if (!input || !input->IsConnected()) return E_UNEXPECTED;
  HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_OUTPUT, pin);
  if (FAILED(hr)) return hr;
  return CBaseOutputPin::CheckConnect(pin);
}

HRESULT CTransformOutputPin::BreakConnect() {
  m_pTransformFilter->BreakConnect(PINDIR_OUTPUT);
  return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* receivePin) {
  HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_OUTPUT, receivePin);
  if (FAILED(hr)) return hr;
  return CBaseOutputPin::CompleteConnect(receivePin);
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* type) {
  CTransformInputPin* input = m_pTransformFilter->m_pInput;
  if (!input || !input->IsConnected()) return E_INVALIDARG;
  return m_pTransformFilter->CheckTransform(&input->CurrentMediaType(), type);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* type) {
  HRESULT hr = CBasePin::SetMediaType(type);
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->SetMediaType(PINDIR_OUTPUT, type);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  // DecideAllocator in the base class can call this twice for one connection, once for the peer's
  // allocator and once for our own.
  return m_pTransformFilter->DecideBufferSize(allocator, request);
}

HRESULT CTransformOutputPin::GetMediaType(int position, CMediaType* type) {
  CTransformInputPin* input = m_pTransformFilter->m_pInput;
  // This is a success code that ends the enumeration, so an unconnected input means an empty type
  // list rather than an error.
  if (!input || !input->IsConnected()) return VFW_S_NO_MORE_ITEMS;
  return m_pTransformFilter->GetMediaType(position, type);
}

STDMETHODIMP CTransformOutputPin::Notify(IBaseFilter*, Quality quality) {
  HRESULT hr = m_pTransformFilter->AlterQuality(quality);
  // S_FALSE means the filter did not deal with the quality message itself, so it travels on
  // upstream through the input pin.
  if (hr != S_FALSE) return hr;
  return m_pTransformFilter->m_pInput->PassNotify(quality);
}
