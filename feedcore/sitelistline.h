// A line of the site-list file taken apart: thirteen TAB-separated fields in the ANSI code page,
// a TAB between double quotes being part of its field.
#pragma once

#include <windows.h>

#include "classlib/strings.h"

// The fields as the line holds them, in the file's order. A line with fewer fields repeats its
// last field into the rest; numbers that do not read give 0.
struct SiteListLine {
  int kind = 0;
  CString name;
  CString url;
  CString path;
  CString lastModified;  // the dates as written
  CString newestItemDate;
  COLORREF siteColor = 0;  // hexadecimal
  int folderColor = 0;
  int order = 0;
  int searchSite = 0;
  int siteId = 0;
  CString extra;
  BYTE hidden = 0;
};

SiteListLine ReadSiteListLine(CString line);

// The field up to the first delimiter outside double quotes, removed from the line with its
// delimiter; the last field is returned again on every further call.
CString NextSiteListField(char delimiter, CString& line);
