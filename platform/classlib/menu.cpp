/*
 * Links each attached HMENU to its CMenu by storing the object's pointer in the menu's own data,
 * so a bare handle leads back to its object. Attach writes the link and Detach clears it, also on
 * the way to destruction. FromHandle uses a temporary object when there is no link.
 */
#include "classlib/menu.h"

#include <cassert>

#include "classlib/app.h"
#include "classlib/wnd.h"

namespace {

ULONG_PTR GetMenuData(HMENU hMenu) {
  MENUINFO info = {};
  info.cbSize = sizeof(info);
  info.fMask = MIM_MENUDATA;
  return ::GetMenuInfo(hMenu, &info) ? info.dwMenuData : 0;
}

void SetMenuData(HMENU hMenu, ULONG_PTR dwMenuData) {
  MENUINFO info = {};
  info.cbSize = sizeof(info);
  info.fMask = MIM_MENUDATA;
  info.dwMenuData = dwMenuData;
  ::SetMenuInfo(hMenu, &info);
}

}  // namespace

CMenu::~CMenu() {
  DestroyMenu();
}

BOOL CMenu::Attach(HMENU hMenu) {
  assert(m_hMenu == NULL);
  // Refuses a failed load or creation, and a handle that already has an owner, which would
  // otherwise be destroyed twice.
  if (hMenu == NULL || FromHandlePermanent(hMenu) != NULL)
    return FALSE;
  SetMenuData(hMenu, reinterpret_cast<ULONG_PTR>(this));
  m_hMenu = hMenu;
  return TRUE;
}

HMENU CMenu::Detach() {
  HMENU hMenu = m_hMenu;
  if (hMenu != NULL && FromHandlePermanent(hMenu) == this)
    SetMenuData(hMenu, 0);
  m_hMenu = NULL;
  return hMenu;
}

CMenu* CMenu::FromHandlePermanent(HMENU hMenu) {
  return hMenu != NULL ? reinterpret_cast<CMenu*>(GetMenuData(hMenu)) : NULL;
}

CMenu* CMenu::FromHandle(HMENU hMenu) {
  CMenu* pMenu = FromHandlePermanent(hMenu);
  return pMenu != NULL ? pMenu : AfxGetTempObject<CMenu>(hMenu);
}

BOOL CMenu::LoadMenu(UINT nIDResource) {
  return Attach(::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(nIDResource)));
}

BOOL CMenu::DestroyMenu() {
  if (m_hMenu == NULL)
    return FALSE;
  // Detach runs first, so m_hMenu is already NULL when the handle dies.
  return ::DestroyMenu(Detach());
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const {
  // This length excludes the terminator, hence the + 1 below.
  const int nLength = ::GetMenuStringA(m_hMenu, nIDItem, NULL, 0, nFlags);
  if (nLength <= 0) {
    rString.Empty();
    return 0;
  }
  ::GetMenuStringA(m_hMenu, nIDItem, rString.GetBuffer(nLength), nLength + 1, nFlags);
  rString.ReleaseBuffer();
  return rString.GetLength();
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect) {
  return ::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, pWnd != NULL ? pWnd->m_hWnd : NULL, lpRect);
}
