// A hand-made data object as a browser offers an internet shortcut being dragged: the address in
// "UniformResourceLocator" and the shortcut's file name in "FileGroupDescriptor", each as global
// memory of exactly the bytes given.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

// Serves prepared byte strings to drop-handling code through IDataObject. A test first fills the
// list with the Offer methods; the receiver can then enumerate the formats and fetch them with
// GetData, which copies the bytes into a new memory block and counts the successful fetches.
// Reference counting never deletes the object, so it must outlive whatever holds a pointer to it.
class CShortcutDataObject : public IDataObject {
public:
  CShortcutDataObject() = default;
  virtual ~CShortcutDataObject() = default;

  // Registering the same name gives the same number everywhere, so the receiver's own registration
  // matches. GetData takes the first match, so a second offer under one name is not reached.
  void Offer(const char* formatName, std::string bytes) {
    m_formats.emplace_back(static_cast<CLIPFORMAT>(::RegisterClipboardFormatA(formatName)), std::move(bytes));
  }
  // The address with its terminating zero.
  void OfferUrl(const std::string& url) { Offer(CFSTR_SHELLURL, url + std::string(1, '\0')); }
  // One descriptor whose name field holds name.
  void OfferFileName(const std::string& name) {
    FILEGROUPDESCRIPTORA group = {};
    group.cItems = 1;
    // The structure was zeroed, so copying at most MAX_PATH - 1 bytes always leaves a final zero;
    // a 300-byte name is cut to 259.
    std::strncpy(group.fgd[0].cFileName, name.c_str(), MAX_PATH - 1);
    Offer(CFSTR_FILEDESCRIPTORA, std::string(reinterpret_cast<const char*>(&group), sizeof group));
  }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IDataObject) {
      *ppv = static_cast<IDataObject*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = NULL;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_cRef; }
  STDMETHODIMP_(ULONG) Release() override { return --m_cRef; }  // lives on the test's stack

  STDMETHODIMP GetData(FORMATETC* pFormat, STGMEDIUM* pMedium) override {
    for (const auto& offered : m_formats) {
      // tymed is a set of bits, so a receiver that accepts several media is served as long as
      // global memory is among them. Aspect and index are not looked at.
      if (offered.first != pFormat->cfFormat || !(pFormat->tymed & TYMED_HGLOBAL))
        continue;
      HGLOBAL hGlobal = ::GlobalAlloc(GMEM_MOVEABLE, offered.second.size());
      std::memcpy(::GlobalLock(hGlobal), offered.second.data(), offered.second.size());
      ::GlobalUnlock(hGlobal);
      pMedium->tymed = TYMED_HGLOBAL;
      pMedium->hGlobal = hGlobal;
      // With no release object, ReleaseStgMedium frees the block itself; the receiver owns it.
      pMedium->pUnkForRelease = NULL;
      ++gets;
      return S_OK;
    }
    return DV_E_FORMATETC;
  }
  STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
  STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP EnumFormatEtc(DWORD dwDirection, IEnumFORMATETC** ppEnum) override {
    if (dwDirection != DATADIR_GET)
      return E_NOTIMPL;
    std::vector<FORMATETC> formats;
    for (const auto& offered : m_formats)
      formats.push_back(FORMATETC{offered.first, NULL, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
    return ::SHCreateStdEnumFmtEtc(static_cast<UINT>(formats.size()), formats.data(), ppEnum);
  }
  STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

  int gets = 0;

private:
  // Starts with the owner's reference, so balanced AddRef and Release calls bring it back to 1.
  ULONG m_cRef = 1;
  std::vector<std::pair<CLIPFORMAT, std::string>> m_formats;
};
