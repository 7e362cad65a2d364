#include "panel/dialogs/backgroundwork.h"

#include <objbase.h>
#include <process.h>

#include <memory>

#include "classlib/exceptions.h"
#include "classlib/handle.h"

namespace {

struct BackgroundWork {
  std::function<void()> work;
  HWND hWnd;
  UINT nMessage;
  LPARAM lParam;
};

// What the work throws must not end the process; the work's own results then say it failed.
void RunCatchingAll(const std::function<void()>& work) {
  try {
    work();
  } catch (CException* e) {
    e->Delete();
  } catch (...) {
  }
}

unsigned __stdcall WorkThreadProc(void* pParam) {
  std::unique_ptr<BackgroundWork> job(static_cast<BackgroundWork*>(pParam));
  const HRESULT hrCom = ::CoInitialize(NULL);
  RunCatchingAll(job->work);
  // The work's captures go before the window hears of the end, so the window's object of the
  // work is its only owner then.
  job->work = nullptr;
  if (SUCCEEDED(hrCom)) ::CoUninitialize();
  ::PostMessageA(job->hWnd, job->nMessage, 0, job->lParam);
  return 0;
}

}  // namespace

bool RunInBackground(std::function<void()> work, HWND hWnd, UINT nMessage, LPARAM lParam) {
  auto job = std::make_unique<BackgroundWork>(BackgroundWork{std::move(work), hWnd, nMessage, lParam});
  CHandle thread(reinterpret_cast<HANDLE>(_beginthreadex(NULL, 0, WorkThreadProc, job.get(), 0, NULL)));
  if (!thread) return false;
  job.release();  // the thread's now
  return true;
}
