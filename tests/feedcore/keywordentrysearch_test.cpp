// The keyword entries' searches: the address built for each of the eight services, and passes
// whose keyword entries query local stand-ins of the services answering with recorded replies.
// The server header first: winsock2.h must come before windows.h.
#include "worker_support.h"

#include <gtest/gtest.h>

#include "feedcore/updatecheckthread.h"
#include "rsstest_support.h"

namespace {

// The keyword serves as both name and address, since such an entry has no feed address of its own;
// SearchSite selects the service that is asked.
CSiteItemRev2 KeywordEntry(const CString& keyword, int service, int category = 0) {
  CSiteItemRev2 site;
  // The category sits above the low eight bits of Kind: category 3 adds 0x300, and category 0
  // leaves the plain keyword kind.
  site.Kind = SITE_KIND_KEYWORD | (category << 8);
  site.Name = keyword;
  site.Url = keyword;
  site.Path = keyword + ".keyword";
  site.SearchSite = service;
  return site;
}

// Each service has a host of its own, h0 to h7, so the address shows which setting was used.
// Service 0 writes a blank as %20 and leaves out "c=" for category 0; the others join the words by
// plus. Japanese goes out as EUC-JP to services 0 and 3 and as UTF-8 to service 7, where the
// full-width blank also becomes a plus. A number outside 0 to 7 gives an empty address.
TEST(KeywordEntryAddress, EveryServiceGetsItsQueryWithTheKeywordEncoded) {
  TestTempFolder folder;
  std::string ini = "[Services]\r\nRestrictedBlogHost=blog.test\r\n";
  for (int i = 0; i < 8; ++i) ini += "BlogSearchHost" + std::to_string(i) + "=h" + std::to_string(i) + "\r\n";
  folder.WriteBytes("services.ini", ini);
  CUpdateCheckThread worker{CServiceSettings(folder.PathOf("services.ini").c_str())};
  struct Case {
    const char* keyword;  // UTF-8 of the test source; the entry holds Shift-JIS
    int service;
    int category;
    const char* address;
  } cases[] = {
      {"a b", 0, 0, "http://h0/rss/?k=srch_headline&n=30&kw=%61%20%62"},
      {"東京", 0, 3, "http://h0/rss/?k=srch_headline&c=3&n=30&kw=%C5%EC%B5%FE"},
      {"a b", 1, 0,
       "http://h1/search/search.php?status=select&tg=all&st=time&dc=30&dp=all&bu=&ts=all&MT=%61+%62&da=all&rss=1"},
      {"a b", 2, 0,
       "http://h2/search/so-net_search.php?status=select&MT=%61+%62&tg=all&da=all&st=time&dp=all&ts=all&dc=30&bu=&rss=1"},
      {"東京", 3, 0,
       "http://h3/search/blogzine_search.php?status=select&MT=%C5%EC%B5%FE&tg=all&da=all&st=time&dp=all&ts=blogzine&dc=10&bu=&rss=1"},
      {"a b", 4, 0, "http://h4/search?os=rss&q=%61+%62&sf=&start=0"},
      {"a b", 5, 0, "http://h5/app/search2.rdf?q=%61+%62"},
      {"a b", 6, 0, "http://h6/search.cgi?text=%61+%62&t=rss"},
      {"東京　a", 7, 0, "http://h7/results.aspx?q=%E6%9D%B1%E4%BA%AC+%61+site%3ablog.test&format=rss&FORM=RSRE"},
      {"a", 8, 0, ""},
      {"a", -1, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(worker.MakeSearchAddress(KeywordEntry(Sjis(c.keyword), c.service, c.category)), c.address)
        << c.keyword << " on service " << c.service;
  }
}

// Letters are encoded too, and a byte below 0x10 gets a single digit, so a tab is %9. The function
// works byte by byte: the full-width blank 0x81 0x40 comes out as its two bytes, so replacing
// blanks by plus is not done here.
TEST(KeywordEntryAddress, EveryByteIsEncodedWithoutALeadingZero) {
  EXPECT_EQ(CUpdateCheckThread::EncodeKeyword("\t"), "%9");
  EXPECT_EQ(CUpdateCheckThread::EncodeKeyword("a\x81\x40"), "%61%81%40");
  EXPECT_EQ(CUpdateCheckThread::EncodeKeyword(""), "");
}

// Each call lacks just one thing: the keyword, a service number in range (8 is one past the last)
// or the list for the results. SearchKeyword reports each as false.
TEST(KeywordEntrySearch, NothingIsSearchedWithoutKeywordServiceOrResultList) {
  CUpdateCheckThread worker;
  CFeedArray results;
  EXPECT_FALSE(worker.SearchKeyword(KeywordEntry("", 1), &results));
  EXPECT_FALSE(worker.SearchKeyword(KeywordEntry("a", 8), &results));
  EXPECT_FALSE(worker.SearchKeyword(KeywordEntry("a", 1), NULL));
}

// The passes write "search.xml" into a temporary folder of the test's own.
class KeywordPassTest : public RssTest {
protected:
  // TMP is redirected to the scratch folder so that the reply file does not land in the user's
  // temporary folder. The variable belongs to the whole process, so its old value is kept for
  // TearDown.
  void SetUp() override {
    RssTest::SetUp();
    GetEnvironmentVariableA("TMP", m_oldTmp, sizeof m_oldTmp);
    SetEnvironmentVariableA("TMP", m_scratch + "\\");
    m_worker.reset(new CUpdateCheckThread(LoopbackServices(m_folder, m_server)));
    m_sites.reset(new CSiteArrayRev2(m_scratch + "\\"));
  }
  // The worker is destroyed first, while the lists and the server it was given still exist and TMP
  // still names the scratch folder. Only then is the environment put back.
  void TearDown() override {
    m_worker.reset();
    SetEnvironmentVariableA("TMP", m_oldTmp);
    RssTest::TearDown();
  }

  // Runs one whole pass over m_sites and returns when its thread has ended, so the tests can read
  // m_results without a lock. A failed ASSERT in here leaves only this helper; the calling test
  // goes on.
  void RunPass(int cap) {
    m_worker->SetEndMessage(WM_FEED_UPDATE_DONE);
    m_worker->SetPass(m_sites.get(), NULL, &m_results, 1, cap);
    ASSERT_TRUE(m_worker->Start(0, m_recorder.Handle(), FALSE));
    // The recorder serves all passes of a test, so the expected number of end messages grows with
    // each pass. Asking for one message again in a second pass would be met by the message of the
    // first.
    ASSERT_TRUE(m_recorder.PumpUntil(WM_FEED_UPDATE_DONE, ++m_passes));
    m_worker->WaitForEnd();
  }

  char m_oldTmp[MAX_PATH] = "";
  TestTempFolder m_folder;
  LoopbackHttpServer m_server;
  MessageRecorder m_recorder;
  std::unique_ptr<CUpdateCheckThread> m_worker;
  std::unique_ptr<CSiteArrayRev2> m_sites;
  CFeedArray m_results;
  int m_passes = 0;
};

// A recorded blog-search reply whose lines break inside tags: joined without their line ends,
// "<rss\nversion" would become "<rssversion".
std::string BrokenLineReply(const std::string& prefix, int count) {
  std::string reply = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss\nversion=\"2.0\"><channel><title>search</title>\n";
  for (int i = 1; i <= count; ++i) {
    // The link tag is broken across lines too. The hour is the item number, 01 to 09 for the first
    // nine items, so they have different times.
    reply += "<item><title>" + prefix + " " + std::to_string(i) + "</title><link\n>http://blog.test/" +
             std::to_string(i) + "</link><pubDate>Tue, 02 Jan 2024 0" + std::to_string(i % 10) +
             ":00:00 +0900</pubDate></item>\n";
  }
  return reply + "</channel></rss>\n";
}

// What the entry "a b" on service 1 must request: the address from the table above without its
// host.
const char kService1Query[] =
    "/search/search.php?status=select&tg=all&st=time&dc=30&dp=all&bu=&ts=all&MT=%61+%62&da=all&rss=1";

// The reply has six items and the cap is four, so the last two are left out. Each article takes
// its site name and path from the keyword entry and not from the channel title "search", while the
// saved file holds the complete reply, uncapped.
TEST_F(KeywordPassTest, ReplyIsSavedWithItsLineBreaksAndReadUpToTheCap) {
  m_server.Route(kService1Query, Ok(BrokenLineReply("found", 6)));
  m_sites->Add(KeywordEntry("a b", 1));
  RunPass(4);
  EXPECT_EQ(CountRequests(m_server, std::string("GET ") + kService1Query), 1);
  ASSERT_EQ(m_results.GetSize(), 4);
  EXPECT_EQ(m_results.GetAt(0).Title, "found 1");
  EXPECT_EQ(m_results.GetAt(0).SiteName, "a b");
  EXPECT_EQ(m_results.GetAt(0).SitePath, "a b.keyword");
  EXPECT_EQ(m_results.GetAt(0).Link, "http://blog.test/1");
  EXPECT_EQ(ReadWholeFile(CUpdateCheckThread::GetReplyPath()), BrokenLineReply("found", 6)) << "saved as sent";
  // The keyword entry itself is not written back.
  EXPECT_EQ(m_sites->GetAt(0).NewestItemDate, COleDateTime(1970, 1, 1, 0, 0, 0));
}

// The entry holds the keyword in Shift-JIS, the request carries it in EUC-JP, and the category 5
// packed into Kind comes out as c=5. The articles bear the Shift-JIS name of the entry again.
TEST_F(KeywordPassTest, JapaneseKeywordOfTheHomeServiceGoesOutInEucJpWithItsCategory) {
  const std::string query = "/rss/?k=srch_headline&c=5&n=30&kw=%C5%EC%B5%FE";
  m_server.Route(query, Ok(BrokenLineReply("tokyo", 2)));
  m_sites->Add(KeywordEntry(Sjis("東京"), 0, 5));
  RunPass(10);
  EXPECT_EQ(CountRequests(m_server, "GET " + query), 1);
  EXPECT_EQ(m_results.GetSize(), 2);
  EXPECT_EQ(m_results.GetAt(1).SiteName, Sjis("東京"));
}

// The error page is a well-formed feed of three items, so reading it despite status 500 would give
// five articles. Two articles, the first from "after", show both that it was ignored and that the
// next entry was still processed.
TEST_F(KeywordPassTest, ServiceErrorAddsNothingAndThePassGoesOn) {
  LoopbackHttpServer::Response missing;
  missing.status = 500;
  missing.body = BrokenLineReply("error page", 3);
  m_server.Route(kService1Query, missing);
  m_sites->Add(KeywordEntry("a b", 1));
  m_server.Route("/feed/after.xml", Ok(MakeFeed("after", 2)));
  CSiteItemRev2 feed;
  feed.Name = "after";
  feed.Url = m_server.Url("/feed/after.xml").c_str();
  feed.Path = "after.rssitem";
  m_sites->Add(feed);
  RunPass(10);
  ASSERT_EQ(m_results.GetSize(), 2);
  EXPECT_EQ(m_results.GetAt(0).SiteName, "after");
}

// An answer that cannot be saved must not let the previous keyword's answer be read in its place.
TEST_F(KeywordPassTest, UnwritableReplyFileIsNotReadForTheNextKeyword) {
  // The first pass leaves a readable reply file with three items behind, which is what the second
  // pass could wrongly pick up.
  m_server.Route(kService1Query, Ok(BrokenLineReply("first", 3)));
  m_sites->Add(KeywordEntry("a b", 1));
  RunPass(10);
  ASSERT_EQ(m_results.GetSize(), 3);

  // Readable, not writable (a handle that shares reading only): a stale answer would be read if
  // the search went on to read the file.
  HANDLE holder = CreateFileA(CUpdateCheckThread::GetReplyPath(), GENERIC_READ, FILE_SHARE_READ, NULL,
                              OPEN_EXISTING, 0, NULL);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  m_server.Route("/search.cgi?text=%63&t=rss", Ok(BrokenLineReply("second", 3)));
  // The old entry and its articles are removed, so whatever the list holds after the second pass
  // comes from the keyword "c" alone.
  m_sites->RemoveAt(0);
  m_sites->Add(KeywordEntry("c", 6));
  m_results.RemoveAll();
  RunPass(10);
  CloseHandle(holder);
  // The request did go out, so the empty result comes from the reply that could not be saved and
  // not from a search that never started.
  EXPECT_EQ(CountRequests(m_server, "GET /search.cgi?text=%63&t=rss"), 1);
  EXPECT_EQ(m_results.GetSize(), 0);
}

}  // namespace
