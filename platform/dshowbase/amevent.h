// CAMEvent: a Win32 event owned by the object (auto-reset unless asked otherwise).
#pragma once

#include "classlib/handle.h"

class CAMEvent {
public:
  explicit CAMEvent(BOOL manualReset = FALSE, HRESULT* phr = nullptr);
  CAMEvent(const CAMEvent&) = delete;
  CAMEvent& operator=(const CAMEvent&) = delete;

  operator HANDLE() const { return m_handle; }
  void Set() { ::SetEvent(m_handle); }
  void Reset() { ::ResetEvent(m_handle); }
  BOOL Wait(DWORD timeout = INFINITE) { return ::WaitForSingleObject(m_handle, timeout) == WAIT_OBJECT_0; }
  // Whether it is set, without waiting (an auto-reset event is reset by a check that finds it set).
  BOOL Check() { return Wait(0); }

private:
  CHandle m_handle;
};
