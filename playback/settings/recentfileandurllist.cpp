/*
 * Filters what enters the recent list: device names are dropped, addresses skip the base class's
 * file handling, other names go through it.
 */
#include "playback/settings/recentfileandurllist.h"

void CRecentFileAndURLList::Add(LPCSTR lpszPathName) {
  const CString strName(lpszPathName);
  // Lowered for the device test only; the entry keeps its case.
  CString strLower(strName);
  strLower.MakeLower();
  if (strLower.Find("@device:") >= 0)
    return;
  if (strName.Find("://") < 0) {
    CRecentFileList::Add(strName);
    return;
  }
  MoveToTop(FindAboveLast([&strName](const CString& strEntry) { return strEntry == strName; }),
            strName);
}
