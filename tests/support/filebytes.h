// The whole of a file as bytes, for tests that compare what a filter or a tool wrote or read
// with what the file holds; empty when it cannot be opened.
#pragma once

#include <windows.h>

#include <string>

inline std::string FileBytes(const std::string& path) {
  std::string bytes;
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buffer[64 * 1024];
  DWORD read = 0;
  while (::ReadFile(file, buffer, sizeof(buffer), &read, NULL) && read > 0) bytes.append(buffer, read);
  ::CloseHandle(file);
  return bytes;
}
