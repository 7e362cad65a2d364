// The lock that the update worker and the UI thread both hold around every use of the lists they
// share during a pass: the site lists of the pass and the result article list.
#pragma once

#include <windows.h>

// The worker holds it only for short copies, never across a fetch or a message it sends, so the
// UI thread may take it inside any handler, the worker's synchronous first-items notice included.
class CSharedListLock {
public:
  CSharedListLock() { InitializeCriticalSection(&m_section); }
  ~CSharedListLock() { DeleteCriticalSection(&m_section); }
  CSharedListLock(const CSharedListLock&) = delete;
  CSharedListLock& operator=(const CSharedListLock&) = delete;

  void Lock() { EnterCriticalSection(&m_section); }
  void Unlock() { LeaveCriticalSection(&m_section); }

private:
  CRITICAL_SECTION m_section;
};

// Holds the lock for its scope.
class CSharedListGuard {
public:
  explicit CSharedListGuard(CSharedListLock& lock) : m_lock(lock) { m_lock.Lock(); }
  ~CSharedListGuard() { m_lock.Unlock(); }
  CSharedListGuard(const CSharedListGuard&) = delete;
  CSharedListGuard& operator=(const CSharedListGuard&) = delete;

private:
  CSharedListLock& m_lock;
};
