// CHandle: a kernel handle is closed exactly once, by whichever owner holds it last.
#include <windows.h>
#include <gtest/gtest.h>

#include <utility>

#include "classlib/handle.h"

namespace {

// Asks the system about the handle without changing it. The answer holds just after a close; later
// the system may give the same value to a new object.
bool IsOpen(HANDLE h) {
  DWORD flags = 0;
  return ::GetHandleInformation(h, &flags) != FALSE;
}

HANDLE NewEvent() { return ::CreateEventA(NULL, TRUE, FALSE, NULL); }

TEST(Handle, ClosesWhenItGoesOrTakesAnother) {
  HANDLE hFirst = NewEvent();
  HANDLE hSecond = NewEvent();
  {
    CHandle owner(hFirst);
    EXPECT_EQ(hFirst, static_cast<HANDLE>(owner));
    // Taking a second handle must close the first, or it would leak.
    owner.Attach(hSecond);
    EXPECT_FALSE(IsOpen(hFirst));
    EXPECT_TRUE(IsOpen(hSecond));
  }
  EXPECT_FALSE(IsOpen(hSecond));
}

TEST(Handle, MovedHandleIsClosedOnceByItsLastOwner) {
  HANDLE hEvent = NewEvent();
  CHandle last;
  {
    CHandle first(hEvent);
    CHandle second(std::move(first));
    // The source of a move is left with null, so its destructor has nothing to close.
    EXPECT_EQ(nullptr, static_cast<HANDLE>(first));
    last = std::move(second);
  }
  EXPECT_TRUE(IsOpen(hEvent));
  EXPECT_EQ(hEvent, last.Detach());
  EXPECT_TRUE(IsOpen(hEvent));  // detached: closed by no one but the caller
  ::CloseHandle(hEvent);
}

TEST(Handle, CreateFileFailureHoldsNoHandle) {
  // CreateFile reports failure as INVALID_HANDLE_VALUE, not null; the owner must treat both as
  // holding nothing.
  CHandle file(::CreateFileA("Z:\\no\\such\\folder\\file", GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL));
  EXPECT_EQ(nullptr, static_cast<HANDLE>(file));
}

}  // namespace
