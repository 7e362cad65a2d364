// The interfaces that the program's file sources share, each as a piece a filter derives from:
// IFileSourceFilter's kept name, IAMOpenProgress's progress and abort flag, IAMMediaContent's
// content strings, IAMFilterMiscFlags's source flag. A piece implements its interface's methods
// and leaves IUnknown to the filter (DECLARE_IUNKNOWN), which answers the IID in its
// NonDelegatingQueryInterface.
#pragma once

#include <atomic>

#include "classlib/strings.h"
#include "classlib/critsec.h"
#include "dshowbase/dshowdecls.h"

// The filter writes Load; a Load that succeeds keeps the name with SetCurFile.
class CFileSourceFilterImpl : public IFileSourceFilter {
public:
  // A task-memory copy of the kept name (empty before a Load); the media type is left untouched.
  STDMETHODIMP GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;

protected:
  virtual ~CFileSourceFilterImpl() = default;
  void SetCurFile(LPCOLESTR pszFileName) { m_strFileName = pszFileName; }

private:
  CStringW m_strFileName;
};

// Progress out of 100, read without a lock while the opening thread writes it; 100 until an
// opening sets less. AbortOperation raises the flag that the opening polls.
class COpenProgressImpl : public IAMOpenProgress {
public:
  STDMETHODIMP QueryProgress(LONGLONG* pllTotal, LONGLONG* pllCurrent) override;
  STDMETHODIMP AbortOperation() override;

protected:
  virtual ~COpenProgressImpl() = default;
  void SetOpenProgress(LONGLONG llPercent) { m_llProgress = llPercent; }
  bool CheckAbort() const { return m_bAbort; }
  void ClearAbort() { m_bAbort = false; }

private:
  // Atomic: on x86 a plain 64-bit value is written in two halves that a reader could see apart.
  std::atomic<LONGLONG> m_llProgress{100};
  std::atomic<bool> m_bAbort{false};
};

// The five content strings (author, title, rating, description, copyright), each an empty string
// until set; the other properties and the IDispatch face answer E_NOTIMPL. A filter that knows
// its content otherwise overrides the getters it answers.
class CMediaContentImpl : public IAMMediaContent {
public:
  enum Field { AuthorName, Title, Rating, Description, Copyright, FieldCount };

  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP get_AuthorName(BSTR* pbstr) override { return GetContent(AuthorName, pbstr); }
  STDMETHODIMP get_Title(BSTR* pbstr) override { return GetContent(Title, pbstr); }
  STDMETHODIMP get_Rating(BSTR* pbstr) override { return GetContent(Rating, pbstr); }
  STDMETHODIMP get_Description(BSTR* pbstr) override { return GetContent(Description, pbstr); }
  STDMETHODIMP get_Copyright(BSTR* pbstr) override { return GetContent(Copyright, pbstr); }
  STDMETHODIMP get_BaseURL(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_LogoURL(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_LogoIconURL(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_WatermarkURL(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_MoreInfoURL(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_MoreInfoBannerImage(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_MoreInfoBannerURL(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_MoreInfoText(BSTR*) override { return E_NOTIMPL; }

protected:
  virtual ~CMediaContentImpl() = default;
  void SetMediaContent(const CStringW& strText, Field field);
  // A new BSTR copy of the field (E_POINTER for a null out pointer).
  HRESULT GetContent(Field field, BSTR* pbstr);

private:
  CCritSec m_csContent;
  CStringW m_content[FieldCount];
};

// AM_FILTER_MISC_FLAGS_IS_SOURCE: the graph counts the filter among its sources.
class CSourceMiscFlagsImpl : public IAMFilterMiscFlags {
public:
  STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }

protected:
  virtual ~CSourceMiscFlagsImpl() = default;
};
