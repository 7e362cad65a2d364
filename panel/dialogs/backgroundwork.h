// Network work that a dialog must not wait for (a directory search, a feed fetch): it runs on a
// thread of its own, and the dialog learns of its end by a posted message.
#pragma once

#include <windows.h>

#include <functional>

// Runs work on a new thread with COM initialised, then posts nMessage with wParam 0 and lParam to
// hWnd. Nobody waits for the thread: a window that is gone by then gets nothing, so the work must
// own what it uses (a shared_ptr it captures). False, and the work never runs, when no thread
// could be started.
bool RunInBackground(std::function<void()> work, HWND hWnd, UINT nMessage, LPARAM lParam);
