// Files that a file names itself (a project's list of videos, say) are opened only on a drive:
// never a share, whose name makes an outbound connection, nor a pipe or a device, whose reads may
// never answer.
#pragma once

#include <windows.h>

#include "classlib/handle.h"

// True for "X:..." names; false for "\\host\share\...", "\\.\device", "\\?\..." and the like.
bool IsDriveFileName(const char* ansiName);
// True when the open handle is a disk file, not a pipe, console or other device.
bool IsDiskFile(HANDLE file);
// The file opened read-only for reading when it is a disk file on a drive; an empty handle otherwise.
CHandle OpenDriveFileForReading(const char* ansiName);
