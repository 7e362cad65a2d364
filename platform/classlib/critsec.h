// The program's one lock: a critical section (CCritSec), and the scope that holds it (CAutoLock).
#pragma once

#include <windows.h>

class CCritSec {
public:
  CCritSec() { ::InitializeCriticalSection(&m_section); }
  ~CCritSec() { ::DeleteCriticalSection(&m_section); }
  CCritSec(const CCritSec&) = delete;
  CCritSec& operator=(const CCritSec&) = delete;

  void Lock() { ::EnterCriticalSection(&m_section); }
  void Unlock() { ::LeaveCriticalSection(&m_section); }
  // For a condition variable that sleeps on the lock.
  CRITICAL_SECTION* Native() { return &m_section; }

private:
  CRITICAL_SECTION m_section;
};

class CAutoLock {
public:
  explicit CAutoLock(CCritSec* lock) : m_lock(lock) { m_lock->Lock(); }
  explicit CAutoLock(CCritSec& lock) : CAutoLock(&lock) {}
  ~CAutoLock() { m_lock->Unlock(); }
  CAutoLock(const CAutoLock&) = delete;
  CAutoLock& operator=(const CAutoLock&) = delete;

private:
  CCritSec* m_lock;
};
