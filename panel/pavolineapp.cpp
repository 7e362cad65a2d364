#include "panel/pavolineapp.h"

#include <commctrl.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "panel/mainframe.h"
#include "resources/resource.h"

namespace {

const char kInstanceMutex[] = "_Tidelark_";

// "/notice TITLE SITE DESCRIPTION [LINK]" puts one article on the display at start-up, so that
// the panel can be looked at and tested with an article before any feed has been fetched.
void ShowArticleFromCommandLine(CTidelarkDemoDlg& panel) {
  if (__argc < 5 || strcmp(__argv[1], "/notice") != 0)
    return;
  CFeedItem item;
  item.Title = __argv[2];
  item.SiteName = __argv[3];
  item.Description = __argv[4];
  if (__argc > 5)
    item.Link = __argv[5];
  panel.ShowArticle(item);
}

}  // namespace

CPavolineApp theApp;

BEGIN_MESSAGE_MAP(CPavolineApp, CWinApp)
END_MESSAGE_MAP()

CPavolineApp::CPavolineApp() : CWinApp(NULL) {}

BOOL CPavolineApp::InitInstance() {
  ::InitCommonControls();
  CWinApp::InitInstance();
  if (!AfxOleInit()) {
    AfxMessageBox(IDS_OLE_INIT_FAILED);
    return FALSE;
  }

  m_hInstanceMutex.Attach(::CreateMutexA(NULL, TRUE, kInstanceMutex));
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    AfxMessageBox(IDS_ALREADY_RUNNING, MB_ICONHAND);
    return FALSE;
  }
  if (m_hInstanceMutex != NULL)
    ::ReleaseMutex(m_hInstanceMutex);

  CMainFrame* pFrame = new (std::nothrow) CMainFrame;
  if (pFrame == NULL)
    return FALSE;
  m_pMainWnd = pFrame;
  // A frame whose window could not be made has deleted itself and left m_pMainWnd empty.
  if (!pFrame->LoadFrame(IDR_FRAME_MENU, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, NULL, NULL))
    return FALSE;
  pFrame->ShowWindow(SW_HIDE);
  ShowArticleFromCommandLine(pFrame->GetPanel());
  return TRUE;
}
