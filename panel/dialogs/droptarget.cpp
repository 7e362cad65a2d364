#include "panel/dialogs/droptarget.h"

#include <cstring>
#include <shlobj.h>

#include "comsupport/combstr.h"
#include "comsupport/comptr.h"
#include "feedcore/rssutil.h"
#include "classlib/backgroundwork.h"
#include "panel/dialogs/siteform.h"
#include "panel/dialogs/sitetreemessages.h"
#include "resources/resource.h"

namespace {

// The count of descriptors, then the first descriptor: its name field lies 72 bytes into it.
const SIZE_T kFirstNameOffset = 76;
const SIZE_T kNameFieldSize = MAX_PATH;
const char kShortcutExtension[] = ".url";

CString TextWithin(const BYTE* pData, SIZE_T size) {
  const void* pEnd = std::memchr(pData, 0, size);
  const SIZE_T length = pEnd != NULL ? static_cast<const BYTE*>(pEnd) - pData : size;
  return CString(reinterpret_cast<const char*>(pData), static_cast<int>(length));
}

// The data of one format as bytes, when it comes as global memory.
bool ReadGlobalData(IDataObject* pDataObject, FORMATETC format, CString (*read)(const BYTE*, SIZE_T),
                    CString& result) {
  format.tymed = TYMED_HGLOBAL;
  STGMEDIUM medium = {};
  if (FAILED(pDataObject->GetData(&format, &medium)))
    return false;
  bool bRead = false;
  if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal != NULL) {
    const SIZE_T size = ::GlobalSize(medium.hGlobal);
    if (const BYTE* pData = static_cast<const BYTE*>(::GlobalLock(medium.hGlobal))) {
      result = read(pData, size);
      bRead = true;
      ::GlobalUnlock(medium.hGlobal);
    }
  }
  ::ReleaseStgMedium(&medium);
  return bRead;
}

}  // namespace

CString AddressFromUrlBlock(const BYTE* pData, SIZE_T size) {
  return pData != NULL ? TextWithin(pData, size) : CString();
}

CString NameFromFileGroupBlock(const BYTE* pData, SIZE_T size) {
  if (pData == NULL || size <= kFirstNameOffset)
    return CString();
  UINT count = 0;
  std::memcpy(&count, pData, sizeof count);
  if (count == 0)
    return CString();
  const SIZE_T available = size - kFirstNameOffset;
  CString name = TextWithin(pData + kFirstNameOffset, available < kNameFieldSize ? available : kNameFieldSize);
  int last = -1;
  for (int found = name.Find(kShortcutExtension); found >= 0; found = name.Find(kShortcutExtension, found + 1))
    last = found;
  const int extensionLength = static_cast<int>(sizeof kShortcutExtension) - 1;
  return last >= 0 ? name.Left(last) + name.Mid(last + extensionLength) : name;
}

DroppedSite ReadDroppedSite(IDataObject* pDataObject) {
  DroppedSite site;
  const CLIPFORMAT cfUrl = static_cast<CLIPFORMAT>(::RegisterClipboardFormatA(CFSTR_SHELLURL));
  const CLIPFORMAT cfFileGroup = static_cast<CLIPFORMAT>(::RegisterClipboardFormatA(CFSTR_FILEDESCRIPTORA));
  CComPtr<IEnumFORMATETC> pFormats;
  if (pDataObject == NULL || FAILED(pDataObject->EnumFormatEtc(DATADIR_GET, &pFormats)) || !pFormats)
    return site;
  FORMATETC format;
  while (pFormats->Next(1, &format, NULL) == S_OK) {
    if (format.cfFormat == cfUrl)
      ReadGlobalData(pDataObject, format, AddressFromUrlBlock, site.Address);
    else if (format.cfFormat == cfFileGroup)
      ReadGlobalData(pDataObject, format, NameFromFileGroupBlock, site.Name);
    if (format.ptd != NULL)
      ::CoTaskMemFree(format.ptd);
  }
  return site;
}

CDropTarget::CDropTarget(HWND hWnd) : m_hWnd(hWnd) {
  m_bRegistered = SUCCEEDED(::RegisterDragDrop(hWnd, this));
}

void CDropTarget::Revoke() {
  if (m_bRegistered && SUCCEEDED(::RevokeDragDrop(m_hWnd)))
    m_bRegistered = false;
  // A look-up still to come holds a reference; the window goes, so it never comes.
  if (!m_pendingSites.empty() && ::KillTimer(m_hWnd, LookUpTimerId())) {
    m_pendingSites.clear();
    Release();
  }
}

STDMETHODIMP CDropTarget::QueryInterface(REFIID riid, void** ppvObject) {
  if (ppvObject == NULL)
    return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDropTarget) {
    *ppvObject = static_cast<IDropTarget*>(this);
    AddRef();
    return S_OK;
  }
  *ppvObject = NULL;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CDropTarget::AddRef() { return ++m_cRef; }

STDMETHODIMP_(ULONG) CDropTarget::Release() {
  const ULONG cRef = --m_cRef;
  if (cRef == 0)
    delete this;
  return cRef;
}

DWORD CDropTarget::AcceptedEffect(DWORD dwEffect) {
  return dwEffect == DROPEFFECT_COPY || dwEffect == DROPEFFECT_LINK ? dwEffect : DROPEFFECT_NONE;
}

STDMETHODIMP CDropTarget::DragEnter(IDataObject*, DWORD, POINTL, DWORD* pdwEffect) {
  if (pdwEffect == NULL)
    return E_INVALIDARG;
  *pdwEffect = AcceptedEffect(*pdwEffect);
  return S_OK;
}

STDMETHODIMP CDropTarget::DragOver(DWORD, POINTL, DWORD* pdwEffect) {
  if (pdwEffect == NULL)
    return E_INVALIDARG;
  *pdwEffect = AcceptedEffect(*pdwEffect);
  return S_OK;
}

STDMETHODIMP CDropTarget::Drop(IDataObject* pDataObj, DWORD, POINTL, DWORD* pdwEffect) {
  if (pdwEffect == NULL)
    return E_INVALIDARG;
  if (AcceptedEffect(*pdwEffect) == DROPEFFECT_NONE)
    return S_OK;
  const DroppedSite site = ReadDroppedSite(pDataObj);
  if (!site.Address.IsEmpty())
    LookUpLater(site);
  return S_OK;
}

// The dragging program (a browser, Explorer) waits until Drop returns, and the look-up may take
// several requests: it runs from a timer of the window's thread once the drop is over. The timer's
// id is this object, which the timer holds a reference to.
void CDropTarget::LookUpLater(const DroppedSite& site) {
  m_pendingSites.push_back(site);
  if (m_pendingSites.size() > 1)
    return;  // the timer set for the first is still to come
  AddRef();
  if (::SetTimer(m_hWnd, LookUpTimerId(), 0, OnLookUpTimer) == 0) {
    m_pendingSites.clear();
    Release();
  }
}

UINT_PTR CDropTarget::LookUpTimerId() const { return reinterpret_cast<UINT_PTR>(this); }

void CALLBACK CDropTarget::OnLookUpTimer(HWND hWnd, UINT, UINT_PTR nIDEvent, DWORD) {
  ::KillTimer(hWnd, nIDEvent);
  CDropTarget* pTarget = reinterpret_cast<CDropTarget*>(nIDEvent);
  // A drop while a look-up pumps messages joins the list, or sets a timer of its own once the
  // list has been emptied.
  while (!pTarget->m_pendingSites.empty()) {
    const DroppedSite site = pTarget->m_pendingSites.front();
    pTarget->m_pendingSites.erase(pTarget->m_pendingSites.begin());
    pTarget->ReportDroppedSite(site);
  }
  pTarget->Release();
}

void CDropTarget::ReportDroppedSite(const DroppedSite& site) {
  // The window may go while the address loads; it is held for the call.
  AddRef();
  BOOL bFeed = FALSE;
  CWnd* pOwner = CWnd::FromHandle(m_hWnd);
  const CStringW address(site.Address);
  RunWhilePumping(*pOwner, [&bFeed, &address] {
    CRssUtil reader;
    bFeed = reader.Open(CComBSTR(address.GetString()));
  });
  if (::IsWindow(m_hWnd)) {
    if (bFeed) {
      CString strAddress = site.Address, strName = site.Name;
      ::SendMessageA(m_hWnd, WM_SITE_DROPPED, reinterpret_cast<WPARAM>(&strAddress),
                     reinterpret_cast<LPARAM>(&strName));
    } else {
      CString text;
      text.Format(LoadText(IDS_NOT_A_FEED_FORMAT), site.Name.GetString(), site.Address.GetString());
      ShowMessage(text, LoadText(IDS_NOT_A_FEED_CAPTION), MB_ICONEXCLAMATION);
    }
  }
  Release();
}

int CDropTarget::ShowMessage(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) {
  return ::MessageBoxA(m_hWnd, lpszText, lpszCaption, nType);
}
