/*
 * Answers position and seeking calls for a filter by handing them on. Script calls arrive at
 * Invoke, where type information loaded on first need turns a DISPID into a call on the object's
 * own IMediaPosition methods. In the relay class those methods, like the IMediaSeeking ones, ask
 * PeerPin for the connected pin, query it for the matching interface and forward the arguments.
 * Nothing about the peer is kept between calls, so a new connection counts from the next call on.
 */
#include "dshowbase/mediaposition.h"

#include "comsupport/comptr.h"

#include <oleauto.h>

CMediaPosition::CMediaPosition(LPCTSTR name, LPUNKNOWN outer) : CUnknown(name, outer) {}

// The HRESULT goes unused, as there is no failure to report here: the type library is opened
// later, by LoadTypeInfo.
CMediaPosition::CMediaPosition(LPCTSTR name, LPUNKNOWN outer, HRESULT*) : CMediaPosition(name, outer) {}

CMediaPosition::~CMediaPosition() {
  if (m_typeInfo) m_typeInfo->Release();
}

STDMETHODIMP CMediaPosition::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IMediaPosition) return GetInterface(static_cast<IMediaPosition*>(this), ppv);
  if (riid == IID_IDispatch) return GetInterface(static_cast<IDispatch*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// Fills m_typeInfo once and keeps that reference until the destructor. A failure stores nothing,
// so the next IDispatch call tries again; callers must check the result before they use
// m_typeInfo.
HRESULT CMediaPosition::LoadTypeInfo() {
  if (m_typeInfo) return S_OK;
  CComPtr<ITypeLib> library;
  HRESULT hr = ::LoadRegTypeLib(LIBID_QuartzTypeLib, 1, 0, LOCALE_SYSTEM_DEFAULT, &library);
  if (FAILED(hr)) return hr;
  return library->GetTypeInfoOfGuid(IID_IMediaPosition, &m_typeInfo);
}

STDMETHODIMP CMediaPosition::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

STDMETHODIMP CMediaPosition::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  // GetTypeInfoCount reports one description, so 0 is the only valid index.
  if (index != 0) return TYPE_E_ELEMENTNOTFOUND;
  HRESULT hr = LoadTypeInfo();
  if (FAILED(hr)) return hr;
  *info = m_typeInfo;
  // The caller gets a reference of its own; without it, its Release would use up the one the
  // destructor gives back.
  m_typeInfo->AddRef();
  return S_OK;
}

STDMETHODIMP CMediaPosition::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  HRESULT hr = LoadTypeInfo();
  if (FAILED(hr)) return hr;
  return m_typeInfo->GetIDsOfNames(names, count, ids);
}

STDMETHODIMP CMediaPosition::Invoke(DISPID member, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                                    VARIANT* result, EXCEPINFO* exception, UINT* argError) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  HRESULT hr = LoadTypeInfo();
  if (FAILED(hr)) return hr;
  // The type information calls through the vtable of the pointer it is given, so this has to be an
  // IMediaPosition pointer. In a CPosPassThru, a script's read of Duration thus ends in
  // get_Duration and from there at the peer.
  return m_typeInfo->Invoke(static_cast<IMediaPosition*>(this), member, flags, params, result, exception,
                            argError);
}

CPosPassThru::CPosPassThru(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr, IPin* pin)
    : CMediaPosition(name, outer), m_pPin(pin) {
  // phr is written only on failure, so the caller sets it to S_OK beforehand. The object is built
  // even with a null pin; PeerPin then answers E_NOTIMPL.
  if (!pin && phr) *phr = E_POINTER;
}

STDMETHODIMP CPosPassThru::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  return CMediaPosition::NonDelegatingQueryInterface(riid, ppv);
}

// m_pPin stays null here, so a derived class has to override PeerPin, or every forwarded call
// returns E_NOTIMPL.
CPosPassThru::CPosPassThru(LPCTSTR name, LPUNKNOWN outer) : CMediaPosition(name, outer) {}

// An override must keep the same contract: success comes with a referenced pin, since the callers'
// CComPtr releases it, and failure with none.
HRESULT CPosPassThru::PeerPin(IPin** peer) {
  *peer = nullptr;
  return m_pPin != nullptr && SUCCEEDED(m_pPin->ConnectedTo(peer)) ? S_OK : E_NOTIMPL;
}

HRESULT CPosPassThru::GetPeerSeeking(IMediaSeeking** seeking) {
  *seeking = nullptr;
  CComPtr<IPin> peer;
  if (FAILED(PeerPin(&peer))) return E_NOTIMPL;
  if (FAILED(peer->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(seeking)))) {
    *seeking = nullptr;
    return E_NOTIMPL;
  }
  return S_OK;
}

HRESULT CPosPassThru::GetPeer(IMediaPosition** position) {
  *position = nullptr;
  CComPtr<IPin> peer;
  if (FAILED(PeerPin(&peer))) return E_NOTIMPL;
  if (FAILED(peer->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(position)))) {
    *position = nullptr;
    return E_NOTIMPL;
  }
  return S_OK;
}

// Each seeking call goes upstream unchanged.
#define PASS_SEEKING(call)            \
  CComPtr<IMediaSeeking> peer;        \
  HRESULT hr = GetPeerSeeking(&peer); \
  return FAILED(hr) ? hr : peer->call

// The macro makes up the whole body: it declares peer and hr and returns, so a method can hold
// just one use. The peer's own HRESULT comes back as it is, and argument checks are left to the
// peer.
STDMETHODIMP CPosPassThru::GetCapabilities(DWORD* capabilities) { PASS_SEEKING(GetCapabilities(capabilities)); }
STDMETHODIMP CPosPassThru::CheckCapabilities(DWORD* capabilities) {
  PASS_SEEKING(CheckCapabilities(capabilities));
}
STDMETHODIMP CPosPassThru::IsFormatSupported(const GUID* format) { PASS_SEEKING(IsFormatSupported(format)); }
STDMETHODIMP CPosPassThru::QueryPreferredFormat(GUID* format) { PASS_SEEKING(QueryPreferredFormat(format)); }
STDMETHODIMP CPosPassThru::GetTimeFormat(GUID* format) { PASS_SEEKING(GetTimeFormat(format)); }
STDMETHODIMP CPosPassThru::IsUsingTimeFormat(const GUID* format) { PASS_SEEKING(IsUsingTimeFormat(format)); }
STDMETHODIMP CPosPassThru::SetTimeFormat(const GUID* format) { PASS_SEEKING(SetTimeFormat(format)); }
STDMETHODIMP CPosPassThru::GetDuration(LONGLONG* duration) { PASS_SEEKING(GetDuration(duration)); }
STDMETHODIMP CPosPassThru::GetStopPosition(LONGLONG* stop) { PASS_SEEKING(GetStopPosition(stop)); }
STDMETHODIMP CPosPassThru::GetCurrentPosition(LONGLONG* current) { PASS_SEEKING(GetCurrentPosition(current)); }
STDMETHODIMP CPosPassThru::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                             const GUID* sourceFormat) {
  PASS_SEEKING(ConvertTimeFormat(target, targetFormat, source, sourceFormat));
}
// The pointers themselves go on, not copies of the values, so whatever the peer writes back to
// current or stop reaches the caller.
STDMETHODIMP CPosPassThru::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                        DWORD stopFlags) {
  PASS_SEEKING(SetPositions(current, currentFlags, stop, stopFlags));
}
STDMETHODIMP CPosPassThru::GetPositions(LONGLONG* current, LONGLONG* stop) {
  PASS_SEEKING(GetPositions(current, stop));
}
STDMETHODIMP CPosPassThru::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
  PASS_SEEKING(GetAvailable(earliest, latest));
}
STDMETHODIMP CPosPassThru::SetRate(double rate) { PASS_SEEKING(SetRate(rate)); }
STDMETHODIMP CPosPassThru::GetRate(double* rate) { PASS_SEEKING(GetRate(rate)); }
STDMETHODIMP CPosPassThru::GetPreroll(LONGLONG* preroll) { PASS_SEEKING(GetPreroll(preroll)); }

#undef PASS_SEEKING

// IMediaPosition goes to the peer's IMediaPosition, as unchanged.
#define PASS_POSITION(call)     \
  CComPtr<IMediaPosition> peer; \
  HRESULT hr = GetPeer(&peer);  \
  return FAILED(hr) ? hr : peer->call

// The peer has to offer IMediaPosition itself: one that has only IMediaSeeking gives E_NOTIMPL
// here, as no call is translated from one interface to the other.
STDMETHODIMP CPosPassThru::get_Duration(REFTIME* length) { PASS_POSITION(get_Duration(length)); }
STDMETHODIMP CPosPassThru::put_CurrentPosition(REFTIME time) { PASS_POSITION(put_CurrentPosition(time)); }
STDMETHODIMP CPosPassThru::get_CurrentPosition(REFTIME* time) { PASS_POSITION(get_CurrentPosition(time)); }
STDMETHODIMP CPosPassThru::get_StopTime(REFTIME* time) { PASS_POSITION(get_StopTime(time)); }
STDMETHODIMP CPosPassThru::put_StopTime(REFTIME time) { PASS_POSITION(put_StopTime(time)); }
STDMETHODIMP CPosPassThru::get_PrerollTime(REFTIME* time) { PASS_POSITION(get_PrerollTime(time)); }
STDMETHODIMP CPosPassThru::put_PrerollTime(REFTIME time) { PASS_POSITION(put_PrerollTime(time)); }
STDMETHODIMP CPosPassThru::put_Rate(double rate) { PASS_POSITION(put_Rate(rate)); }
STDMETHODIMP CPosPassThru::get_Rate(double* rate) { PASS_POSITION(get_Rate(rate)); }
STDMETHODIMP CPosPassThru::CanSeekForward(LONG* canSeek) { PASS_POSITION(CanSeekForward(canSeek)); }
STDMETHODIMP CPosPassThru::CanSeekBackward(LONG* canSeek) { PASS_POSITION(CanSeekBackward(canSeek)); }

#undef PASS_POSITION
