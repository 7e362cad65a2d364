// The favourites page's drop target: an internet shortcut dropped on the page (its address in
// "UniformResourceLocator", its file name in "FileGroupDescriptor") is loaded once the drop has
// returned, and a feed is sent to the window as WM_SITE_DROPPED; any other address gets a
// warning.
#pragma once

#include <windows.h>
#include <ole2.h>

#include <vector>

#include "classlib/strings.h"

// The address and the site name of dropped data, each read within the data's real size.
struct DroppedSite {
  CString Address;
  CString Name;
};
// The text of a "UniformResourceLocator" block of size bytes, up to its first zero byte.
CString AddressFromUrlBlock(const BYTE* pData, SIZE_T size);
// The first file name of a "FileGroupDescriptor" block of size bytes, with the last ".url" in
// it cut out; "" when the block holds no whole name field.
CString NameFromFileGroupBlock(const BYTE* pData, SIZE_T size);
// What the data object offers in the two formats, read from each format it enumerates.
DroppedSite ReadDroppedSite(IDataObject* pDataObject);

class CDropTarget : public IDropTarget {
public:
  // Registers itself on hWnd (OLE takes a reference of its own); the creator holds the first.
  explicit CDropTarget(HWND hWnd);
  CDropTarget(const CDropTarget&) = delete;
  CDropTarget& operator=(const CDropTarget&) = delete;

  // Gives OLE's reference back; the creator then releases its own.
  void Revoke();

  STDMETHODIMP QueryInterface(REFIID riid, void** ppvObject) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP DragEnter(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) override;
  STDMETHODIMP DragOver(DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) override;
  STDMETHODIMP DragLeave() override { return S_OK; }
  STDMETHODIMP Drop(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) override;

  bool IsRegistered() const { return m_bRegistered; }

protected:
  virtual ~CDropTarget() = default;
  // A message box for the user; tests record it instead.
  virtual int ShowMessage(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType);

private:
  // Copy and link are the only effects taken, each alone.
  static DWORD AcceptedEffect(DWORD dwEffect);
  void LookUpLater(const DroppedSite& site);
  UINT_PTR LookUpTimerId() const;
  static void CALLBACK OnLookUpTimer(HWND hWnd, UINT nMessage, UINT_PTR nIDEvent, DWORD dwTime);
  void ReportDroppedSite(const DroppedSite& site);

  ULONG m_cRef = 1;                   // not interlocked: OLE calls a drop target on its window's thread
  IDataObject* m_pDataObject = NULL;  // stays empty
  HWND m_hWnd;
  bool m_bRegistered = false;
  std::vector<DroppedSite> m_pendingSites;  // dropped, to be looked up
};
