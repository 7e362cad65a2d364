// An asynchronous reader of the DirectShow layer over bytes in memory, offering one stream type:
// for tests of parsers and of the graph builder that pull from a source of their own.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "dshowbase/asyncreader.h"

class CMemoryStream : public CAsyncStream {
public:
  explicit CMemoryStream(std::vector<BYTE> bytes) : m_bytes(std::move(bytes)) {}
  HRESULT SetPointer(LONGLONG position) override {
    if (position < 0 || position > static_cast<LONGLONG>(m_bytes.size())) return S_FALSE;
    m_position = static_cast<size_t>(position);
    return S_OK;
  }
  HRESULT Read(PBYTE buffer, DWORD bytesToRead, BOOL, LPDWORD bytesRead) override {
    size_t count = std::min<size_t>(bytesToRead, m_bytes.size() - m_position);
    std::memcpy(buffer, m_bytes.data() + m_position, count);
    m_position += count;
    *bytesRead = static_cast<DWORD>(count);
    return S_OK;
  }
  LONGLONG Size(LONGLONG* available) override {
    if (available) *available = static_cast<LONGLONG>(m_bytes.size());
    return static_cast<LONGLONG>(m_bytes.size());
  }
  DWORD Alignment() override { return 1; }
  void Lock() override { m_lock.Lock(); }
  void Unlock() override { m_lock.Unlock(); }

private:
  std::vector<BYTE> m_bytes;
  size_t m_position = 0;
  CCritSec m_lock;
};

class CMemoryReader : public CAsyncReader {
public:
  CMemoryReader(std::vector<BYTE> bytes, const GUID& subtype)
      : CAsyncReader("memory reader", nullptr, &m_stream, &m_hr, CLSID_NULL), m_stream(std::move(bytes)) {
    m_mt.SetType(&MEDIATYPE_Stream);
    m_mt.SetSubtype(&subtype);
  }
  // The worker reads the stream, which goes before the base.
  ~CMemoryReader() override { m_Io.StopThread(); }
  HRESULT m_hr = S_OK;

private:
  CMemoryStream m_stream;  // built after the base, used only once streaming starts
};
