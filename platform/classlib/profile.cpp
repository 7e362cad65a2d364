/*
 * Derives the profile path from the executable's path and reads profile values of any length by
 * growing the buffer.
 */
#include "classlib/profile.h"

#include <windows.h>

CString GetModuleProfilePath() {
  char szPath[MAX_PATH] = "";
  const DWORD nLength = ::GetModuleFileNameA(NULL, szPath, MAX_PATH);
  CString strProfile(szPath, nLength < MAX_PATH ? static_cast<int>(nLength) : 0);
  const int nDot = strProfile.ReverseFind('.');
  // Only a dot after the last backslash starts an extension: "C:\bin.d\app" has its dot at 6 and
  // backslash at 8, so nothing is cut.
  if (nDot > strProfile.ReverseFind('\\'))
    strProfile = strProfile.Left(nDot);
  return strProfile + ".ini";
}

CString ReadProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault, LPCSTR lpszPath) {
  // GetPrivateProfileString answers size - 1 when the value did not fit: grow and read again.
  CString strValue;
  for (DWORD nSize = 256;; nSize *= 2) {
    const DWORD nLength = ::GetPrivateProfileStringA(lpszSection, lpszEntry, lpszDefault != NULL ? lpszDefault : "",
                                                     strValue.GetBuffer(nSize), nSize, lpszPath);
    strValue.ReleaseBuffer(static_cast<int>(nLength));
    // A 255-character value fills the first buffer and is read again with 512.
    if (nLength < nSize - 1)
      return strValue;
  }
}
