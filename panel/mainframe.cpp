#include "panel/mainframe.h"

#include <shellapi.h>

#include "classlib/app.h"
#include "panel/dialogs/xmlopendlg.h"
#include "resources/resource.h"

namespace {

const char kTrayTip[] = "Tidelark";
// Sent to every top-level window when the taskbar (re)starts: it has forgotten every icon.
const UINT WM_TASKBARCREATED = ::RegisterWindowMessageA("TaskbarCreated");
const char kPanelCaption[] = "Tide Lark";

// The panel sits 5 pixels from the right and bottom edges of the work area.
CRect PanelRect(const RECT& rcWork) {
  return CRect(rcWork.right - 395, rcWork.bottom - 79, rcWork.right - 5, rcWork.bottom - 5);
}

}  // namespace

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
  ON_WM_CREATE()
  ON_WM_SETFOCUS()
  ON_MESSAGE(WM_TRAYNOTIFY, OnTrayNotify)
  ON_MESSAGE(WM_TASKBARCREATED, OnTaskbarCreated)
  ON_WM_ENDSESSION()
  ON_COMMAND(ID_TRAY_EXIT, OnTrayExit)
  ON_COMMAND(ID_ALWAYS_ON_TOP, OnAlwaysOnTop)
  ON_COMMAND(ID_SHOW_HELP, OnHelp)
  ON_COMMAND(ID_OPEN_XML, OnOpenXml)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() {
  if (m_trayMenu.LoadMenu(IDR_TRAY_MENU))
    m_trayMenu.MakeOwnerDraw();
}

CMainFrame::~CMainFrame() = default;

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
  if (!CFrameWnd::PreCreateWindow(cs))
    return FALSE;
  cs.style = WS_CAPTION | WS_SYSMENU | FWS_ADDTOTITLE;
  cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
  cs.lpszClass = AfxRegisterWndClass(0);
  return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  if (CFrameWnd::OnCreate(lpCreateStruct) == -1)
    return -1;
  RECT rcWork;
  ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &rcWork, 0);
  if (!m_panel.Create(IDD_PANELDLG, this))
    return -1;
  m_panel.MoveWindow(PanelRect(rcWork), TRUE);
  m_panel.SetWindowText(kPanelCaption);
  m_trayMenu.CheckItem(ID_ALWAYS_ON_TOP, m_panel.GetOptions().TopMost ? MF_CHECKED : MF_UNCHECKED);

  m_hTrayIcon = ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_FRAME_MENU));
  SetIcon(m_hTrayIcon, TRUE);
  SetIcon(m_hTrayIcon, FALSE);
  NotifyTrayIcon(NIM_ADD, m_hTrayIcon, kTrayTip);
  return 0;
}

bool CMainFrame::NotifyTrayIcon(DWORD dwMessage, HICON hIcon, LPCSTR lpszTip) {
  NOTIFYICONDATAA nid = {};
  nid.cbSize = NOTIFYICONDATAA_V1_SIZE;  // the first version of the structure
  nid.hWnd = m_hWnd;
  nid.uID = TRAY_ICON_ID;
  nid.uFlags = NIF_MESSAGE | NIF_ICON;
  nid.uCallbackMessage = WM_TRAYNOTIFY;
  nid.hIcon = hIcon;
  if (lpszTip != NULL) {
    nid.uFlags |= NIF_TIP;
    lstrcpynA(nid.szTip, lpszTip, sizeof(nid.szTip));
  }
  if (!::Shell_NotifyIconA(dwMessage, &nid))
    return false;
  if (dwMessage == NIM_ADD)
    m_bTrayIconPresent = TRUE;
  else if (dwMessage == NIM_DELETE)
    m_bTrayIconPresent = FALSE;
  return true;
}

LRESULT CMainFrame::OnTrayNotify(WPARAM wParam, LPARAM lParam) {
  if (wParam != TRAY_ICON_ID)
    return 0;
  if (lParam == WM_LBUTTONDBLCLK) {
    m_panel.ShowWindow(SW_SHOW);
    m_panel.SetForegroundWindow();
  } else if (lParam == WM_RBUTTONUP) {
    ShowTrayMenu();
  }
  return 1;
}

LRESULT CMainFrame::OnTaskbarCreated(WPARAM wParam, LPARAM lParam) {
  NotifyTrayIcon(NIM_ADD, m_hTrayIcon, kTrayTip);
  return 0;
}

// The usual end of a tray program: Windows may end the process as soon as this returns, and no
// WM_DESTROY comes, so everything is saved here as at exit.
void CMainFrame::OnEndSession(BOOL bEnding) {
  if (!bEnding)
    return;
  m_panel.SaveAtEndOfSession();
  if (m_bTrayIconPresent)
    NotifyTrayIcon(NIM_DELETE, NULL);
}

void CMainFrame::ShowTrayMenu() {
  CMenu* pPopup = m_trayMenu.GetSubMenu(0);
  if (pPopup == NULL)
    return;
  POINT pt;
  ::GetCursorPos(&pt);
  // A popup menu closes on a click elsewhere only while its owner is the foreground window, and
  // the message after it makes the next click reach the menu's owner again.
  SetForegroundWindow();
  pPopup->TrackPopupMenu(TPM_RIGHTALIGN, pt.x, pt.y, this);
  PostMessage(WM_NULL);
}

void CMainFrame::OnTrayExit() {
  if (m_bTrayIconPresent)
    NotifyTrayIcon(NIM_DELETE, NULL);
  DestroyWindow();
}

void CMainFrame::OnAlwaysOnTop() {
  CMenu* pPopup = m_trayMenu.GetSubMenu(0);
  if (pPopup == NULL)
    return;
  const bool bWasChecked = (pPopup->GetMenuState(ID_ALWAYS_ON_TOP, MF_BYCOMMAND) & MF_CHECKED) != 0;
  m_trayMenu.CheckItem(ID_ALWAYS_ON_TOP, bWasChecked ? MF_UNCHECKED : MF_CHECKED);
  m_panel.SetWindowPos(bWasChecked ? &wndNoTopMost : &wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  m_panel.GetOptions().TopMost = bWasChecked ? 0 : 1;
}

void CMainFrame::OnHelp() {
  CTidelarkDemoDlg::OpenHelpFile();
}

void CMainFrame::OnOpenXml() {
  CXmlOpenDlg dialog(&m_panel);
  if (dialog.DoModal() == IDOK && !dialog.Path.IsEmpty())
    m_panel.OpenXmlSource(dialog.Path);
  m_panel.RedrawWindow(NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}
