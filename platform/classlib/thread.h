// The program's one way to start a thread for background work: the C run time's thread start
// (so the run time's per-thread data is set up), the thread's handle owned through CHandle.
#pragma once

#include <windows.h>

#include <functional>

#include "classlib/handle.h"

// Runs work on a new thread; a suspended thread waits for ResumeThread. No handle, and the work
// never runs, when no thread could be started.
CHandle StartThread(std::function<void()> work, bool bSuspended = false);
