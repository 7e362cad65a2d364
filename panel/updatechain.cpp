/*
 * Runs passes one at a time: Start goes from Idle to Running, a stop request from Running to
 * Stopping, and only TakeEnd returns to Idle. TakeEnd leaves a waiting pass in its slot, so the
 * caller must then call StartWaitingPass.
 */
#include "panel/updatechain.h"

#include <utility>

CUpdateChain::CUpdateChain(const CServiceSettings& services) : m_worker(services) {}

bool CUpdateChain::RequestPass(Pass pass) {
  if (m_state == State::Idle)
    return Start(pass);
  m_waitingPass = std::move(pass);
  m_bPassWaits = true;
  if (m_state == State::Running) {
    m_worker.RequestStop();
    m_state = State::Stopping;
  }
  return true;
}

void CUpdateChain::StopPass() {
  m_bPassWaits = false;
  m_waitingPass = Pass();
  if (m_state == State::Running) {
    m_worker.RequestStop();
    m_state = State::Stopping;
  }
}

CUpdateChain::End CUpdateChain::TakeEnd(WPARAM wParam) {
  // With serial 5 under way, a late end carrying 4 changes nothing.
  if (m_state == State::Idle || static_cast<UINT>(wParam) != m_nSerial)
    return End::Stale;
  // A pass that completes just after the stop request still counts as Stopped: the state decides.
  const End end = m_state == State::Stopping ? End::Stopped : End::Finished;
  m_state = State::Idle;
  return end;
}

bool CUpdateChain::StartWaitingPass() {
  if (!m_bPassWaits || m_state != State::Idle)
    return false;
  Pass pass = std::move(m_waitingPass);
  // A moved-from std::function holds an unspecified value, hence the explicit reset.
  m_waitingPass = Pass();
  m_bPassWaits = false;
  return Start(pass);
}

// Called only with no pass under way: the worker's setters and its start then wait at most for a
// thread that has posted its end message and is returning.
bool CUpdateChain::Start(const Pass& pass) {
  if (pass.Prepare)
    pass.Prepare();
  m_worker.SetPass(pass.Sites, pass.SecondList, pass.Results, pass.NewerOnly, pass.Cap);
  m_worker.SetEndMessage(pass.EndMessage);
  // On failure the state stays Idle, though Prepare has already run.
  if (!m_worker.Start(0, m_hNotifyWnd, FALSE))
    return false;
  m_nSerial = m_worker.GetPassSerial();
  m_state = State::Running;
  return true;
}

void CUpdateChain::ScheduleNextUpdate(int nIntervalMinutes) {
  // With 30 at 10:00, the next pass is due from 10:30.
  m_dtNextUpdate = COleDateTime::GetCurrentTime() + COleDateTimeSpan(0, 0, nIntervalMinutes, 0);
}

bool CUpdateChain::IsUpdateDue() const {
  return !(COleDateTime::GetCurrentTime() < m_dtNextUpdate) && !IsPassUnderWay();
}
