// The panel's update chain: the one update worker, the schedule of the timed new-arrivals passes
// and the state of the pass under way.
#pragma once

#include <windows.h>

#include <functional>

#include "classlib/dates.h"
#include "feedcore/updatecheckthread.h"

// Driven from the UI thread, which it never makes wait for a pass: a pass asked for while
// another is under way stops that one and starts when its end message has come (a later request
// replaces one that waits). A pass is under way from its start until the UI thread has taken its
// end message; the worker is started again only then, when its thread has nothing left to do
// but set its done event.
class CUpdateChain {
public:
  struct Pass {
    CSiteArrayRev2* Sites = NULL;
    CSiteArrayRev2* SecondList = NULL;
    CFeedArray* Results = NULL;
    BYTE NewerOnly = 0;
    int Cap = 0;
    UINT EndMessage = WM_FEED_UPDATE_DONE;
    // Run just before the start, once no pass is under way: what the pass walks may be set here.
    std::function<void()> Prepare;
  };

  enum class End {
    Stale,     // not the end of the pass under way: an earlier pass's, or none is under way
    Finished,  // the pass walked its whole list
    Stopped,   // the pass was asked to stop
  };

  explicit CUpdateChain(const CServiceSettings& services = CServiceSettings());
  CUpdateChain(const CUpdateChain&) = delete;
  CUpdateChain& operator=(const CUpdateChain&) = delete;

  // The window that receives the worker's messages.
  void SetNotifyWindow(HWND hWnd) { m_hNotifyWnd = hWnd; }
  // Starts the pass now when none is under way, else stops the one under way and lets this one
  // wait for its end. False when the worker could not start.
  bool RequestPass(Pass pass);
  // Asks the pass under way to stop; a pass that waits is dropped.
  void StopPass();
  bool IsPassUnderWay() const { return m_state != State::Idle; }
  // Takes an end message (its wParam): the pass under way is over unless the end is stale.
  End TakeEnd(WPARAM wParam);
  // Starts the pass that waited for the end just taken; false when none waited or it did not
  // start.
  bool StartWaitingPass();

  void ScheduleNextUpdate(int nIntervalMinutes);
  // The next timed pass's time has come and no pass is under way.
  bool IsUpdateDue() const;

  CSharedListLock& GetListLock() { return m_worker.GetListLock(); }

private:
  enum class State { Idle, Running, Stopping };

  bool Start(const Pass& pass);

  CUpdateCheckThread m_worker;
  HWND m_hNotifyWnd = NULL;
  State m_state = State::Idle;
  UINT m_nSerial = 0;  // the pass under way's
  bool m_bPassWaits = false;
  Pass m_waitingPass;
  COleDateTime m_dtNextUpdate;
};
