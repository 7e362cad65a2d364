/*
 * Connects two pins, agrees on their media type and keeps the result until they part. Connect
 * picks candidates through AgreeMediaType and TryMediaTypes, and AttemptConnection tries each one:
 * check, store, offer to the peer's ReceiveConnection, then complete. A receiving pin of this
 * class runs its own checks and CompleteConnect inside that call, so it finishes before the
 * connecting one. Derived pins steer this through the virtual hooks, and once those have started,
 * a failure on either side ends in BreakConnect.
 */
#include "dshowbase/basepin.h"

#include "dshowbase/enumerators.h"

#include <cassert>
#include <cstring>
#include <new>

namespace {
// The answers that mean "not this type", which negotiation keeps trying past.
bool IsTypeRefusal(HRESULT hr) {
  // Other failures do not stop the search either, but they are remembered and reported in place of
  // VFW_E_NO_ACCEPTABLE_TYPES.
  return hr == E_FAIL || hr == E_INVALIDARG || hr == VFW_E_TYPE_NOT_ACCEPTED;
}
}  // namespace

CBasePin::CBasePin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT*, LPCWSTR pinName,
                   PIN_DIRECTION direction)
    : CUnknown(objectName, nullptr), m_pName(pinName ? pinName : L""), m_dir(direction),
      m_pLock(lock), m_pFilter(filter) {
  assert(filter && lock);
}

CBasePin::~CBasePin() {
  // A filter that is destroyed with connected pins has lost its graph: drop our side.
  if (m_Connected) m_Connected->Release();
}

STDMETHODIMP CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IPin) return GetInterface(static_cast<IPin*>(this), ppv);
  if (riid == IID_IQualityControl) return GetInterface(static_cast<IQualityControl*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// The filter owns its pins: a reference to a pin keeps the filter.
STDMETHODIMP_(ULONG) CBasePin::NonDelegatingAddRef() { return m_pFilter->AddRef(); }
STDMETHODIMP_(ULONG) CBasePin::NonDelegatingRelease() { return m_pFilter->Release(); }

STDMETHODIMP CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
  if (!receivePin) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (m_Connected) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;
  return AgreeMediaType(receivePin, static_cast<const CMediaType*>(type));
}

HRESULT CBasePin::AgreeMediaType(IPin* receivePin, const CMediaType* type) {
  // A complete type gets one attempt with no fallback; a null or partial one starts the search
  // below.
  if (type && !type->IsPartiallySpecified()) return AttemptConnection(receivePin, type);
  HRESULT failure = VFW_E_NO_ACCEPTABLE_TYPES;
  // The peer's types first, unless this pin asks for its own first.
  for (int pass = 0; pass < 2; ++pass) {
    IEnumMediaTypes* types = nullptr;
    // The flag doubles as the number of the pass that asks the peer: at 0 the order is peer, own;
    // at 1 it is own, peer. It must hold one of these two values, or the peer is not asked at all.
    HRESULT hr = pass == static_cast<int>(m_bTryMyTypesFirst) ? receivePin->EnumMediaTypes(&types)
                                                               : EnumMediaTypes(&types);
    if (FAILED(hr) || !types) continue;
    hr = TryMediaTypes(receivePin, type, types);
    types->Release();
    if (SUCCEEDED(hr)) return S_OK;
    if (!IsTypeRefusal(hr) && hr != VFW_E_NO_ACCEPTABLE_TYPES) failure = hr;
  }
  return failure;
}

HRESULT CBasePin::TryMediaTypes(IPin* receivePin, const CMediaType* partial, IEnumMediaTypes* types) {
  HRESULT hr = types->Reset();
  if (FAILED(hr)) return hr;
  HRESULT failure = VFW_E_NO_ACCEPTABLE_TYPES;
  for (;;) {
    AM_MEDIA_TYPE* next = nullptr;
    ULONG fetched = 0;
    if (types->Next(1, &next, &fetched) != S_OK || fetched != 1 || !next) break;
    const CMediaType* candidate = static_cast<CMediaType*>(next);
    if (!partial || candidate->MatchesPartial(partial)) {
      hr = AttemptConnection(receivePin, candidate);
      if (SUCCEEDED(hr)) {
        DeleteMediaType(next);
        return hr;
      }
      if (!IsTypeRefusal(hr)) failure = hr;
    }
    // Each block fetched belongs to this loop, so it is freed after a mismatch or a refusal just
    // as on success.
    DeleteMediaType(next);
  }
  return failure;
}

HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType* type) {
  HRESULT hr = CheckConnect(receivePin);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  hr = CheckMediaType(type);
  // Only S_OK accepts the type: S_FALSE from CheckMediaType falls to the branch below and becomes
  // VFW_E_TYPE_NOT_ACCEPTED, while a failure such as E_OUTOFMEMORY is returned as it is.
  if (hr == S_OK) {
    // Set before SetMediaType and the peer's call, so that an override or a peer that asks back
    // finds the connection in place.
    m_Connected = receivePin;
    m_Connected->AddRef();
    hr = SetMediaType(type);
    if (SUCCEEDED(hr)) {
      hr = receivePin->ReceiveConnection(static_cast<IPin*>(this), type);
      if (SUCCEEDED(hr)) {
        hr = CompleteConnect(receivePin);
        if (SUCCEEDED(hr)) return hr;
        // The peer has already accepted, so it is told to drop its side before ours goes.
        receivePin->Disconnect();
      }
    }
    m_Connected->Release();
    m_Connected = nullptr;
  } else if (SUCCEEDED(hr) || IsTypeRefusal(hr)) {
    hr = VFW_E_TYPE_NOT_ACCEPTED;
  }
  // m_Connected is null by now and CompleteConnect may not have run, so a BreakConnect override
  // must cope with both.
  BreakConnect();
  return hr;
}

STDMETHODIMP CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  if (!connector || !type) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (m_Connected) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;
  HRESULT hr = CheckConnect(connector);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  // Our own copy: the peer's block is outside input and must hold what it claims.
  CMediaType accepted;
  hr = accepted.Set(*type);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  hr = CheckMediaType(&accepted);
  if (hr == S_OK) {
    m_Connected = connector;
    m_Connected->AddRef();
    hr = SetMediaType(&accepted);
    if (SUCCEEDED(hr)) {
      hr = CompleteConnect(connector);
      if (SUCCEEDED(hr)) return S_OK;
    }
    m_Connected->Release();
    m_Connected = nullptr;
  } else if (SUCCEEDED(hr) || IsTypeRefusal(hr)) {
    // A connecting pin of this class counts this as a refusal and goes on to its next candidate.
    hr = VFW_E_TYPE_NOT_ACCEPTED;
  }
  BreakConnect();
  return hr;
}

// Parts this side only; the peer needs a Disconnect of its own. m_bCanReconnectWhenActive does not
// help here: the filter must be stopped.
STDMETHODIMP CBasePin::Disconnect() {
  CAutoLock lock(m_pLock);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  return DisconnectInternal();
}

HRESULT CBasePin::DisconnectInternal() {
  if (!m_Connected) return S_FALSE;
  // Runs while m_Connected is still set, so an override can reach the peer. If it fails, the
  // connection stays.
  HRESULT hr = BreakConnect();
  if (FAILED(hr)) return hr;
  m_Connected->Release();
  m_Connected = nullptr;
  return S_OK;
}

STDMETHODIMP CBasePin::ConnectedTo(IPin** pin) {
  if (!pin) return E_POINTER;
  // Unlocked: the streaming path never takes the filter lock, which a stop holds while it waits for it.
  *pin = m_Connected;
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  m_Connected->AddRef();
  return S_OK;
}

STDMETHODIMP CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (!m_Connected) {
    // Zeroed so that a caller who frees the type despite the error finds no pointers in it.
    std::memset(type, 0, sizeof *type);
    return VFW_E_NOT_CONNECTED;
  }
  return CopyMediaType(type, &m_mt);
}

STDMETHODIMP CBasePin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  info->pFilter = m_pFilter;
  m_pFilter->AddRef();
  size_t length = m_pName.size() < MAX_PIN_NAME - 1 ? m_pName.size() : MAX_PIN_NAME - 1;
  m_pName.copy(info->achName, length);
  info->achName[length] = L'\0';
  info->dir = m_dir;
  return S_OK;
}

STDMETHODIMP CBasePin::QueryDirection(PIN_DIRECTION* direction) {
  if (!direction) return E_POINTER;
  *direction = m_dir;
  return S_OK;
}

// The id is the pin's name, which CBaseFilter::FindPin compares with; the caller frees the copy
// with CoTaskMemFree.
STDMETHODIMP CBasePin::QueryId(LPWSTR* id) { return AMGetWideString(Name(), id); }

STDMETHODIMP CBasePin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  HRESULT hr = CheckMediaType(static_cast<const CMediaType*>(type));
  // A failure turns into a plain no: VFW_E_TYPE_NOT_ACCEPTED comes back as S_FALSE.
  return FAILED(hr) ? S_FALSE : hr;
}

STDMETHODIMP CBasePin::EnumMediaTypes(IEnumMediaTypes** types) {
  if (!types) return E_POINTER;
  *types = new (std::nothrow) CEnumMediaTypes(this, nullptr);
  return *types ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CBasePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

STDMETHODIMP CBasePin::EndOfStream() { return S_OK; }

STDMETHODIMP CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  m_tStart = start;
  m_tStop = stop;
  m_dRate = rate;
  return S_OK;
}

STDMETHODIMP CBasePin::Notify(IBaseFilter*, Quality) { return E_NOTIMPL; }

STDMETHODIMP CBasePin::SetSink(IQualityControl* sink) {
  CAutoLock lock(m_pLock);
  m_pQSink = sink;
  return S_OK;
}

HRESULT CBasePin::CheckConnect(IPin* pin) {
  PIN_DIRECTION direction;
  HRESULT hr = pin->QueryDirection(&direction);
  if (FAILED(hr)) return hr;
  // Two outputs or two inputs cannot be joined.
  return direction == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* type) { return m_mt.Set(*type); }

HRESULT CBasePin::TakeMediaTypeOf(IMediaSample* sample) {
  AM_MEDIA_TYPE* carried = nullptr;
  if (sample->GetMediaType(&carried) != S_OK || carried == nullptr) return S_FALSE;
  // Copied first, so that the sample's block can be freed whatever SetMediaType, which derived
  // pins may override, answers.
  const CMediaType type(*carried);
  DeleteMediaType(carried);
  return SetMediaType(&type);
}

HRESULT CBasePin::CompleteConnect(IPin*) { return S_OK; }

HRESULT CBasePin::BreakConnect() { return S_OK; }

HRESULT CBasePin::GetMediaType(int, CMediaType*) { return E_UNEXPECTED; }

HRESULT CBasePin::Inactive() {
  m_bRunTimeError = false;
  return S_OK;
}

HRESULT AMGetWideString(LPCWSTR source, LPWSTR* target) {
  if (!target) return E_POINTER;
  // The count includes the terminator: "Output" needs (6 + 1) * 2 = 14 bytes.
  size_t bytes = (std::wcslen(source) + 1) * sizeof(WCHAR);
  *target = static_cast<LPWSTR>(::CoTaskMemAlloc(bytes));
  if (!*target) return E_OUTOFMEMORY;
  std::memcpy(*target, source, bytes);
  return S_OK;
}
