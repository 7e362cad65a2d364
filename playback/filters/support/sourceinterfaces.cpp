/*
 * Implements the shared answers of the file sources: name, progress, abort flag and content
 * strings.
 */
#include "playback/filters/support/sourceinterfaces.h"

#include "dshowbase/basepin.h"

STDMETHODIMP CFileSourceFilterImpl::GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE*) {
  return AMGetWideString(m_strFileName, ppszFileName);
}

STDMETHODIMP COpenProgressImpl::QueryProgress(LONGLONG* pllTotal, LONGLONG* pllCurrent) {
  if (pllTotal == nullptr || pllCurrent == nullptr) return E_POINTER;
  *pllTotal = 100;
  *pllCurrent = m_llProgress;
  return S_OK;
}

STDMETHODIMP COpenProgressImpl::AbortOperation() {
  // Only raises the flag; the call returns without waiting for the opening to stop.
  m_bAbort = true;
  return S_OK;
}

void CMediaContentImpl::SetMediaContent(const CStringW& strText, Field field) {
  if (field < 0 || field >= FieldCount) return;
  // Setter and getter take the same lock, so a string is never copied while it is being replaced.
  CAutoLock lock(&m_csContent);
  m_content[field] = strText;
}

HRESULT CMediaContentImpl::GetContent(Field field, BSTR* pbstr) {
  if (pbstr == nullptr) return E_POINTER;
  CAutoLock lock(&m_csContent);
  *pbstr = ::SysAllocStringLen(m_content[field], m_content[field].GetLength());
  // An empty field still gives a non-null BSTR, which the caller frees.
  return *pbstr != nullptr ? S_OK : E_OUTOFMEMORY;
}
