// The program's main frame: never shown, it owns the panel, the tray icon and the tray menu,
// and handles the tray menu's commands (which the panel's own menu routes here too).
#pragma once

#include <windows.h>

#include "classlib/frame.h"
#include "panel/drawing/menuex.h"
#include "panel/tidelarkdemodlg.h"

constexpr UINT WM_TRAYNOTIFY = 0xCFC;
constexpr UINT TRAY_ICON_ID = 100;

class CMainFrame : public CFrameWnd {
public:
  CMainFrame();
  ~CMainFrame() override;

  // NIM_ADD, NIM_MODIFY or NIM_DELETE of the tray icon; lpszTip NULL leaves the tip alone.
  bool NotifyTrayIcon(DWORD dwMessage, HICON hIcon, LPCSTR lpszTip = NULL);
  CTidelarkDemoDlg& GetPanel() { return m_panel; }

protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;

  afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
  afx_msg void OnSetFocus(CWnd* pOldWnd) {}
  afx_msg LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnTaskbarCreated(WPARAM wParam, LPARAM lParam);
  afx_msg void OnEndSession(BOOL bEnding);
  afx_msg void OnTrayExit();
  afx_msg void OnAlwaysOnTop();
  afx_msg void OnHelp();
  afx_msg void OnOpenXml();

  DECLARE_MESSAGE_MAP()

private:
  void ShowTrayMenu();

  CMenuEx m_trayMenu;
  CTidelarkDemoDlg m_panel;
  HICON m_hTrayIcon = NULL;
  BOOL m_bTrayIconPresent = FALSE;
};
