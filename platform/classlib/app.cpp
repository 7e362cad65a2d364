/*
 * Keeps the program's one application object, runs its message loop, and serves profile access and
 * global helpers from it. The constructor publishes the object in g_pApp and works out its names
 * and profile path. The Afx accessors read that pointer, and answer null, the module handle or an
 * empty text while there is no object. Run alternates idle work with dispatching until WM_QUIT,
 * then calls ExitInstance, which undoes AfxOleInit through the shared g_bOleInitialized flag.
 */
#include "classlib/app.h"

#include "classlib/profile.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include <ole2.h>

#include "classlib/tempobjects.h"
#include "classlib/wnd.h"

namespace {

// The application title's string id in the class library's numbering.
const UINT kIdsAppTitle = 57344;

CWinApp* g_pApp = NULL;  // the one application object
bool g_bOleInitialized = false;

std::string ModulePath() {
  char szPath[MAX_PATH];
  const DWORD nLength = ::GetModuleFileNameA(NULL, szPath, MAX_PATH);
  // A path too long for the buffer is cut and answered with the length MAX_PATH, so that length
  // gives "" just as a failure (0) does, never a truncated path.
  return std::string(szPath, nLength < MAX_PATH ? nLength : 0);
}

}  // namespace

CWinApp::CWinApp(LPCSTR lpszAppName) {
  assert(g_pApp == NULL);  // one application object per program
  g_pApp = this;
  m_hInstance = ::GetModuleHandleA(NULL);

  const std::string strPath = ModulePath();
  const size_t nSlash = strPath.find_last_of("\\/");
  const size_t nDot = strPath.find_last_of('.');
  const size_t nNameStart = nSlash == std::string::npos ? 0 : nSlash + 1;
  // A dot counts only inside the file name: "C:\my.dir\tool" has its last dot before the name
  // starts and gives "tool", as "C:\bin\tool.exe" does.
  const size_t nNameEnd = nDot != std::string::npos && nDot > nNameStart ? nDot : strPath.size();
  m_pszExeName = _strdup(strPath.substr(nNameStart, nNameEnd - nNameStart).c_str());
  m_pszProfileName = _strdup(GetModuleProfilePath());

  CString strTitle;
  if (lpszAppName != NULL)
    strTitle = lpszAppName;
  else if (!strTitle.LoadString(kIdsAppTitle))
    strTitle = m_pszExeName;
  m_pszAppName = _strdup(strTitle);
}

CWinApp::~CWinApp() {
  std::free(const_cast<char*>(m_pszAppName));
  std::free(const_cast<char*>(m_pszExeName));
  std::free(const_cast<char*>(m_pszProfileName));
  if (g_pApp == this)
    g_pApp = NULL;
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

int CWinApp::Run() {
  MSG msg;
  for (;;) {
    LONG lIdleCount = 0;
    // PM_NOREMOVE leaves the message for GetMessageA below. The count restarts at 0 for each
    // message; the base OnIdle answers FALSE at once, so the loop then blocks instead of spinning.
    while (!::PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE) && OnIdle(lIdleCount++)) {
    }
    const BOOL bGot = ::GetMessageA(&msg, NULL, 0, 0);
    // 0 is WM_QUIT and -1 a failed call, which a plain test for non-zero would take for a message.
    if (bGot == 0 || bGot == -1)
      break;
    if (!PreTranslateMessage(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
  }
  ExitInstance();
  // The exit code is the value given to PostQuitMessage; ExitInstance's result is not used.
  return static_cast<int>(msg.wParam);
}

int CWinApp::ExitInstance() {
  if (g_bOleInitialized) {
    // Cleared first, so that a second call does not uninitialize OLE again.
    g_bOleInitialized = false;
    ::OleUninitialize();
  }
  return 0;
}

BOOL CWinApp::PreTranslateMessage(MSG* pMsg) {
  return CWnd::WalkPreTranslateTree(pMsg);
}

BOOL CWinApp::OnIdle(LONG lCount) {
  AfxDeleteTempObjects();
  return FALSE;
}

CString CWinApp::GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault) {
  return ReadProfileString(lpszSection, lpszEntry, lpszDefault, m_pszProfileName);
}

UINT CWinApp::GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault) {
  // The default comes back unsigned: -1 is answered as 4294967295.
  return ::GetPrivateProfileIntA(lpszSection, lpszEntry, nDefault, m_pszProfileName);
}

BOOL CWinApp::WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue) {
  // A null value deletes the entry, and a null entry the whole section.
  return ::WritePrivateProfileStringA(lpszSection, lpszEntry, lpszValue, m_pszProfileName);
}

BOOL CWinApp::WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue) {
  char szValue[16];
  std::snprintf(szValue, sizeof(szValue), "%d", nValue);
  return WriteProfileString(lpszSection, lpszEntry, szValue);
}

CWinApp* AfxGetApp() {
  return g_pApp;
}

CWnd* AfxGetMainWnd() {
  return g_pApp != NULL ? g_pApp->m_pMainWnd : NULL;
}

HINSTANCE AfxGetInstanceHandle() {
  return g_pApp != NULL ? g_pApp->m_hInstance : ::GetModuleHandleA(NULL);
}

HINSTANCE AfxGetResourceHandle() {
  return AfxGetInstanceHandle();
}

LPCSTR AfxGetAppName() {
  return g_pApp != NULL ? g_pApp->m_pszAppName : "";
}

int AfxMessageBox(LPCSTR lpszText, UINT nType, UINT nIDHelp) {
  return ::MessageBoxA(CWnd::GetSafeOwner_(NULL), lpszText, AfxGetAppName(), nType);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
  CString strPrompt;
  strPrompt.LoadString(nIDPrompt);
  return AfxMessageBox(strPrompt, nType, nIDHelp);
}

LPCSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon) {
  // The names live as long as the program, as the classes do.
  static std::set<std::string> registeredNames;
  HINSTANCE hInstance = AfxGetInstanceHandle();
  // With 64-bit pointers the name takes 80 characters: four times 16 digits, 8 for the style,
  // "Afx:" and four colons.
  char szName[96];
  std::snprintf(szName, sizeof(szName), "Afx:%p:%x:%p:%p:%p", static_cast<void*>(hInstance), nClassStyle,
                static_cast<void*>(hCursor), static_cast<void*>(hbrBackground), static_cast<void*>(hIcon));
  // A set never moves its elements, so names handed out earlier stay valid as others are added.
  auto inserted = registeredNames.insert(szName);
  if (inserted.second) {
    WNDCLASSA wc = {};
    wc.style = nClassStyle;
    wc.lpfnWndProc = &AfxWndProc;
    wc.hInstance = hInstance;
    wc.hIcon = hIcon;
    wc.hCursor = hCursor;
    wc.hbrBackground = hbrBackground;
    wc.lpszClassName = inserted.first->c_str();
    if (!::RegisterClassA(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      // Forgotten again, so that the next call retries the registration instead of answering a
      // class that does not exist.
      registeredNames.erase(inserted.first);
      return NULL;
    }
  }
  return inserted.first->c_str();
}

BOOL AfxOleInit() {
  if (g_bOleInitialized)
    return TRUE;
  // S_FALSE, OLE already initialized on this thread, passes as success and needs its
  // OleUninitialize too.
  if (FAILED(::OleInitialize(NULL)))
    return FALSE;
  g_bOleInitialized = true;
  return TRUE;
}
