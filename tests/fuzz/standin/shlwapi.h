// In place of the shell path calls: the one the class library uses.
#pragma once

#include <windows.h>

LPSTR PathFindFileNameA(LPCSTR path);  // after the last "\\", "/" or ":"
