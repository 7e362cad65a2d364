// CComScope: COM for the calling thread for one scope (a call, a load, a thread's life), undone
// only when this scope did it: a thread that already has COM keeps it as it was.
#pragma once

#include <objbase.h>

class CComScope {
public:
  // Apartment threaded unless asked otherwise: windows, MSXML and the shell's objects want it.
  explicit CComScope(DWORD dwMode = COINIT_APARTMENTTHREADED) : m_hr(::CoInitializeEx(NULL, dwMode)) {}
  ~CComScope() {
    if (SUCCEEDED(m_hr)) ::CoUninitialize();
  }
  CComScope(const CComScope&) = delete;
  CComScope& operator=(const CComScope&) = delete;

  // S_OK, S_FALSE when the thread had COM in this mode already, or the failure.
  HRESULT Result() const { return m_hr; }

private:
  HRESULT m_hr;
};
