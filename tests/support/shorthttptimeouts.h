// Short time limits for every HTTP GET while a test runs, so that a silent server fails in a second
// and a trickling one when the whole fetch's limit is up; the limits before are put back after.
#pragma once

#include "net/httpget.h"

class ShortHttpTimeouts {
public:
  // A whole fetch long enough for a cap's worth of data from the loopback server under Wine.
  static constexpr DWORD kForACap = 40000;

  explicit ShortHttpTimeouts(DWORD total = 3000) : m_saved(GetHttpTimeouts()) {
    HttpTimeouts timeouts;
    timeouts.connect = 1000;
    timeouts.receive = 1000;
    timeouts.total = total;
    SetHttpTimeouts(timeouts);
  }
  ~ShortHttpTimeouts() { SetHttpTimeouts(m_saved); }
  ShortHttpTimeouts(const ShortHttpTimeouts&) = delete;
  ShortHttpTimeouts& operator=(const ShortHttpTimeouts&) = delete;

private:
  HttpTimeouts m_saved;
};
