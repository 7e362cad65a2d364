// Holds the test session's desktop open until the session's wineserver ends it. Wine's desktop
// process leaves a second after the last process on the desktop, and the next process that needs a
// window starts a new one, which inherits that process's error stream: ctest then waits on that
// test's output until the desktop process leaves, long after the test itself has ended.
#include <windows.h>

#include <cstdio>

int main() {
  if (!::GetDesktopWindow()) return 1;  // starts the desktop process, with this one's streams
  std::puts("ready");
  std::fflush(stdout);
  ::Sleep(INFINITE);
  return 0;
}
