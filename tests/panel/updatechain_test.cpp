// The panel's update chain against a loopback HTTP server, with a hidden window of the test thread
// as the panel: a pass asked for while another hangs in a request never waits for it, the latest
// request wins, an earlier pass's end is stale, and no timed pass is due while one winds down.
// The server header first: winsock2.h must come before windows.h.
#include "tests/support/loopback_http_server.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../feedcore/rsstest_support.h"
#include "../feedcore/worker_support.h"
#include "panel/updatechain.h"
#include "tests/support/shorthttptimeouts.h"

namespace {

// The end messages the recorder has had (both kinds), and the wParam of the last.
int Ends(const MessageRecorder& recorder) {
  return recorder.Count(WM_FEED_UPDATE_DONE) + recorder.Count(WM_NEW_ARRIVALS_DONE);
}

// Dispatches messages until one more end message has come; false after 60 s. Its wParam in
// `wParam`.
bool PumpUntilEnd(MessageRecorder& recorder, WPARAM& wParam) {
  const int nBefore = Ends(recorder);
  const DWORD start = GetTickCount();
  while (Ends(recorder) == nBefore) {
    if (GetTickCount() - start > 60000) return false;
    MsgWaitForMultipleObjects(0, NULL, FALSE, 50, QS_ALLINPUT);
    recorder.Drain();
  }
  for (size_t i = recorder.Messages().size(); i-- > 0;) {
    const UINT message = recorder.Messages()[i];
    if (message == WM_FEED_UPDATE_DONE || message == WM_NEW_ARRIVALS_DONE) {
      wParam = recorder.WParams()[i];
      break;
    }
  }
  return true;
}

// An end message that the thread has been posted and not yet handled.
bool HasQueuedEnd(const MessageRecorder& recorder) {
  MSG msg;
  return PeekMessageA(&msg, recorder.Handle(), WM_FEED_UPDATE_DONE, WM_NEW_ARRIVALS_DONE, PM_NOREMOVE) != FALSE;
}

class UpdateChainTest : public RssTest {
protected:
  void SetUp() override {
    RssTest::SetUp();
    m_chain.SetNotifyWindow(m_recorder.Handle());
    LoopbackHttpServer::Response silent;
    silent.behaviour = LoopbackHttpServer::Behaviour::Silent;
    m_server.Route("/feed/silent.xml", silent);
    for (const char* name : {"second", "third"})
      m_server.Route(std::string("/feed/") + name + ".xml", Ok(MakeFeed(name, 2)));
  }
  void TearDown() override {
    m_chain.StopPass();
    RssTest::TearDown();
  }

  // A pass over one list holding only the named site.
  CUpdateChain::Pass PassOver(CSiteArrayRev2& list, const std::string& name) {
    CSiteItemRev2 site;
    site.Kind = SITE_KIND_RSS;
    site.Name = name.c_str();
    site.Url = m_server.Url("/feed/" + name + ".xml").c_str();
    site.Path = site.Name + ".rssitem";
    list.Add(site);
    CUpdateChain::Pass pass;
    pass.Sites = &list;
    pass.Results = &m_results;
    pass.Cap = 10;
    return pass;
  }

  // The first pass, inside its request to the silent server.
  void StartHungPass() {
    ASSERT_TRUE(m_chain.RequestPass(PassOver(m_hungList, "silent")));
    const DWORD start = GetTickCount();
    while (m_server.Requests().empty() && GetTickCount() - start < 20000) Sleep(10);
    ASSERT_FALSE(m_server.Requests().empty()) << "the pass sent no request";
  }

  int Gets(const std::string& name) { return CountRequests(m_server, "GET /feed/" + name + ".xml"); }

  // The hung request gives up within a second, so the worker's own end does not wait long.
  ShortHttpTimeouts m_timeouts;
  LoopbackHttpServer m_server;
  MessageRecorder m_recorder;
  CUpdateChain m_chain;
  CSiteArrayRev2 m_hungList{CString()};
  CSiteArrayRev2 m_secondList{CString()};
  CSiteArrayRev2 m_thirdList{CString()};
  CFeedArray m_results;
};

// The request returns while the first pass is still inside its request (its end has not even
// been posted); the second pass starts only once the first's end has been taken.
TEST_F(UpdateChainTest, APassAskedForDuringAHungOneWaitsForItsEndWithoutBlocking) {
  StartHungPass();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(m_chain.RequestPass(PassOver(m_secondList, "second")));
  EXPECT_FALSE(HasQueuedEnd(m_recorder)) << "the request waited for the hung pass's thread";
  EXPECT_TRUE(m_chain.IsPassUnderWay());
  EXPECT_FALSE(m_chain.StartWaitingPass()) << "started before the hung pass's end";

  WPARAM wParam = 0;
  ASSERT_TRUE(PumpUntilEnd(m_recorder, wParam));
  EXPECT_EQ(Gets("second"), 0) << "the second pass ran beside the first";
  EXPECT_EQ(m_chain.TakeEnd(wParam), CUpdateChain::End::Stopped);
  EXPECT_FALSE(m_chain.IsPassUnderWay());
  ASSERT_TRUE(m_chain.StartWaitingPass());
  ASSERT_TRUE(PumpUntilEnd(m_recorder, wParam));
  EXPECT_EQ(m_chain.TakeEnd(wParam), CUpdateChain::End::Finished);
  EXPECT_EQ(Gets("second"), 1);
  EXPECT_EQ(m_results.GetSize(), 2);
  EXPECT_FALSE(m_chain.StartWaitingPass()) << "nothing waits any more";
}

TEST_F(UpdateChainTest, TheLatestRequestWinsAndAStopDropsAWaitingPass) {
  StartHungPass();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(m_chain.RequestPass(PassOver(m_secondList, "second")));
  ASSERT_TRUE(m_chain.RequestPass(PassOver(m_thirdList, "third")));
  WPARAM wParam = 0;
  ASSERT_TRUE(PumpUntilEnd(m_recorder, wParam));
  EXPECT_EQ(m_chain.TakeEnd(wParam), CUpdateChain::End::Stopped);
  ASSERT_TRUE(m_chain.StartWaitingPass());
  ASSERT_TRUE(PumpUntilEnd(m_recorder, wParam));
  EXPECT_EQ(m_chain.TakeEnd(wParam), CUpdateChain::End::Finished);
  EXPECT_EQ(Gets("second"), 0);
  EXPECT_EQ(Gets("third"), 1);

  // A stop drops what waited: after the stopped pass's end nothing starts.
  ASSERT_TRUE(m_chain.RequestPass(PassOver(m_hungList, "silent")));
  ASSERT_TRUE(m_chain.RequestPass(PassOver(m_secondList, "second")));
  m_chain.StopPass();
  ASSERT_TRUE(PumpUntilEnd(m_recorder, wParam));
  EXPECT_EQ(m_chain.TakeEnd(wParam), CUpdateChain::End::Stopped);
  EXPECT_FALSE(m_chain.StartWaitingPass());
  EXPECT_EQ(Gets("second"), 0);
}

// An end with another pass's serial, or one that comes when no pass is under way, changes nothing.
TEST_F(UpdateChainTest, AnEarlierPassesEndIsStale) {
  EXPECT_EQ(m_chain.TakeEnd(0), CUpdateChain::End::Stale);
  ASSERT_TRUE(m_chain.RequestPass(PassOver(m_secondList, "second")));
  WPARAM wParam = 0;
  ASSERT_TRUE(PumpUntilEnd(m_recorder, wParam));
  EXPECT_EQ(m_chain.TakeEnd(wParam - 1), CUpdateChain::End::Stale);
  EXPECT_TRUE(m_chain.IsPassUnderWay());
  EXPECT_EQ(m_chain.TakeEnd(wParam), CUpdateChain::End::Finished);
  EXPECT_EQ(m_chain.TakeEnd(wParam), CUpdateChain::End::Stale) << "taken twice";
  ASSERT_TRUE(m_chain.RequestPass(PassOver(m_thirdList, "third")));
  EXPECT_EQ(m_chain.TakeEnd(wParam), CUpdateChain::End::Stale) << "the first pass's end, late";
  WPARAM wThird = 0;
  ASSERT_TRUE(PumpUntilEnd(m_recorder, wThird));
  EXPECT_NE(wThird, wParam);
  EXPECT_EQ(m_chain.TakeEnd(wThird), CUpdateChain::End::Finished);
}

// Due once its time has come, but never while a pass runs or winds down after a stop.
TEST_F(UpdateChainTest, NoTimedPassIsDueWhileOneWindsDown) {
  m_chain.ScheduleNextUpdate(0);
  EXPECT_TRUE(m_chain.IsUpdateDue());
  StartHungPass();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_FALSE(m_chain.IsUpdateDue());
  m_chain.StopPass();
  EXPECT_FALSE(m_chain.IsUpdateDue()) << "due while the stopped pass winds down";
  WPARAM wParam = 0;
  ASSERT_TRUE(PumpUntilEnd(m_recorder, wParam));
  EXPECT_FALSE(m_chain.IsUpdateDue()) << "due before the end was taken";
  EXPECT_EQ(m_chain.TakeEnd(wParam), CUpdateChain::End::Stopped);
  EXPECT_TRUE(m_chain.IsUpdateDue());
  m_chain.ScheduleNextUpdate(15);
  EXPECT_FALSE(m_chain.IsUpdateDue());
}

// What Prepare sets is what the pass walks: it runs only once the hung pass has ended.
TEST_F(UpdateChainTest, PrepareRunsOnlyWhenTheWaitingPassStarts) {
  StartHungPass();
  ASSERT_FALSE(HasFatalFailure());
  int nPrepared = 0;
  CUpdateChain::Pass pass = PassOver(m_secondList, "second");
  pass.Prepare = [&nPrepared] { ++nPrepared; };
  ASSERT_TRUE(m_chain.RequestPass(pass));
  EXPECT_EQ(nPrepared, 0);
  WPARAM wParam = 0;
  ASSERT_TRUE(PumpUntilEnd(m_recorder, wParam));
  m_chain.TakeEnd(wParam);
  EXPECT_EQ(nPrepared, 0);
  ASSERT_TRUE(m_chain.StartWaitingPass());
  EXPECT_EQ(nPrepared, 1);
  ASSERT_TRUE(PumpUntilEnd(m_recorder, wParam));
  EXPECT_EQ(m_chain.TakeEnd(wParam), CUpdateChain::End::Finished);
}

}  // namespace
