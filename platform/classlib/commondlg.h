// The system's common dialogs as the class library wraps them: the open/save file dialog
// (CFileDialog) and the colour dialog (CColorDialog).
#pragma once

#include <windows.h>
#include <commdlg.h>

#include "classlib/strings.h"

class CWnd;

class CFileDialog {
public:
  // lpszFilter: pairs of description and pattern separated by '|' and ended by "||", as the
  // class library takes them.
  explicit CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt = NULL, LPCSTR lpszFileName = NULL,
                       DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR lpszFilter = NULL,
                       CWnd* pParentWnd = NULL);
  CFileDialog(const CFileDialog&) = delete;
  CFileDialog& operator=(const CFileDialog&) = delete;

  // IDOK or IDCANCEL.
  INT_PTR DoModal();
  CString GetPathName() const { return CString(m_szFileName); }
  CString GetFileName() const { return CString(m_szFileTitle); }
  CString GetFileExt() const;

  OPENFILENAMEA m_ofn;

private:
  BOOL m_bOpenFileDialog;
  CWnd* m_pParentWnd;
  CString m_strDefExt;
  CString m_strFilter;  // the '|' turned into the NULs the system expects
  char m_szFileName[MAX_PATH];
  char m_szFileTitle[MAX_PATH];
};

class CColorDialog {
public:
  explicit CColorDialog(COLORREF clrInit = 0, DWORD dwFlags = 0, CWnd* pParentWnd = NULL);
  CColorDialog(const CColorDialog&) = delete;
  CColorDialog& operator=(const CColorDialog&) = delete;

  INT_PTR DoModal();
  COLORREF GetColor() const { return m_cc.rgbResult; }

  // m_cc.lpCustColors points at m_custColors (all white) unless the caller points it elsewhere.
  CHOOSECOLORA m_cc;
  COLORREF m_custColors[16];

private:
  CWnd* m_pParentWnd;
};
