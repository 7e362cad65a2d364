/*
 * Runs the system's file and colour dialogs from structures that the constructors fill and DoModal
 * hands over. The system writes the user's choice back into the same structures and buffers, where
 * the getters read it, so a getter is meaningful after DoModal answered IDOK. The structures point
 * into their own objects, which must therefore stay in place.
 */
#include "classlib/commondlg.h"

#include <cstring>

#include "classlib/wnd.h"

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName, DWORD dwFlags,
                         LPCSTR lpszFilter, CWnd* pParentWnd)
    : m_bOpenFileDialog(bOpenFileDialog), m_pParentWnd(pParentWnd), m_strDefExt(lpszDefExt), m_strFilter(lpszFilter) {
  std::memset(&m_ofn, 0, sizeof(m_ofn));
  m_szFileName[0] = '\0';
  m_szFileTitle[0] = '\0';
  if (lpszFileName != NULL)
    ::lstrcpynA(m_szFileName, lpszFileName, MAX_PATH);

  // '|' separates the filter's fields; in Shift-JIS it can also be a trail byte ("ポ" is 83 7C),
  // so the walk steps over double-byte characters whole.
  char* pch = m_strFilter.GetBuffer(m_strFilter.GetLength());
  while (*pch != '\0') {
    char* pchNext = ::CharNextA(pch);  // before the '|' becomes a terminator CharNext stops at
    if (*pch == '|')
      *pch = '\0';
    pch = pchNext;
  }
  // The length is passed because the text now holds NULs: "Text|*.txt||" has become "Text", NUL,
  // "*.txt", NUL, NUL, and measuring it would stop after "Text".
  m_strFilter.ReleaseBuffer(static_cast<int>(pch - m_strFilter.GetString()));

  m_ofn.lStructSize = sizeof(m_ofn);
  m_ofn.lpstrFile = m_szFileName;
  m_ofn.nMaxFile = MAX_PATH;
  m_ofn.lpstrFileTitle = m_szFileTitle;
  m_ofn.nMaxFileTitle = MAX_PATH;
  m_ofn.Flags = dwFlags | OFN_EXPLORER | OFN_ENABLESIZING;
  // The member copies keep both texts alive until DoModal; NULL is passed on as NULL, not as an
  // empty text.
  m_ofn.lpstrDefExt = lpszDefExt != NULL ? m_strDefExt.GetString() : NULL;
  m_ofn.lpstrFilter = lpszFilter != NULL ? m_strFilter.GetString() : NULL;
}

INT_PTR CFileDialog::DoModal() {
  m_ofn.hwndOwner = CWnd::GetSafeOwner_(m_pParentWnd != NULL ? m_pParentWnd->m_hWnd : NULL);
  const BOOL bResult = m_bOpenFileDialog ? ::GetOpenFileNameA(&m_ofn) : ::GetSaveFileNameA(&m_ofn);
  return bResult ? IDOK : IDCANCEL;
}

CString CFileDialog::GetFileExt() const {
  // The offset counts from the start of the path: for "C:\a.txt" it is 5, which gives "txt"
  // without the dot.
  return m_ofn.nFileExtension != 0 ? CString(m_szFileName + m_ofn.nFileExtension) : CString();
}

CColorDialog::CColorDialog(COLORREF clrInit, DWORD dwFlags, CWnd* pParentWnd) : m_pParentWnd(pParentWnd) {
  std::memset(&m_cc, 0, sizeof(m_cc));
  for (COLORREF& clr : m_custColors)
    clr = RGB(255, 255, 255);
  m_cc.lStructSize = sizeof(m_cc);
  m_cc.lpCustColors = m_custColors;
  m_cc.Flags = dwFlags;
  m_cc.rgbResult = clrInit;
  // Without CC_RGBINIT the dialog starts at black, which is what 0 means, so 0 needs no flag.
  if (clrInit != 0)
    m_cc.Flags |= CC_RGBINIT;
}

INT_PTR CColorDialog::DoModal() {
  m_cc.hwndOwner = CWnd::GetSafeOwner_(m_pParentWnd != NULL ? m_pParentWnd->m_hWnd : NULL);
  return ::ChooseColorA(&m_cc) ? IDOK : IDCANCEL;
}
