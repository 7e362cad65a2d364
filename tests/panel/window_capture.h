// For tests on real windows: pumping this thread's messages (through the windows' own
// PreTranslateMessage, as the program's loops do) and reading back what a window shows.
#pragma once

#include <windows.h>

#include "classlib/wnd.h"
#include "panel/picture.h"

inline void PumpMessages(int nRounds = 20) {
  MSG msg;
  for (int i = 0; i < nRounds; ++i) {
    while (::PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
      if (AfxPreTranslateMessage(&msg))
        continue;
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
    ::Sleep(10);
  }
}

// What the window shows, its child controls included, read back from its window DC.
inline bool Capture(HWND hWnd, CPicture& picture) {
  ::RedrawWindow(hWnd, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  PumpMessages();
  RECT rc;
  ::GetWindowRect(hWnd, &rc);
  if (!picture.Create(rc.right - rc.left, rc.bottom - rc.top))
    return false;
  HDC hWindowDC = ::GetWindowDC(hWnd);
  HDC hDC = ::CreateCompatibleDC(hWindowDC);
  HGDIOBJ hOld = ::SelectObject(hDC, picture.GetBitmap());
  BOOL ok = ::BitBlt(hDC, 0, 0, picture.GetWidth(), picture.GetHeight(), hWindowDC, 0, 0, SRCCOPY);
  ::SelectObject(hDC, hOld);
  ::DeleteDC(hDC);
  ::ReleaseDC(hWnd, hWindowDC);
  ::GdiFlush();
  return ok != FALSE;
}
