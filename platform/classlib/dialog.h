// Dialogs of the class library: CDialog (modal and modeless, from a dialog resource or a template
// in memory), dialog data exchange, and the property sheet with its pages.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "classlib/wnd.h"

// The dialog being exchanged, and the direction: TRUE reads the controls into the members.
class CDataExchange {
public:
  CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
};

// Attaches the dialog's control nIDC to rControl (subclassed, so that the control's messages and
// its reflected notifications reach rControl) unless rControl already has a window.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

class CDialog : public CWnd {
public:
  CDialog() = default;
  explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = NULL);

  // Modeless, from resource nIDTemplate (or the template in memory), owned by pParentWnd.
  BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = NULL);
  BOOL CreateIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd = NULL);
  // Modal: a template in memory for DoModal in place of the resource.
  BOOL InitModalIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd = NULL);
  // Runs the dialog in a message loop of its own with the owner disabled; answers the value
  // given to EndDialog, or -1 when the dialog could not be created.
  virtual INT_PTR DoModal();
  void EndDialog(int nResult);

  // Called from WM_INITDIALOG; the default exchanges the data (UpdateData(FALSE)) and answers
  // TRUE (focus to the first control).
  virtual BOOL OnInitDialog();
  // IDOK: UpdateData(TRUE), then EndDialog(IDOK). IDCANCEL: EndDialog(IDCANCEL).
  virtual void OnOK();
  virtual void OnCancel();
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

  // Keyboard and mouse messages go through IsDialogMessage (Tab, Enter, Esc, mnemonics).
  BOOL PreTranslateMessage(MSG* pMsg) override;
  // Unhandled commands go on to the owner, then to the application.
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

protected:
  virtual void DoDataExchange(CDataExchange* pDX) {}
  static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
  LPCDLGTEMPLATE LoadTemplate() const;

  UINT m_nIDHelp = 0;  // the template's resource id
  LPCDLGTEMPLATE m_lpDialogTemplate = NULL;
  CWnd* m_pParentWnd = NULL;

  DECLARE_MESSAGE_MAP()
};

class CPropertySheet;

// One page of a property sheet, from dialog resource nIDTemplate; its window exists from the
// first time its tab is shown.
class CPropertyPage : public CDialog {
public:
  explicit CPropertyPage(UINT nIDTemplate);

  // PSN_SETACTIVE: TRUE accepts; later activations exchange the data again (UpdateData(FALSE)).
  virtual BOOL OnSetActive();
  // PSN_KILLACTIVE: UpdateData(TRUE); FALSE keeps the page.
  virtual BOOL OnKillActive();
  // PSN_APPLY (OK or Apply): calls OnOK; FALSE refuses.
  virtual BOOL OnApply();
  // PSN_RESET (Cancel): calls OnCancel.
  virtual void OnReset();
  // OK and Cancel of the sheet, as they reach the page: nothing by default (the sheet closes).
  void OnOK() override {}
  void OnCancel() override {}

  // The sheet translates the dialog keys.
  BOOL PreTranslateMessage(MSG* pMsg) override { return CWnd::PreTranslateMessage(pMsg); }
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

  PROPSHEETPAGEA m_psp;

protected:
  static INT_PTR CALLBACK PageProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

  BOOL m_bFirstSetActive = TRUE;
};

// The sheet's own buttons stay the system's; the pages learn of OK and Cancel through
// PSN_APPLY and PSN_RESET.
class CPropertySheet : public CWnd {
public:
  explicit CPropertySheet(LPCSTR pszCaption, CWnd* pParentWnd = NULL, UINT iSelectPage = 0);

  void AddPage(CPropertyPage* pPage);
  int GetPageCount() const { return static_cast<int>(m_pages.size()); }
  CPropertyPage* GetPage(int nPage) const { return m_pages[nPage]; }
  // Modal, with the owner disabled: IDOK after OK, IDCANCEL otherwise; -1 when the sheet could
  // not be created.
  virtual INT_PTR DoModal();

  // The sheet's dialog keys (PSM_ISDIALOGMESSAGE).
  BOOL PreTranslateMessage(MSG* pMsg) override;

  PROPSHEETHEADERA m_psh;

protected:
  // The sheet ends when it has no current page any more (OK or Cancel was pressed).
  BOOL ContinueModal() override;

  CString m_strCaption;
  CWnd* m_pParentWnd;
  std::vector<CPropertyPage*> m_pages;
};
