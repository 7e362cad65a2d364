// CGuardedBuffer: bytes that end against a page the process may not touch, so that a reader that
// goes one byte past them faults at once instead of reading what happens to lie there. For tests
// that hand a filter or a parser hostile data.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>

class CGuardedBuffer {
public:
  explicit CGuardedBuffer(const std::string& bytes) : m_size(bytes.size()) {
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
    const size_t dataPages = (m_size + page - 1) / page;
    m_total = (dataPages + 1) * page;
    m_base = static_cast<BYTE*>(::VirtualAlloc(NULL, m_total, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!m_base) return;
    DWORD old = 0;
    ::VirtualProtect(m_base + dataPages * page, page, PAGE_NOACCESS, &old);
    m_data = m_base + dataPages * page - m_size;
    if (m_size) memcpy(m_data, bytes.data(), m_size);
  }
  ~CGuardedBuffer() {
    if (m_base) ::VirtualFree(m_base, 0, MEM_RELEASE);
  }
  CGuardedBuffer(const CGuardedBuffer&) = delete;
  CGuardedBuffer& operator=(const CGuardedBuffer&) = delete;

  // Null when the pages could not be had.
  const BYTE* Data() const { return m_data; }
  BYTE* Data() { return m_data; }
  size_t Size() const { return m_size; }

private:
  size_t m_size;
  size_t m_total = 0;
  BYTE* m_base = nullptr;
  BYTE* m_data = nullptr;
};
