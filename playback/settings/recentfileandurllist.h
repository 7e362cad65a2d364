// The player's recent list: file names and web addresses together, device names left out.
#pragma once

#include "classlib/recentfilelist.h"

class CRecentFileAndURLList : public CRecentFileList {
public:
  using CRecentFileList::CRecentFileList;

  // A name with "@device:" (a capture device's moniker) is not kept; one with "://" is kept as it
  // is and replaces an equal entry; any other is a file, made a full path.
  void Add(LPCSTR lpszPathName) override;
};
