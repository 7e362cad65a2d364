#include "panel/dialogs/backgroundwork.h"

#include <objbase.h>
#include <process.h>

#include <atomic>
#include <memory>
#include <thread>

#include "classlib/exceptions.h"
#include "classlib/handle.h"

namespace {

// What the work throws must not end the process; the work's own results then say it failed.
void RunWithCom(const std::function<void()>& work) {
  const HRESULT hrCom = ::CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
  try {
    work();
  } catch (CException* e) {
    e->Delete();
  } catch (...) {
  }
  if (SUCCEEDED(hrCom)) ::CoUninitialize();
}

struct BackgroundWork {
  std::function<void()> work;
  HWND hWnd;
  UINT nMessage;
  LPARAM lParam;
};

unsigned __stdcall WorkThreadProc(void* pParam) {
  std::unique_ptr<BackgroundWork> job(static_cast<BackgroundWork*>(pParam));
  RunWithCom(job->work);
  // The work's captures go before the window hears of the end, so the window's object of the
  // work is its only owner then.
  job->work = nullptr;
  ::PostMessageA(job->hWnd, job->nMessage, 0, job->lParam);
  return 0;
}

}  // namespace

void RunWhilePumping(CWnd& owner, const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread worker([&work, &done] {
    RunWithCom(work);
    done.store(true);
  });
  // The whole dialog: a page's sheet would otherwise take OK or Cancel while the work writes.
  const HWND hDialog = owner.m_hWnd != NULL ? ::GetAncestor(owner.m_hWnd, GA_ROOT) : NULL;
  const bool bWasEnabled = hDialog != NULL && !::EnableWindow(hDialog, FALSE);
  AfxPumpMessagesUntil([&done] { return done.load(); });
  worker.join();
  if (bWasEnabled && ::IsWindow(hDialog))
    ::EnableWindow(hDialog, TRUE);
}

bool RunInBackground(std::function<void()> work, HWND hWnd, UINT nMessage, LPARAM lParam) {
  auto job = std::make_unique<BackgroundWork>(BackgroundWork{std::move(work), hWnd, nMessage, lParam});
  CHandle thread(reinterpret_cast<HANDLE>(_beginthreadex(NULL, 0, WorkThreadProc, job.get(), 0, NULL)));
  if (!thread) return false;
  job.release();  // the thread's now
  return true;
}
