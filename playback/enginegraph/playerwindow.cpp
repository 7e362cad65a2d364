/*
 * Registers a window class without a background brush and paints the background itself: the erase
 * handler clips out the visible direct children, then fills what is left with black.
 */
#include "playback/enginegraph/playerwindow.h"

#include "classlib/app.h"
#include "classlib/dc.h"

BEGIN_MESSAGE_MAP(CPlayerWindow, CWnd)
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL CPlayerWindow::PreCreateWindow(CREATESTRUCT& cs) {
  if (!CWnd::PreCreateWindow(cs))
    return FALSE;
  cs.style &= ~WS_BORDER;
  // No background brush: the engine's picture is not to flicker through a system erase.
  cs.lpszClass = AfxRegisterWndClass(CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS, ::LoadCursorA(NULL, IDC_HAND), NULL, NULL);
  return cs.lpszClass != NULL;
}

BOOL CPlayerWindow::OnEraseBkgnd(CDC* pDC) {
  for (HWND hChild = ::GetWindow(m_hWnd, GW_CHILD); hChild != NULL; hChild = ::GetWindow(hChild, GW_HWNDNEXT)) {
    if (!::IsWindowVisible(hChild))
      continue;
    RECT rcChild;
    ::GetClientRect(hChild, &rcChild);
    ::MapWindowPoints(hChild, m_hWnd, reinterpret_cast<LPPOINT>(&rcChild), 2);
    // Keeps the black fill off the child's picture even when WS_CLIPCHILDREN is not set.
    pDC->ExcludeClipRect(rcChild.left, rcChild.top, rcChild.right, rcChild.bottom);
  }
  RECT rcClient;
  GetClientRect(&rcClient);
  pDC->FillSolidRect(&rcClient, RGB(0, 0, 0));
  // Tells Windows that the erase is done.
  return TRUE;
}
