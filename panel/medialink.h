// Which media links of a feed the media pane may play.
#pragma once

#include "classlib/strings.h"

// A media link from a feed may go to the pane only as an http or https address of another
// machine: no private-range host, no file: URL, no local or UNC path, and no loopback host unless
// bLoopbackAllowed (the profile's setting for the demo and the tests).
bool IsMediaUrlUsable(const CString& strAddress, bool bLoopbackAllowed = false);
