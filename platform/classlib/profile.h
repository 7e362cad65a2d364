// The profile file named after the executable, and reads of whole values from a profile file:
// what the application object and the feed core's service settings share.
#pragma once

#include "classlib/strings.h"

// "<folder>\<executable name without extension>.ini".
CString GetModuleProfilePath();

// The value, however long; lpszDefault (or "") when the entry is missing.
CString ReadProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault, LPCSTR lpszPath);
