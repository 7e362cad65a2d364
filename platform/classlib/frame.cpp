#include "classlib/frame.h"

#include "classlib/app.h"

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
END_MESSAGE_MAP()

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
  HINSTANCE hInstance = AfxGetResourceHandle();

  // The title string may hold more fields after a line feed; the first is the title.
  CString strTitle;
  strTitle.LoadString(nIDResource);
  const int nFieldEnd = strTitle.Find('\n');
  if (nFieldEnd >= 0)
    strTitle = strTitle.Left(nFieldEnd);

  HICON hIcon = ::LoadIconA(hInstance, MAKEINTRESOURCEA(nIDResource));
  LPCSTR lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(NULL, IDC_ARROW),
                                         reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1), hIcon);
  HMENU hMenu = NULL;
  if (::FindResourceA(hInstance, MAKEINTRESOURCEA(nIDResource), MAKEINTRESOURCEA(4) /* RT_MENU */) != NULL)
    hMenu = ::LoadMenuA(hInstance, MAKEINTRESOURCEA(nIDResource));

  if (!CreateEx(0, lpszClass, strTitle, dwDefaultStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                pParentWnd != NULL ? pParentWnd->m_hWnd : NULL, hMenu)) {
    if (hMenu != NULL && ::IsMenu(hMenu))  // a window that existed took its menu with it
      ::DestroyMenu(hMenu);
    return FALSE;
  }
  return TRUE;
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
    return TRUE;
  // Last, the application's map.
  CWinApp* pApp = AfxGetApp();
  return pApp != NULL && pApp->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}
