// The keyword page's directory search against a local stand-in of the service answering with
// recorded EUC-JP result pages.
// The server header first: winsock2.h must come before windows.h.
#include "worker_support.h"

#include "feedcore/keywordsearch.h"

#include <gtest/gtest.h>

#include "net/httpget.h"
#include "rsstest_support.h"
#include "tests/support/shorthttptimeouts.h"

namespace {

// The keyword is split at blanks and the pieces are joined by one plus: two blanks in a row give
// no double plus, and blanks at either end give none. Each piece is turned from Shift-JIS into
// EUC-JP before its bytes are encoded.
TEST(KeywordSearchEncoding, PiecesBetweenBlanksInEucJpJoinedByPlus) {
  struct Case {
    const char* keyword;  // UTF-8 of the test source; searched as Shift-JIS
    const char* encoded;
  } cases[] = {
      {"a b", "%61+%62"},
      {"a  b", "%61+%62"},
      {" a ", "%61"},
      {"東京 日記", "%C5%EC%B5%FE+%C6%FC%B5%AD"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CKeywordSearch::EncodeKeyword(Sjis(c.keyword)), c.encoded) << c.keyword;
  // A byte below 0x10 is written with one digit and the hex letters are upper case: tab gives %9,
  // 0xFF gives %FF.
  EXPECT_EQ(CKeywordSearch::PercentEncode("\t\xff"), "%9%FF");
}

// The position of an attribute in the tag does not matter. An absent one gives an empty text,
// which a caller cannot tell from an attribute with an empty value.
TEST(KeywordSearchEncoding, AttributeIsTheQuotedValueAfterItsName) {
  const CString tag = "<link rel=\"alternate\" title=\"T\" href=\"http://x/rss\">";
  EXPECT_EQ(CKeywordSearch::GetAttribute("href", tag), "http://x/rss");
  EXPECT_EQ(CKeywordSearch::GetAttribute("title", tag), "T");
  EXPECT_EQ(CKeywordSearch::GetAttribute("type", tag), "");
}

// Each test has its own server and settings folder; LoopbackServices turns the two into the
// settings that lead a search to this server. Routes are set by path and query together, so a
// wrongly built query does not reach the page meant for it.
class KeywordSearchTest : public ::testing::Test {
protected:
  // EUC-JP bytes of UTF-8 text of the test source.
  static std::string Euc(const char* utf8) { return Encode(utf8, 20932); }

  TestTempFolder m_folder;
  LoopbackHttpServer m_server;
};

// The first page offers three feeds: the titled one is kept, the untitled one is dropped, and
// "again" is dropped because its address is already there. Page 2 adds "Second", and what follows
// its rdf:RDF tag is not read. That makes two results.
TEST_F(KeywordSearchTest, FirstPageAndTheResultPagesItLinksOneLevelDeep) {
  std::string first =
      "<html><head><title>" + Euc("検索結果") + "</title></head><body>\n"
      "<form action=\"/search.html\"><input name=\"kw\" value=\"a\"></form>\n"
      "<link rel=\"alternate\" type=\"application/rss+xml\" title=\"" + Euc("東京日記") +
      "\" href=\"http://blog.test/tokyo/rss\">\n"
      "<link rel=\"alternate\" type=\"application/rss+xml\" href=\"http://blog.test/untitled/rss\">\n"
      "<link rel=\"alternate\" type=\"application/rss+xml\" title=\"again\" href=\"http://blog.test/tokyo/rss\">\n"
      "<a href=\"?ct=&kw=%61&p=2\">2</a>\n"
      "</body></html>\n";
  std::string second =
      "<link rel=\"alternate\" type=\"application/rss+xml\" title=\"Second\" href=\"http://blog.test/second/rss\">\n"
      "<a href=\"?ct=&kw=%61&p=3\">3</a>\n"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "<link rel=\"alternate\" type=\"application/rss+xml\" title=\"After\" href=\"http://blog.test/after/rss\">\n";
  m_server.Route("/search.html?ct=&kw=%61", Ok(first, "Content-Type: text/html; charset=EUC-JP\r\n"));
  m_server.Route("/search.html?ct=&kw=%61&p=2", Ok(second));
  // Page 3 is linked only from page 2, so it lies two levels down. It has a usable feed, so
  // following the link would show in the request count and as a third result.
  m_server.Route("/search.html?ct=&kw=%61&p=3", Ok(
      "<link rel=\"alternate\" title=\"Third\" href=\"http://blog.test/third/rss\">\n"));

  CKeywordSearch search(LoopbackServices(m_folder, m_server));
  EXPECT_TRUE(search.Search("a", 0));

  ASSERT_EQ(search.GetResultCount(), 2);
  CSiteItemRev2 tokyo = search.GetResultAt(0);
  EXPECT_EQ(tokyo.Name, Sjis("東京日記"));
  EXPECT_EQ(tokyo.Url, "http://blog.test/tokyo/rss");
  EXPECT_EQ(tokyo.Kind, SITE_KIND_RSS);
  EXPECT_EQ(tokyo.Path, "");
  EXPECT_EQ(search.GetResultAt(1).Name, "Second");
  EXPECT_EQ(CountRequests(m_server, "GET /search.html?ct=&kw=%61&p=2"), 1);
  EXPECT_EQ(CountRequests(m_server, "GET /search.html?ct=&kw=%61&p=3"), 0);
  // An index equal to the count gives a default entry, not an error.
  EXPECT_EQ(search.GetResultAt(2).Name, CSiteItemRev2().Name);
}

// Category 0 leaves "ct=" empty, as in the other tests, and category 3 gives "ct=3". The 503 page
// contains a perfectly usable feed link, so the empty result shows that the status is checked
// before the page is read. Search returns false for a failed service but true for a page that
// merely lists nothing.
TEST_F(KeywordSearchTest, CategoryGoesIntoTheQueryAndAFailingServiceGivesNoResults) {
  LoopbackHttpServer::Response failing;
  failing.status = 503;
  failing.body = "<link rel=\"alternate\" title=\"no\" href=\"http://blog.test/no/rss\">\n";
  m_server.Route("/search.html?ct=3&kw=%61+%62", failing);
  m_server.Route("/search.html?ct=4&kw=%61", Ok("<html><body>no feeds</body></html>\n"));
  CKeywordSearch search(LoopbackServices(m_folder, m_server));
  EXPECT_FALSE(search.Search("a b", 3)) << "a service error is a failed search";
  EXPECT_EQ(CountRequests(m_server, "GET /search.html?ct=3&kw=%61+%62"), 1);
  EXPECT_EQ(search.GetResultCount(), 0);
  EXPECT_TRUE(search.Search("a", 4)) << "a page without feeds is an answer";
  EXPECT_EQ(search.GetResultCount(), 0);
}

// The page is EUC-JP: む is 0xA4 0xE0, whose second byte a Shift-JIS walk would take for a lead
// byte and so step over the "<" after it.
TEST_F(KeywordSearchTest, TagsRightAfterAJapaneseCharacterAreFound) {
  // The character stands before each kind of tag the search looks for: the feed link, the link to
  // a further page and the rdf:RDF tag that ends the reading. If the last one were missed, "After"
  // would be a third result.
  m_server.Route("/search.html?ct=&kw=%61", Ok(
      "<p>" + Euc("む") + "<link rel=\"alternate\" title=\"Mu\" href=\"http://blog.test/mu/rss\">\n"
      "<p>" + Euc("む") + "<a href=\"?ct=&kw=%61&p=2\">2</a>\n"));
  m_server.Route("/search.html?ct=&kw=%61&p=2", Ok(
      "<link rel=\"alternate\" title=\"Two\" href=\"http://blog.test/two/rss\">\n" + Euc("む") +
      "<rdf:RDF>\n<link rel=\"alternate\" title=\"After\" href=\"http://blog.test/after/rss\">\n"));
  CKeywordSearch search(LoopbackServices(m_folder, m_server));
  EXPECT_TRUE(search.Search("a", 0));
  ASSERT_EQ(search.GetResultCount(), 2);
  EXPECT_EQ(search.GetResultAt(0).Name, "Mu");
  EXPECT_EQ(search.GetResultAt(1).Name, "Two");
}

TEST_F(KeywordSearchTest, OnlyWebAddressesOfThePageBecomeResults) {
  std::string page;
  for (const char* href : {"file:///C:/feeds/a.rdf", "\\\\server\\share\\a.rdf", "C:\\feeds\\a.rdf",
                           "feeds\\a.rdf", "ftp://blog.test/a.rdf", "javascript:alert(1)", "https://blog.test/s/rss",
                           "HTTP://blog.test/h/rss"}) {
    // Each link gets a title, since an untitled one would be dropped whatever its address.
    page += std::string("<link rel=\"alternate\" title=\"") + href + "\" href=\"" + href + "\">\n";
  }
  m_server.Route("/search.html?ct=&kw=%61", Ok(page));
  CKeywordSearch search(LoopbackServices(m_folder, m_server));
  search.Search("a", 0);
  ASSERT_EQ(search.GetResultCount(), 2);
  EXPECT_EQ(search.GetResultAt(0).Url, "https://blog.test/s/rss");
  EXPECT_EQ(search.GetResultAt(1).Url, "HTTP://blog.test/h/rss");
}

TEST_F(KeywordSearchTest, APagePastTheCapGivesNoResults) {
  ShortHttpTimeouts timeouts(ShortHttpTimeouts::kForACap);
  const std::string link = "<link rel=\"alternate\" title=\"x\" href=\"http://blog.test/x/rss\">\n";
  // The feed link stands at the very start, so a search that read the part below the cap would
  // find it. The empty result shows that a page that is too long is thrown away whole. The loop
  // adds about a megabyte at a time until the cap is passed.
  std::string huge = link;
  while (huge.size() <= HTTP_DOCUMENT_CAP) huge += std::string(1024 * 1024, ' ') + "\n";
  m_server.Route("/search.html?ct=&kw=%61", Ok(huge));
  LoopbackHttpServer::Response endless;
  endless.behaviour = LoopbackHttpServer::Behaviour::Endless;
  // This reply has no end, so the search can come back only if something other than the end of the
  // page stops it.
  m_server.Route("/search.html?ct=&kw=%62", endless);
  CKeywordSearch search(LoopbackServices(m_folder, m_server));
  search.Search("a", 0);
  search.Search("b", 0);
  EXPECT_EQ(search.GetResultCount(), 0);
  EXPECT_EQ(CountRequests(m_server, "GET /search.html?ct=&kw=%62"), 1);
}

// A hostile directory: a first page that links thousands of further pages, each listing many
// feeds. The search reads a bounded number of pages, keeps a bounded number of results, and
// reads no page once cancelled.
TEST_F(KeywordSearchTest, AHostileDirectoryCostsABoundedNumberOfPagesAndResults) {
  // Each of the 3000 linked pages returns the same list with twice as many feeds as the search may
  // keep, so the first further page alone would fill the results.
  const int kLinkedPages = 3000;
  std::string first;
  for (int i = 0; i < kLinkedPages; ++i) first += "<a href=\"?ct=&kw=%61&p=" + std::to_string(i) + "\">" + "</a>\n";
  m_server.Route("/search.html?ct=&kw=%61", Ok(first));
  std::string feeds;
  for (int i = 0; i < 2 * KEYWORD_SEARCH_MAX_RESULTS; ++i)
    feeds += "<link rel=\"alternate\" title=\"f\" href=\"http://blog.test/" + std::to_string(i) + "/rss\">\n";
  for (int i = 0; i < kLinkedPages; ++i) m_server.Route("/search.html?ct=&kw=%61&p=" + std::to_string(i), Ok(feeds));
  CKeywordSearch search(LoopbackServices(m_folder, m_server));
  EXPECT_TRUE(search.Search("a", 0));
  // One request for the first page plus the permitted number of further ones. The results are full
  // after the first further page, yet the others are still fetched: the two limits work
  // separately.
  EXPECT_EQ(m_server.Requests().size(), 1u + KEYWORD_SEARCH_MAX_FURTHER_PAGES);
  EXPECT_EQ(search.GetResultCount(), KEYWORD_SEARCH_MAX_RESULTS);
  EXPECT_EQ(search.GetResultAt(0).Url, "http://blog.test/0/rss");
  // The first feeds in page order are kept, so the last result has the number
  // KEYWORD_SEARCH_MAX_RESULTS - 1 in its address.
  EXPECT_EQ(search.GetResultAt(KEYWORD_SEARCH_MAX_RESULTS - 1).Url,
            ("http://blog.test/" + std::to_string(KEYWORD_SEARCH_MAX_RESULTS - 1) + "/rss").c_str());

  CKeywordSearch cancelled(LoopbackServices(m_folder, m_server));
  // Cancel comes before Search and still holds, so starting a search does not clear it.
  cancelled.Cancel();
  const size_t before = m_server.Requests().size();
  cancelled.Search("a", 0);
  EXPECT_EQ(m_server.Requests().size(), before) << "a cancelled search fetches nothing";
}

// A directory name holding a backslash becomes no folder when the result is added.
TEST_F(KeywordSearchTest, AResultNameKeepsNoFolderSeparator) {
  // Unchanged, the name would read as an entry "Planted" inside the folder 新着情報 once it became
  // part of a path. The backslash is replaced by the full-width ＼, which keeps the name readable
  // but separates nothing.
  m_server.Route("/search.html?ct=&kw=%61",
                 Ok("<link rel=\"alternate\" title=\"" + Euc("新着情報") + "\\Planted\" href=\"http://blog.test/p/rss\">\n"));
  CKeywordSearch search(LoopbackServices(m_folder, m_server));
  EXPECT_TRUE(search.Search("a", 0));
  ASSERT_EQ(search.GetResultCount(), 1);
  EXPECT_EQ(search.GetResultAt(0).Name, Sjis("新着情報＼Planted"));
}

// Nothing listens on the port, so the connection itself fails. Both Search and the single
// FetchPage report that as false, unlike a page that was read and held no feeds.
TEST_F(KeywordSearchTest, UnreachableServiceGivesNoResults) {
  std::string ini = "[Services]\r\nDirectoryHost=127.0.0.1:" + std::to_string(LoopbackHttpServer::UnusedPort()) + "\r\n";
  m_folder.WriteBytes("closed.ini", ini);
  CKeywordSearch search{CServiceSettings(m_folder.PathOf("closed.ini").c_str())};
  EXPECT_FALSE(search.Search("a", 0));
  EXPECT_EQ(search.GetResultCount(), 0);
  EXPECT_FALSE(search.FetchPage("", "a"));
}

}  // namespace
