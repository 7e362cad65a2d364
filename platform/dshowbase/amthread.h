// CAMThread: a worker thread that takes numbered requests from one caller at a time. The caller's
// CallWorker blocks until the thread answers with Reply; the thread waits in GetRequest or polls
// with CheckRequest between pieces of work.
#pragma once

#include <atomic>

#include "dshowbase/amevent.h"
#include "classlib/critsec.h"
#include "classlib/handle.h"

class CAMThread {
public:
  explicit CAMThread(HRESULT* phr = nullptr);
  virtual ~CAMThread();  // the derived class must have ended its thread already (Close)
  CAMThread(const CAMThread&) = delete;
  CAMThread& operator=(const CAMThread&) = delete;

  // Starts the thread; false when it already runs or cannot start.
  BOOL Create();
  // Sends a request and waits for the thread's reply; E_FAIL when there is no thread.
  DWORD CallWorker(DWORD param);
  // Waits for the thread to end, then drops its handle.
  void Close();
  BOOL ThreadExists() const { return m_thread != NULL; }
  HANDLE GetRequestHandle() const { return m_requestSent; }
  DWORD GetRequestParam() const { return m_requestParam; }

  // The worker's side.
  DWORD GetRequest();
  BOOL CheckRequest(DWORD* param);
  void Reply(DWORD result);

  CCritSec m_AccessLock;  // one caller at a time
  CCritSec m_WorkerLock;  // for the worker's own state

protected:
  virtual DWORD ThreadProc() = 0;

private:
  CAMEvent m_requestSent;  // manual reset: stays set from CallWorker until Reply
  // Mirrors the event for CheckRequest, which workers call between every two pieces of work:
  // under Wine a wait on an event is a round trip to the server even when it does not wait.
  std::atomic<bool> m_requestPending{false};
  CAMEvent m_replyDone;
  DWORD m_requestParam = 0;
  DWORD m_replyResult = 0;
  CHandle m_thread;
};
