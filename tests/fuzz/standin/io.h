// In place of the C runtime's descriptor calls: a handle of the stand-in is a descriptor already.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <windows.h>

#define _O_RDONLY O_RDONLY
#define _O_WRONLY O_WRONLY
#define _O_RDWR O_RDWR
#define _O_APPEND O_APPEND
#define _O_TEXT 0
#define _O_BINARY 0
extern int _doserrno;
inline int _open_osfhandle(intptr_t handle, int) { return static_cast<int>(handle) - 1; }
inline FILE* _fdopen(int fd, const char* mode) { return fdopen(fd, mode); }
inline int _close(int fd) { return close(fd); }
