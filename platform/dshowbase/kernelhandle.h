// An owned kernel handle (event, thread, mutex, mapping): closed by its destructor, moved, never
// copied.
#pragma once

#include <windows.h>
#include <utility>

class CKernelHandle {
public:
  CKernelHandle() = default;
  explicit CKernelHandle(HANDLE handle) : m_handle(handle) {}
  CKernelHandle(CKernelHandle&& other) noexcept : m_handle(other.Detach()) {}
  CKernelHandle& operator=(CKernelHandle&& other) noexcept {
    Reset(other.Detach());
    return *this;
  }
  CKernelHandle(const CKernelHandle&) = delete;
  CKernelHandle& operator=(const CKernelHandle&) = delete;
  ~CKernelHandle() { Reset(); }

  HANDLE Get() const { return m_handle; }
  explicit operator bool() const { return m_handle != NULL; }

  void Reset(HANDLE handle = NULL) {
    HANDLE old = std::exchange(m_handle, handle);
    if (old) ::CloseHandle(old);
  }
  HANDLE Detach() { return std::exchange(m_handle, HANDLE(NULL)); }

private:
  HANDLE m_handle = NULL;  // NULL, never INVALID_HANDLE_VALUE: events and threads fail with NULL
};
