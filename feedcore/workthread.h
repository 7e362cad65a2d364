// A worker-thread base: one thread per start, the start, run and end messages to a window, and a
// stop that the owner may ask for.
#pragma once

#include <windows.h>

#include <atomic>

#include "classlib/handle.h"

constexpr UINT WM_WORKTHREAD_START = 0x8001;
constexpr UINT WM_WORKTHREAD_END = 0x8002;
constexpr UINT WM_WORKTHREAD_RUN = 0x8003;

enum WorkThreadState {
  WTS_IDLE = 0,  // never started, or the start failed
  WTS_FINISHED = 1,
  WTS_STOP_REQUESTED = 2,
  WTS_SUSPENDED = 3,
  WTS_RUNNING = 4,
};

// Driven from one thread (the UI thread). Every wait of that thread for the worker goes on
// handling messages sent to it, so a worker blocked in SendMessage to it can always finish; none
// of these calls may therefore be made while handling a message the worker sent.
class CWorkThread {
public:
  CWorkThread();
  virtual ~CWorkThread();
  CWorkThread(const CWorkThread&) = delete;
  CWorkThread& operator=(const CWorkThread&) = delete;

  // Refused while a thread runs or stands suspended. A previous thread that is still ending (it
  // was asked to stop, or has just finished) is waited for first, so two never overlap.
  BOOL Start(int nPriority, HWND hNotifyWnd, BOOL bStartSuspended);
  BOOL RequestStop();
  // Asks a running or suspended thread to stop and waits until the thread has ended; a thread
  // already asked to stop is waited for as well.
  void WaitForEnd();
  BOOL CreateDoneEvent(LPCSTR lpszName, BOOL bManualReset, BOOL bInitialState);
  // Counts the starts; the end message of each thread carries its start's number as wParam, so
  // the owner can tell an earlier thread's late end from the current one's.
  UINT GetPassSerial() const { return m_nPassSerial; }

  WorkThreadState GetState() const { return m_state.load(); }
  // Set by RequestStop until the next start: work on the thread may wait on it (a request does,
  // through CHttpStopScope) to end at once.
  HANDLE GetStopEvent() const { return m_hStopEvent; }
  HWND GetNotifyWindow() const { return m_hNotifyWnd; }

  // First lets a previous thread end (as WaitForEnd), so a thread never sees it change.
  void SetEndMessage(UINT nMessage);
  UINT GetEndMessage() const { return m_nEndMessage; }

protected:
  virtual void OnStart() {}
  virtual void Run() {}
  virtual void OnEnd() {}

  void SetState(WorkThreadState state) { m_state.store(state); }
  // Posted to the notify window, when there is one, with lParam 0.
  void PostNotify(UINT nMessage, WPARAM wParam = 0) const;
  UINT GetStartMessage() const { return m_nStartMessage; }

  static unsigned __stdcall ThreadProc(void* pWorker);

private:
  void WaitForThread();

  UINT m_nStartMessage = WM_WORKTHREAD_START;
  UINT m_nEndMessage = WM_WORKTHREAD_END;
  UINT m_nRunMessage = WM_WORKTHREAD_RUN;
  CHandle m_hThread;
  CHandle m_hDoneEvent;
  CHandle m_hStopEvent{::CreateEventA(NULL, TRUE, FALSE, NULL)};
  std::atomic<WorkThreadState> m_state{WTS_IDLE};
  int m_nExitCode = 0;
  UINT m_nPassSerial = 0;
  HWND m_hNotifyWnd = NULL;
};
