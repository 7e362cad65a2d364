#include "classlib/recentfilelist.h"

#include <cassert>

BOOL AfxFullPath(CString& strFullPath, LPCSTR lpszFileIn) {
  char szPath[MAX_PATH];
  LPSTR lpszFilePart = NULL;
  const DWORD nLength = ::GetFullPathNameA(lpszFileIn, MAX_PATH, szPath, &lpszFilePart);
  if (nLength == 0 || nLength >= MAX_PATH) {
    strFullPath = lpszFileIn;
    return FALSE;
  }
  strFullPath = szPath;
  return TRUE;
}

BOOL AfxComparePath(LPCSTR lpszPath1, LPCSTR lpszPath2) {
  // The system's comparison knows the double-byte characters of the code page; the file
  // systems here keep case but ignore it.
  return ::CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, lpszPath1, -1, lpszPath2, -1) ==
         CSTR_EQUAL;
}

CRecentFileList::CRecentFileList(LPCSTR lpszSection, LPCSTR lpszEntryFormat, int nSize,
                                 int nMaxDispLen)
    : m_nSize(nSize),
      m_strSectionName(lpszSection),
      m_strEntryFormat(lpszEntryFormat),
      m_nMaxDisplayLength(nMaxDispLen) {
  assert(nSize > 0);
  m_arrNames.SetSize(nSize);
}

void CRecentFileList::Add(LPCSTR lpszPathName) {
  CString strPath;
  AfxFullPath(strPath, lpszPathName);
  MoveToTop(FindAboveLast([&strPath](const CString& strName) {
              return AfxComparePath(strName, strPath) != FALSE;
            }),
            strPath);
}

void CRecentFileList::MoveToTop(int nFound, LPCSTR lpszName) {
  for (int i = nFound; i > 0; --i) m_arrNames[i] = m_arrNames[i - 1];
  m_arrNames[0] = lpszName;
}
