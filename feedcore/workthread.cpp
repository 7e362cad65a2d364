#include "feedcore/workthread.h"

#include "classlib/thread.h"

namespace {

// Handles the messages other threads send to this one while it waits, so a worker that waits in
// SendMessage for this thread cannot wait for ever.
void WaitHandlingSentMessages(HANDLE hObject) {
  for (;;) {
    DWORD dwResult = MsgWaitForMultipleObjects(1, &hObject, FALSE, INFINITE, QS_SENDMESSAGE);
    if (dwResult != WAIT_OBJECT_0 + 1) return;  // signalled, or the wait failed
    MSG msg;
    PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

}  // namespace

CWorkThread::CWorkThread() = default;

CWorkThread::~CWorkThread() { WaitForEnd(); }

BOOL CWorkThread::CreateDoneEvent(LPCSTR lpszName, BOOL bManualReset, BOOL bInitialState) {
  m_hDoneEvent.Attach(CreateEventA(NULL, bManualReset, bInitialState, lpszName));
  return m_hDoneEvent != NULL;
}

BOOL CWorkThread::Start(int nPriority, HWND hNotifyWnd, BOOL bStartSuspended) {
  WorkThreadState state = GetState();
  if (state == WTS_RUNNING || state == WTS_SUSPENDED) return FALSE;
  WaitForThread();
  if (!CreateDoneEvent(NULL, FALSE, FALSE)) return FALSE;
  ResetEvent(m_hStopEvent);
  m_hNotifyWnd = hNotifyWnd;
  ++m_nPassSerial;
  m_state.store(bStartSuspended ? WTS_SUSPENDED : WTS_RUNNING);
  m_hThread = StartThread([this] { ThreadProc(this); }, true);
  if (!m_hThread) {
    // No thread will ever set the event: without it, a wait would never end.
    m_hDoneEvent.Close();
    m_state.store(WTS_IDLE);
    return FALSE;
  }
  SetThreadPriority(m_hThread, nPriority);
  if (!bStartSuspended) ResumeThread(m_hThread);
  return TRUE;
}

BOOL CWorkThread::RequestStop() {
  WorkThreadState state = GetState();
  // The worker may finish meanwhile: a finished pass is never turned back into a stopped one.
  while (state == WTS_RUNNING || state == WTS_SUSPENDED) {
    if (m_state.compare_exchange_weak(state, WTS_STOP_REQUESTED)) {
      SetEvent(m_hStopEvent);
      if (state == WTS_SUSPENDED) ResumeThread(m_hThread);
      return TRUE;
    }
  }
  return FALSE;
}

void CWorkThread::WaitForEnd() {
  RequestStop();
  WaitForThread();
}

void CWorkThread::WaitForThread() {
  if (!m_hDoneEvent) return;
  WaitHandlingSentMessages(m_hDoneEvent);
  m_hDoneEvent.Close();
}

void CWorkThread::SetEndMessage(UINT nMessage) {
  WaitForEnd();
  m_nEndMessage = nMessage;
}

void CWorkThread::PostNotify(UINT nMessage, WPARAM wParam) const {
  if (m_hNotifyWnd) PostMessageA(m_hNotifyWnd, nMessage, wParam, 0);
}

unsigned __stdcall CWorkThread::ThreadProc(void* pWorker) {
  CWorkThread* pThread = static_cast<CWorkThread*>(pWorker);
  pThread->PostNotify(pThread->m_nStartMessage);
  pThread->OnStart();
  for (;;) {
    WorkThreadState state = pThread->GetState();
    if (state == WTS_SUSPENDED) {
      Sleep(1);
    } else if (state == WTS_RUNNING) {
      pThread->PostNotify(pThread->m_nRunMessage);
      pThread->Run();
    } else {
      break;
    }
  }
  pThread->OnEnd();
  unsigned nExitCode = static_cast<unsigned>(pThread->m_nExitCode);
  WorkThreadState running = WTS_RUNNING;
  pThread->m_state.compare_exchange_strong(running, WTS_FINISHED);
  if (pThread->GetState() != WTS_STOP_REQUESTED) pThread->PostNotify(pThread->m_nEndMessage, pThread->m_nPassSerial);
  // The owner may destroy the worker as soon as the event is set: nothing of it is touched after.
  SetEvent(pThread->m_hDoneEvent);
  return nExitCode;
}
