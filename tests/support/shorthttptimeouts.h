// Short time limits for every HTTP GET while a test runs, so that a silent or trickling server
// fails in a second or three; the limits before are put back after.
#pragma once

#include "net/httpget.h"

class ShortHttpTimeouts {
 public:
  ShortHttpTimeouts() : m_saved(GetHttpTimeouts()) {
    HttpTimeouts timeouts;
    timeouts.connect = 1000;
    timeouts.receive = 1000;
    timeouts.total = 3000;
    SetHttpTimeouts(timeouts);
  }
  ~ShortHttpTimeouts() { SetHttpTimeouts(m_saved); }
  ShortHttpTimeouts(const ShortHttpTimeouts&) = delete;
  ShortHttpTimeouts& operator=(const ShortHttpTimeouts&) = delete;

 private:
  HttpTimeouts m_saved;
};
