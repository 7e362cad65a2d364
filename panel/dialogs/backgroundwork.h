// A blocking load of a dialog (a feed fetch, an OPML import) run on a thread of its own with COM
// initialised, while the UI thread keeps pumping messages with the dialog disabled.
#pragma once

#include <functional>

#include "classlib/wnd.h"

// Returns once work has ended. The owner's top-level window is disabled meanwhile, so the user
// cannot act on the dialog (nor on a page's sheet).
void RunWhilePumping(CWnd& owner, const std::function<void()>& work);
