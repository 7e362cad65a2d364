// Messages of the site trees, the drop target and the keyword page's article list to their
// dialogs. The numbers are fixed: the dialogs that host these controls rely on them.
#pragma once

#include <windows.h>

#define WM_SITETREE_FORWARDCMD 4024  // wParam 0, lParam 0
#define WM_SITETREE_EDITSITE 4025    // posted; wParam the entry's node handle
#define WM_SITETREE_STATUS 4026      // wParam the notice text (LPCSTR); lParam 0, or the deleted entry
#define WM_SITETREE_CLEAREDIT 4027   // posted by the window twin: double-click over empty space
#define WM_SITE_DROPPED 4028         // wParam the address (CString*), lParam the site name (CString*)
#define WM_FEEDLIST_OPENITEM 5025    // to the owner (the parent when none); wParam the row's CFeedItem*
