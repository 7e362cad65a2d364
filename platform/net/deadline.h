// The end of a request's time: every wait of the request is cut to what is left of it.
#pragma once

#include <windows.h>

#include <algorithm>

class CDeadline {
public:
  void Start(DWORD dwTotal) {
    m_dwStart = ::GetTickCount();
    m_dwTotal = dwTotal;
  }
  // Milliseconds left, 0 once the time is up.
  DWORD Remaining() const {
    const DWORD dwElapsed = ::GetTickCount() - m_dwStart;
    return dwElapsed < m_dwTotal ? m_dwTotal - dwElapsed : 0;
  }
  // A wait of at most dwLimit that still ends by the deadline.
  DWORD Within(DWORD dwLimit) const { return std::min(dwLimit, Remaining()); }

private:
  DWORD m_dwStart = 0;
  DWORD m_dwTotal = 0;
};
