#include "classlib/backgroundwork.h"

#include <atomic>
#include <memory>

#include "classlib/exceptions.h"
#include "classlib/handle.h"
#include "classlib/thread.h"
#include "comsupport/comscope.h"

namespace {

void RunWithCom(const std::function<void()>& work) {
  CComScope com;
  try {
    work();
  } catch (CException* e) {
    e->Delete();
  } catch (...) {
  }
}

}  // namespace

bool RunWhilePumping(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  CHandle worker = StartThread([&work, &done] {
    RunWithCom(work);
    done.store(true);
  });
  if (!worker) return false;
  AfxPumpMessagesUntil([&done] { return done.load(); });
  ::WaitForSingleObject(worker, INFINITE);  // done: it is returning
  return true;
}

void RunWhilePumping(CWnd& owner, const std::function<void()>& work) {
  // The whole dialog: a page's sheet would otherwise take OK or Cancel while the work writes.
  const HWND hDialog = owner.m_hWnd != NULL ? ::GetAncestor(owner.m_hWnd, GA_ROOT) : NULL;
  const bool bWasEnabled = hDialog != NULL && !::EnableWindow(hDialog, FALSE);
  RunWhilePumping(work);
  if (bWasEnabled && ::IsWindow(hDialog))
    ::EnableWindow(hDialog, TRUE);
}

bool RunInBackground(std::function<void()> work, HWND hWnd, UINT nMessage, LPARAM lParam) {
  auto pWork = std::make_shared<std::function<void()>>(std::move(work));
  const CHandle thread = StartThread([pWork, hWnd, nMessage, lParam] {
    RunWithCom(*pWork);
    // The work's captures go before the window hears of the end, so the window's object of the
    // work is its only owner then.
    *pWork = nullptr;
    ::PostMessageA(hWnd, nMessage, 0, lParam);
  });
  return thread != NULL;
}
