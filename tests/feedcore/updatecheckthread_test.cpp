// The update worker against a loopback HTTP server, with a hidden window of the test thread as
// the panel: the messages of a pass, stops, the new-arrivals rules, and passes while another
// thread edits the shared lists.
// The server header first: winsock2.h must come before windows.h.
#include "worker_support.h"

#include "feedcore/updatecheckthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>

#include <psapi.h>

#include "feedcore/rssutil.h"
#include "net/httpget.h"
#include "rsstest_support.h"
#include "tests/support/shorthttptimeouts.h"

namespace {

const char kLastModifiedHeader[] = "Last-Modified: Wed, 03 Jan 2024 10:00:00 GMT\r\n";

class UpdateCheckThreadTest : public RssTest {
protected:
  void SetUp() override {
    RssTest::SetUp();
    m_sites.reset(new CSiteArrayRev2(m_scratch + "\\"));
    m_second.reset(new CSiteArrayRev2(m_scratch + "\\"));
  }

  // A feed entry served at /feed/<name>.xml with `items` articles; path "<folder><name>.rssitem".
  CSiteItemRev2 ServeSite(const std::string& name, int items, const CString& folder = "") {
    std::string path = "/feed/" + name + ".xml";
    m_server.Route(path, Ok(MakeFeed(name, items), kLastModifiedHeader));
    CSiteItemRev2 site;
    site.Kind = SITE_KIND_RSS;
    site.Name = name.c_str();
    site.Url = m_server.Url(path).c_str();
    site.Path = folder + site.Name + ".rssitem";
    return site;
  }

  void StartPass(UINT endMessage, int cap = 10, BYTE newerOnly = 0) {
    m_worker.SetEndMessage(endMessage);
    m_worker.SetPass(m_sites.get(), m_second.get(), &m_results, newerOnly, cap);
    ASSERT_TRUE(m_worker.Start(0, m_recorder.Handle(), FALSE));
  }

  int Gets(const std::string& name) { return CountRequests(m_server, "GET /feed/" + name + ".xml"); }

  LoopbackHttpServer m_server;
  MessageRecorder m_recorder;
  std::unique_ptr<CSiteArrayRev2> m_sites;
  std::unique_ptr<CSiteArrayRev2> m_second;
  CFeedArray m_results;
  CUpdateCheckThread m_worker;
};

TEST_F(UpdateCheckThreadTest, EmptyPassPostsStartTwiceRunOnceAndEndOnceInOrder) {
  StartPass(WM_FEED_UPDATE_DONE);
  ASSERT_TRUE(m_recorder.PumpUntil(WM_FEED_UPDATE_DONE));
  m_worker.WaitForEnd();
  m_recorder.Drain();
  std::vector<UINT> expected = {WM_WORKTHREAD_START, WM_WORKTHREAD_RUN, WM_WORKTHREAD_START, WM_FEED_UPDATE_DONE};
  EXPECT_EQ(m_recorder.Messages(), expected);
  EXPECT_EQ(m_worker.GetState(), WTS_FINISHED);
}

TEST_F(UpdateCheckThreadTest, MissingListsEndThePassAtOnce) {
  m_worker.SetEndMessage(WM_FEED_UPDATE_DONE);
  m_worker.SetPass(NULL, NULL, &m_results, 0, 10);
  ASSERT_TRUE(m_worker.Start(0, m_recorder.Handle(), FALSE));
  ASSERT_TRUE(m_recorder.PumpUntil(WM_FEED_UPDATE_DONE));
  EXPECT_EQ(m_results.GetSize(), 0);
}

TEST_F(UpdateCheckThreadTest, FavouritesPassNotifiesOnceWithTheFirstFiveArticlesAlreadyShared) {
  m_sites->Add(ServeSite("alpha", 3));
  m_sites->Add(ServeSite("beta", 4));
  int sharedAtNotice = -1;
  m_recorder.OnFirstItems = [&] {
    CSharedListGuard guard(m_worker.GetListLock());
    sharedAtNotice = m_results.GetSize();
  };
  StartPass(WM_FEED_UPDATE_DONE);
  ASSERT_TRUE(m_recorder.PumpUntil(WM_FEED_UPDATE_DONE));
  EXPECT_EQ(m_recorder.Count(WM_FEED_FIRST_ITEMS), 1);
  EXPECT_EQ(sharedAtNotice, 5);
  m_worker.WaitForEnd();
  EXPECT_EQ(m_results.GetSize(), 7);
  EXPECT_EQ(m_results.GetAt(0).SiteName, "alpha");
  EXPECT_EQ(m_results.GetAt(6).SitePath, "beta.rssitem");
}

TEST_F(UpdateCheckThreadTest, FetchedEntriesKeepTheServersLastModifiedAndTheirNewestArticle) {
  m_sites->Add(ServeSite("alpha", 3));
  StartPass(WM_FEED_UPDATE_DONE);
  ASSERT_TRUE(m_recorder.PumpUntil(WM_FEED_UPDATE_DONE));
  m_worker.WaitForEnd();
  CSiteItemRev2 site = m_sites->GetAt(0);
  EXPECT_EQ(site.LastModified, COleDateTime(2024, 1, 3, 10, 0, 0));
  COleDateTime newest = m_results.GetAt(0).Date;
  for (int i = 1; i < m_results.GetSize(); ++i) {
    if (m_results.GetAt(i).Date > newest) newest = m_results.GetAt(i).Date;
  }
  EXPECT_EQ(site.NewestItemDate, newest);
  EXPECT_GT(site.NewestItemDate, COleDateTime(2023, 12, 30, 0, 0, 0));
}

TEST_F(UpdateCheckThreadTest, PerSiteCapAndOneArticleUnderNewArrivals) {
  m_sites->Add(ServeSite("alpha", 8));
  m_sites->Add(ServeSite("beta", 8, CString(NewArrivalsFolder) + "\\"));
  StartPass(WM_FEED_UPDATE_DONE, 3);
  ASSERT_TRUE(m_recorder.PumpUntil(WM_FEED_UPDATE_DONE));
  m_worker.WaitForEnd();
  ASSERT_EQ(m_results.GetSize(), 4);
  EXPECT_EQ(m_results.GetAt(3).SiteName, "beta");
}

TEST_F(UpdateCheckThreadTest, NewArrivalsPassTakesEveryArticleWithoutTheFirstItemsNotice) {
  m_sites->Add(ServeSite("arrivals", 12));
  StartPass(WM_NEW_ARRIVALS_DONE, 3, 1);
  ASSERT_TRUE(m_recorder.PumpUntil(WM_NEW_ARRIVALS_DONE));
  m_worker.WaitForEnd();
  m_recorder.Drain();
  EXPECT_EQ(m_results.GetSize(), 12);
  EXPECT_EQ(m_recorder.Count(WM_FEED_FIRST_ITEMS), 0);
  EXPECT_EQ(m_recorder.Count(WM_FEED_UPDATE_DONE), 0);
}

TEST_F(UpdateCheckThreadTest, HiddenNewArrivalIsNeitherFetchedNorWrittenBack) {
  CSiteItemRev2 hidden = ServeSite("hidden", 3, CString(NewArrivalsFolder) + "\\");
  CSiteItemRev2 shown = ServeSite("shown", 3, CString(NewArrivalsFolder) + "\\");
  m_sites->Add(hidden);
  m_sites->Add(shown);
  CSiteItemRev2 hiddenEntry = hidden;
  hiddenEntry.Path = "hidden.rssitem";
  hiddenEntry.Hidden = 1;
  m_second->Add(hiddenEntry);
  StartPass(WM_FEED_UPDATE_DONE);
  ASSERT_TRUE(m_recorder.PumpUntil(WM_FEED_UPDATE_DONE));
  m_worker.WaitForEnd();
  EXPECT_EQ(Gets("hidden"), 0);
  EXPECT_EQ(Gets("shown"), 1);
  EXPECT_EQ(m_sites->GetAt(0).LastModified, COleDateTime(1970, 1, 1, 0, 0, 0));
  EXPECT_EQ(m_sites->GetAt(1).LastModified, COleDateTime(2024, 1, 3, 10, 0, 0));
}

TEST_F(UpdateCheckThreadTest, StopBetweenSitesEndsThePassBeforeTheNextSiteAndStillPostsTheEnd) {
  m_sites->Add(ServeSite("first", 6));
  m_sites->Add(ServeSite("second", 6));
  m_sites->Add(ServeSite("third", 6));
  m_recorder.OnFirstItems = [&] { EXPECT_TRUE(m_worker.RequestStop()); };
  StartPass(WM_FEED_UPDATE_DONE);
  ASSERT_TRUE(m_recorder.PumpUntil(WM_FEED_UPDATE_DONE));
  m_worker.WaitForEnd();
  EXPECT_EQ(Gets("first"), 1);
  EXPECT_EQ(Gets("second"), 0);
  EXPECT_EQ(Gets("third"), 0);
  EXPECT_EQ(m_results.GetSize(), 6);
  EXPECT_EQ(m_worker.GetState(), WTS_FINISHED);
  EXPECT_EQ(m_sites->GetAt(0).LastModified, COleDateTime(2024, 1, 3, 10, 0, 0));
}

// Sites that stream without end, send a body past the cap, or never answer: each fetch ends
// within its limits, the pass goes on to the next site, and the worker's memory stays bounded.
// (How each limit holds on its own is the HTTP GET's test.)
class HostileSiteTest : public UpdateCheckThreadTest {
protected:
  void TearDown() override {
    m_worker.WaitForEnd();
    UpdateCheckThreadTest::TearDown();
  }

  CSiteItemRev2 ServeHostile(const std::string& name, LoopbackHttpServer::Behaviour behaviour) {
    CSiteItemRev2 site = ServeSite(name, 0);
    LoopbackHttpServer::Response response;
    response.behaviour = behaviour;
    m_server.Route("/feed/" + name + ".xml", response);
    return site;
  }

  ShortHttpTimeouts m_timeouts;  // connect and receive 1 s, the whole fetch 3 s
};

SIZE_T PrivateBytes() {
  PROCESS_MEMORY_COUNTERS_EX counters = {};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
  return counters.PrivateUsage;
}

TEST_F(HostileSiteTest, EachFetchFailsWithinItsLimitsAndThePassGoesOn) {
  using Behaviour = LoopbackHttpServer::Behaviour;
  m_sites->Add(ServeHostile("endless", Behaviour::Endless));
  CSiteItemRev2 huge = ServeSite("huge", 0);
  m_server.Route("/feed/huge.xml", Ok(std::string(HTTP_DOCUMENT_CAP + 1, ' ') + MakeFeed("huge", 3)));
  m_sites->Add(huge);
  m_sites->Add(ServeHostile("silent", Behaviour::Silent));
  m_sites->Add(ServeSite("good", 3));

  const SIZE_T before = PrivateBytes();
  std::atomic<SIZE_T> peak{before};
  std::atomic<bool> sampling{true};
  std::thread sampler([&] {
    while (sampling.load()) {
      const SIZE_T now = PrivateBytes();
      if (now > peak.load()) peak.store(now);
      Sleep(10);
    }
  });
  const DWORD start = GetTickCount();
  StartPass(WM_FEED_UPDATE_DONE);
  const bool ended = m_recorder.PumpUntil(WM_FEED_UPDATE_DONE);
  const DWORD elapsed = GetTickCount() - start;
  sampling.store(false);
  sampler.join();
  ASSERT_TRUE(ended);
  m_worker.WaitForEnd();

  ASSERT_EQ(m_results.GetSize(), 3) << "only the good site's articles";
  EXPECT_EQ(m_results.GetAt(0).SiteName, "good");
  for (const char* name : {"endless", "huge", "silent", "good"}) EXPECT_EQ(Gets(name), 1) << name;
  // The endless site's whole-fetch limit, the silent site's HEAD and GET timeouts, and much room
  // for a loaded machine: a fetch without limits would never end.
  EXPECT_LT(elapsed, 50000u);
  // The body buffer of one fetch at most, and what the DOM and Wine add; an unbounded read of the
  // endless site alone would take gigabytes.
  EXPECT_LT(peak.load() - before, static_cast<SIZE_T>(160) * 1024 * 1024);
}

TEST_F(HostileSiteTest, ExitDuringAFetchFromASilentServerEndsWithinTheTimeout) {
  m_sites->Add(ServeHostile("silent", LoopbackHttpServer::Behaviour::Silent));
  m_sites->Add(ServeSite("after", 3));
  StartPass(WM_FEED_UPDATE_DONE);
  const DWORD start = GetTickCount();
  while (m_server.Requests().empty() && GetTickCount() - start < 10000) Sleep(10);
  ASSERT_FALSE(m_server.Requests().empty());
  const DWORD stopAt = GetTickCount();
  m_worker.WaitForEnd();
  // One receive timeout for the HEAD under way and one for the GET the site still gets, with room
  // for a loaded machine: a fetch without a timeout would never end.
  EXPECT_LT(GetTickCount() - stopAt, 10000u);
  EXPECT_EQ(Gets("after"), 0) << "a stopped pass goes to no further site";
}

TEST_F(UpdateCheckThreadTest, RequestStopOnAnIdleOrFinishedWorkerChangesNothing) {
  EXPECT_FALSE(m_worker.RequestStop());
  EXPECT_EQ(m_worker.GetState(), WTS_IDLE);
  StartPass(WM_FEED_UPDATE_DONE);
  ASSERT_TRUE(m_recorder.PumpUntil(WM_FEED_UPDATE_DONE));
  m_worker.WaitForEnd();
  EXPECT_FALSE(m_worker.RequestStop());
  EXPECT_EQ(m_worker.GetState(), WTS_FINISHED);
}

TEST_F(UpdateCheckThreadTest, SuspendedStartRunsNothingUntilStopped) {
  m_sites->Add(ServeSite("alpha", 3));
  m_worker.SetPass(m_sites.get(), NULL, &m_results, 0, 10);
  ASSERT_TRUE(m_worker.Start(0, m_recorder.Handle(), TRUE));
  EXPECT_EQ(m_worker.GetState(), WTS_SUSPENDED);
  EXPECT_FALSE(m_worker.Start(0, m_recorder.Handle(), FALSE));
  m_worker.WaitForEnd();
  m_recorder.Drain();
  // Stopped before it ran, the pass still ends finished with its end message.
  EXPECT_EQ(m_worker.GetState(), WTS_FINISHED);
  EXPECT_EQ(Gets("alpha"), 0);
  std::vector<UINT> expected = {WM_WORKTHREAD_START, WM_WORKTHREAD_END};
  EXPECT_EQ(m_recorder.Messages(), expected);
}

// The register button and the new-arrivals-then-favourites chain wait for the end message: a pass
// stopped at once, before or after its run began, still ends finished and posts it exactly once.
TEST_F(UpdateCheckThreadTest, StartStopAtOnceAndWaitEndsFinishedWithOneEndMessage) {
  m_sites->Add(ServeSite("alpha", 1));
  for (int run = 1; run <= 100; ++run) {
    StartPass(WM_FEED_UPDATE_DONE);
    m_worker.RequestStop();
    m_worker.WaitForEnd();
    EXPECT_EQ(m_worker.GetState(), WTS_FINISHED) << "run " << run;
    m_recorder.Drain();
    ASSERT_EQ(m_recorder.Count(WM_FEED_UPDATE_DONE), run);
  }
}

// A stop asked for at once, or as the thread is about to begin its pass (its run message is
// already queued), must hold: the pass ends before its first site, or after the one it is in.
TEST_F(UpdateCheckThreadTest, StopRightAfterStartIsNotLost) {
  for (int i = 0; i < 20; ++i) m_sites->Add(ServeSite("site" + std::to_string(i), 1));
  for (int run = 0; run < 10; ++run) {
    size_t before = m_server.Requests().size();
    StartPass(WM_FEED_UPDATE_DONE);
    if (run % 2 == 1) {
      MSG msg;
      DWORD start = GetTickCount();
      while (!PeekMessageA(&msg, m_recorder.Handle(), WM_WORKTHREAD_RUN, WM_WORKTHREAD_RUN, PM_NOREMOVE) &&
             GetTickCount() - start < 10000) {
      }
    }
    EXPECT_TRUE(m_worker.RequestStop());
    m_worker.WaitForEnd();
    // At most the site the pass was in when the stop came: its HEAD twice and its GET.
    EXPECT_LE(m_server.Requests().size() - before, 3u) << "run " << run;
  }
}

// The end of a stopped pass comes before the next pass begins, and the stopped pass writes
// nothing into the next pass's lists.
TEST_F(UpdateCheckThreadTest, NextPassStartsOnlyAfterTheStoppedOneHasEnded) {
  for (int i = 0; i < 10; ++i) m_sites->Add(ServeSite("old" + std::to_string(i), 1));
  StartPass(WM_FEED_UPDATE_DONE);
  DWORD start = GetTickCount();
  while (Gets("old0") == 0 && GetTickCount() - start < 30000) Sleep(1);
  ASSERT_TRUE(m_worker.RequestStop());
  CSiteArrayRev2 nextSites(m_scratch + "\\");
  CFeedArray nextResults;
  nextSites.Add(ServeSite("next", 2));
  m_worker.SetEndMessage(WM_NEW_ARRIVALS_DONE);
  m_worker.SetPass(&nextSites, NULL, &nextResults, 0, 10);
  ASSERT_TRUE(m_worker.Start(0, m_recorder.Handle(), FALSE));
  ASSERT_TRUE(m_recorder.PumpUntil(WM_NEW_ARRIVALS_DONE));
  m_worker.WaitForEnd();
  m_recorder.Drain();
  const std::vector<UINT>& messages = m_recorder.Messages();
  ASSERT_EQ(messages.size(), 8u);
  EXPECT_EQ(messages[3], WM_FEED_UPDATE_DONE);
  EXPECT_EQ(messages[4], WM_WORKTHREAD_START);
  EXPECT_EQ(messages[7], WM_NEW_ARRIVALS_DONE);
  ASSERT_EQ(nextResults.GetSize(), 2);
  EXPECT_EQ(nextResults.GetAt(0).SiteName, "next");
  EXPECT_EQ(nextSites.GetCount(), 1);
}

// The UI thread may be waiting for the worker exactly when the worker sends the first-items
// notice: the wait handles it. A pass already asked to stop is waited for too: it ends only
// after the site it is in.
TEST_F(UpdateCheckThreadTest, WaitingForTheEndHandlesTheSynchronousNotice) {
  m_sites->Add(ServeSite("big", 3000));
  bool noticed = false;
  m_recorder.OnFirstItems = [&] { noticed = true; };
  StartPass(WM_FEED_UPDATE_DONE, 3000);
  DWORD start = GetTickCount();
  while (Gets("big") == 0 && GetTickCount() - start < 30000) Sleep(1);
  EXPECT_TRUE(m_worker.RequestStop());
  m_worker.WaitForEnd();
  EXPECT_TRUE(noticed);
  EXPECT_EQ(m_results.GetSize(), 3000);
}

// The register/delete sheet edits the lists and the rotation reads the articles while a pass runs;
// every edit survives and nothing is read while it is being reallocated.
TEST_F(UpdateCheckThreadTest, PassesWhileAnotherThreadEditsTheListsLoseNoEdit) {
  const int kSites = 30;
  const int kEditsPerPass = 30;
  for (int i = 0; i < kSites; ++i) m_sites->Add(ServeSite("site" + std::to_string(i), 4));
  std::map<std::string, COLORREF> present;  // path -> the colour the editor gave it last
  for (int i = 0; i < m_sites->GetCount(); ++i) present[m_sites->GetAt(i).Path.GetString()] = m_sites->GetAt(i).SiteColor;
  std::set<std::string> removed;
  for (int run = 0; run < 8; ++run) {
    {
      CSharedListGuard guard(m_worker.GetListLock());
      m_results.RemoveAll();
    }
    std::atomic<bool> passOver{false};
    int untitled = 0;  // gtest's checks are for the test thread only
    std::thread editor([&] {
      for (int step = 0; step < kEditsPerPass && !passOver; ++step) {
        {
          CSharedListGuard guard(m_worker.GetListLock());
          for (int i = 0; i < m_results.GetSize(); ++i) untitled += m_results.GetAt(i).Title.IsEmpty();
          int count = m_sites->GetCount();
          if (step % 3 == 0) {
            CSiteItemRev2 site;
            site.Name.Format("added%d-%d", run, step);
            site.Url = m_server.Url("/none/").c_str() + site.Name;
            site.Path = site.Name + ".rssitem";
            m_sites->Add(site);
            present[site.Path.GetString()] = m_sites->GetAt(m_sites->FindByPath(site.Path)).SiteColor;
          } else if (step % 3 == 1) {
            int index = (step * 7 + run) % count;
            std::string path = m_sites->GetAt(index).Path.GetString();
            m_sites->RemoveAt(index);
            present.erase(path);
            removed.insert(path);
          } else {
            int index = (step * 5 + run) % count;
            CSiteItemRev2 site = m_sites->GetAt(index);
            site.SiteColor = RGB(run, step, 7);
            m_sites->SetAt(index, site);
            present[site.Path.GetString()] = site.SiteColor;
          }
        }
        Sleep(2);
      }
    });
    StartPass(WM_FEED_UPDATE_DONE, 10);
    bool ended = m_recorder.PumpUntil(WM_FEED_UPDATE_DONE, run + 1);
    passOver = true;
    editor.join();
    ASSERT_TRUE(ended);
    m_worker.WaitForEnd();
    EXPECT_EQ(untitled, 0);
    ASSERT_EQ(m_sites->GetCount(), static_cast<int>(present.size())) << "run " << run;
    for (const auto& entry : present) {
      int index = m_sites->FindByPath(entry.first.c_str());
      ASSERT_GE(index, 0) << entry.first;
      EXPECT_EQ(m_sites->GetAt(index).SiteColor, entry.second) << entry.first;
    }
    for (const std::string& path : removed) EXPECT_FALSE(m_sites->ContainsPath(path.c_str())) << path;
  }
  // Every served site still in the list went through a pass and kept the server's date.
  for (int i = 0; i < m_sites->GetCount(); ++i) {
    CSiteItemRev2 site = m_sites->GetAt(i);
    if (site.Url.Find("/feed/") >= 0) {
      EXPECT_EQ(site.LastModified, COleDateTime(2024, 1, 3, 10, 0, 0)) << site.Path;
    }
  }
}

}  // namespace
