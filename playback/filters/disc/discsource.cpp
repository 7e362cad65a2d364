/*
 * Implements the file-source half of the disc readers: Load has the derived class open its
 * content, then records the file name and builds the stream type from the subtype it reported.
 */
#include "playback/filters/disc/discsource.h"

CDiscSourceFilter::CDiscSourceFilter(LPCTSTR name, LPUNKNOWN outer, CAsyncStream* stream, HRESULT* phr,
                                     REFCLSID clsid)
    : CAsyncReader(name, outer, stream, phr, clsid) {}

STDMETHODIMP CDiscSourceFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IFileSourceFilter) return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
  if (riid == IID_IAMFilterMiscFlags) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
  return CAsyncReader::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CDiscSourceFilter::Load(LPCOLESTR fileName, const AM_MEDIA_TYPE*) {
  if (!fileName) return E_POINTER;
  CAutoLock lock(&m_csFilter);
  // A connected pin has already agreed on a type and is reading this stream, so the content can't
  // be exchanged beneath it.
  if (m_OutputPin.IsConnected()) return VFW_E_ALREADY_CONNECTED;
  GUID subtype = GUID_NULL;
  if (!OpenContent(CString(fileName), &subtype)) {
    if (FailedOpenClearsType()) m_mt = CMediaType();
    return E_FAIL;
  }
  // Name and type change only once the content is open.
  SetCurFile(fileName);
  m_mt = CMediaType();
  m_mt.SetType(&MEDIATYPE_Stream);
  m_mt.SetSubtype(&subtype);
  return S_OK;
}
