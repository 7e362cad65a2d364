// CRecentFileList: the class library's most-recently-used list of file names under a profile
// section, on the path rules of the files (AfxFullPath, AfxComparePath).
#pragma once

#include <windows.h>

#include "classlib/collections.h"
#include "classlib/files.h"
#include "classlib/strings.h"

class CRecentFileList {
public:
  // nSize names; in the profile they would be entries lpszEntryFormat with their number (from 1)
  // in section lpszSection; nMaxDispLen: the characters of a name shown in a menu.
  CRecentFileList(LPCSTR lpszSection, LPCSTR lpszEntryFormat, int nSize, int nMaxDispLen);
  virtual ~CRecentFileList() = default;
  CRecentFileList(const CRecentFileList&) = delete;
  CRecentFileList& operator=(const CRecentFileList&) = delete;

  int GetSize() const { return m_nSize; }
  // "" for a slot that holds no name.
  CString& operator[](int nIndex) { return m_arrNames[nIndex]; }
  const CString& operator[](int nIndex) const { return m_arrNames[nIndex]; }

  // The name, made a full path, goes to the top; an entry equal to it (AfxComparePath), or else
  // the last one, leaves the list.
  virtual void Add(LPCSTR lpszPathName);

  const int m_nSize;
  const CString m_strSectionName;
  const CString m_strEntryFormat;
  const int m_nMaxDisplayLength;

protected:
  // Puts the name at the top: slot nFound (or the last slot when nFound is past the searched
  // ones) is taken out, the entries above it moving down by one.
  void MoveToTop(int nFound, LPCSTR lpszName);
  // The first of the slots above the last whose name the predicate takes; the last slot when none.
  template <class Equal>
  int FindAboveLast(Equal equal) const {
    int nIndex = 0;
    while (nIndex < m_nSize - 1 && !equal(m_arrNames[nIndex])) ++nIndex;
    return nIndex;
  }

  CStringArray m_arrNames;
};
