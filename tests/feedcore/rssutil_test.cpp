// The feed reader against a loopback HTTP server: encodings, recognition, feed discovery,
// Last-Modified through HEAD, the fetch rules and the picture cache.
// The server header first: winsock2.h must come before windows.h.
#include "tests/support/loopback_http_server.h"

#include <algorithm>
#include <string>
#include <vector>

#include "comsupport/combstr.h"
#include "feedcore/rssutil.h"
#include "tests/feedcore/rsstest_support.h"

namespace {

// In Shift-JIS the characters 表 (95 5C) and ソ (83 5C) end in the byte of a backslash, so a reader
// that treats the text byte by byte would damage this title. Keep such characters if it changes,
// and keep all of it double-byte, because EncodeTitle depends on that.
const char kTitle[] = u8"日本語のタイトル「表示」ソフト";

// An empty declaration is allowed: the document then starts at its root element and XML takes it
// as UTF-8. The channel's own title "c" must not turn up among the articles.
std::string Rss20(const std::string& declaration, const std::string& items) {
  return declaration + "<rss version=\"2.0\"><channel><title>c</title>\n" + items + "</channel></rss>\n";
}

// Both arguments go in as raw XML, so markup inside a description has to arrive escaped. Each item
// built here has the same link, which leaves the title and the date to tell items apart when
// duplicates are dropped.
std::string Rss20Item(const std::string& title, const std::string& more = "") {
  return "<item><title>" + title + "</title><link>http://example.org/a</link>" + more + "</item>\n";
}

// Here the item is a sibling of the channel, not its child, and the root's default namespace is
// the one that marks RSS 1.0.
std::string Rss10(const std::string& declaration, const std::string& title) {
  return declaration +
         "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
         "xmlns=\"http://purl.org/rss/1.0/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
         "<channel rdf:about=\"http://example.org/\"><title>c</title></channel>\n"
         "<item rdf:about=\"http://example.org/a\"><title>" + title +
         "</title><link>http://example.org/a</link><dc:date>2005-03-01T12:00:00Z</dc:date>"
         "<dc:subject>s</dc:subject><dc:creator>me</dc:creator></item>\n</rdf:RDF>\n";
}

// A null encoding still gives a declaration, but one that names no encoding, so the charset of the
// Content-Type is the only hint left.
std::string Declaration(const char* encoding) {
  return encoding ? std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>\n"
                  : std::string("<?xml version=\"1.0\"?>\n");
}

std::string Header(const char* name, const std::string& value) { return std::string(name) + ": " + value + "\r\n"; }

// Counts notices in the window's own user data, which is zero for a new window, so each test
// starts from zero. The tests read the count without running a message loop, so a notice has to be
// delivered by the time FetchSite returns.
LRESULT CALLBACK CountingWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_FEED_FIRST_ITEMS) {
    SetWindowLongPtrA(hWnd, GWLP_USERDATA, GetWindowLongPtrA(hWnd, GWLP_USERDATA) + 1);
    return 0;
  }
  return DefWindowProcA(hWnd, message, wParam, lParam);
}

}  // namespace

// Joins the loopback server, the reader under test and a message window that counts notices. A
// test routes its answers with Serve, runs Fetch against them, then looks at m_articles, m_site
// and the server's request log. The base SetUp has to run first, since it starts COM and sets
// m_cacheRoot, which the reader is given here; TearDown goes the other way round.
class RssUtil : public RssTest {
protected:
  void SetUp() override {
    RssTest::SetUp();
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = CountingWindowProc;
    windowClass.hInstance = GetModuleHandleA(NULL);
    windowClass.lpszClassName = "RssUtilTestWindow";
    // The class stays registered for the life of the process, so this call fails from the second
    // test on. That does no harm: the window creation below finds the class either way, and its
    // result is the one checked.
    RegisterClassA(&windowClass);
    m_hWnd = CreateWindowExA(0, "RssUtilTestWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL,
                             windowClass.hInstance, NULL);
    ASSERT_TRUE(m_hWnd != NULL);
    m_reader.SetCacheRoot(m_cacheRoot);
    m_reader.SetLoopbackPicturesAllowed(true);  // the pictures come from the test's own server
    m_site.Name = "site";
    // Differs on purpose from the address Fetch asks for, so a test can tell whether an article's
    // SiteUrl came from the site or from the request.
    m_site.Url = "http://example.org/feed";
    m_site.Path = "folder\\site.rssitem";
    m_site.SiteId = 42;
  }
  void TearDown() override {
    DestroyWindow(m_hWnd);
    RssTest::TearDown();
  }

  // The headers are raw lines, each ending in CRLF as Header builds them. Tests that serve one
  // path several times rely on the latest answer replacing the earlier one.
  void Serve(const std::string& path, const std::string& body, const std::string& headers = "") {
    m_server.Route(path, {200, headers, body});
  }
  // By default there is no cap, no notice and no date filter. Articles are added to what
  // m_articles already holds, and those held count as duplicates, so a test that fetches
  // repeatedly clears the array first unless that is its point.
  BOOL Fetch(const std::string& path, int cap = -1, BOOL notify = FALSE, BOOL newerOnly = FALSE) {
    return m_reader.FetchSite(m_hWnd, m_server.Url(path).c_str(), &m_site, m_articles, cap, notify,
                              newerOnly);
  }
  std::vector<std::string> Titles() const {
    std::vector<std::string> titles;
    for (int i = 0; i < m_articles.GetSize(); ++i) titles.push_back(m_articles.GetAt(i).Title.GetString());
    return titles;
  }
  // Matches the whole "METHOD /path" text, so a HEAD and a GET of one path are counted apart. The
  // count covers the server's life, that is, the whole test so far.
  int Requested(const std::string& request) const {
    std::vector<std::string> requests = m_server.Requests();
    return static_cast<int>(std::count(requests.begin(), requests.end(), request));
  }
  LONG_PTR FirstItemsNotices() const { return GetWindowLongPtrA(m_hWnd, GWLP_USERDATA); }

  LoopbackHttpServer m_server;
  CRssUtil m_reader;
  CSiteItemRev2 m_site;
  CFeedArray m_articles;
  HWND m_hWnd = NULL;
};

struct EncodingCase {
  const char* name;
  const char* declared;     // encoding of the XML declaration, nullptr for none
  const char* contentType;  // Content-Type of the answer
  UINT codePage;
};

// Where the declaration names an encoding the Content-Type carries no charset, and the other way
// round, so each row proves one source alone. The spellings vary in case, hyphens and quotes
// because a lookup by exact name would miss some of them.
const EncodingCase kEncodingCases[] = {
    {"UTF-8", "UTF-8", "text/xml", CP_UTF8},
    {"Shift_JIS declared", "Shift_JIS", "text/xml", 932},
    {"shift-jis spelling declared", "shift-jis", "application/rss+xml", 932},
    {"EUC-JP declared", "EUC-JP", "text/xml", 20932},
    {"Shift_JIS only in the Content-Type", nullptr, "text/xml; charset=Shift_JIS", 932},
    {"EUC-JP only in the Content-Type", nullptr, "application/xml; charset=\"EUC-JP\"", 20932},
    {"ISO-2022-JP declared", "ISO-2022-JP", "text/xml", 50220},
    {"ISO-2022-JP only in the Content-Type", nullptr, "text/xml; charset=iso-2022-jp", 50220},
};

// The title in the case's encoding. Wine has no ISO-2022-JP encoder: the title is all JIS X 0208,
// so it is EUC-JP without the high bits, between the escapes.
std::string EncodeTitle(UINT codePage) {
  if (codePage != 50220)
    return Encode(kTitle, codePage);
  // ESC $ B switches to two-byte JIS X 0208 and ESC ( B returns to ASCII, which must happen before
  // the closing tag or the markup would be read as Japanese. For example 日 is C6 FC in EUC-JP and
  // becomes 46 7C once the high bits are cleared.
  std::string jis = "\x1B$B";
  for (char ch : Encode(kTitle, 20932)) jis += static_cast<char>(ch & 0x7F);
  return jis + "\x1B(B";
}

TEST_F(RssUtil, ReadsJapaneseTitlesOfBothFormatsInEveryEncoding) {
  for (const EncodingCase& c : kEncodingCases) {
    for (bool rdf : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (rdf ? ", RSS 1.0" : ", RSS 2.0"));
      std::string title = EncodeTitle(c.codePage);
      std::string body = rdf ? Rss10(Declaration(c.declared), title)
                             : Rss20(Declaration(c.declared), Rss20Item(title, "<description>" + title + "</description>"));
      // The row's index and the extension give each of the sixteen combinations its own address,
      // such as /enc/0.xml and /enc/0.rdf, so no answer is mistaken for another's.
      std::string path = std::string("/enc/") + std::to_string(&c - kEncodingCases) + (rdf ? ".rdf" : ".xml");
      Serve(path, body, Header("Content-Type", c.contentType));
      m_articles.RemoveAll();
      ASSERT_TRUE(Fetch(path));
      EXPECT_EQ(rdf ? FEED_FORMAT_RDF : FEED_FORMAT_RSS, m_reader.GetFormat());
      ASSERT_EQ(1, m_articles.GetSize());
      CFeedItem article = m_articles.GetAt(0);
      // Articles hold Shift-JIS text whatever the feed was written in, so the expected value is
      // the same for all rows.
      EXPECT_STREQ(Sjis(kTitle), article.Title);
      EXPECT_STREQ("http://example.org/a", article.Link);
      if (rdf) {
        // The Z time comes through as 12:00 on a machine in any time zone: the reader keeps UTC
        // and does not convert to local time.
        EXPECT_STREQ("2005/03/01 12:00:00", article.Date.Format("%Y/%m/%d %H:%M:%S"));
        EXPECT_STREQ("s", article.Subject);
        EXPECT_STREQ("me", article.Creator);
      } else {
        EXPECT_STREQ(Sjis(kTitle), article.Description);
      }
    }
  }
}

TEST_F(RssUtil, RecognisesTheTwoFormatsOnly) {
  // A format of 0 means neither kind, and Open must then fail. The root name RSS counts in
  // capitals too, while an RDF root needs the RSS 1.0 namespace as its own default. The last row
  // has that declaration only as text inside a title attribute, which a plain search of the source
  // would take for the real thing.
  struct {
    const char* body;
    int format;
  } cases[] = {
      {"<RSS version=\"2.0\"><channel/></RSS>", FEED_FORMAT_RSS},
      {"<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
       "xmlns=\"http://purl.org/rss/1.0/\"><channel/></rdf:RDF>", FEED_FORMAT_RDF},
      {"<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
       "xmlns=\"http://my.netscape.com/rdf/simple/0.9/\"><channel/></rdf:RDF>", 0},
      {"<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>t</title></feed>", 0},
      // The root's own namespace decides, not its children's.
      {"<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
       "xmlns=\"http://purl.org/rss/1.0/\"/>", FEED_FORMAT_RDF},
      {"<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns='http://purl.org/rss/1.0/'>"
       "<x:meta xmlns:x=\"urn:x\"/><other xmlns=\"urn:other\"/><channel/></rdf:RDF>", FEED_FORMAT_RDF},
      {"<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
       "<channel xmlns=\"http://purl.org/rss/1.0/\"/></rdf:RDF>", 0},
      {"<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" title=\"xmlns=&quot;http://purl.org/rss/1.0/&quot;\">"
       "<channel/></rdf:RDF>", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    std::string path = "/root" + std::to_string(&c - cases) + ".xml";
    Serve(path, c.body);
    EXPECT_EQ(c.format != 0, m_reader.Open(CComBSTR(m_server.Url(path).c_str())));
    EXPECT_EQ(c.format, m_reader.GetFormat());
    EXPECT_EQ(1, Requested("GET " + path)) << "a document that loads goes to no discovery";
  }
}

TEST_F(RssUtil, FollowsTheRssLinkOfAnHtmlPage) {
  // The unclosed link tags and the bare ampersand keep this page from loading as XML, which is
  // what sends the reader to look for a link. The Atom link stands before the RSS one, so taking
  // the first alternate would be wrong, and the RSS tag runs over a line break.
  Serve("/site/index.html",
        "<html><head>\n<link rel=\"stylesheet\" href=\"s.css\">\n"
        "<link rel=\"alternate\" type=\"application/atom+xml\" title=\"Atom\" href=\"atom.xml\">\n"
        "<link rel=\"alternate\" type=\"application/rss+xml\"\n title=\"RSS 2.0\" href=\"feeds/rss.xml\" />\n"
        "</head><body><p>not a feed & not XML</body></html>\n",
        Header("Content-Type", "text/html"));
  Serve("/site/feeds/rss.xml", Rss20(Declaration("UTF-8"), Rss20Item("one") + Rss20Item("two")));
  // The relative href is resolved against the page's folder: /site/index.html with feeds/rss.xml
  // gives /site/feeds/rss.xml.
  EXPECT_EQ(m_server.Url("/site/feeds/rss.xml"),
            m_reader.DiscoverFeedUrl(m_server.Url("/site/index.html").c_str()).GetString());
  EXPECT_TRUE(Fetch("/site/index.html"));
  EXPECT_EQ((std::vector<std::string>{"one", "two"}), Titles());
  EXPECT_EQ(0, Requested("GET /site/atom.xml"));
  EXPECT_EQ(2, Requested("GET /site/index.html")) << "the discovery above, then one for the fetch";
}

TEST_F(RssUtil, DiscoveryEndsOnALoopAndAfterAFewPages) {
  auto page = [](const std::string& href) {
    return "<html><link rel=\"alternate\" title=\"RSS\" href=\"" + href + "\"></html>";
  };
  // The two pages point at each other, one by a relative and one by an absolute path, so a loop
  // has to be noticed on the resolved addresses and not on the href text.
  Serve("/a.html", page("b.html"));
  Serve("/b.html", page("/a.html"));
  EXPECT_FALSE(m_reader.Open(CComBSTR(m_server.Url("/a.html").c_str())));
  EXPECT_EQ(1, Requested("GET /a.html")) << "fetched once, both to load and for its link";
  // Each page leads to the next, so only a limit ends the walk early. The test sets an upper
  // bound, no request for the fifth page, and leaves open whether the walk ends sooner.
  for (int i = 1; i <= 8; ++i) Serve("/p" + std::to_string(i), page("p" + std::to_string(i + 1)));
  EXPECT_FALSE(m_reader.Open(CComBSTR(m_server.Url("/p1").c_str())));
  EXPECT_EQ(0, Requested("GET /p5"));
}

TEST_F(RssUtil, DiscoveryFollowsOnlyWebAddresses) {
  CString local = m_scratch + "\\feed.xml";
  // The file really exists and holds a readable feed, so a refusal below comes from the kind of
  // address and not from a failed open.
  HANDLE file = CreateFileA(local, GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
  DWORD written = 0;
  std::string feed = Rss20("", Rss20Item("local"));
  WriteFile(file, feed.data(), static_cast<DWORD>(feed.size()), &written, NULL);
  CloseHandle(file);
  CString fileUrl = "file:///" + local;
  fileUrl.Replace('\\', '/');
  // The same file is offered as a file: URL and as a bare drive path, since a check of the scheme
  // alone could let the second one through.
  for (CString href : {fileUrl, local}) {
    SCOPED_TRACE(static_cast<LPCSTR>(href));
    Serve("/local.html", "<link rel=\"alternate\" title=\"RSS\" href=\"" + std::string(href) + "\">");
    EXPECT_STREQ("", m_reader.DiscoverFeedUrl(m_server.Url("/local.html").c_str()));
    EXPECT_FALSE(m_reader.Open(CComBSTR(m_server.Url("/local.html").c_str())));
  }
}

TEST_F(RssUtil, LastModifiedComesFromAHeadRequestToTheNamedPort) {
  Serve("/lm.xml", Rss20("", ""), Header("Last-Modified", "Tue, 01 Mar 2005 12:34:56 GMT"));
  COleDateTime modified = m_reader.GetLastModified(m_server.Url("/lm.xml").c_str());
  ASSERT_EQ(COleDateTime::valid, modified.GetStatus());
  EXPECT_STREQ("2005/03/01 12:34:56", modified.Format("%Y/%m/%d %H:%M:%S"));
  EXPECT_EQ(1, Requested("HEAD /lm.xml"));
  EXPECT_EQ(0, Requested("GET /lm.xml"));

  // Three ways to have no date, a failed request, an answer without the header and an address that
  // is no URL, all give the status invalid, so callers need to test the status before using the
  // value.
  EXPECT_EQ(COleDateTime::invalid, m_reader.GetLastModified(m_server.Url("/none.xml").c_str()).GetStatus());
  Serve("/nolm.xml", Rss20("", ""));
  EXPECT_EQ(COleDateTime::invalid, m_reader.GetLastModified(m_server.Url("/nolm.xml").c_str()).GetStatus());
  EXPECT_EQ(COleDateTime::invalid, m_reader.GetLastModified(m_scratch + "\\lm.xml").GetStatus());
}

TEST_F(RssUtil, CheckModifiedReplacesTheStoredDateUnlessItIsLaterOrEqual) {
  Serve("/lm.xml", Rss20("", ""), Header("Last-Modified", "Tue, 01 Mar 2005 12:00:00 GMT"));
  std::string url = m_server.Url("/lm.xml");
  // The server says 12:00 on 1 March 2005. The stored date is passed by reference: a later or
  // equal one stays and the answer is FALSE, while the one from 2004 is overwritten with the
  // server's and the answer is TRUE.
  COleDateTime later(2006, 1, 1, 0, 0, 0), same(2005, 3, 1, 12, 0, 0), earlier(2004, 1, 1, 0, 0, 0);
  EXPECT_FALSE(m_reader.CheckModified(url.c_str(), later));
  EXPECT_EQ(COleDateTime(2006, 1, 1, 0, 0, 0), later);
  EXPECT_FALSE(m_reader.CheckModified(url.c_str(), same));
  EXPECT_TRUE(m_reader.CheckModified(url.c_str(), earlier));
  EXPECT_EQ(COleDateTime(2005, 3, 1, 12, 0, 0), earlier);

  COleDateTime stored(2005, 3, 1, 12, 0, 0);
  // When the server gives no date the feed counts as modified, and the stored date is lost to an
  // invalid one. A caller that still needs the old value has to copy it beforehand.
  EXPECT_TRUE(m_reader.CheckModified(m_server.Url("/missing.xml").c_str(), stored)) << "404";
  EXPECT_EQ(COleDateTime::invalid, stored.GetStatus());
}

TEST_F(RssUtil, FetchStoresTheServersLastModifiedInTheSite) {
  Serve("/feed.xml", Rss20("", Rss20Item("a")), Header("Last-Modified", "Wed, 02 Mar 2005 08:00:00 GMT"));
  ASSERT_TRUE(Fetch("/feed.xml"));
  EXPECT_EQ(COleDateTime(2005, 3, 2, 8, 0, 0), m_site.LastModified);
  EXPECT_EQ(1, Requested("HEAD /feed.xml"));
}

TEST_F(RssUtil, CapAndTheNewArrivalsFolderLimitTheItemsRead) {
  std::string items;
  for (int i = 1; i <= 12; ++i) items += Rss20Item(std::to_string(i));
  Serve("/12.xml", Rss20("", items));
  // A cap of -1 means no limit, while 0 reads nothing and the fetch still succeeds. A site under
  // the new-arrivals folder gives one article even when the cap is 5. The items kept are the first
  // ones in document order.
  struct {
    const char* path;
    int cap;
    size_t read;
  } cases[] = {
      {"folder\\site.rssitem", 5, 5},
      {"folder\\site.rssitem", -1, 12},
      {"folder\\site.rssitem", 12, 12},
      {"folder\\site.rssitem", 20, 12},
      {"folder\\site.rssitem", 0, 0},
      {nullptr, -1, 1},  // under the new-arrivals folder
      {nullptr, 5, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cap);
    m_site.Path = c.path ? CString(c.path) : CString(NewArrivalsFolder) + "\\site.rssitem";
    m_articles.RemoveAll();
    EXPECT_TRUE(Fetch("/12.xml", c.cap));
    std::vector<std::string> expected;
    for (size_t i = 1; i <= c.read; ++i) expected.push_back(std::to_string(i));
    EXPECT_EQ(expected, Titles());
  }
}

TEST_F(RssUtil, NewerOnlyTakesArticlesAfterTheNewestSeen) {
  auto dated = [](const char* title, const char* date) {
    return Rss20Item(title, std::string("<pubDate>") + date + "</pubDate>");
  };
  // With the newest seen at 12:00, only the 13:00 article is strictly later. The one at exactly
  // 12:00 is left out, and so are those whose date is absent or cannot be read.
  Serve("/dated.xml", Rss20("", dated("older", "Tue, 01 Mar 2005 11:00:00 GMT") +
                                    dated("same", "Tue, 01 Mar 2005 12:00:00 GMT") +
                                    dated("newer", "Tue, 01 Mar 2005 13:00:00 GMT") +
                                    Rss20Item("undated") + dated("unreadable", "sometime")));
  m_site.NewestItemDate = COleDateTime(2005, 3, 1, 12, 0, 0);
  EXPECT_TRUE(Fetch("/dated.xml", -1, FALSE, TRUE));
  EXPECT_EQ((std::vector<std::string>{"newer"}), Titles());
  // The fetch moves the mark from 12:00 to 13:00, so a second newer-only fetch of this feed would
  // find nothing to take.
  EXPECT_EQ(COleDateTime(2005, 3, 1, 13, 0, 0), m_site.NewestItemDate);
  EXPECT_STREQ("site", m_articles.GetAt(0).SiteName);
  EXPECT_STREQ("http://example.org/feed", m_articles.GetAt(0).SiteUrl);
  EXPECT_STREQ("folder\\site.rssitem", m_articles.GetAt(0).SitePath);
  EXPECT_EQ(42, m_articles.GetAt(0).SiteId);

  m_articles.RemoveAll();
  EXPECT_TRUE(Fetch("/dated.xml"));
  EXPECT_EQ(5u, Titles().size()) << "without the flag every article counts";
}

TEST_F(RssUtil, FirstItemsNoticeWhenTheFifthArticleArrives) {
  std::string items;
  for (int i = 1; i <= 4; ++i) items += Rss20Item("new " + std::to_string(i));
  Serve("/four.xml", Rss20("", items));
  // The notice depends on the size of the array, not on how many articles this fetch brought: with
  // four held, the first new one is the fifth. Articles six to eight cause no further notice.
  for (int i = 1; i <= 4; ++i) {
    CFeedItem held;
    held.Title.Format("held %d", i);
    m_articles.Add(held);
  }
  EXPECT_TRUE(Fetch("/four.xml", -1, TRUE));
  EXPECT_EQ(1, FirstItemsNotices());
  EXPECT_EQ(8, m_articles.GetSize());

  m_articles.RemoveAll();
  EXPECT_TRUE(Fetch("/four.xml", -1, FALSE));
  EXPECT_EQ(1, FirstItemsNotices()) << "no notice without the flag";
  // The array keeps the four from the previous call, so all four incoming ones are dropped as
  // duplicates, the size stays at four and a fifth never arrives.
  EXPECT_TRUE(Fetch("/four.xml", -1, TRUE));
  EXPECT_EQ(1, FirstItemsNotices()) << "the four are held already";
}

TEST_F(RssUtil, DuplicatesAndLaterElementsOfAKind) {
  // The two "same" items share title and link and differ only by seconds, 12:00:05 and 12:00:55,
  // which still makes them one article. In "both", content:encoded comes after description and
  // replaces it, with its tags stripped.
  Serve("/dup.xml",
        Rss20("", Rss20Item("same", "<pubDate>Tue, 01 Mar 2005 12:00:05 GMT</pubDate>") +
                      Rss20Item("same", "<pubDate>Tue, 01 Mar 2005 12:00:55 GMT</pubDate>") +
                      Rss20Item("both", "<description>first</description><content:encoded "
                                        "xmlns:content=\"http://purl.org/rss/1.0/modules/content/\">"
                                        "<![CDATA[<b>second</b>]]></content:encoded>")));
  EXPECT_TRUE(Fetch("/dup.xml"));
  EXPECT_EQ((std::vector<std::string>{"same", "both"}), Titles());
  EXPECT_STREQ("second", m_articles.GetAt(1).Description);
}

TEST_F(RssUtil, FetchFailsForWhatIsNoFeed) {
  // An HTML page without a feed link is a dead end for discovery. A failed fetch returns FALSE and
  // adds nothing to the caller's array.
  Serve("/page.html", "<html><body>no link</body></html>", Header("Content-Type", "text/html"));
  EXPECT_FALSE(Fetch("/page.html"));
  EXPECT_FALSE(Fetch("/missing.xml"));
  EXPECT_FALSE(m_reader.FetchSite(NULL, m_server.Url("/page.html").c_str(), &m_site, m_articles, -1, FALSE, FALSE));
  EXPECT_FALSE(m_reader.FetchSite(m_hWnd, m_server.Url("/page.html").c_str(), NULL, m_articles, -1, FALSE, FALSE));
  EXPECT_EQ(0, m_articles.GetSize());
}

TEST_F(RssUtil, CachesTheFirstPictureAtItsPath) {
  m_server.Route("/feeds/pic/a.jpg", {200, "Content-Type: image/jpeg\r\n", "picture bytes"});
  // The leading slash of /pic/a.jpg does not mean the server's root here: the reader joins it to
  // the feed's folder, giving /feeds/pic/a.jpg. The second picture is neither cached nor
  // requested, yet its tag is removed from the text too.
  Serve("/feeds/rss.xml",
        Rss20("", Rss20Item("p", "<description>&lt;img src=\"/pic/a.jpg\"&gt;text&lt;img "
                                 "src=\"pic/b.jpg\"&gt;</description>")));
  ASSERT_TRUE(Fetch("/feeds/rss.xml"));
  CFeedItem article = m_articles.GetAt(0);
  EXPECT_STREQ(m_server.Url("/feeds/pic/a.jpg").c_str(), article.ImageUrl);
  CString expected;
  // The cache mirrors the address as folders. Host and port are joined by an underscore because a
  // colon is not allowed in a Windows file name.
  expected.Format("%s127.0.0.1_%u\\feeds\\pic\\a.jpg", static_cast<LPCSTR>(m_cacheRoot), m_server.Port());
  EXPECT_STREQ(expected, article.ImageFile);
  EXPECT_EQ("picture bytes", ReadWholeFile(expected));
  EXPECT_TRUE(GetFileAttributesA(m_cacheRoot) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_STREQ("text", article.Description);
  EXPECT_EQ(0, Requested("GET /feeds/pic/b.jpg"));
}

// Without the loopback setting a feed on this machine's server still loads, but its picture on
// the same server is not fetched.
TEST_F(RssUtil, APictureOnThisMachineIsNotFetchedWithoutTheLoopbackSetting) {
  m_reader.SetLoopbackPicturesAllowed(false);
  m_server.Route("/feeds/pic/a.jpg", {200, "Content-Type: image/jpeg\r\n", "picture bytes"});
  Serve("/feeds/rss.xml", Rss20("", Rss20Item("p", "<description>&lt;img src=\"pic/a.jpg\"&gt;text</description>")));
  ASSERT_TRUE(Fetch("/feeds/rss.xml"));
  ASSERT_EQ(1, m_articles.GetSize());
  EXPECT_STREQ("text", m_articles.GetAt(0).Description);
  EXPECT_EQ(0, Requested("GET /feeds/pic/a.jpg"));
  EXPECT_EQ(0, Requested("HEAD /feeds/pic/a.jpg"));
  // The article may still carry the path the picture would have had; what counts is that no file
  // exists there.
  EXPECT_FALSE(PathExists(m_articles.GetAt(0).ImageFile));
}

// Which items are read, in which order, and what each element gives: the items are those the DOM
// lists by the name "item", nested ones and those outside the channel too, in document order; an
// item reads every element inside it, a nested item's included, the later one of a kind winning;
// names match in either case of their ASCII letters; a text is the element's whole text, trimmed.
TEST_F(RssUtil, ItemsAndTheirElementsAsTheDocumentHoldsThem) {
  const std::string kTen = "<pubDate>Tue, 01 Mar 2005 10:00:00 GMT</pubDate>";
  const std::string kEleven = "<pubDate>Tue, 01 Mar 2005 11:00:00 GMT</pubDate>";
  // The outer item reads the nested one as well, so its title ends as "inner", the later of the
  // two, and its date as the 11:00 that follows. The nested item gives "inner" at 10:00. Their
  // dates differ, so neither is dropped as a duplicate.
  const std::string kNested = "<item><title>outer</title><item><title>inner</title>" + kTen + "</item>" +
                              kEleven + "</item>";
  struct Case {
    const char* name;
    std::string items;  // inside the channel
    std::string after;  // after the channel, inside the root
    int cap;
    // An article without a link leaves the middle part empty, and one without a date shows as
    // 00:00.
    std::vector<std::string> articles;  // "title|link|hh:mm"
  } cases[] = {
      {"a nested item", kNested, "", -1, {"inner||11:00", "inner||10:00"}},
      {"a nested item under a cap of one", kNested, "", 1, {"inner||11:00"}},
      {"items outside the channel", "<item><title>a</title></item>", "<item><title>b</title>" + kTen + "</item>",
       -1, {"a||00:00", "b||10:00"}},
      {"names in other cases", "<item><TITLE>upper</TITLE><Link>http://x/l</Link><PubDate>Tue, 01 Mar 2005 "
       "09:30:00 GMT</PubDate></item>", "", -1, {"upper|http://x/l|09:30"}},
      {"a name of other letters", u8"<item><itemx><title>x</title></itemx><ｔｉｔｌｅ>wide</ｔｉｔｌｅ>"
       "</item>", "", -1, {"x||00:00"}},
      {"texts", "<item><title> \n spaced \t</title><link><![CDATA[  http://x/c  ]]></link></item>"
       "<item><title>a &amp; b</title></item><item><title>one<!-- c -->two</title></item>"
       "<item><title>x<![CDATA[ y ]]>z</title></item><item><title> <b>bold</b> </title></item>",
       "", -1, {"spaced|http://x/c|00:00", "a & b||00:00", "onetwo||00:00", "x y z||00:00", "bold||00:00"}},
  };
  for (const Case& c : cases) {
    m_articles.RemoveAll();
    // Built by hand because Rss20 has no place for items after the channel. Neither a declaration
    // nor a charset is given, so the text is UTF-8, which the row with the wide letters needs.
    Serve("/items.xml", "<rss version=\"2.0\"><channel><title>c</title>" + c.items + "</channel>" + c.after +
                            "</rss>");
    ASSERT_TRUE(Fetch("/items.xml", c.cap)) << c.name;
    std::vector<std::string> articles;
    for (int i = 0; i < m_articles.GetSize(); ++i) {
      const CFeedItem item = m_articles.GetAt(i);
      articles.push_back(std::string(item.Title) + "|" + std::string(item.Link) + "|" +
                         std::string(item.Date.Format("%H:%M")));
    }
    EXPECT_EQ(c.articles, articles) << c.name;
  }
}

// Each level of nesting is a call on the worker's stack, and Windows' MSXML loads any depth: an
// item nested deeper than any real one is read to the bound and no further. (Wine's parser refuses
// documents past 256 levels, so the depth here stays below that.)
TEST_F(RssUtil, ADeeplyNestedItemIsReadToItsBound) {
  // With rss, channel, item and the inner title, the document is 154 levels deep, below the 256
  // mentioned above.
  const int depth = 150;
  std::string nested;
  for (int i = 0; i < depth; ++i) nested += "<x>";
  nested += "<title>too deep</title>";
  for (int i = 0; i < depth; ++i) nested += "</x>";
  std::string shallow;
  // The item itself is level one and the description the last, hence the minus two: for a bound of
  // 10, eight x elements fill levels 2 to 9 and the description sits at 10.
  for (int i = 0; i < CRssUtil::kMaxItemDepth - 2; ++i) shallow += "<x>";
  shallow += "<description>at the bound</description>";
  for (int i = 0; i < CRssUtil::kMaxItemDepth - 2; ++i) shallow += "</x>";
  // The deep title comes last. As the later element of a kind wins, it would replace "kept" if it
  // were read at all.
  Serve("/feeds/deep.xml", Rss20("", "<item><title>kept</title>" + shallow + nested + "</item>"));
  ASSERT_TRUE(Fetch("/feeds/deep.xml"));
  ASSERT_EQ(1, m_articles.GetSize());
  EXPECT_STREQ("kept", m_articles.GetAt(0).Title);
  EXPECT_STREQ("at the bound", m_articles.GetAt(0).Description);
}

TEST_F(RssUtil, PictureAddressesThatClimbStayInsideTheCache) {
  // One address climbs with slashes, one with backslashes, and one puts a drive letter and colon
  // into the path. Each also serves as its item's title, so that no item is dropped as a
  // duplicate.
  const char* sources[] = {
      "../../../../../../escape.jpg",
      "a/..\\..\\..\\..\\escape.jpg",
      "http://127.0.0.1:1/C:/escape.jpg",
  };
  std::string items;
  for (const char* source : sources) {
    items += Rss20Item(source, std::string("<description>&lt;img src=\"") + source + "\"&gt;</description>");
  }
  Serve("/feeds/climb.xml", Rss20("", items));
  ASSERT_TRUE(Fetch("/feeds/climb.xml"));
  ASSERT_EQ(3, m_articles.GetSize());
  for (int i = 0; i < m_articles.GetSize(); ++i) {
    const CString file = m_articles.GetAt(i).ImageFile;
    SCOPED_TRACE(static_cast<LPCSTR>(file));
    // The file name must begin with the cache root, hold no parent step and have no colon after
    // the one of its own drive, which stands at index 1; hence the search from index 2.
    EXPECT_EQ(0, file.Find(m_cacheRoot));
    EXPECT_EQ(-1, file.Find("\\..\\"));
    EXPECT_EQ(-1, file.Find(':', 2));
  }
  // Takes the cache's contents and the cache folder itself from the total. If the cache held a
  // host folder with one folder inside, that would be 3 - 2 - 1 = 0.
  const int outside = CountEntries(m_scratch) - CountEntries(m_cacheRoot) - (PathExists(m_cacheRoot) ? 1 : 0);
  EXPECT_EQ(0, outside) << "nothing written outside the cache";
}

TEST_F(RssUtil, LocalFileAndShareLinksOfAFeedAreNeverOpened) {
  CString secret = m_scratch + "\\secret.jpg";
  // The picture exists, so the empty ImageFile below cannot be explained by a missing file.
  HANDLE file = CreateFileA(secret, GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
  CloseHandle(file);
  CString fileUrl = "file:///" + secret;
  fileUrl.Replace('\\', '/');
  std::string description = "&lt;img src=\"" + std::string(fileUrl) + "\"&gt;"
                            "&lt;a href=\"file:///C:/windows/v.avi\"&gt;v&lt;/a&gt;"
                            "&lt;a href=\"\\\\127.0.0.1\\c$\\s.mp3\"&gt;s&lt;/a&gt;"
                            "&lt;embed src=\"file://C:/m.swf\"&gt;";
  Serve("/feeds/local.xml", Rss20("", Rss20Item("l", "<description>" + description + "</description>")));
  ASSERT_TRUE(Fetch("/feeds/local.xml"));
  CFeedItem article = m_articles.GetAt(0);
  EXPECT_STREQ("", article.ImageUrl);
  EXPECT_STREQ("", article.ImageFile);
  EXPECT_STREQ("", article.VideoUrl);
  EXPECT_STREQ("", article.FlashUrl);
  // The share's address is joined to the feed's folder: at most a request to the feed's server.
  EXPECT_EQ(m_server.Url("/feeds/\\127.0.0.1\\c$\\s.mp3"), article.AudioUrl.GetString());
  EXPECT_STREQ("vs", article.Description);
  // A count of one also shows that the cache folder was not created, as there was no picture to
  // store.
  EXPECT_EQ(1, CountEntries(m_scratch)) << "only the file the test made";
}

TEST_F(RssUtil, ExternalEntitiesOfAFeedAreNotResolved) {
  CString secret = m_scratch + "\\secret.txt";
  HANDLE file = CreateFileA(secret, GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
  DWORD written = 0;
  WriteFile(file, "secret", 6, &written, NULL);
  CloseHandle(file);
  CString fileUrl = "file:///" + secret;
  fileUrl.Replace('\\', '/');
  // The DOCTYPE has to stand between the XML declaration and the root, so the declaration is
  // written here and Rss20 is given an empty one.
  Serve("/entity.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE rss [<!ENTITY leak SYSTEM \"" + std::string(fileUrl) +
                           "\">]>\n" + Rss20("", Rss20Item("t&leak;")));
  ASSERT_TRUE(Fetch("/entity.xml")) << "the feed is read, its entity left out";
  ASSERT_EQ(1, m_articles.GetSize());
  // Only the start of the title is fixed, which leaves open what the parser puts in the place of
  // the entity.
  EXPECT_EQ(0, m_articles.GetAt(0).Title.Find("t"));
  EXPECT_EQ(-1, m_articles.GetAt(0).Title.Find("secret"));
}
