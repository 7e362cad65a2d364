// CConditionVariable: a Win32 condition variable that sleeps on a CCritSec.
// Measured under Debian's Wine 8 (no esync), with WINEDEBUG=+server: a wake, a sleep and a wake
// of a sleeper make no wineserver request (they are futexes in the process), nor does a contended
// critical section or SRW lock; every SetEvent, ResetEvent and wait on an event is a request.
// A thread that waits for another often therefore waits on one of these, not on an event.
#pragma once

#include <windows.h>

#include "classlib/critsec.h"

class CConditionVariable {
public:
  CConditionVariable() { ::InitializeConditionVariable(&m_variable); }
  CConditionVariable(const CConditionVariable&) = delete;
  CConditionVariable& operator=(const CConditionVariable&) = delete;

  // The lock, held once by the caller, is let go while it sleeps and held again on return; false
  // when the time ran out. A wake may come with nothing changed: the caller checks again.
  bool Sleep(CCritSec& lock, DWORD timeoutMs = INFINITE) {
    return ::SleepConditionVariableCS(&m_variable, lock.Native(), timeoutMs) != FALSE;
  }
  void Wake() { ::WakeConditionVariable(&m_variable); }
  void WakeAll() { ::WakeAllConditionVariable(&m_variable); }

private:
  CONDITION_VARIABLE m_variable;
};
