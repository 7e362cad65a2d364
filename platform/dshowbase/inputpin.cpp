/*
 * Receives samples from an upstream output pin: it agrees on an allocator, then checks the pin's
 * state for each sample, reads the sample's properties into m_SampleProps and tests a changed
 * media type. Flushing and a run-time error are kept as flags that CheckStreaming turns into a
 * refusal. EndFlush and Inactive clear the error, so that streaming can start afresh. The
 * allocator is made on first request or set by the peer, and is held until the connection breaks
 * or the pin is destroyed.
 */
#include "dshowbase/inputpin.h"

#include "comsupport/comptr.h"
#include "dshowbase/memallocator.h"

#include <new>

CBaseInputPin::CBaseInputPin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                             LPCWSTR pinName)
    : CBasePin(objectName, filter, lock, phr, pinName, PINDIR_INPUT) {}

CBaseInputPin::~CBaseInputPin() {
  if (m_pAllocator) m_pAllocator->Release();
}

STDMETHODIMP CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IMemInputPin) return GetInterface(static_cast<IMemInputPin*>(this), ppv);
  return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseInputPin::GetAllocator(IMemAllocator** allocator) {
  if (!allocator) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (!m_pAllocator) {
    // The layer's own rather than Wine's, which makes two round trips to the wineserver a sample.
    HRESULT hr = S_OK;
    CMemAllocator* own = new (std::nothrow) CMemAllocator(TEXT("input pin allocator"), nullptr, &hr);
    if (!own || FAILED(hr)) {
      // Nothing has taken a reference yet, so the object is deleted directly; on a failed
      // allocation this deletes null, which does nothing.
      delete own;
      *allocator = nullptr;
      return own ? hr : E_OUTOFMEMORY;
    }
    m_pAllocator = own;
    m_pAllocator->AddRef();
  }
  *allocator = m_pAllocator;
  // This second reference belongs to the caller; the pin keeps its own in m_pAllocator.
  m_pAllocator->AddRef();
  return S_OK;
}

STDMETHODIMP CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
  if (!allocator) return E_POINTER;
  CAutoLock lock(m_pLock);
  // The new reference is taken before the old one is dropped, since both may be the same allocator
  // and a Release first could destroy it.
  allocator->AddRef();
  if (m_pAllocator) m_pAllocator->Release();
  m_pAllocator = allocator;
  m_bReadOnly = readOnly;
  return S_OK;
}

STDMETHODIMP CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

HRESULT CBaseInputPin::CheckStreaming() {
  // The order matters: a stopped or unconnected pin reports the wrong state even during a flush,
  // and a flush hides a run-time error.
  if (!IsConnected() || IsStopped()) return VFW_E_WRONG_STATE;
  if (m_bFlushing) return S_FALSE;
  if (m_bRunTimeError) return VFW_E_RUNTIME_ERROR;
  return S_OK;
}

HRESULT CBaseInputPin::ReadSampleProps(IMediaSample* sample) {
  CComQIPtr<IMediaSample2> sample2(sample);
  // IMediaSample2 fills the whole structure in one call; for a plain IMediaSample it is pieced
  // together below.
  if (sample2) return sample2->GetProperties(sizeof m_SampleProps, reinterpret_cast<BYTE*>(&m_SampleProps));

  m_SampleProps = {};
  m_SampleProps.cbData = sizeof m_SampleProps;
  HRESULT hr = sample->GetTime(&m_SampleProps.tStart, &m_SampleProps.tStop);
  if (SUCCEEDED(hr)) {
    m_SampleProps.dwSampleFlags |= AM_SAMPLE_TIMEVALID;
    // GetTime succeeds with VFW_S_NO_STOP_TIME when only the start is known, so just S_OK vouches
    // for the stop time.
    if (hr == S_OK) m_SampleProps.dwSampleFlags |= AM_SAMPLE_STOPVALID;
  }
  AM_MEDIA_TYPE* changed = nullptr;
  if (sample->GetMediaType(&changed) == S_OK && changed) {
    // IMediaSample hands out a copy: keep it here for as long as the sample is being taken.
    hr = m_sampleType.Set(*changed);
    // Freed before the result of Set is looked at, so that a failure does not leak it.
    DeleteMediaType(changed);
    if (FAILED(hr)) return hr;
    m_SampleProps.pMediaType = &m_sampleType;
    m_SampleProps.dwSampleFlags |= AM_SAMPLE_TYPECHANGED;
  }
  if (sample->IsSyncPoint() == S_OK) m_SampleProps.dwSampleFlags |= AM_SAMPLE_SPLICEPOINT;
  if (sample->IsPreroll() == S_OK) m_SampleProps.dwSampleFlags |= AM_SAMPLE_PREROLL;
  if (sample->IsDiscontinuity() == S_OK) m_SampleProps.dwSampleFlags |= AM_SAMPLE_DATADISCONTINUITY;
  m_SampleProps.lActual = sample->GetActualDataLength();
  m_SampleProps.cbBuffer = sample->GetSize();
  return sample->GetPointer(&m_SampleProps.pbBuffer);
}

STDMETHODIMP CBaseInputPin::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  HRESULT hr = CheckStreaming();
  // S_FALSE during a flush goes back to the sender unchanged, so callers must compare with S_OK
  // and not use SUCCEEDED.
  if (hr != S_OK) return hr;
  hr = ReadSampleProps(sample);
  if (FAILED(hr)) return hr;
  if (!(m_SampleProps.dwSampleFlags & AM_SAMPLE_TYPECHANGED) || !m_SampleProps.pMediaType) return S_OK;
  if (CheckMediaType(static_cast<CMediaType*>(m_SampleProps.pMediaType)) == S_OK) return S_OK;
  // A type change we cannot take ends the stream with an error for the graph.
  m_bRunTimeError = true;
  // The error flag is already set here, so CheckStreaming turns later samples away until a flush
  // ends or the pin goes inactive.
  EndOfStream();
  m_pFilter->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
  return VFW_E_INVALIDMEDIATYPE;
}

STDMETHODIMP CBaseInputPin::ReceiveMultiple(IMediaSample** samples, long count, long* processed) {
  if (!samples || !processed) return E_POINTER;
  HRESULT hr = S_OK;
  *processed = 0;
  while (count-- > 0) {
    // *processed is also the index of the next sample. If the third of five is refused with
    // S_FALSE, the caller gets 2 and S_FALSE; a count of 0 or less gives S_OK.
    hr = Receive(samples[*processed]);
    if (hr != S_OK) break;
    ++*processed;
  }
  return hr;
}

STDMETHODIMP CBaseInputPin::ReceiveCanBlock() {
  // Receive blocks when any downstream pin can block; a filter without outputs is a renderer.
  int outputs = 0;
  for (int i = 0, count = m_pFilter->GetPinCount(); i < count; ++i) {
    CBasePin* pin = m_pFilter->GetPin(i);
    PIN_DIRECTION direction;
    if (!pin || FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_OUTPUT) continue;
    ++outputs;
    IPin* peer = pin->GetConnected();
    if (!peer) continue;
    CComQIPtr<IMemInputPin> transport(peer);
    // Only a clear S_FALSE counts as "does not block"; a peer without IMemInputPin or with a
    // failing call is taken as one that can. Unconnected outputs were passed over above.
    if (!transport || transport->ReceiveCanBlock() != S_FALSE) return S_OK;
  }
  return outputs == 0 ? S_OK : S_FALSE;
}

STDMETHODIMP CBaseInputPin::BeginFlush() {
  CAutoLock lock(m_pLock);
  m_bFlushing = TRUE;
  return S_OK;
}

STDMETHODIMP CBaseInputPin::EndFlush() {
  CAutoLock lock(m_pLock);
  m_bFlushing = FALSE;
  m_bRunTimeError = false;
  return S_OK;
}

HRESULT CBaseInputPin::BreakConnect() {
  if (m_pAllocator) {
    // Others may still hold the allocator, so releasing it is not enough: Decommit makes a
    // GetBuffer that waits for a free buffer return with an error.
    m_pAllocator->Decommit();
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  return S_OK;
}

HRESULT CBaseInputPin::Inactive() {
  // Cleared before the allocator test, so the error does not outlive the run even when there is no
  // allocator.
  m_bRunTimeError = false;
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
  m_bFlushing = FALSE;
  return m_pAllocator->Decommit();
}

HRESULT CBaseInputPin::PassNotify(Quality& quality) {
  // A sink that was set takes precedence, and its answer is final: the peer is not tried after it
  // fails.
  if (m_pQSink) return m_pQSink->Notify(m_pFilter, quality);
  if (!m_Connected) return VFW_E_NOT_FOUND;
  CComQIPtr<IQualityControl> upstream(m_Connected);
  if (!upstream) return VFW_E_NOT_FOUND;
  return upstream->Notify(m_pFilter, quality);
}
