// CAMThread and CAMEvent: requests answered in order, polling, and the ends of a thread.
#include "dshowbase/amthread.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

enum : DWORD { CMD_EXIT, CMD_DOUBLE, CMD_WORK };

class CDoubler : public CAMThread {
public:
  ~CDoubler() override { Close(); }
  std::vector<DWORD> seen;
  int piecesOfWork = 0;

protected:
  DWORD ThreadProc() override {
    for (;;) {
      DWORD request = GetRequest();
      seen.push_back(request);
      if (request == CMD_EXIT) {
        Reply(S_OK);
        return 0;
      }
      if (request == CMD_WORK) {
        Reply(S_OK);
        DWORD next = 0;
        // Work in small pieces until someone asks for something.
        while (!CheckRequest(&next)) {
          ++piecesOfWork;
          ::Sleep(1);
        }
        continue;
      }
      Reply(request * 2);
    }
  }
};

TEST(CAMThread, AnswersRequestsInOrderAndEnds) {
  CDoubler thread;
  EXPECT_FALSE(thread.ThreadExists());
  EXPECT_EQ(static_cast<DWORD>(E_FAIL), thread.CallWorker(21));
  ASSERT_TRUE(thread.Create());
  EXPECT_FALSE(thread.Create());
  EXPECT_EQ(42u, thread.CallWorker(21));
  EXPECT_EQ(14u, thread.CallWorker(7));
  EXPECT_EQ(static_cast<DWORD>(S_OK), thread.CallWorker(CMD_WORK));
  ::Sleep(20);
  EXPECT_EQ(static_cast<DWORD>(S_OK), thread.CallWorker(CMD_EXIT));  // seen by CheckRequest
  thread.Close();
  EXPECT_FALSE(thread.ThreadExists());
  EXPECT_EQ((std::vector<DWORD>{21, 7, CMD_WORK, CMD_EXIT}), thread.seen);
  EXPECT_GT(thread.piecesOfWork, 0);
  ASSERT_TRUE(thread.Create());  // a new thread after the old one ended
  EXPECT_EQ(2u, thread.CallWorker(1));
  thread.CallWorker(CMD_EXIT);
}

TEST(CAMEvent, AutoResetAndManualReset) {
  CAMEvent autoReset;
  EXPECT_FALSE(autoReset.Check());
  autoReset.Set();
  EXPECT_TRUE(autoReset.Check());
  EXPECT_FALSE(autoReset.Check());  // the check that found it set reset it
  CAMEvent manual(TRUE);
  manual.Set();
  EXPECT_TRUE(manual.Check());
  EXPECT_TRUE(manual.Wait(0));
  manual.Reset();
  EXPECT_FALSE(manual.Wait(10));
}

}  // namespace
