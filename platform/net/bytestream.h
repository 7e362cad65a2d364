// A connection's bytes both ways, whether plain or through TLS; every call ends by the request's
// deadline.
#pragma once

#include <windows.h>

#include <cstddef>

class CByteStream {
public:
  virtual ~CByteStream() = default;
  // All the bytes, or a failure.
  virtual HRESULT Send(const char* pData, size_t nSize) = 0;
  // Some bytes as soon as any have come; nRead 0 when the other side has closed.
  virtual HRESULT Receive(char* pBuffer, size_t nSize, size_t& nRead) = 0;
};
