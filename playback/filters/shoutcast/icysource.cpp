/*
 * Presents the ICY stream as a DirectShow source filter: Load has the base class set up the stream
 * pin, and the progress and title queries are answered from that pin. Both queries copy m_pStream
 * once, so that the null test and the use see the same pointer, and fail with E_UNEXPECTED while
 * it is null. The title arrives as raw bytes, which IcyTitleText turns into wide text.
 */
#include "playback/filters/shoutcast/icysource.h"

#include "classlib/asyncsocket.h"
#include "playback/filters/support/filterguids.h"

CIcySourceFilter::CIcySourceFilter(LPUNKNOWN pUnk, HRESULT* phr)
    : CSingleStreamSource(CLSID_IcySource, pUnk, phr) {
  if (!AfxSocketInit() && phr != nullptr) *phr = E_FAIL;
}

STDMETHODIMP CIcySourceFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IAMOpenProgress) return GetInterface(static_cast<IAMOpenProgress*>(this), ppv);
  if (riid == IID_IAMMediaContent) return GetInterface(static_cast<IAMMediaContent*>(this), ppv);
  return CSingleStreamSource::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CIcySourceFilter::Load(LPCOLESTR pszName, const AM_MEDIA_TYPE* pmt) {
  const HRESULT hr = CSingleStreamSource::Load(pszName, pmt);
  // Taken after the base's Load has returned; the pointer is then set whether or not that Load
  // succeeded.
  CAutoLock lock(pStateLock());
  // A stream that failed to open stays, as the filter's one pin: its title is empty.
  m_pStream = m_paStreams.size() == 1 ? static_cast<CIcyStream*>(m_paStreams[0]) : nullptr;
  return hr;
}

STDMETHODIMP CIcySourceFilter::QueryProgress(LONGLONG* pllTotal, LONGLONG* pllCurrent) {
  CIcyStream* pStream = m_pStream;
  if (pStream == nullptr) return E_UNEXPECTED;
  if (pllTotal != nullptr) *pllTotal = 100;
  if (pllCurrent != nullptr) *pllCurrent = pStream->BufferProgress();
  return S_OK;
}

STDMETHODIMP CIcySourceFilter::get_Title(BSTR* pbstrTitle) {
  if (pbstrTitle == nullptr) return E_POINTER;
  CIcyStream* pStream = m_pStream;
  if (pStream == nullptr) return E_UNEXPECTED;
  const CStringW wide = IcyTitleText(pStream->CurrentTitle());
  *pbstrTitle = ::SysAllocStringLen(wide, wide.GetLength());
  return *pbstrTitle != nullptr ? S_OK : E_OUTOFMEMORY;
}

bool IsIcySourcePath(const CString& strPath) { return strPath.Find("://") >= 0; }

CStringW IcyTitleText(const std::string& title) {
  const int length = static_cast<int>(title.size());
  // The flag makes the call return 0 for bytes that are not valid UTF-8: C3 A9 becomes one
  // character, while a lone E9 is left to the conversion below.
  const int wideLength = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, title.data(), length, NULL, 0);
  if (length == 0 || wideLength <= 0) return CStringW(title.c_str(), length);
  std::wstring wide(wideLength, L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, title.data(), length, &wide[0], wideLength);
  return CStringW(wide.c_str(), wideLength);
}
