// Shared by the feed-reader tests: COM on the test thread, a scratch folder for the picture cache,
// and Shift-JIS text written as UTF-8 in the test sources.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "classlib/strings.h"

#include "tests/support/filebytes.h"

// UTF-8 text of the test source in another code page (932 Shift-JIS, 20932 EUC-JP), as bytes.
inline std::string Encode(const char* utf8, UINT codePage) {
  int wideLength = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, NULL, 0);
  std::wstring wide(static_cast<size_t>(wideLength), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &wide[0], wideLength);
  int length = WideCharToMultiByte(codePage, 0, wide.c_str(), -1, NULL, 0, NULL, NULL);
  std::string bytes(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(codePage, 0, wide.c_str(), -1, &bytes[0], length, NULL, NULL);
  bytes.resize(bytes.size() - 1);  // the terminator
  return bytes;
}

inline CString Sjis(const char* utf8) { return CString(Encode(utf8, 932).c_str()); }

inline bool PathExists(const CString& path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

inline std::string ReadWholeFile(const CString& path) { return FileBytes(std::string(path)); }

inline void RemoveTree(const CString& folder) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(folder + "\\*", &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      CString name = found.cFileName;
      if (name == "." || name == "..") continue;
      CString path = folder + "\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path);
      } else {
        SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path);
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(folder);
}

// The number of files and folders below a folder, at any depth.
inline int CountEntries(const CString& folder) {
  int count = 0;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(folder + "\\*", &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  do {
    CString name = found.cFileName;
    if (name == "." || name == "..") continue;
    ++count;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) count += CountEntries(folder + "\\" + name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return count;
}

// COM for the test thread and an empty scratch folder, "<temp>\tidelark-rss-<pid>-<n>\", whose
// "cache\" subfolder serves as the picture cache root; all of it goes when the test ends.
class RssTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(NULL)));
    static int serial = 0;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    m_scratch.Format("%stidelark-rss-%lu-%d", temp, GetCurrentProcessId(), ++serial);
    RemoveTree(m_scratch);
    ASSERT_TRUE(CreateDirectoryA(m_scratch, NULL));
    m_cacheRoot = m_scratch + "\\cache\\";
  }
  void TearDown() override {
    RemoveTree(m_scratch);
    CoUninitialize();
  }

  CString m_scratch;    // no trailing backslash
  CString m_cacheRoot;  // ends in a backslash; not created before the cache makes it
};
