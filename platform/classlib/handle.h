// CHandle: the owner of one kernel handle (a thread, an event, a mutex, a file), closed when the
// owner goes or takes another; never copied, only moved.
#pragma once

#include <windows.h>

#include <utility>

class CHandle {
public:
  CHandle() = default;
  // Takes h over. CreateFile's failure value INVALID_HANDLE_VALUE is held as no handle.
  explicit CHandle(HANDLE h) { Attach(h); }
  ~CHandle() { Close(); }
  CHandle(const CHandle&) = delete;
  CHandle& operator=(const CHandle&) = delete;
  CHandle(CHandle&& other) noexcept : m_h(other.Detach()) {}
  CHandle& operator=(CHandle&& other) noexcept {
    if (this != &other) Attach(other.Detach());
    return *this;
  }

  // Closes the handle held before.
  void Attach(HANDLE h) {
    Close();
    m_h = h == INVALID_HANDLE_VALUE ? NULL : h;
  }
  HANDLE Detach() { return std::exchange(m_h, static_cast<HANDLE>(NULL)); }
  void Close() {
    if (m_h != NULL) ::CloseHandle(Detach());
  }

  operator HANDLE() const { return m_h; }

private:
  HANDLE m_h = NULL;
};
