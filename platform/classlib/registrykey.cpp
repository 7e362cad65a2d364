/*
 * Holds a registry key open for the object's lifetime and reads text or binary values from it. A
 * key that fails to open leaves m_hKey NULL, and each read then returns false. The wide reads
 * share Read, which asks for the size first; the narrow one makes a single call within the
 * caller's limit.
 */
#include "classlib/registrykey.h"

#include <cstring>
#include <cwchar>

namespace {

// A filter description, the largest value read here, is a few hundred bytes.
const DWORD kMaxRegistryValue = 64 * 1024;

}  // namespace

CRegistryKey::CRegistryKey(HKEY hParent, LPCSTR pszPath, REGSAM access) {
  if (::RegOpenKeyExA(hParent, pszPath, 0, access, &m_hKey) != ERROR_SUCCESS) m_hKey = NULL;
}

CRegistryKey::CRegistryKey(HKEY hParent, LPCWSTR pszPath, REGSAM access) {
  if (::RegOpenKeyExW(hParent, pszPath, 0, access, &m_hKey) != ERROR_SUCCESS) m_hKey = NULL;
}

CRegistryKey::~CRegistryKey() {
  if (m_hKey != NULL) ::RegCloseKey(m_hKey);
}

bool CRegistryKey::ReadText(LPCWSTR pszName, CStringW& strValue) const {
  std::vector<BYTE> bytes;
  DWORD dwType = 0;
  if (!Read(pszName, dwType, bytes) || (dwType != REG_SZ && dwType != REG_EXPAND_SZ)) return false;
  // The stored text need not end in a 0, and an odd byte at its end is no character.
  const WCHAR* pText = reinterpret_cast<const WCHAR*>(bytes.data());
  // Seven stored bytes give at most three characters, fewer if a 0 comes earlier. REG_EXPAND_SZ
  // text is returned with its variables unexpanded.
  strValue = CStringW(pText, static_cast<int>(wcsnlen(pText, bytes.size() / sizeof(WCHAR))));
  return true;
}

bool CRegistryKey::ReadText(LPCSTR pszName, std::string& value, DWORD cbMax) const {
  if (m_hKey == NULL) return false;
  std::vector<char> buffer(cbMax);
  DWORD dwType = 0, cb = cbMax;
  if (::RegQueryValueExA(m_hKey, pszName, NULL, &dwType, reinterpret_cast<BYTE*>(buffer.data()), &cb) !=
          ERROR_SUCCESS ||
      dwType != REG_SZ)
    return false;
  // cb now holds the stored size, which may include the final 0. A value larger than cbMax has
  // already failed above.
  value.assign(buffer.data(), strnlen(buffer.data(), cb));
  return true;
}

bool CRegistryKey::ReadBinary(LPCWSTR pszName, std::vector<BYTE>& bytes) const {
  DWORD dwType = 0;
  // With another type the result is false, though bytes has been overwritten.
  return Read(pszName, dwType, bytes) && dwType == REG_BINARY;
}

bool CRegistryKey::Read(LPCWSTR pszName, DWORD& dwType, std::vector<BYTE>& bytes) const {
  DWORD cb = 0;
  if (m_hKey == NULL || ::RegQueryValueExW(m_hKey, pszName, NULL, &dwType, NULL, &cb) != ERROR_SUCCESS ||
      cb > kMaxRegistryValue)
    return false;
  bytes.resize(cb);
  // Fails if the value has grown since its size was asked; if it shrank, the resize below drops
  // the surplus.
  if (::RegQueryValueExW(m_hKey, pszName, NULL, &dwType, bytes.data(), &cb) != ERROR_SUCCESS) return false;
  bytes.resize(cb);
  return true;
}
