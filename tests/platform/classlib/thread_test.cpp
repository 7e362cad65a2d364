// The one thread start: the work runs on another thread, once, and a suspended thread waits.
#include "classlib/thread.h"

#include <gtest/gtest.h>

#include <atomic>

TEST(StartThread, RunsTheWorkOnAThreadOfItsOwn) {
  std::atomic<DWORD> workerId{0};
  // The lambda writes to a local of the test, so the thread must have ended before workerId is
  // read or goes out of scope.
  CHandle thread = StartThread([&workerId] { workerId = ::GetCurrentThreadId(); });
  ASSERT_TRUE(thread != NULL);
  ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(thread, 10000));
  EXPECT_NE(0u, workerId.load());
  EXPECT_NE(::GetCurrentThreadId(), workerId.load());
}

TEST(StartThread, ASuspendedThreadRunsOnlyOnceResumed) {
  std::atomic<int> runs{0};
  CHandle thread = StartThread([&runs] { ++runs; }, true);
  ASSERT_TRUE(thread != NULL);
  // A thread handle is signalled when its thread ends, so the timeout means the work has not
  // finished, and the zero count below means it has not begun.
  EXPECT_EQ(WAIT_TIMEOUT, ::WaitForSingleObject(thread, 100));
  EXPECT_EQ(0, runs.load());
  ::ResumeThread(thread);
  ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(thread, 10000));
  EXPECT_EQ(1, runs.load());
}
