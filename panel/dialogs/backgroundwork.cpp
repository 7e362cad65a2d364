#include "panel/dialogs/backgroundwork.h"

#include <objbase.h>

#include <atomic>
#include <thread>

#include "classlib/app.h"

void RunWhilePumping(CWnd& owner, const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread worker([&work, &done] {
    const HRESULT hr = ::CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    work();
    if (SUCCEEDED(hr))
      ::CoUninitialize();
    done.store(true);
  });
  // The whole dialog: a page's sheet would otherwise take OK or Cancel while the work writes.
  const HWND hDialog = owner.m_hWnd != NULL ? ::GetAncestor(owner.m_hWnd, GA_ROOT) : NULL;
  const bool bWasEnabled = hDialog != NULL && !::EnableWindow(hDialog, FALSE);
  bool bQuit = false;
  int nQuitCode = 0;
  while (!done.load()) {
    ::MsgWaitForMultipleObjects(0, NULL, FALSE, 20, QS_ALLINPUT);
    MSG msg;
    while (::PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        bQuit = true;
        nQuitCode = static_cast<int>(msg.wParam);
        continue;
      }
      if (!AfxPreTranslateMessage(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
      }
    }
  }
  worker.join();
  if (bWasEnabled && ::IsWindow(hDialog))
    ::EnableWindow(hDialog, TRUE);
  // The modal loop that called us ends on it.
  if (bQuit)
    ::PostQuitMessage(nQuitCode);
}
