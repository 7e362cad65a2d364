// The keyword page in a property sheet of its own, run modally and driven from inside its loop as a
// user would, against a local stand-in of the directory service on 127.0.0.1 that answers with
// EUC-JP result pages linked by "kw=" anchors, and serves the feeds found. The page with results
// and a preview is saved as keywordpage.bmp beside the test, the page after a failed search as
// keywordpage_status.bmp.
// The server header first: winsock2.h must come before windows.h.
#include "tests/support/loopback_http_server.h"

#include "panel/dialogs/keywordpage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "panel/dialogs/sitearraydlg.h"
#include "panel/picture.h"
#include "resources/resource.h"
#include "tests/panel/dialogs/sitetree_fixture.h"
#include "tests/support/shorthttptimeouts.h"
#include "tests/support/tempfolder.h"
#include "tests/support/windowtext.h"

namespace {

const char kHint[] =
    "サイト名をダブるクリックすると詳細が表示されます。\nお気に入り・サイト一覧に追加する場合はサイト名にレマークを付けてから\n"
    "『追加』ボタンをクリックして下さい。";
const char kSearching[] = "現在キーワード検索中です。\nしばらくお待ちください。。。";
const char kFailed[] = "キーワード検索に失敗しました。\n時間をおいてもう一度お試しください。。。";
const char kTokyoRamen[] = "%C5%EC%B5%FE+%A5%E9%A1%BC%A5%E1%A5%F3";  // 東京 ラーメン in EUC-JP

// UTF-8 text of the test source as EUC-JP bytes.
std::string Euc(const char* utf8) {
  wchar_t wide[1024];
  char euc[2048];
  int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 1024);
  n = ::WideCharToMultiByte(20932, 0, wide, n, euc, sizeof(euc), NULL, NULL);
  return n > 0 ? std::string(euc, static_cast<size_t>(n - 1)) : std::string();
}

std::string FeedLink(const char* titleUtf8, const std::string& href) {
  return "<link rel=\"alternate\" type=\"application/rss+xml\" title=\"" + Euc(titleUtf8) + "\" href=\"" +
         href + "\">\n";
}

LoopbackHttpServer::Response Page(const std::string& body, int status = 200) {
  LoopbackHttpServer::Response response;
  response.status = status;
  response.headers = "Content-Type: text/html; charset=EUC-JP\r\n";
  response.body = body;
  return response;
}

// The pixels of one colour (0x00RRGGBB) inside the rectangle.
int CountPixels(const CPicture& picture, const RECT& rc, PIXEL colour) {
  int n = 0;
  for (int y = rc.top; y < rc.bottom; ++y)
    for (int x = rc.left; x < rc.right; ++x) n += (*picture.GetPixelPtr(x, y) & 0xFFFFFF) == colour ? 1 : 0;
  return n;
}

// Pumps until the condition holds or ten seconds have gone.
bool PumpUntil(const std::function<bool()>& condition) {
  for (int i = 0; i < 1000; ++i) {
    if (condition()) return true;
    PumpMessages(1);
  }
  return condition();
}

// The page with what a test reads of it, and the browser replaced by a record of what it was given.
class CTestKeywordPage : public CKeywordPage {
public:
  CSearchListCtrl& Results() { return m_resultList; }
  CFeedListBox& Preview() { return m_previewList; }
  CToolTipCtrl& ToolTip() { return m_toolTip; }
  std::vector<std::string> opened;

protected:
  void OpenAddress(const CString& strAddress) override { opened.push_back(Str(strAddress)); }
};

// Answers the site chooser, once it is up, with the list row and the folder of the site tree.
class ChooserAnswer {
public:
  static void Arm(int nListRow, const char* folderUtf8) {
    s_nListRow = nListRow;
    s_folder = folderUtf8;
    s_caption.clear();
    ::SetTimer(NULL, 0, 200, &ChooserAnswer::OnTimer);
  }
  static std::string s_caption;  // the chooser's caption, once it was answered

private:
  static void CALLBACK OnTimer(HWND, UINT, UINT_PTR nIDEvent, DWORD) {
    HWND hChooser = NULL;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND hWnd, LPARAM lParam) CALLBACK -> BOOL {
          if (::IsWindowVisible(hWnd) && ::GetDlgItem(hWnd, IDC_SITEARRAY_TREE) != NULL)
            *reinterpret_cast<HWND*>(lParam) = hWnd;
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&hChooser));
    if (hChooser == NULL) return;  // not up yet: the timer comes again
    ::KillTimer(NULL, nIDEvent);
    auto* pChooser = static_cast<CSiteArrayDlg*>(CWnd::FromHandlePermanent(hChooser));
    s_caption = WindowText(hChooser) + "|" + WindowText(::GetDlgItem(hChooser, IDOK));
    HWND hCombo = ::GetDlgItem(hChooser, IDC_SITEARRAY_LIST);
    ::SendMessageA(hCombo, CB_SETCURSEL, s_nListRow, 0);
    ::SendMessageA(hChooser, WM_COMMAND, MAKEWPARAM(IDC_SITEARRAY_LIST, CBN_SELCHANGE), reinterpret_cast<LPARAM>(hCombo));
    ExpandAll(pChooser->Tree);
    if (!s_folder.empty()) pChooser->Tree.SelectItem(pChooser->Tree.FindItemByPath(Sjis(s_folder.c_str())));
    ::PostMessageA(hChooser, WM_COMMAND, IDOK, 0);
  }

  static int s_nListRow;
  static std::string s_folder;
};

int ChooserAnswer::s_nListRow = 0;
std::string ChooserAnswer::s_folder;
std::string ChooserAnswer::s_caption;

class KeywordPageTest : public ::testing::Test {
protected:
  KeywordPageTest() : m_sheet("keyword") {}

  void SetUp() override {
    ASSERT_TRUE(LoadSiteImages(m_treeImages, IDB_SITETREE_IMAGES));
    ASSERT_TRUE(LoadSiteImages(m_menuImages, IDB_SITEMENU_IMAGES));
    m_siteList.Add(FolderEntry("A\\"));
    m_siteList.Add(FolderEntry("A\\B\\"));
    m_siteList.Add(FeedEntry("A\\held.rssitem", Url("/feeds/held.xml").c_str()));
    m_page.AttachSiteArrays(&m_siteList, &m_favorites, &m_treeImages, &m_menuImages);
    std::string ini = "[Services]\r\nDirectoryHost=127.0.0.1:" + std::to_string(m_server.Port()) + "\r\n";
    m_folder.WriteBytes("services.ini", ini);
    m_page.SetServices(CServiceSettings(m_folder.PathOf("services.ini").c_str()));
    m_sheet.AddPage(&m_page);
  }

  std::string Url(const std::string& path) const { return m_server.Url(path); }

  // Three result pages: the first links the other two by "kw=" anchors.
  void RouteTokyoRamen() {
    const std::string query = std::string("/search.html?ct=&kw=") + kTokyoRamen;
    m_server.Route(query, Page("<html><head><title>" + Euc("検索結果") + "</title></head><body>\n" +
                               FeedLink("麺屋日記", Url("/feeds/menya.xml")) +
                               FeedLink("らーめん探訪", Url("/feeds/tanbou.xml")) +
                               FeedLink("既に登録済み", Url("/feeds/held.xml")) + "<p>" + Euc("次のページ") +
                               "<a href=\"?ct=&kw=" + kTokyoRamen + "&p=2\">2</a>\n"
                               "<a href=\"?ct=&kw=" + kTokyoRamen + "&p=3\">3</a>\n</body></html>\n"));
    m_server.Route(query + "&p=2", Page(FeedLink("二頁目の店", Url("/feeds/second.xml"))));
    m_server.Route(query + "&p=3", Page(FeedLink("三頁目の店", Url("/feeds/third.xml"))));
  }

  void RouteFeed(const std::string& path) {
    LoopbackHttpServer::Response feed;
    feed.headers = "Content-Type: text/xml\r\n";
    feed.body =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>menya</title>"
        "<link>http://blog.test/</link><description>d</description>\n"
        "<item><title>東京の一杯</title><link>http://blog.test/menya/1 a</link><category>食</category>"
        "<pubDate>Thu, 04 May 2006 03:02:01 GMT</pubDate><description>醤油</description></item>\n"
        "<item><title>危ない記事</title><link>javascript:alert(1)</link>"
        "<pubDate>Fri, 05 May 2006 10:00:00 GMT</pubDate><description>x</description></item>\n"
        "<item><title>昔の記事</title><link>http://blog.test/menya/old</link>"
        "<pubDate>Fri, 31 Dec 1999 12:00:00 GMT</pubDate><description>y</description></item>\n"
        "</channel></rss>\n";
    m_server.Route(path, feed);
  }

  HWND Item(int nId) const { return ::GetDlgItem(m_page.m_hWnd, nId); }
  bool Enabled(int nId) const { return ::IsWindowEnabled(Item(nId)) != FALSE; }
  std::string Status() { return Str(m_page.Results().StatusText); }

  // Types the keyword (the field's change notice follows) and presses Enter in the field.
  void Search(const char* keywordUtf8) {
    ::SetWindowTextA(Item(IDC_KEYWORD_EDIT), Sjis(keywordUtf8));
    ::SetFocus(Item(IDC_KEYWORD_EDIT));
    ::PostMessageA(Item(IDC_KEYWORD_EDIT), WM_KEYDOWN, VK_RETURN, 1);
    ::PostMessageA(Item(IDC_KEYWORD_EDIT), WM_KEYUP, VK_RETURN, 0xC0000001);
    PumpMessages(1);
  }
  // Rows came, or the status says what became of the search (it stays set when rows come).
  bool WaitForSearchEnd() {
    return PumpUntil([this] {
      return m_page.Results().GetItemCount() > 0 || Status() != S(kSearching);
    });
  }

  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (int i = 0; i < m_page.Results().GetItemCount(); ++i)
      rows.push_back(Str(m_page.Results().GetItemText(i, 0)) + " " + Str(m_page.Results().GetItemText(i, 1)));
    return rows;
  }

  // Selects the row and sends what the list sends on a double-click.
  void DoubleClickResult(int nRow) {
    CSearchListCtrl& results = m_page.Results();
    results.SetItemState(nRow, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    NMITEMACTIVATE activate = {};
    activate.hdr.hwndFrom = results.m_hWnd;
    activate.hdr.idFrom = IDC_KEYWORD_RESULTS;
    activate.hdr.code = NM_DBLCLK;
    activate.iItem = nRow;
    ::SendMessageA(m_page.m_hWnd, WM_NOTIFY, IDC_KEYWORD_RESULTS, reinterpret_cast<LPARAM>(&activate));
  }

  void Tick(int nRow) {
    m_page.Results().SetCheck(nRow, TRUE);
    PumpMessages(1);
  }

  // Runs the sheet with the script inside its loop; a script that did not end it cancels.
  void Run(const std::function<void()>& script) {
    RunModalWithScript([this] { return m_sheet.DoModal(); }, [this, &script] {
      PumpMessages(3);
      script();
      if (::IsWindow(m_sheet.m_hWnd)) ::SendMessageA(m_sheet.m_hWnd, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    });
  }

  TestTempFolder m_folder;
  LoopbackHttpServer m_server;
  CImageList m_treeImages, m_menuImages;
  CSiteArrayRev2 m_siteList, m_favorites;
  CTestKeywordPage m_page;
  CPropertySheet m_sheet;
};

TEST_F(KeywordPageTest, OpensWithTheCategoriesAndOnlyTheSearchFieldLive) {
  Run([this] {
    HWND hCombo = Item(IDC_KEYWORD_CATEGORY);
    ASSERT_EQ(18, ::SendMessageA(hCombo, CB_GETCOUNT, 0, 0));
    EXPECT_EQ(0, ::SendMessageA(hCombo, CB_GETCURSEL, 0, 0));
    EXPECT_EQ(S("すべてのカテゴリ"), WindowText(hCombo));
    HWND hTab = reinterpret_cast<HWND>(::SendMessageA(m_sheet.m_hWnd, PSM_GETTABCONTROL, 0, 0));
    char caption[64] = "";
    TCITEMA tab = {};
    tab.mask = TCIF_TEXT;
    tab.pszText = caption;
    tab.cchTextMax = sizeof caption;
    ::SendMessageA(hTab, TCM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tab));
    EXPECT_EQ(S("キーワード検索"), std::string(caption));
    for (int nId : {IDC_KEYWORD_SEARCH, IDC_KEYWORD_SELECT_ALL, IDC_KEYWORD_SELECT_NONE, IDC_KEYWORD_ADD})
      EXPECT_FALSE(Enabled(nId)) << nId;
    EXPECT_EQ("", Status()) << "no status before the first search";
    ::SetWindowTextA(Item(IDC_KEYWORD_EDIT), "a");
    EXPECT_TRUE(Enabled(IDC_KEYWORD_SEARCH));
    ::SetWindowTextA(Item(IDC_KEYWORD_EDIT), "");
    EXPECT_FALSE(Enabled(IDC_KEYWORD_SEARCH));
    const DWORD dwExtended = static_cast<DWORD>(m_page.Results().GetExtendedStyle());
    EXPECT_EQ(static_cast<DWORD>(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT),
              dwExtended & (LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT));
    EXPECT_EQ(0, ::SendMessageA(m_page.Results().m_hWnd, LVM_GETCOLUMNWIDTH, 1, 0)) << "the address column is hidden";
    // The hint of the page is the results list's balloon tip.
    HWND hTip = m_page.ToolTip().m_hWnd;
    ASSERT_NE(nullptr, hTip);
    EXPECT_EQ(static_cast<LONG>(TTS_ALWAYSTIP | TTS_BALLOON),
              ::GetWindowLongA(hTip, GWL_STYLE) & (TTS_ALWAYSTIP | TTS_BALLOON));
    ASSERT_EQ(1, ::SendMessageA(hTip, TTM_GETTOOLCOUNT, 0, 0));
    TTTOOLINFOA tool = {};
    tool.cbSize = sizeof tool;
    ASSERT_TRUE(::SendMessageA(hTip, TTM_ENUMTOOLSA, 0, reinterpret_cast<LPARAM>(&tool)));
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(m_page.Results().m_hWnd), tool.uId);
    // The wide query gives the whole text (the narrow one stops at 80 bytes).
    wchar_t tip[512] = L"";
    TTTOOLINFOW toolW = {};
    toolW.cbSize = sizeof toolW;
    toolW.hwnd = tool.hwnd;
    toolW.uId = tool.uId;
    toolW.lpszText = tip;
    ::SendMessageW(hTip, TTM_GETTEXTW, 512, reinterpret_cast<LPARAM>(&toolW));
    wchar_t hint[512] = L"";
    ::MultiByteToWideChar(932, 0, S(kHint).c_str(), -1, hint, 512);
    EXPECT_EQ(std::wstring(hint), std::wstring(tip));
    EXPECT_EQ(WindowText(Item(IDC_KEYWORD_HINT)), S(kHint));
  });
}

TEST_F(KeywordPageTest, SearchListsTheFeedsOfEveryLinkedResultPage) {
  RouteTokyoRamen();
  std::string searching;
  std::vector<std::string> rows;
  Run([&] {
    Search("東京　ラーメン");
    searching = Status();
    ASSERT_TRUE(WaitForSearchEnd());
    rows = Rows();
    EXPECT_TRUE(Enabled(IDC_KEYWORD_SELECT_ALL));
    EXPECT_TRUE(Enabled(IDC_KEYWORD_SELECT_NONE));
    EXPECT_FALSE(Enabled(IDC_KEYWORD_ADD)) << "nothing ticked yet";
    ::SendMessageA(Item(IDC_KEYWORD_SELECT_ALL), BM_CLICK, 0, 0);
    for (int i = 0; i < m_page.Results().GetItemCount(); ++i) EXPECT_TRUE(m_page.Results().GetCheck(i)) << i;
    EXPECT_TRUE(Enabled(IDC_KEYWORD_ADD));
    ::SendMessageA(Item(IDC_KEYWORD_SELECT_NONE), BM_CLICK, 0, 0);
    for (int i = 0; i < m_page.Results().GetItemCount(); ++i) EXPECT_FALSE(m_page.Results().GetCheck(i)) << i;
    EXPECT_FALSE(Enabled(IDC_KEYWORD_ADD));
  });
  EXPECT_EQ(S(kSearching), searching);
  const std::vector<std::string> requests = m_server.Requests();
  EXPECT_NE(requests.end(), std::find(requests.begin(), requests.end(),
                                      std::string("GET /search.html?ct=&kw=") + kTokyoRamen))
      << "the full-width space is searched as a blank";
  ASSERT_EQ(5u, rows.size());
  // The first page's feeds come first, in page order; the linked pages follow in the search's order.
  EXPECT_EQ(S("麺屋日記 ") + Url("/feeds/menya.xml"), rows[0]);
  EXPECT_EQ(S("らーめん探訪 ") + Url("/feeds/tanbou.xml"), rows[1]);
  EXPECT_EQ(S("既に登録済み ") + Url("/feeds/held.xml"), rows[2]);
  std::vector<std::string> linked(rows.begin() + 3, rows.end());
  std::sort(linked.begin(), linked.end());
  std::vector<std::string> expected = {S("三頁目の店 ") + Url("/feeds/third.xml"), S("二頁目の店 ") + Url("/feeds/second.xml")};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, linked);
}

TEST_F(KeywordPageTest, TheCategoryGoesIntoTheQuery) {
  struct Case {
    int row;
    const char* query;
  } cases[] = {
      {0, "/search.html?ct=&kw=%61"},
      {3, "/search.html?ct=3&kw=%61"},
      {17, "/search.html?ct=99&kw=%61"},  // その他
  };
  for (const Case& c : cases) m_server.Route(c.query, Page(FeedLink("x", Url("/feeds/x.xml"))));
  Run([&] {
    for (const Case& c : cases) {
      ::SendMessageA(Item(IDC_KEYWORD_CATEGORY), CB_SETCURSEL, c.row, 0);
      Search("a");
      ASSERT_TRUE(WaitForSearchEnd());
      EXPECT_EQ(1, m_page.Results().GetItemCount()) << c.query;
    }
  });
  const std::vector<std::string> requests = m_server.Requests();
  for (const Case& c : cases)
    EXPECT_NE(requests.end(), std::find(requests.begin(), requests.end(), std::string("GET ") + c.query)) << c.query;
}

TEST_F(KeywordPageTest, AnEmptyListSaysWhatBecameOfTheSearch) {
  m_server.Route("/search.html?ct=&kw=%61", Page("<html><body>" + Euc("見つかりません") + "</body></html>\n"));
  m_server.Route("/search.html?ct=&kw=%62", Page("busy", 503));
  struct Case {
    const char* keyword;
    const char* status;
  } cases[] = {
      {"a", "該当サイトなし。。。"},
      {"b", kFailed},
  };
  std::vector<std::string> statuses;
  CPicture screen;
  RECT rcList = {};
  Run([&] {
    for (const Case& c : cases) {
      Search(c.keyword);
      ASSERT_TRUE(WaitForSearchEnd());
      statuses.push_back(Status());
      EXPECT_EQ(0, m_page.Results().GetItemCount());
      EXPECT_FALSE(Enabled(IDC_KEYWORD_SELECT_ALL));
    }
    ::RedrawWindow(m_page.Results().m_hWnd, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    PumpMessages();
    m_page.Results().GetClientRect(&rcList);
    ::MapWindowPoints(m_page.Results().m_hWnd, NULL, reinterpret_cast<POINT*>(&rcList), 2);
    ASSERT_TRUE(CaptureScreen(screen));
    EXPECT_TRUE(SaveScreen("keywordpage_status.bmp"));
  });
  ASSERT_EQ(2u, statuses.size());
  for (size_t i = 0; i < statuses.size(); ++i) EXPECT_EQ(S(cases[i].status), statuses[i]);
  // The status is drawn in its grey across the middle of the list, on white.
  const int nMiddle = (rcList.top + rcList.bottom) / 2;
  const PIXEL kGrey = 0x9C9A9C;  // RGB(156, 154, 156)
  EXPECT_EQ(0, CountPixels(screen, {rcList.left, rcList.top, rcList.right, nMiddle - 12}, kGrey))
      << "the first line is centred on the middle";
  EXPECT_NE(0, CountPixels(screen, {rcList.left, nMiddle - 12, rcList.right, rcList.bottom}, kGrey));
  EXPECT_NE(0, CountPixels(screen, rcList, 0xFFFFFF));
}

// The service never answers: the page goes on handling messages while the search waits, and says
// that the search failed once the request's time limit is up.
TEST_F(KeywordPageTest, ASilentServiceNeitherHoldsThePageNorPassesForNoResults) {
  ShortHttpTimeouts timeouts;
  LoopbackHttpServer::Response silent;
  silent.behaviour = LoopbackHttpServer::Behaviour::Silent;
  m_server.Route("/search.html?ct=&kw=%61", silent);
  std::string whileWaiting, after;
  Run([&] {
    Search("a");
    whileWaiting = Status();
    ::SetWindowTextA(Item(IDC_KEYWORD_EDIT), "typed meanwhile");
    EXPECT_EQ("typed meanwhile", WindowText(Item(IDC_KEYWORD_EDIT)));
    ASSERT_TRUE(WaitForSearchEnd());
    after = Status();
  });
  EXPECT_EQ(S(kSearching), whileWaiting);
  EXPECT_EQ(S(kFailed), after);
}

// A search that nobody will see ends with the page: the page under way is the last one fetched.
TEST_F(KeywordPageTest, ASheetClosedDuringASearchFetchesNoFurtherPage) {
  // Each silent page holds the search 3 s: long enough for the sheet to close meanwhile.
  const HttpTimeouts saved = GetHttpTimeouts();
  SetHttpTimeouts({1000, 3000, 3000});
  std::string first;
  LoopbackHttpServer::Response silent;
  silent.behaviour = LoopbackHttpServer::Behaviour::Silent;
  for (int i = 2; i <= 6; ++i) {
    const std::string page = "?ct=&kw=%61&p=" + std::to_string(i);
    first += "<a href=\"" + page + "\">" + std::to_string(i) + "</a>\n";
    m_server.Route("/search.html" + page, silent);
  }
  m_server.Route("/search.html?ct=&kw=%61", Page(first));
  Run([&] {
    Search("a");
    const DWORD dwStart = ::GetTickCount();
    while (m_server.Requests().size() < 2 && ::GetTickCount() - dwStart < 10000) PumpMessages(1);
  });
  const auto pagesAsked = [this] {
    const std::vector<std::string> requests = m_server.Requests();
    return std::set<std::string>(requests.begin(), requests.end());
  };
  const std::set<std::string> before = pagesAsked();
  ASSERT_EQ(2u, before.size()) << "the first page and the further page under way when the sheet closed";
  // Past the silent page's time limit the search would go on with the next one.
  const DWORD dwStart = ::GetTickCount();
  while (::GetTickCount() - dwStart < 4000) PumpMessages(1);
  SetHttpTimeouts(saved);
  EXPECT_EQ(before, pagesAsked());
}

TEST_F(KeywordPageTest, ASheetClosedDuringASearchTakesNoLateResults) {
  ShortHttpTimeouts timeouts;
  LoopbackHttpServer::Response silent;
  silent.behaviour = LoopbackHttpServer::Behaviour::Silent;
  m_server.Route("/search.html?ct=&kw=%61", silent);
  Run([&] { Search("a"); });
  // Past the time limit the search ends and posts to a page that is gone.
  const DWORD dwStart = ::GetTickCount();
  while (::GetTickCount() - dwStart < 4500) PumpMessages(1);
  EXPECT_EQ(nullptr, m_page.m_hWnd);
  EXPECT_EQ(S(kSearching), Status());
}

TEST_F(KeywordPageTest, TickedResultsGoIntoTheChosenFolder) {
  RouteTokyoRamen();
  Run([&] {
    Search("東京 ラーメン");
    ASSERT_TRUE(WaitForSearchEnd());
    Tick(0);
    Tick(2);  // its address is in the site list already
    EXPECT_TRUE(Enabled(IDC_KEYWORD_ADD));
    ChooserAnswer::Arm(1, "A\\B\\");
    ::SendMessageA(Item(IDC_KEYWORD_ADD), BM_CLICK, 0, 0);
    PumpMessages(3);
    EXPECT_EQ(S("キーワード検索結果の追加|追加"), ChooserAnswer::s_caption);
    // With the favourites empty, the chooser offers only the top: entries go there.
    ::SendMessageA(Item(IDC_KEYWORD_SELECT_ALL), BM_CLICK, 0, 0);
    ChooserAnswer::Arm(0, "");
    ::SendMessageA(Item(IDC_KEYWORD_ADD), BM_CLICK, 0, 0);
    PumpMessages(3);
  });
  const int nMenya = FindEntry(m_siteList, "A\\B\\麺屋日記.rssitem");
  ASSERT_GE(nMenya, 0);
  EXPECT_EQ(Url("/feeds/menya.xml"), Str(m_siteList.GetAt(nMenya).Url));
  EXPECT_EQ(SITE_KIND_RSS, m_siteList.GetAt(nMenya).Kind);
  EXPECT_EQ(S("麺屋日記"), Str(m_siteList.GetAt(nMenya).Name));
  EXPECT_LT(FindEntry(m_siteList, "A\\B\\既に登録済み.rssitem"), 0) << "the list refuses an address it holds";
  EXPECT_EQ(4, m_siteList.GetCount());
  EXPECT_EQ(5, m_favorites.GetCount());
  EXPECT_GE(FindEntry(m_favorites, "らーめん探訪.rssitem"), 0);
  EXPECT_GE(FindEntry(m_favorites, "既に登録済み.rssitem"), 0) << "the favourites do not hold it";
}

TEST_F(KeywordPageTest, ADoubleClickedResultIsPreviewedAndItsWebArticlesOpen) {
  RouteTokyoRamen();
  RouteFeed("/feeds/menya.xml");
  std::vector<CFeedItem> articles;
  std::vector<int> dateLabelPixels, datePixels;
  Run([&] {
    Search("東京 ラーメン");
    ASSERT_TRUE(WaitForSearchEnd());
    DoubleClickResult(0);
    CFeedListBox& preview = m_page.Preview();
    ASSERT_TRUE(PumpUntil([&] { return preview.GetCount() == 3; }));
    for (int i = 0; i < preview.GetCount(); ++i) {
      CFeedItem item;
      EXPECT_TRUE(preview.GetRowItem(i, item));
      articles.push_back(item);
      RECT rc;
      preview.GetItemRect(i, &rc);
      EXPECT_EQ(33, rc.bottom - rc.top);
    }
    CFeedItem past;
    EXPECT_FALSE(preview.GetRowItem(3, past));
    // A double-click on a row opens its article.
    for (int i = 0; i < preview.GetCount(); ++i) {
      RECT rc;
      preview.GetItemRect(i, &rc);
      const LPARAM point = MAKELPARAM(rc.left + 20, rc.top + 10);
      preview.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, point);
      preview.SendMessage(WM_LBUTTONUP, 0, point);
      preview.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, point);
      preview.SendMessage(WM_LBUTTONUP, 0, point);
    }
    preview.SetCurSel(0);
    ::RedrawWindow(m_sheet.m_hWnd, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpMessages();
    EXPECT_TRUE(SaveScreen("keywordpage.bmp"));
    // The row of 1999 shows its date label but no date.
    CPicture screen;
    ASSERT_TRUE(CaptureScreen(screen));
    for (int i : {0, 2}) {
      RECT rc;
      preview.GetItemRect(i, &rc);
      ::MapWindowPoints(preview.m_hWnd, NULL, reinterpret_cast<POINT*>(&rc), 2);
      const int x = rc.left + 6, y = rc.top + 6;
      dateLabelPixels.push_back(CountPixels(screen, {x, y, x + 50, y + 15}, 0xEF93BB));  // RGB(239, 147, 187)
      datePixels.push_back(CountPixels(screen, {x + 50, y, x + 155, y + 15}, 0x717475));  // RGB(113, 116, 117)
    }
  });
  // An assertion inside the script ends only the script: what it gathered is checked for size.
  ASSERT_EQ(3u, articles.size());
  ASSERT_EQ(2u, dateLabelPixels.size());
  ASSERT_EQ(2u, datePixels.size());
  EXPECT_NE(0, dateLabelPixels[0]);
  EXPECT_NE(0, dateLabelPixels[1]);
  EXPECT_NE(0, datePixels[0]);
  EXPECT_EQ(0, datePixels[1]);
  EXPECT_EQ(S("東京の一杯"), Str(articles[0].Title));
  EXPECT_EQ("http://blog.test/menya/1 a", Str(articles[0].Link));
  EXPECT_EQ(S("食"), Str(articles[0].Subject));
  EXPECT_EQ(S("醤油"), Str(articles[0].Description));
  EXPECT_EQ(S("麺屋日記"), Str(articles[0].SiteName));
  EXPECT_EQ(2006, articles[0].Date.GetYear());
  EXPECT_EQ(S("危ない記事"), Str(articles[1].Title));
  EXPECT_EQ(1999, articles[2].Date.GetYear());
  // The script link opens nothing; the blank of the first is encoded.
  EXPECT_EQ((std::vector<std::string>{"http://blog.test/menya/1%20a", "http://blog.test/menya/old"}), m_page.opened);
}

TEST_F(KeywordPageTest, AFeedThatCannotBeFetchedLeavesThePreviewEmpty) {
  RouteTokyoRamen();
  RouteFeed("/feeds/menya.xml");
  bool bPreviewed = false, bEmptied = false;
  Run([&] {
    Search("東京 ラーメン");
    ASSERT_TRUE(WaitForSearchEnd());
    DoubleClickResult(0);
    bPreviewed = PumpUntil([this] { return m_page.Preview().GetCount() == 3; });
    DoubleClickResult(1);  // /feeds/tanbou.xml is not served
    bEmptied = PumpUntil([this] { return m_page.Preview().GetCount() == 0; });
  });
  EXPECT_TRUE(bPreviewed);
  EXPECT_TRUE(bEmptied);
}
}  // namespace
