/*
 * Keeps recent file names in a fixed number of slots, newest first; Add finds the slot to give up
 * and MoveToTop shifts the rest.
 */
#include "classlib/recentfilelist.h"

#include <cassert>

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
  // Runs downwards so that no name is overwritten before it is copied. With a, b, c, nFound 1 and
  // name b give b, a, c.
  for (int i = nFound; i > 0; --i) m_arrNames[i] = m_arrNames[i - 1];
  m_arrNames[0] = lpszName;
}
