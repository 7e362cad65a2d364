// CRegistryKey: an open registry key, closed with the object. Its values come from whoever
// wrote the registry: each is read within a cap, and text only as far as it holds whole
// characters.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "classlib/strings.h"

class CRegistryKey {
public:
  CRegistryKey(HKEY hParent, LPCSTR pszPath, REGSAM access = KEY_READ);
  CRegistryKey(HKEY hParent, LPCWSTR pszPath, REGSAM access = KEY_READ);
  ~CRegistryKey();
  CRegistryKey(const CRegistryKey&) = delete;
  CRegistryKey& operator=(const CRegistryKey&) = delete;

  // Null when the key could not be opened.
  operator HKEY() const { return m_hKey; }

  // A text value (REG_SZ or REG_EXPAND_SZ) of at most 64 KB, up to its first 0; false, with
  // strValue untouched, when it is missing, not text or larger.
  bool ReadText(LPCWSTR pszName, CStringW& strValue) const;
  // A REG_SZ value that fits in cbMax bytes, up to its first 0; false when it is missing, of
  // another type or longer (a cut name would name something else).
  bool ReadText(LPCSTR pszName, std::string& value, DWORD cbMax) const;
  // A REG_BINARY value of at most 64 KB.
  bool ReadBinary(LPCWSTR pszName, std::vector<BYTE>& bytes) const;

private:
  bool Read(LPCWSTR pszName, DWORD& dwType, std::vector<BYTE>& bytes) const;

  HKEY m_hKey = NULL;
};
