// The application object of the class library (CWinApp), the program's entry point, the profile
// functions over "<exe name>.ini" beside the executable, and the Afx global functions.
#pragma once

#include <windows.h>

#include "classlib/msgmap.h"
#include "classlib/strings.h"

class CWnd;

// One application object per program: its constructor makes it the one AfxGetApp answers.
// WinMain (winmain.cpp) calls InitInstance, then Run, which ends with ExitInstance.
class CWinApp : public CCmdTarget {
public:
  // lpszAppName NULL: the title is string 57344 (AFX_IDS_APP_TITLE) of the resources, else the
  // executable's name.
  explicit CWinApp(LPCSTR lpszAppName = NULL);
  ~CWinApp() override;
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual BOOL InitInstance() { return TRUE; }
  // The message loop; answers ExitInstance's result when WM_QUIT arrives.
  virtual int Run();
  virtual int ExitInstance();
  // Walks the windows' PreTranslateMessage chain (CWnd::WalkPreTranslateTree).
  virtual BOOL PreTranslateMessage(MSG* pMsg);
  // Called when the message queue is empty; frees temporary objects. FALSE: no more idle work.
  virtual BOOL OnIdle(LONG lCount);

  // The profile file m_pszProfileName: GetPrivateProfileString and WritePrivateProfileString.
  CString GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault = NULL);
  UINT GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault);
  BOOL WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue);
  BOOL WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue);

  HINSTANCE m_hInstance = NULL;
  LPSTR m_lpCmdLine = NULL;
  int m_nCmdShow = SW_SHOWNORMAL;
  CWnd* m_pMainWnd = NULL;
  // Allocated with malloc and freed with free in the destructor, as the class library does: a
  // program that replaces one frees the old value and assigns a _strdup'ed one.
  LPCSTR m_pszAppName = NULL;
  LPCSTR m_pszExeName = NULL;      // the executable's file name without its extension
  LPCSTR m_pszProfileName = NULL;  // full path: the executable's path with the extension ".ini"

  DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
LPCSTR AfxGetAppName();

// MessageBox owned by the main window's last active popup, captioned with the application title.
int AfxMessageBox(LPCSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = static_cast<UINT>(-1));

// The name of a window class with the given attributes, registered on first use with the
// class library's window procedure; the same attributes give the same class.
LPCSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor = NULL, HBRUSH hbrBackground = NULL, HICON hIcon = NULL);

// OleInitialize for the UI thread, undone when the application exits.
BOOL AfxOleInit();
