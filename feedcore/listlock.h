// The lock that the update worker and the UI thread both hold around every use of the lists they
// share during a pass: the site lists of the pass and the result article list.
#pragma once

#include "classlib/critsec.h"

// The worker holds it only for short copies, never across a fetch or a message it sends, so the
// UI thread may take it inside any handler, the worker's synchronous first-items notice included.
using CSharedListLock = CCritSec;
using CSharedListGuard = CAutoLock;
