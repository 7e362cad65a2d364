// CSingleStreamSource: a file source with exactly one output stream, which Load creates with the
// file name. TStream is the stream class, constructed as TStream(file name, filter, HRESULT out);
// its constructor registers it as the filter's pin and opens the file.
#pragma once

#include <new>

#include "dshowbase/source.h"
#include "playback/filters/support/sourceinterfaces.h"

template <class TStream>
class CSingleStreamSource : public CSource, public CFileSourceFilterImpl, public CSourceMiscFlagsImpl {
public:
  CSingleStreamSource(const CLSID& clsid, LPUNKNOWN pUnk, HRESULT* phr)
      : CSource(TEXT("CSingleStreamSource"), pUnk, clsid) {
    if (phr != nullptr) *phr = S_OK;
  }

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IFileSourceFilter) return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
    if (riid == IID_IAMFilterMiscFlags) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    return CSource::NonDelegatingQueryInterface(riid, ppv);
  }

  // The media type is ignored. A stream that fails stays attached, so that the filter answers
  // VFW_E_ALREADY_CONNECTED to every later Load and its chooser drops it.
  STDMETHODIMP Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE*) override {
    if (pszFileName == nullptr) return E_POINTER;
    CAutoLock lock(pStateLock());
    if (GetPinCount() > 0) return VFW_E_ALREADY_CONNECTED;
    HRESULT hr = S_OK;
    if (new (std::nothrow) TStream(pszFileName, this, &hr) == nullptr) return E_OUTOFMEMORY;
    if (FAILED(hr)) return hr;
    SetCurFile(pszFileName);
    return S_OK;
  }
};
