/*
 * Runs dialogs and property sheets as modeless windows under its own message loop, so that
 * messages can be pre-translated before dispatch. DoModal disables the owner, creates the window
 * and runs RunModalLoop, normally until EndModalLoop clears m_bContinueModal or a sheet has no
 * current page; then it enables the owner and destroys the window. The C++ object is bound to its
 * window during WM_INITDIALOG, when OnInitDialog also copies members to controls; OnOK and leaving
 * a page copy them back.
 */
#include "classlib/dialog.h"

#include <cassert>
#include <cstring>

#include "classlib/app.h"

namespace {

// Commands that the class library routes past a dialog to its owner (menu and toolbar ids).
bool IsCommandId(UINT nID) {
  return nID >= 0x8000 && nID <= 0xDFFF;
}

bool IsKeyMessage(const MSG* pMsg) {
  return pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST;
}

// Disables the owner of a modal window for the life of the scope; hides the modal window and
// gives the activation back before the owner is enabled again, as the class library does.
class CModalOwner {
public:
  // m_bEnable records that this scope did the disabling. An owner already disabled, say by an
  // outer modal window, stays disabled at the end.
  explicit CModalOwner(HWND hWndOwner)
      : m_hWndOwner(hWndOwner),
        m_bEnable(hWndOwner != NULL && hWndOwner != ::GetDesktopWindow() && ::IsWindowEnabled(hWndOwner)) {
    if (m_bEnable)
      ::EnableWindow(m_hWndOwner, FALSE);
  }
  ~CModalOwner() {
    if (m_bEnable)
      ::EnableWindow(m_hWndOwner, TRUE);
  }
  void Release(HWND hWndModal) {
    if (hWndModal == NULL)
      return;
    ::SetWindowPos(hWndModal, NULL, 0, 0, 0, 0,
                   SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    // The owner must be able to take the activation before the modal window is destroyed, or the
    // system may activate another program's window.
    if (m_bEnable) {
      ::EnableWindow(m_hWndOwner, TRUE);
      m_bEnable = false;
    }
    if (m_hWndOwner != NULL && ::GetActiveWindow() == hWndModal)
      ::SetActiveWindow(m_hWndOwner);
  }
  HWND Owner() const { return m_hWndOwner; }

private:
  HWND m_hWndOwner;
  bool m_bEnable;
};

}  // namespace

// ---- the modal loop (CWnd) ----

int CWnd::RunModalLoop() {
  MSG msg;
  // Tested before each message, so a dialog ended in OnInitDialog never waits in GetMessage, and
  // one ended by a handler leaves once that handler returns.
  while (ContinueModal()) {
    const BOOL bGot = ::GetMessageA(&msg, NULL, 0, 0);
    if (bGot == 0) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop outside
      break;
    }
    if (bGot == -1)
      break;
    if (!AfxPreTranslateMessage(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
  }
  return m_nModalResult;
}

void CWnd::EndModalLoop(int nResult) {
  m_nModalResult = nResult;
  m_bContinueModal = FALSE;
}

// ---- data exchange ----

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
  // The exchange runs on every UpdateData, but the control is to be subclassed once; later passes
  // find the handle set and stop here.
  if (rControl.m_hWnd != NULL)
    return;
  HWND hWndControl = ::GetDlgItem(pDX->m_pDlgWnd->m_hWnd, nIDC);
  assert(hWndControl != NULL && "the dialog has no control with this id");
  rControl.SubclassWindow(hWndControl);
}

// ---- CDialog ----

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDHelp(nIDTemplate), m_pParentWnd(pParentWnd) {}

LPCDLGTEMPLATE CDialog::LoadTemplate() const {
  // A template given to InitModalIndirect wins over the resource with the id m_nIDHelp. The answer
  // is NULL when that resource cannot be found or loaded.
  if (m_lpDialogTemplate != NULL)
    return m_lpDialogTemplate;
  HINSTANCE hInstance = AfxGetResourceHandle();
  HRSRC hResource = ::FindResourceA(hInstance, MAKEINTRESOURCEA(m_nIDHelp), MAKEINTRESOURCEA(5) /* RT_DIALOG */);
  HGLOBAL hTemplate = hResource != NULL ? ::LoadResource(hInstance, hResource) : NULL;
  return hTemplate != NULL ? static_cast<LPCDLGTEMPLATE>(::LockResource(hTemplate)) : NULL;
}

// The object comes with WM_INITDIALOG; from then on the dialog's messages go through AfxWndProc
// and the map, and the system's dialog procedure (which calls this one) is the default.
INT_PTR CALLBACK CDialog::DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_INITDIALOG)
    return FALSE;
  CDialog* pDialog = reinterpret_cast<CDialog*>(lParam);
  if (!pDialog->SubclassWindow(hWnd))
    return TRUE;
  return pDialog->OnInitDialog();
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
  m_nIDHelp = nIDTemplate;
  // Clears a template left by InitModalIndirect, which LoadTemplate would otherwise prefer to
  // nIDTemplate.
  m_lpDialogTemplate = NULL;
  LPCDLGTEMPLATE lpTemplate = LoadTemplate();
  return lpTemplate != NULL && CreateIndirect(lpTemplate, pParentWnd);
}

BOOL CDialog::CreateIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd) {
  assert(m_hWnd == NULL);
  m_pParentWnd = pParentWnd;
  HWND hWnd = ::CreateDialogIndirectParamA(AfxGetResourceHandle(), lpDialogTemplate,
                                           pParentWnd != NULL ? pParentWnd->m_hWnd : NULL, &DialogProc,
                                           reinterpret_cast<LPARAM>(this));
  return hWnd != NULL;
}

BOOL CDialog::InitModalIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd) {
  // Only the pointer is kept, so the template must stay in memory until DoModal has created the
  // window.
  m_lpDialogTemplate = lpDialogTemplate;
  m_pParentWnd = pParentWnd;
  return lpDialogTemplate != NULL;
}

INT_PTR CDialog::DoModal() {
  LPCDLGTEMPLATE lpTemplate = LoadTemplate();
  if (lpTemplate == NULL)
    return -1;
  CModalOwner owner(GetSafeOwner_(m_pParentWnd != NULL ? m_pParentWnd->m_hWnd : NULL));
  // Both are set before the window exists because OnInitDialog runs inside the create call and may
  // call EndDialog. Set afterwards, they would undo that and the loop would wait on an ended
  // dialog.
  m_bContinueModal = TRUE;
  m_nModalResult = -1;
  HWND hWnd = ::CreateDialogIndirectParamA(AfxGetResourceHandle(), lpTemplate, owner.Owner(), &DialogProc,
                                           reinterpret_cast<LPARAM>(this));
  if (hWnd == NULL) {
    m_bContinueModal = FALSE;
    return -1;
  }
  // OnInitDialog may have ended the dialog already.
  if (ContinueModal() && !(GetStyle() & WS_VISIBLE))
    ShowWindow(SW_SHOWNORMAL);
  RunModalLoop();
  owner.Release(m_hWnd);
  DestroyWindow();
  return m_nModalResult;
}

void CDialog::EndDialog(int nResult) {
  if (m_bContinueModal)
    EndModalLoop(nResult);
  ::EndDialog(m_hWnd, nResult);
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (UpdateData(TRUE))
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
  EndDialog(IDCANCEL);
}

// One DoDataExchange serves both directions, told apart by the flag in dx: TRUE reads the controls
// into the members, FALSE fills the controls from them.
BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
  CDataExchange dx(this, bSaveAndValidate);
  DoDataExchange(&dx);
  return TRUE;
}

// IsDialogMessage gives Tab, the arrows, Enter and Escape their dialog meaning. TRUE tells the
// loop that the key is used up and must not be dispatched again.
BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
  return IsKeyMessage(pMsg) && ::IsDialogMessageA(m_hWnd, pMsg);
}

BOOL CDialog::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
    return TRUE;
  // Control notifications and system commands stop here; menu commands go on.
  if (nCode != CN_COMMAND || !IsCommandId(nID) || nID >= 0xF000)
    return FALSE;
  // Id 0x8001 gets this far, while a button with id 1001 has stopped above. A parent with no C++
  // object is skipped and the application is asked next.
  CWnd* pOwner = FromHandlePermanent(::GetParent(m_hWnd));
  if (pOwner != NULL && pOwner->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
    return TRUE;
  CWinApp* pApp = AfxGetApp();
  return pApp != NULL && pApp->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---- CPropertyPage ----

CPropertyPage::CPropertyPage(UINT nIDTemplate) : CDialog(nIDTemplate) {
  std::memset(&m_psp, 0, sizeof(m_psp));
  m_psp.dwSize = sizeof(m_psp);
  m_psp.dwFlags = PSP_DEFAULT;
  m_psp.hInstance = AfxGetResourceHandle();
  m_psp.pszTemplate = MAKEINTRESOURCEA(nIDTemplate);
  m_psp.pfnDlgProc = &PageProc;
  // PageProc finds the object through this address, so the page must not move or die while its
  // sheet is open.
  m_psp.lParam = reinterpret_cast<LPARAM>(this);
}

// A page's WM_INITDIALOG carries the sheet's copy of its PROPSHEETPAGE, whose lParam is the page.
INT_PTR CALLBACK CPropertyPage::PageProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_INITDIALOG)
    return FALSE;
  CPropertyPage* pPage = reinterpret_cast<CPropertyPage*>(reinterpret_cast<LPPROPSHEETPAGEA>(lParam)->lParam);
  if (!pPage->SubclassWindow(hWnd))
    return TRUE;
  return pPage->OnInitDialog();
}

BOOL CPropertyPage::OnSetActive() {
  // On the first activation OnInitDialog has just filled the controls; later ones refill them,
  // since the members may have changed meanwhile.
  if (m_bFirstSetActive)
    m_bFirstSetActive = FALSE;
  else
    UpdateData(FALSE);
  return TRUE;
}

BOOL CPropertyPage::OnKillActive() {
  return UpdateData(TRUE);
}

BOOL CPropertyPage::OnApply() {
  OnOK();
  return TRUE;
}

void CPropertyPage::OnReset() {
  OnCancel();
}

BOOL CPropertyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  const NMHDR* pNMHDR = reinterpret_cast<const NMHDR*>(lParam);
  if (pNMHDR->hwndFrom == ::GetParent(m_hWnd)) {
    switch (pNMHDR->code) {
      case PSN_SETACTIVE:
        *pResult = OnSetActive() ? 0 : -1;
        return TRUE;
      // The sheet reads a nonzero result as a refusal to leave the page, hence the negation: TRUE
      // from OnKillActive becomes 0.
      case PSN_KILLACTIVE:
        *pResult = !OnKillActive();
        return TRUE;
      case PSN_APPLY:
        *pResult = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE;
        return TRUE;
      case PSN_RESET:
        OnReset();
        return TRUE;
      default:
        break;
    }
  }
  return CDialog::OnNotify(wParam, lParam, pResult);
}

// ---- CPropertySheet ----

CPropertySheet::CPropertySheet(LPCSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage)
    : m_strCaption(pszCaption), m_pParentWnd(pParentWnd) {
  std::memset(&m_psh, 0, sizeof(m_psh));
  m_psh.dwSize = sizeof(m_psh);
  m_psh.dwFlags = PSH_PROPSHEETPAGE;
  m_psh.nStartPage = iSelectPage;
}

void CPropertySheet::AddPage(CPropertyPage* pPage) {
  // Only the pointer is stored: the page must outlive DoModal. The order of the calls is the order
  // of the tabs.
  m_pages.push_back(pPage);
}

INT_PTR CPropertySheet::DoModal() {
  assert(m_hWnd == NULL);
  std::vector<PROPSHEETPAGEA> pages;
  pages.reserve(m_pages.size());
  // ppsp needs the structures side by side in one array. Each copy's lParam still points to the
  // original page.
  for (CPropertyPage* pPage : m_pages)
    pages.push_back(pPage->m_psp);

  CModalOwner owner(GetSafeOwner_(m_pParentWnd != NULL ? m_pParentWnd->m_hWnd : NULL));
  // Modeless, so that the loop here runs the pages' PreTranslateMessage.
  m_psh.dwFlags |= PSH_PROPSHEETPAGE | PSH_MODELESS;
  m_psh.hwndParent = owner.Owner();
  m_psh.hInstance = AfxGetResourceHandle();
  m_psh.pszCaption = m_strCaption;
  m_psh.nPages = static_cast<UINT>(pages.size());
  m_psh.ppsp = pages.data();
  HWND hWnd = reinterpret_cast<HWND>(::PropertySheetA(&m_psh));
  if (hWnd == NULL || hWnd == reinterpret_cast<HWND>(-1) || !SubclassWindow(hWnd))
    return -1;
  m_bContinueModal = TRUE;
  RunModalLoop();
  // The sheet's own answer, as a modal PropertySheet call gives it: above 0 after OK.
  m_nModalResult = m_hWnd != NULL && SendMessage(PSM_GETRESULT) > 0 ? IDOK : IDCANCEL;
  owner.Release(m_hWnd);
  DestroyWindow();
  return m_nModalResult;
}

// After OK or Cancel a modeless sheet stays open but reports no current page, the sign that it is
// ready to be destroyed. The loop therefore ends without a call to EndModalLoop.
BOOL CPropertySheet::ContinueModal() {
  return CWnd::ContinueModal() && SendMessage(PSM_GETCURRENTPAGEHWND) != 0;
}

// The sheet is asked rather than IsDialogMessage, so that its own keys, such as Ctrl+Tab between
// pages, work too.
BOOL CPropertySheet::PreTranslateMessage(MSG* pMsg) {
  return IsKeyMessage(pMsg) && SendMessage(PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(pMsg));
}
