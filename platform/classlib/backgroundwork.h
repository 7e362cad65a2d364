// Work that must not hold the UI thread (a feed fetch, an OPML import, a directory search, a
// media check) run on a thread of its own with COM initialised, while the UI thread keeps
// pumping its messages or goes on at once. What the work throws never ends the process: the
// work's own results then say it failed.
#pragma once

#include <windows.h>

#include <functional>

#include "classlib/wnd.h"

// A blocking load: returns once work has ended, false (and the work never ran) when no thread
// could be started. The calling thread dispatches its messages meanwhile, so its windows keep
// drawing and answering.
bool RunWhilePumping(const std::function<void()>& work);

// The same for a dialog: the owner's top-level window is disabled meanwhile, so the user cannot
// act on the dialog (nor on a page's sheet).
void RunWhilePumping(CWnd& owner, const std::function<void()>& work);

// Work the dialog must not wait for: runs it, then posts nMessage with wParam 0 and lParam to
// hWnd. Nobody waits for the thread: a window that is gone by then gets nothing, so the work must
// own what it uses (a shared_ptr it captures). False, and the work never runs, when no thread
// could be started.
bool RunInBackground(std::function<void()> work, HWND hWnd, UINT nMessage, LPARAM lParam);
