// A fresh folder under the system's temporary folder (or another) for one test, removed with its
// files after, and whole-file reads and writes of raw bytes in it.
#pragma once

#include <windows.h>

#include <string>

#include "tests/support/filebytes.h"

class TestTempFolder {
public:
  TestTempFolder() : TestTempFolder(SystemTempPath()) {}
  // Under |base| (ending in a backslash) instead.
  explicit TestTempFolder(const std::string& base) {
    for (unsigned n = GetTickCount(); m_path.empty(); ++n) {
      std::string candidate = base + "tidelark-test-" + std::to_string(n);
      if (CreateDirectoryA(candidate.c_str(), NULL)) m_path = candidate + "\\";
    }
  }
  ~TestTempFolder() {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((m_path + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
          DeleteFileA((m_path + found.cFileName).c_str());
      } while (FindNextFileA(search, &found));
      FindClose(search);
    }
    RemoveDirectoryA(m_path.c_str());
  }
  TestTempFolder(const TestTempFolder&) = delete;
  TestTempFolder& operator=(const TestTempFolder&) = delete;

  // Ends in a backslash.
  const std::string& Path() const { return m_path; }
  std::string PathOf(const std::string& name) const { return m_path + name; }

  void WriteBytes(const std::string& name, const std::string& bytes) const {
    HANDLE file = CreateFileA(PathOf(name).c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL);
    CloseHandle(file);
  }
  // Empty when the file does not exist.
  std::string ReadBytes(const std::string& name) const { return FileBytes(PathOf(name)); }
  bool Exists(const std::string& name) const {
    return GetFileAttributesA(PathOf(name).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

private:
  static std::string SystemTempPath() {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    return base;
  }

  std::string m_path;
};
