#include "dshowbase/amthread.h"

#include <cassert>

#include "classlib/thread.h"
#include "comsupport/comscope.h"

CAMThread::CAMThread(HRESULT* phr) : m_requestSent(TRUE, phr), m_replyDone(FALSE, phr) {}

CAMThread::~CAMThread() {
  assert(!ThreadExists());  // the thread runs a virtual of the derived, already destroyed, class
}

BOOL CAMThread::Create() {
  CAutoLock lock(&m_AccessLock);
  if (ThreadExists()) return FALSE;
  m_thread = StartThread([this] {
    // Filters call COM from their threads (allocators, peers, the graph's events).
    CComScope com(COINIT_MULTITHREADED);
    ThreadProc();
  });
  return ThreadExists();
}

DWORD CAMThread::CallWorker(DWORD param) {
  CAutoLock lock(&m_AccessLock);
  if (!ThreadExists()) return static_cast<DWORD>(E_FAIL);
  m_requestParam = param;
  m_requestPending = true;
  m_requestSent.Set();
  m_replyDone.Wait();
  return m_replyResult;
}

void CAMThread::Close() {
  // Not under m_AccessLock: the thread may be inside a reply that a caller waits for.
  CHandle thread(m_thread.Detach());
  if (thread) ::WaitForSingleObject(thread, INFINITE);
}

DWORD CAMThread::GetRequest() {
  m_requestSent.Wait();
  return m_requestParam;
}

BOOL CAMThread::CheckRequest(DWORD* param) {
  if (!m_requestPending || !m_requestSent.Check()) return FALSE;
  if (param) *param = m_requestParam;
  return TRUE;
}

void CAMThread::Reply(DWORD result) {
  m_replyResult = result;
  m_requestPending = false;  // with the event, before the caller wakes and can send the next request
  m_requestSent.Reset();
  m_replyDone.Set();
}
