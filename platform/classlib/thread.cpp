/*
 * Moves the caller's function to the heap for a C run-time thread, which deletes it after running
 * it; StartThread deletes it when no thread starts.
 */
#include "classlib/thread.h"

#include <process.h>

#include <memory>

namespace {

unsigned __stdcall RunWork(void* pWork) {
  std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(pWork));
  (*work)();
  return 0;
}

}  // namespace

CHandle StartThread(std::function<void()> work, bool bSuspended) {
  auto pWork = std::make_unique<std::function<void()>>(std::move(work));
  CHandle thread(reinterpret_cast<HANDLE>(
      _beginthreadex(NULL, 0, RunWork, pWork.get(), bSuspended ? CREATE_SUSPENDED : 0, NULL)));
  if (thread) pWork.release();  // the thread's now
  return thread;
}
