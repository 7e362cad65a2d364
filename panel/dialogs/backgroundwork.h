// Network work of a dialog (a feed fetch, an OPML import, a directory search) run on a thread of
// its own with COM initialised, so the UI thread keeps pumping messages meanwhile.
#pragma once

#include <windows.h>

#include <functional>

#include "classlib/wnd.h"

// A blocking load: returns once work has ended. The owner's top-level window is disabled
// meanwhile, so the user cannot act on the dialog (nor on a page's sheet).
void RunWhilePumping(CWnd& owner, const std::function<void()>& work);

// Work the dialog must not wait for: runs it, then posts nMessage with wParam 0 and lParam to
// hWnd. Nobody waits for the thread: a window that is gone by then gets nothing, so the work must
// own what it uses (a shared_ptr it captures). False, and the work never runs, when no thread
// could be started.
bool RunInBackground(std::function<void()> work, HWND hWnd, UINT nMessage, LPARAM lParam);
