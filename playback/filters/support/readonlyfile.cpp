/*
 * Opens a file once, notes its length then, and reads it at explicit offsets.
 */
#include "playback/filters/support/readonlyfile.h"

bool CReadOnlyFile::Open(LPCWSTR pszFileName) {
  m_file.Attach(::CreateFileW(pszFileName, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL));
  LARGE_INTEGER size = {};
  if (m_file == NULL || !::GetFileSizeEx(m_file, &size)) return false;
  m_cbLength = static_cast<ULONGLONG>(size.QuadPart);
  return true;
}

HRESULT CReadOnlyFile::ReadAt(ULONGLONG offset, void* p, DWORD cb, DWORD& cbRead) const {
  cbRead = 0;
  // Success with cbRead 0: callers of ReadAt must look at the count, not only the result.
  if (offset >= m_cbLength) return S_OK;
  OVERLAPPED at = {};
  // The offset travels with the call, so no separate seek is needed: 0x100000010 splits into
  // Offset 0x10 and OffsetHigh 1.
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  if (::ReadFile(m_file, p, cb, &cbRead, &at)) return S_OK;
  const DWORD dwError = ::GetLastError();
  if (dwError == ERROR_HANDLE_EOF) return S_OK;
  return HRESULT_FROM_WIN32(dwError);
}

bool CReadOnlyFile::ReadExactAt(ULONGLONG offset, void* p, DWORD cb) const {
  DWORD cbRead = 0;
  return ReadAt(offset, p, cb, cbRead) == S_OK && cbRead == cb;
}
