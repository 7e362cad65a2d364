// The whole update chain in the real program: a data folder prepared here, the demo feed server
// on 127.0.0.1 (started by updatechain_e2e.py, which passes its address), the program under the
// test display. New arrivals must be filed into both lists, the favourites pass must fill the
// notice display with one article after another (read back from the screen's pixels), a picture
// must reach the pane, and the files written at exit must hold what the run produced (always-on-top
// is turned off during the run, so the options file shows the program's own save). Beside it, the
// register/delete sheet opened from the panel and a feed file opened from the tray.
// The loopback server needs winsock2.h ahead of windows.h.
#include "tests/support/loopback_http_server.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <commctrl.h>
#include <tlhelp32.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../feedcore/rsstest_support.h"
#include "../support/tempfolder.h"
#include "feedcore/updatecheckthread.h"
#include "resources/resource.h"

namespace {

const char kPanelCaption[] = "Tide Lark";
const RECT kLedRect = {88, 8, 323, 65};  // in the panel's client area, normal mode
const RECT kPaneRect = {2, 2, 66, 50};

std::string Env(const char* name) {
  const char* value = getenv(name);
  return value ? value : "";
}

std::string SjisText(const char* utf8) { return Encode(utf8, 932); }

// One site-list line as the program writes it.
std::string SiteLine(const std::string& name, const std::string& url, const std::string& path, int siteId = 0,
                     int hidden = 0) {
  std::ostringstream line;
  line << "0\t" << name << "\t" << url << "\t" << path << "\t1970/01/01 00:00:00\t1970/01/01 00:00:00\t808080\t-1\t0\t0\t"
       << siteId << "\t\t" << hidden << "\r\n";
  return line.str();
}

struct SiteLineFields {
  std::string name, url, path, lastModified;
  int hidden = 0;
};

std::vector<SiteLineFields> ReadSiteLines(const std::string& bytes) {
  std::vector<SiteLineFields> lines;
  std::istringstream in(bytes);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::vector<std::string> fields;
    std::istringstream cut(line);
    std::string field;
    while (std::getline(cut, field, '\t')) fields.push_back(field);
    if (fields.size() < 13) fields.resize(13);
    SiteLineFields f;
    f.name = fields[1];
    f.url = fields[2];
    f.path = fields[3];
    f.lastModified = fields[4];
    f.hidden = atoi(fields[12].c_str());
    lines.push_back(f);
  }
  return lines;
}

std::set<std::string> PathsOf(const std::vector<SiteLineFields>& lines) {
  std::set<std::string> paths;
  for (const SiteLineFields& line : lines) paths.insert(line.path);
  return paths;
}

// The screen's pixels of a rectangle of a window's client area (0x00RRGGBB).
std::vector<DWORD> CaptureClient(HWND hWnd, const RECT& rc) {
  POINT origin = {rc.left, rc.top};
  ClientToScreen(hWnd, &origin);
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  std::vector<DWORD> pixels(static_cast<size_t>(w * h));
  HDC hScreen = GetDC(NULL);
  HDC hMem = CreateCompatibleDC(hScreen);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* pBits = NULL;
  HBITMAP hBitmap = CreateDIBSection(hMem, &bi, DIB_RGB_COLORS, &pBits, NULL, 0);
  HGDIOBJ hOld = SelectObject(hMem, hBitmap);
  BitBlt(hMem, 0, 0, w, h, hScreen, origin.x, origin.y, SRCCOPY);
  GdiFlush();
  memcpy(pixels.data(), pBits, pixels.size() * sizeof(DWORD));
  SelectObject(hMem, hOld);
  DeleteObject(hBitmap);
  DeleteDC(hMem);
  ReleaseDC(NULL, hScreen);
  for (DWORD& p : pixels) p &= 0xFFFFFF;
  return pixels;
}

int CountOf(const std::vector<DWORD>& pixels, DWORD colour) {
  int n = 0;
  for (DWORD p : pixels) n += p == colour;
  return n;
}

// An article on the display: its title line in the blue title colour and its description in
// black, each at least a few glyphs' worth of pixels.
bool ShowsText(const std::vector<DWORD>& led) {
  int nBlue = 0, nDark = 0;
  for (DWORD p : led) {
    const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
    nBlue += b > r + 80 && b > g + 80;
    nDark += r < 0x60 && g < 0x60 && b < 0x60;
  }
  return nBlue >= 40 && nDark >= 40;
}

// The idle pane is the light grey 0xF0F0F0 behind "Now Printing"; a picture is anything else.
bool ShowsPicture(const std::vector<DWORD>& pane) {
  return CountOf(pane, 0xF0F0F0) < static_cast<int>(pane.size()) / 4 &&
         CountOf(pane, 0x000000) < static_cast<int>(pane.size()) * 9 / 10;
}

HWND FindPanelOf(DWORD dwProcessId) {
  for (HWND hWnd = FindWindowExA(NULL, NULL, "#32770", kPanelCaption); hWnd;
       hWnd = FindWindowExA(NULL, hWnd, "#32770", kPanelCaption)) {
    DWORD dwOwner = 0;
    GetWindowThreadProcessId(hWnd, &dwOwner);
    if (dwOwner == dwProcessId) return hWnd;
  }
  return NULL;
}

class UpdateChainTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_feeds = Env("TIDELARK_E2E_FEEDS");
    ASSERT_FALSE(m_feeds.empty()) << "run through updatechain_e2e.py, which starts the feed server";
    ASSERT_TRUE(CopyFileA(TIDELARK_PROGRAM, m_data.PathOf("tidelark.exe").c_str(), FALSE));
    m_data.WriteBytes("tidelark.ini", "[Services]\r\nNewArrivalsFeed=" + m_feeds + "/newarrivals.xml\r\n");
    m_data.WriteBytes("tidelark.option", "<getfeednum>=\"3\"\n<fadeout>=\"0\"\n<topmost>=\"1\"\n");
    const std::string newArrivals = SjisText("新着情報\\");
    // A new-arrivals favourite from an earlier run is dropped at start and is not in the feed.
    m_data.WriteBytes("favorite.rsssite",
                      SiteLine(SjisText("潮見町ニュース"), m_feeds + "/feeds/tidemachi.xml",
                               SjisText("潮見町ニュース.rssitem")) +
                          SiteLine(SjisText("古いサイト"), m_feeds + "/feeds/gone.xml",
                                   newArrivals + SjisText("古いサイト.rssitem"), 900));
    // The user removed this featured site: it stays hidden and is not filed as a favourite.
    m_data.WriteBytes("regist.rsssite",
                      SiteLine(SjisText("港町カフェ日記"), m_feeds + "/feeds/harbor-cafe.xml",
                               SjisText("特選ブログ情報\\商業\\港町カフェ日記.rssitem"), 1006, 1));
  }

  void TearDown() override {
    if (m_process.hProcess) {
      if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(m_process.hProcess, 1);
      CloseHandle(m_process.hProcess);
      CloseHandle(m_process.hThread);
    }
  }

  void StartProgram() {
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    std::string command = "\"" + m_data.PathOf("tidelark.exe") + "\"";
    ASSERT_TRUE(CreateProcessA(NULL, &command[0], NULL, NULL, FALSE, 0, NULL, m_data.Path().c_str(), &si, &m_process));
    for (int i = 0; i < 300 && !m_hPanel; ++i) {
      Sleep(100);
      m_hPanel = FindPanelOf(m_process.dwProcessId);
    }
    ASSERT_NE(m_hPanel, (HWND)NULL) << "the panel did not appear";
  }

  // The program started with a new-arrivals feed whose server sends its header one line a
  // second, for ever (or behaves as another hostile server does), and the first pass inside that
  // request; the favourites file it read is gone, so what is there at the end the program wrote.
  void StartWithAHungPass(LoopbackHttpServer& hostile,
                          LoopbackHttpServer::Behaviour behaviour = LoopbackHttpServer::Behaviour::TrickleHeader) {
    LoopbackHttpServer::Response hostileFeed;
    hostileFeed.behaviour = behaviour;
    hostile.Route("/newarrivals.xml", hostileFeed);
    m_data.WriteBytes("tidelark.ini", "[Services]\r\nNewArrivalsFeed=" + hostile.Url("/newarrivals.xml") + "\r\n");
    StartProgram();
    ASSERT_FALSE(HasFatalFailure());
    for (int i = 0; i < 300 && hostile.Requests().empty(); ++i) Sleep(100);
    ASSERT_FALSE(hostile.Requests().empty()) << "the pass did not start";
    Sleep(2000);  // well inside the request
    ASSERT_TRUE(DeleteFileA(m_data.PathOf("favorite.rsssite").c_str()));
  }

  void PressNext() {
    PostMessageA(m_hPanel, WM_COMMAND, MAKEWPARAM(IDC_NEXT, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(m_hPanel, IDC_NEXT)));
  }

  // Waits for the display to hold still on text (an article that has slid into place); false
  // when none comes in time.
  bool WaitForHeldArticle(std::vector<DWORD>& led, std::vector<DWORD>& pane, DWORD dwTimeout) {
    std::vector<DWORD> previous;
    for (DWORD dwStart = GetTickCount(); GetTickCount() - dwStart < dwTimeout; Sleep(200)) {
      led = CaptureClient(m_hPanel, kLedRect);
      if (ShowsText(led) && led == previous) {
        pane = CaptureClient(m_hPanel, kPaneRect);
        return true;
      }
      previous = led;
    }
    return false;
  }

  // Tells the program to exit from the tray and waits for its end, at most dwLimit ms: the
  // milliseconds it took (printed), or INFINITE when it did not end.
  DWORD ExitAndTime(DWORD dwLimit) {
    HWND hFrame = GetWindow(m_hPanel, GW_OWNER);
    const DWORD dwStart = GetTickCount();
    PostMessageA(hFrame, WM_COMMAND, ID_TRAY_EXIT, 0);
    if (WaitForSingleObject(m_process.hProcess, dwLimit) != WAIT_OBJECT_0) return INFINITE;
    const DWORD dwTook = GetTickCount() - dwStart;
    printf("the program ended %lu ms after it was told to exit\n", static_cast<unsigned long>(dwTook));
    return dwTook;
  }

  void EndProgram() {
    HWND hFrame = GetWindow(m_hPanel, GW_OWNER);
    ASSERT_NE(hFrame, (HWND)NULL);
    PostMessageA(hFrame, WM_COMMAND, ID_TRAY_EXIT, 0);
    // A fetch under way may take its whole receive timeout to give up.
    ASSERT_EQ(WaitForSingleObject(m_process.hProcess, 60000), WAIT_OBJECT_0) << "the program did not end";
    DWORD dwExitCode = 1;
    GetExitCodeProcess(m_process.hProcess, &dwExitCode);
    EXPECT_EQ(dwExitCode, 0u);
  }

  std::string m_feeds;
  TestTempFolder m_data;
  PROCESS_INFORMATION m_process = {};
  HWND m_hPanel = NULL;
};

TEST_F(UpdateChainTest, FilesNewArrivalsRotatesArticlesAndSavesAtExit) {
  // The demo's setting: the articles' pictures come from its server on this machine.
  m_data.WriteBytes("tidelark.ini", "[Services]\r\nNewArrivalsFeed=" + m_feeds + "/newarrivals.xml\r\nLoopbackMedia=1\r\n");
  StartProgram();
  ASSERT_FALSE(HasFatalFailure());

  // Articles in turn: each held article differs from every one before it.
  std::vector<std::vector<DWORD>> seen;
  int nPictures = 0;
  for (int n = 0; n < 4; ++n) {
    std::vector<DWORD> led, pane;
    ASSERT_TRUE(WaitForHeldArticle(led, pane, 60000)) << "no article held on the display, after " << n;
    for (const auto& earlier : seen) EXPECT_NE(led, earlier) << "article " << n << " repeats one before it";
    seen.push_back(led);
    nPictures += ShowsPicture(pane);
    PressNext();
    Sleep(300);  // the next article starts below the display
  }
  EXPECT_GE(nPictures, 1) << "no article brought its picture to the pane";
  // Turned off during the run: only the program's own save at exit can write it so.
  SendMessageA(GetWindow(m_hPanel, GW_OWNER), WM_COMMAND, ID_ALWAYS_ON_TOP, 0);
  EXPECT_EQ(GetWindowLongA(m_hPanel, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  EndProgram();
  ASSERT_FALSE(HasFatalFailure());

  const std::string featured = SjisText("特選ブログ情報\\");
  const std::string newArrivals = SjisText("新着情報\\");
  std::vector<SiteLineFields> favorites = ReadSiteLines(m_data.ReadBytes("favorite.rsssite"));
  std::set<std::string> expectedFavorites = {SjisText("潮見町ニュース.rssitem")};
  for (const char* name : {"棚田だより", "下町ものづくり工房", "鉄道旅ノート", "湯けむり温泉めぐり", "星空観測クラブ"})
    expectedFavorites.insert(newArrivals + SjisText(name) + ".rssitem");
  EXPECT_EQ(PathsOf(favorites), expectedFavorites);
  // The favourites pass wrote the server's Last-Modified back before the list was saved.
  for (const SiteLineFields& favorite : favorites)
    EXPECT_NE(favorite.lastModified, "1970/01/01 00:00:00") << favorite.path;

  std::vector<SiteLineFields> siteList = ReadSiteLines(m_data.ReadBytes("regist.rsssite"));
  std::set<std::string> expectedSites = {featured + SjisText("商業\\港町カフェ日記.rssitem")};
  const char* const filed[][2] = {{"水産・農林業", "棚田だより"},     {"製造業", "下町ものづくり工房"},
                                  {"運輸・情報通信業", "鉄道旅ノート"}, {"サービス業", "湯けむり温泉めぐり"},
                                  {"その他", "星空観測クラブ"}};
  for (const auto& site : filed) expectedSites.insert(featured + SjisText(site[0]) + "\\" + SjisText(site[1]) + ".rssitem");
  EXPECT_EQ(PathsOf(siteList), expectedSites);
  for (const SiteLineFields& site : siteList)
    EXPECT_EQ(site.hidden, site.path == featured + SjisText("商業\\港町カフェ日記.rssitem") ? 1 : 0) << site.path;

  const std::string options = m_data.ReadBytes("tidelark.option");
  EXPECT_NE(options.find("<topmost>=\"0\""), std::string::npos) << options;
  EXPECT_EQ(options.find("<topmost>=\"1\""), std::string::npos) << options;
  // Kept from the file the test wrote, and the keys it left out written with their defaults.
  EXPECT_NE(options.find("<getfeednum>=\"3\""), std::string::npos) << options;
  EXPECT_NE(options.find("<interval>=\"15\""), std::string::npos) << options;
}

// A window of the process with this caption, waited for.
HWND WaitForWindowOf(DWORD dwProcessId, const std::string& caption, DWORD dwTimeout) {
  for (DWORD dwStart = GetTickCount(); GetTickCount() - dwStart < dwTimeout; Sleep(100)) {
    for (HWND hWnd = FindWindowExA(NULL, NULL, NULL, caption.c_str()); hWnd;
         hWnd = FindWindowExA(NULL, hWnd, NULL, caption.c_str())) {
      DWORD dwOwner = 0;
      GetWindowThreadProcessId(hWnd, &dwOwner);
      if (dwOwner == dwProcessId) return hWnd;
    }
  }
  return NULL;
}

bool WaitUntil(const std::function<bool()>& condition, DWORD dwTimeout) {
  for (DWORD dwStart = GetTickCount(); GetTickCount() - dwStart < dwTimeout; Sleep(100))
    if (condition()) return true;
  return false;
}

void Click(HWND hDialog, int nID) {
  PostMessageA(hDialog, WM_COMMAND, MAKEWPARAM(nID, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hDialog, nID)));
}

// Clips that trickle in for ever, so the pane's copy of one runs (and the panel pumps) until its
// deadline: five articles from one feed, each with a clip of its own, on the server's /clips.xml.
void ServeArticlesWithTrickledClips(LoopbackHttpServer& media) {
  LoopbackHttpServer::Response clip;
  clip.behaviour = LoopbackHttpServer::Behaviour::Trickle;
  clip.headers = "Content-Type: video/x-msvideo\r\n";
  std::string items;
  for (int i = 1; i <= 5; ++i) {
    const std::string path = "/clip" + std::to_string(i) + ".avi";
    media.Route(path, clip);
    items += "<item><title>Clip " + std::to_string(i) + "</title><description><![CDATA[<a href=\"" + media.Url(path) +
             "\">clip</a>]]></description><pubDate>Tue, 01 Dec 2026 1" + std::to_string(i) + ":00:00 GMT</pubDate></item>";
  }
  LoopbackHttpServer::Response feed;
  feed.headers = "Content-Type: text/xml\r\n";
  feed.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>clips</title>"
              "<link>http://127.0.0.1/</link><description>d</description>" + items + "</channel></rss>";
  media.Route("/clips.xml", feed);
}

// The clips the server was asked for, and how often each.
std::map<std::string, int> ClipRequests(const LoopbackHttpServer& media) {
  std::map<std::string, int> clips;
  for (const std::string& request : media.Requests())
    if (request.find("/clip") != std::string::npos && request.find(".avi") != std::string::npos) ++clips[request];
  return clips;
}

// A clip asked for twice: the reach check's request, then the copy's.
bool AClipIsBeingCopied(const LoopbackHttpServer& media) {
  for (const auto& clip : ClipRequests(media))
    if (clip.second >= 2) return true;
  return false;
}

// The rotation counts as running from the start of its first step: the pass ends while the first
// article's media check still pumps, and its end brings no second article (and no second fetch)
// on top of the first. The worker, let go at once by the first articles' notice, ended meanwhile.
TEST_F(UpdateChainTest, APassEndingDuringTheFirstMediaCheckBringsNoSecondArticle) {
  LoopbackHttpServer media;
  ServeArticlesWithTrickledClips(media);
  m_data.WriteBytes("tidelark.ini", "[Services]\r\nNewArrivalsFeed=" + m_feeds + "/none.xml\r\nLoopbackMedia=1\r\n");
  // Five articles from the one favourite: the notice of the first articles comes from it.
  m_data.WriteBytes("tidelark.option", "<getfeednum>=\"5\"\n<fadeout>=\"0\"\n");
  m_data.WriteBytes("favorite.rsssite", SiteLine("Clips", media.Url("/clips.xml"), "Clips.rssitem"));
  StartProgram();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(WaitUntil([&media] { return AClipIsBeingCopied(media); }, 60000)) << "no article's clip was fetched";
  // The article stays: from here on only the pass's end could bring the next one.
  DWORD_PTR result = 0;
  ASSERT_TRUE(SendMessageTimeoutA(m_hPanel, WM_COMMAND, MAKEWPARAM(IDC_STOP, BN_CLICKED),
                                  reinterpret_cast<LPARAM>(GetDlgItem(m_hPanel, IDC_STOP)), SMTO_NORMAL, 2000, &result));
  // The pass's end came during the media check and turned the button on again.
  HWND hRegister = GetDlgItem(m_hPanel, IDC_REGISTER);
  EXPECT_TRUE(WaitUntil([hRegister] { return IsWindowEnabled(hRegister) != FALSE; }, 5000))
      << "the pass's end was not followed up during the first media check";
  EXPECT_EQ(ClipRequests(media).size(), 1u) << "a second article's clip was fetched during the first's";
}

// The register/delete sheet opened from the panel: a feed added there and confirmed with OK is
// fetched by the favourites pass that OK starts, shown on the display and saved at exit.
class RegisterSheetTest : public UpdateChainTest {
protected:
  void SetUp() override {
    UpdateChainTest::SetUp();
    // No new arrivals and no favourites: every article shown afterwards is the added feed's.
    m_data.WriteBytes("tidelark.ini", "[Services]\r\nNewArrivalsFeed=" + m_feeds + "/none.xml\r\n");
    m_data.WriteBytes("favorite.rsssite", "");
    m_data.WriteBytes("tidelark.option", "<getfeednum>=\"3\"\n<fadeout>=\"0\"\n<bootupchk>=\"1\"\n");
  }

  // The new-arrivals feed on a server that reads the request and never answers: the start-up's
  // pass runs until the server goes.
  std::unique_ptr<LoopbackHttpServer> SilentNewArrivalsFeed() {
    auto server = std::make_unique<LoopbackHttpServer>();
    LoopbackHttpServer::Response never;
    never.behaviour = LoopbackHttpServer::Behaviour::Silent;
    server->Route("/newarrivals.xml", never);
    m_data.WriteBytes("tidelark.ini", "[Services]\r\nNewArrivalsFeed=" + server->Url("/newarrivals.xml") + "\r\n");
    return server;
  }

  // The favourites page's form filled with a feed, and Add pressed.
  void AddFeedOnPage(HWND hPage, const std::string& name, const std::string& address) {
    Click(hPage, IDC_FAVORITES_RSS_KIND);
    SendMessageA(GetDlgItem(hPage, IDC_FAVORITES_NAME), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
    SendMessageA(GetDlgItem(hPage, IDC_FAVORITES_URL), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(address.c_str()));
    HWND hAdd = GetDlgItem(hPage, IDC_FAVORITES_ADD);
    ASSERT_TRUE(WaitUntil([hAdd] { return IsWindowEnabled(hAdd) != FALSE; }, 5000));
    Click(hPage, IDC_FAVORITES_ADD);
  }
};

TEST_F(RegisterSheetTest, AFeedAddedInTheSheetIsShownByTheNextPassAndSavedAtExit) {
  StartProgram();
  ASSERT_FALSE(HasFatalFailure());
  HWND hRegister = GetDlgItem(m_hPanel, IDC_REGISTER);
  ASSERT_TRUE(WaitUntil([hRegister] { return IsWindowEnabled(hRegister) != FALSE; }, 60000))
      << "the first pass did not end";
  Click(m_hPanel, IDC_REGISTER);
  HWND hSheet = WaitForWindowOf(m_process.dwProcessId, SjisText("登録／削除"), 15000);
  ASSERT_NE(hSheet, (HWND)NULL) << "the sheet did not open";
  HWND hPage = reinterpret_cast<HWND>(SendMessageA(hSheet, PSM_GETCURRENTPAGEHWND, 0, 0));
  ASSERT_NE(hPage, (HWND)NULL);
  const std::string name = SjisText("湯けむり温泉めぐり");
  const std::string address = m_feeds + "/feeds/onsen.xml";
  AddFeedOnPage(hPage, name, address);
  ASSERT_FALSE(HasFatalFailure());
  HWND hTree = GetDlgItem(hPage, IDC_FAVORITES_TREE);
  ASSERT_TRUE(WaitUntil([hTree] { return SendMessageA(hTree, TVM_GETCOUNT, 0, 0) == 1; }, 5000));
  PostMessageA(hSheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
  ASSERT_TRUE(WaitUntil([hSheet] { return !IsWindow(hSheet); }, 15000));

  std::vector<DWORD> led, pane;
  EXPECT_TRUE(WaitForHeldArticle(led, pane, 60000)) << "no article of the added feed reached the display";
  EndProgram();
  ASSERT_FALSE(HasFatalFailure());
  std::vector<SiteLineFields> favorites = ReadSiteLines(m_data.ReadBytes("favorite.rsssite"));
  ASSERT_EQ(favorites.size(), 1u);
  EXPECT_EQ(favorites[0].name, name);
  EXPECT_EQ(favorites[0].url, address);
  EXPECT_EQ(favorites[0].path, name + ".rssitem");
  EXPECT_NE(favorites[0].lastModified, "1970/01/01 00:00:00") << "the pass after OK fetched it";
}

// While a pass is running, OK of the sheet saves nothing and says why; the edits stay in memory
// and reach the file at exit. The new-arrivals feed never answers, so the first pass runs on.
TEST_F(RegisterSheetTest, OkWhileAPassRunsIsRefusedAndTheEditsAreSavedOnlyAtExit) {
  std::unique_ptr<LoopbackHttpServer> silent = SilentNewArrivalsFeed();
  StartProgram();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_FALSE(IsWindowEnabled(GetDlgItem(m_hPanel, IDC_REGISTER))) << "the button is off while the pass runs";
  // The command itself, as the tray or a keyboard could give it while the button is off.
  Click(m_hPanel, IDC_REGISTER);
  HWND hSheet = WaitForWindowOf(m_process.dwProcessId, SjisText("登録／削除"), 15000);
  ASSERT_NE(hSheet, (HWND)NULL) << "the sheet did not open";
  HWND hPage = reinterpret_cast<HWND>(SendMessageA(hSheet, PSM_GETCURRENTPAGEHWND, 0, 0));
  const std::string name = "Kept";
  const std::string address = m_feeds + "/feeds/stars.xml";
  AddFeedOnPage(hPage, name, address);
  ASSERT_FALSE(HasFatalFailure());
  PostMessageA(hSheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
  HWND hBox = WaitForWindowOf(m_process.dwProcessId, SjisText("インフォメーション"), 15000);
  ASSERT_NE(hBox, (HWND)NULL) << "no refusal";
  char text[256] = "";
  GetDlgItemTextA(hBox, 0xFFFF, text, sizeof text);
  EXPECT_EQ(std::string(text), SjisText("記事取得中のため登録・削除の処理は中止します"));
  EXPECT_EQ(m_data.ReadBytes("favorite.rsssite"), "") << "nothing is saved on OK";
  PostMessageA(hBox, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitUntil([hBox] { return !IsWindow(hBox); }, 15000));
  silent.reset();  // the pass's fetch fails now, and the program can end at once
  EndProgram();
  ASSERT_FALSE(HasFatalFailure());
  std::vector<SiteLineFields> favorites = ReadSiteLines(m_data.ReadBytes("favorite.rsssite"));
  ASSERT_EQ(favorites.size(), 1u) << "the edits stayed in memory";
  EXPECT_EQ(favorites[0].url, address);
}

// Quitting never waits on the network: the new-arrivals feed's server sends its header one line a
// second, for ever, so the first pass hangs in its first request. Told to exit then, the program
// is gone at once and has written the lists (the test deleted the file the program read).
TEST_F(UpdateChainTest, ExitDuringAHungFetchEndsAtOnceAndSavesTheLists) {
  LoopbackHttpServer hostile;
  StartWithAHungPass(hostile);
  ASSERT_FALSE(HasFatalFailure());
  HWND hFrame = GetWindow(m_hPanel, GW_OWNER);
  PostMessageA(hFrame, WM_COMMAND, ID_TRAY_EXIT, 0);
  // The hung request would hold the program for ever; the exit itself takes a tenth of a second
  // here (the test display's windows are unmanaged: scripts/common.sh says why).
  EXPECT_EQ(WaitForSingleObject(m_process.hProcess, 8000), WAIT_OBJECT_0) << "the program waited for the fetch";
  ASSERT_EQ(WaitForSingleObject(m_process.hProcess, 30000), WAIT_OBJECT_0);
  std::vector<SiteLineFields> favorites = ReadSiteLines(m_data.ReadBytes("favorite.rsssite"));
  ASSERT_EQ(favorites.size(), 1u) << "the new-arrivals favourite of the earlier run is dropped at start";
  EXPECT_EQ(favorites[0].path, SjisText("潮見町ニュース.rssitem"));
}

// A server that sends header lines without end, as fast as they go, holds neither the program's
// memory nor its exit: told to exit once its pass has reached that server, the program is gone
// at once and has written the lists whole.
TEST_F(UpdateChainTest, ExitDuringAFetchOfAHeadWithoutEndEndsAtOnceAndSavesTheLists) {
  LoopbackHttpServer hostile;
  StartWithAHungPass(hostile, LoopbackHttpServer::Behaviour::EndlessHeader);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(DeleteFileA(m_data.PathOf("regist.rsssite").c_str()));
  const DWORD dwTook = ExitAndTime(30000);
  ASSERT_NE(dwTook, INFINITE);
  EXPECT_LT(dwTook, 8000u) << "the program waited for the fetch";
  std::vector<SiteLineFields> favorites = ReadSiteLines(m_data.ReadBytes("favorite.rsssite"));
  ASSERT_EQ(favorites.size(), 1u);
  EXPECT_EQ(favorites[0].path, SjisText("潮見町ニュース.rssitem"));
  std::vector<SiteLineFields> sites = ReadSiteLines(m_data.ReadBytes("regist.rsssite"));
  ASSERT_EQ(sites.size(), 1u) << "the site list is written whole";
  EXPECT_EQ(sites[0].hidden, 1);
}

// Long lists and a request under way at the exit: the new-arrivals feed's server sends its head
// one line a second, without end, so the request would last until its deadline (120 s). Told to
// exit while that server is still sending, the program is gone long before and has written every
// line of both lists (it read the files the test then deleted).
TEST_F(UpdateChainTest, ExitInsideARequestForAHeadWithoutEndWritesLongListsWhole) {
  std::string favoritesBefore, sitesBefore;
  for (int i = 0; i < 300; ++i) {
    const std::string n = std::to_string(i);
    favoritesBefore += SiteLine("Favourite " + n, m_feeds + "/feeds/f" + n + ".xml", "Favourite " + n + ".rssitem");
    sitesBefore += SiteLine("Site " + n, m_feeds + "/feeds/s" + n + ".xml",
                            SjisText("特選ブログ情報\\商業\\") + "Site " + n + ".rssitem", 2000 + i, i % 2);
  }
  m_data.WriteBytes("favorite.rsssite", favoritesBefore);
  m_data.WriteBytes("regist.rsssite", sitesBefore);
  LoopbackHttpServer hostile;
  StartWithAHungPass(hostile);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(DeleteFileA(m_data.PathOf("regist.rsssite").c_str()));
  const size_t nStreamed = hostile.StreamedBytes();
  ASSERT_TRUE(WaitUntil([&] { return hostile.StreamedBytes() > nStreamed; }, 5000))
      << "the server no longer sends: the request is not under way";
  const DWORD dwTook = ExitAndTime(60000);
  ASSERT_NE(dwTook, INFINITE);
  EXPECT_LT(dwTook, 20000u) << "the program waited for the request";
  struct List {
    const char* file;
    const std::string& before;
  } lists[] = {{"favorite.rsssite", favoritesBefore}, {"regist.rsssite", sitesBefore}};
  for (const List& list : lists) {
    SCOPED_TRACE(list.file);
    const std::vector<SiteLineFields> written = ReadSiteLines(m_data.ReadBytes(list.file));
    const std::vector<SiteLineFields> expected = ReadSiteLines(list.before);
    ASSERT_EQ(written.size(), expected.size());
    for (size_t i = 0; i < written.size(); ++i) {
      EXPECT_EQ(written[i].name, expected[i].name);
      EXPECT_EQ(written[i].url, expected[i].url);
      EXPECT_EQ(written[i].path, expected[i].path);
      EXPECT_EQ(written[i].hidden, expected[i].hidden);
    }
  }
}

// The end of the session likewise: the frame's WM_ENDSESSION saves everything at once, without
// waiting for the hung fetch.
TEST_F(UpdateChainTest, EndOfSessionDuringAHungFetchSavesAtOnce) {
  LoopbackHttpServer hostile;
  StartWithAHungPass(hostile);
  ASSERT_FALSE(HasFatalFailure());
  HWND hFrame = GetWindow(m_hPanel, GW_OWNER);
  PostMessageA(hFrame, WM_ENDSESSION, TRUE, 0);
  EXPECT_TRUE(WaitUntil([this] { return !m_data.ReadBytes("favorite.rsssite").empty(); }, 2000))
      << "the end of the session waited for the fetch";
  std::vector<SiteLineFields> favorites = ReadSiteLines(m_data.ReadBytes("favorite.rsssite"));
  ASSERT_EQ(favorites.size(), 1u);
  EXPECT_EQ(favorites[0].path, SjisText("潮見町ニュース.rssitem"));
}

// Exit while the sheet is open saves the lists as they were before it: an entry added there and
// never confirmed with OK is not in the file, the entries that were are.
TEST_F(RegisterSheetTest, ExitWithTheSheetOpenSavesOnlyWhatWasConfirmed) {
  const std::string kept = SiteLine("Kept", m_feeds + "/feeds/stars.xml", "Kept.rssitem");
  m_data.WriteBytes("favorite.rsssite", kept);
  StartProgram();
  ASSERT_FALSE(HasFatalFailure());
  Click(m_hPanel, IDC_REGISTER);
  HWND hSheet = WaitForWindowOf(m_process.dwProcessId, SjisText("登録／削除"), 15000);
  ASSERT_NE(hSheet, (HWND)NULL) << "the sheet did not open";
  HWND hPage = reinterpret_cast<HWND>(SendMessageA(hSheet, PSM_GETCURRENTPAGEHWND, 0, 0));
  const std::string name = "Unconfirmed";
  const std::string address = m_feeds + "/feeds/onsen.xml";
  AddFeedOnPage(hPage, name, address);
  ASSERT_FALSE(HasFatalFailure());
  HWND hTree = GetDlgItem(hPage, IDC_FAVORITES_TREE);
  ASSERT_TRUE(WaitUntil([hTree] { return SendMessageA(hTree, TVM_GETCOUNT, 0, 0) == 2; }, 5000));
  EndProgram();
  ASSERT_FALSE(HasFatalFailure());
  std::vector<SiteLineFields> favorites = ReadSiteLines(m_data.ReadBytes("favorite.rsssite"));
  ASSERT_EQ(favorites.size(), 1u) << m_data.ReadBytes("favorite.rsssite");
  EXPECT_EQ(favorites[0].name, "Kept");
}

// The tray's "xmlファイルを開く": a feed file opened there is shown in place of the favourites,
// which are then not saved at exit.
TEST_F(UpdateChainTest, AFeedFileOpenedFromTheTrayIsShownAndTheFavouritesStayUntouched) {
  m_data.WriteBytes("opened.xml",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>file</title>"
                    "<link>http://127.0.0.1/</link><description>d</description>"
                    "<item><title>Opened article one</title><description>From the opened file</description>"
                    "<pubDate>Tue, 01 Dec 2026 10:00:00 GMT</pubDate></item>"
                    "<item><title>Opened article two</title><description>From the opened file</description>"
                    "<pubDate>Tue, 01 Dec 2026 11:00:00 GMT</pubDate></item>"
                    "</channel></rss>");
  const std::string favoritesBefore = m_data.ReadBytes("favorite.rsssite");
  StartProgram();
  ASSERT_FALSE(HasFatalFailure());
  HWND hFrame = GetWindow(m_hPanel, GW_OWNER);
  PostMessageA(hFrame, WM_COMMAND, ID_OPEN_XML, 0);
  HWND hOpen = WaitForWindowOf(m_process.dwProcessId, SjisText("XMLファイルを開く"), 15000);
  ASSERT_NE(hOpen, (HWND)NULL) << "the open-XML dialog did not open";
  const std::string path = m_data.PathOf("opened.xml");
  SendMessageA(GetDlgItem(hOpen, IDC_XMLOPEN_PATH), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
  PostMessageA(hOpen, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitUntil([hOpen] { return !IsWindow(hOpen); }, 15000));
  std::vector<DWORD> led, pane;
  EXPECT_TRUE(WaitForHeldArticle(led, pane, 60000)) << "no article of the opened file reached the display";
  EndProgram();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(m_data.ReadBytes("favorite.rsssite"), favoritesBefore);
}

int CountRequests(const LoopbackHttpServer& server, const std::string& request) {
  int n = 0;
  for (const std::string& r : server.Requests()) n += r == request;
  return n;
}

// The panel answers a message within 2 s each time it is asked, for dwFor ms or until the
// condition holds (whether it came is the caller's to check).
::testing::AssertionResult KeepsAnswering(HWND hWnd, DWORD dwFor, const std::function<bool()>& until = nullptr) {
  for (DWORD dwStart = GetTickCount(); GetTickCount() - dwStart < dwFor; Sleep(100)) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(hWnd, WM_NULL, 0, 0, SMTO_NORMAL, 2000, &result))
      return ::testing::AssertionFailure() << "no answer within 2 s, " << GetTickCount() - dwStart << " ms in";
    if (until && until())
      break;
  }
  return ::testing::AssertionSuccess();
}

// The tray's always-on-top command posted to the frame: true when the UI thread has taken it (the
// panel's topmost flag flipped) within 2 s.
bool TakesAPostedCommand(HWND hPanel) {
  const LONG before = GetWindowLongA(hPanel, GWL_EXSTYLE) & WS_EX_TOPMOST;
  PostMessageA(GetWindow(hPanel, GW_OWNER), WM_COMMAND, ID_ALWAYS_ON_TOP, 0);
  return WaitUntil([hPanel, before] { return (GetWindowLongA(hPanel, GWL_EXSTYLE) & WS_EX_TOPMOST) != before; }, 2000);
}

// As KeepsAnswering, and each time also a posted command taken within 2 s: a wait that handles
// only sent messages answers WM_NULL, but takes nothing that is posted. The command is given twice
// a round, so the panel ends as it was.
::testing::AssertionResult KeepsTakingMessages(HWND hPanel, DWORD dwFor, const std::function<bool()>& until = nullptr) {
  for (DWORD dwStart = GetTickCount(); GetTickCount() - dwStart < dwFor;) {
    ::testing::AssertionResult answered = KeepsAnswering(hPanel, 1);
    if (!answered) return answered;
    for (int i = 0; i < 2; ++i)
      if (!TakesAPostedCommand(hPanel))
        return ::testing::AssertionFailure() << "a posted command not taken within 2 s, " << GetTickCount() - dwStart
                                             << " ms in";
    if (until && until()) break;
  }
  return ::testing::AssertionSuccess();
}

// The threads of a process, all but one, opened to be waited for.
class ThreadsOf {
public:
  ThreadsOf(DWORD dwProcessId, DWORD dwExceptThreadId) {
    HANDLE hSnapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL bMore = Thread32First(hSnapshot, &entry); bMore; bMore = Thread32Next(hSnapshot, &entry)) {
      if (entry.th32OwnerProcessID != dwProcessId || entry.th32ThreadID == dwExceptThreadId) continue;
      if (HANDLE hThread = OpenThread(SYNCHRONIZE, FALSE, entry.th32ThreadID)) m_threads.push_back(hThread);
    }
    CloseHandle(hSnapshot);
  }
  ~ThreadsOf() {
    for (HANDLE hThread : m_threads) CloseHandle(hThread);
  }
  ThreadsOf(const ThreadsOf&) = delete;
  ThreadsOf& operator=(const ThreadsOf&) = delete;

  // Whether one of them ended within the time.
  bool WaitForOneToEnd(DWORD dwTimeout) const {
    return !m_threads.empty() && m_threads.size() <= MAXIMUM_WAIT_OBJECTS &&
           WaitForMultipleObjects(static_cast<DWORD>(m_threads.size()), m_threads.data(), FALSE, dwTimeout) <
               WAIT_OBJECT_0 + m_threads.size();
  }

private:
  std::vector<HANDLE> m_threads;
};

const char kOpenedFeed[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>file</title>"
    "<link>http://127.0.0.1/</link><description>d</description>"
    "<item><title>Opened article one</title><description>From the opened source</description>"
    "<pubDate>Tue, 01 Dec 2026 10:00:00 GMT</pubDate></item>"
    "</channel></rss>";

// The first favourite's server accepts and never answers, so the favourites pass that follows the
// start-up's new-arrivals pass hangs in its first request (for the receive timeout, 30 s). Whatever
// the user does meanwhile, the panel goes on answering.
class HungPassTest : public RegisterSheetTest {
protected:
  void SetUp() override {
    RegisterSheetTest::SetUp();
    LoopbackHttpServer::Response never;
    never.behaviour = LoopbackHttpServer::Behaviour::Silent;
    m_hung.Route("/slow.xml", never);
    m_data.WriteBytes("favorite.rsssite", SiteLine("Slow", m_hung.Url("/slow.xml"), "Slow.rssitem") +
                                              SiteLine("Tide", m_feeds + "/feeds/tidemachi.xml", "Tide.rssitem"));
    m_data.WriteBytes("opened.xml", kOpenedFeed);
  }

  void StartWithTheFavouritesPassHung() {
    StartProgram();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitUntil([this] { return !m_hung.Requests().empty(); }, 60000)) << "the favourites pass did not start";
  }

  // The tray's "xmlファイルを開く" with a path or address; the dialog is waited for and closed.
  void OpenXmlFromTheTray(const std::string& source) {
    PostMessageA(GetWindow(m_hPanel, GW_OWNER), WM_COMMAND, ID_OPEN_XML, 0);
    HWND hOpen = WaitForWindowOf(m_process.dwProcessId, SjisText("XMLファイルを開く"), 15000);
    ASSERT_NE(hOpen, (HWND)NULL) << "the open-XML dialog did not open";
    SendMessageA(GetDlgItem(hOpen, IDC_XMLOPEN_PATH), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(source.c_str()));
    PostMessageA(hOpen, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitUntil([hOpen] { return !IsWindow(hOpen); }, 15000));
  }

  HWND OpenRegisterSheet() {
    Click(m_hPanel, IDC_REGISTER);
    return WaitForWindowOf(m_process.dwProcessId, SjisText("登録／削除"), 15000);
  }

  LoopbackHttpServer m_hung;
};

// An end message of no pass under way (here with a serial no pass has) leaves the register button
// off; a feed file opened from the tray waits for the hung pass without holding the panel; OK of
// the sheet while the stopped pass winds down is refused without waiting for it; and once the hung
// request has given up, the opened file's article is shown.
TEST_F(HungPassTest, NoRouteMakesThePanelWaitForTheHungPass) {
  StartWithTheFavouritesPassHung();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(KeepsAnswering(m_hPanel, 2000));
  HWND hRegister = GetDlgItem(m_hPanel, IDC_REGISTER);
  EXPECT_FALSE(IsWindowEnabled(hRegister));
  PostMessageA(m_hPanel, WM_FEED_UPDATE_DONE, 0, 0);
  PostMessageA(m_hPanel, WM_NEW_ARRIVALS_DONE, 0x7FFF, 0);
  // Posted after the stale ends, the tray's command is handled after them.
  OpenXmlFromTheTray(m_data.PathOf("opened.xml"));
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_FALSE(IsWindowEnabled(hRegister)) << "a stale end message turned the button on";
  EXPECT_TRUE(KeepsAnswering(m_hPanel, 3000)) << "opening the file waited for the hung pass";

  HWND hSheet = OpenRegisterSheet();
  ASSERT_NE(hSheet, (HWND)NULL) << "the sheet did not open";
  HWND hPage = reinterpret_cast<HWND>(SendMessageA(hSheet, PSM_GETCURRENTPAGEHWND, 0, 0));
  AddFeedOnPage(hPage, "Added", m_feeds + "/feeds/stars.xml");
  ASSERT_FALSE(HasFatalFailure());
  PostMessageA(hSheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
  HWND hBox = WaitForWindowOf(m_process.dwProcessId, SjisText("インフォメーション"), 15000);
  ASSERT_NE(hBox, (HWND)NULL) << "OK while the stopped pass winds down was not refused";
  EXPECT_TRUE(KeepsAnswering(m_hPanel, 3000));
  PostMessageA(hBox, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitUntil([hBox] { return !IsWindow(hBox); }, 15000));
  EXPECT_TRUE(KeepsAnswering(m_hPanel, 2000));

  std::vector<DWORD> led, pane;
  EXPECT_TRUE(WaitForHeldArticle(led, pane, 90000)) << "the opened file's pass never came";
  EXPECT_TRUE(KeepsAnswering(m_hPanel, 1000));
  EXPECT_EQ(CountRequests(m_hung, "GET /slow.xml"), 0) << "the stopped pass went on";
}

// A feed opened from the tray while the register/delete sheet edits the favourites waits until the
// sheet has closed: meanwhile no pass fetches it and the favourites under the sheet stay.
TEST_F(HungPassTest, AFeedOpenedWhileTheSheetIsOpenWaitsUntilItCloses) {
  m_data.WriteBytes("favorite.rsssite", "");
  m_hung.Route("/opened.xml", [] {
    LoopbackHttpServer::Response feed;
    feed.headers = "Content-Type: text/xml\r\n";
    feed.body = kOpenedFeed;
    return feed;
  }());
  StartProgram();
  ASSERT_FALSE(HasFatalFailure());
  HWND hRegister = GetDlgItem(m_hPanel, IDC_REGISTER);
  ASSERT_TRUE(WaitUntil([hRegister] { return IsWindowEnabled(hRegister) != FALSE; }, 60000))
      << "the first pass did not end";
  HWND hSheet = OpenRegisterSheet();
  ASSERT_NE(hSheet, (HWND)NULL) << "the sheet did not open";
  OpenXmlFromTheTray(m_hung.Url("/opened.xml"));
  ASSERT_FALSE(HasFatalFailure());
  // A pass would ask for the feed at once; nothing else could tell that none started.
  Sleep(3000);
  EXPECT_EQ(CountRequests(m_hung, "HEAD /opened.xml") + CountRequests(m_hung, "GET /opened.xml"), 0)
      << "a pass ran while the sheet was open";
  PostMessageA(hSheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
  ASSERT_TRUE(WaitUntil([hSheet] { return !IsWindow(hSheet); }, 15000));
  std::vector<DWORD> led, pane;
  EXPECT_TRUE(WaitForHeldArticle(led, pane, 60000)) << "the source was not opened after the sheet";
  EXPECT_EQ(CountRequests(m_hung, "GET /opened.xml"), 1);
  EndProgram();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(m_data.ReadBytes("favorite.rsssite"), "") << "the opened source's favourites are never saved";
}

// The likeliest route: the start-up's new-arrivals pass ends while the register/delete sheet is
// open, so what follows it waits for the sheet. OK then starts the favourites pass, which hangs in
// its first favourite's request, and must neither stop that pass again nor wait for it.
TEST_F(HungPassTest, OkAfterTheNewArrivalsPassEndedUnderTheSheetStartsTheNextPassWithoutWaiting) {
  std::unique_ptr<LoopbackHttpServer> arrivals = SilentNewArrivalsFeed();
  StartProgram();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(WaitUntil([&arrivals] { return !arrivals->Requests().empty(); }, 30000))
      << "the new-arrivals pass did not start";
  // The pass's thread is one of these; none that the sheet starts is.
  const ThreadsOf threads(m_process.dwProcessId, GetWindowThreadProcessId(m_hPanel, NULL));
  HWND hSheet = OpenRegisterSheet();
  ASSERT_NE(hSheet, (HWND)NULL) << "the sheet did not open";
  HWND hPage = reinterpret_cast<HWND>(SendMessageA(hSheet, PSM_GETCURRENTPAGEHWND, 0, 0));
  // Sorted after the hung favourite, so the pass after OK begins with that one.
  AddFeedOnPage(hPage, "Wharf", m_feeds + "/feeds/stars.xml");
  ASSERT_FALSE(HasFatalFailure());
  HWND hTree = GetDlgItem(hPage, IDC_FAVORITES_TREE);
  ASSERT_TRUE(WaitUntil([hTree] { return SendMessageA(hTree, TVM_GETCOUNT, 0, 0) == 3; }, 5000));
  arrivals.reset();  // the pass's request fails now, and the pass ends under the sheet
  ASSERT_TRUE(threads.WaitForOneToEnd(30000)) << "the new-arrivals pass did not end";
  EXPECT_TRUE(KeepsTakingMessages(m_hPanel, 1000));
  EXPECT_TRUE(m_hung.Requests().empty()) << "the favourites pass started while the sheet was open";

  PostMessageA(hSheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
  // Hiding the sheet holds Wine's UI thread about 2 s on the test display (measured inside the
  // panel), before the panel follows the pass up; it is asked from when the sheet has gone.
  ASSERT_TRUE(WaitUntil([hSheet] { return !IsWindow(hSheet); }, 15000));
  EXPECT_TRUE(KeepsTakingMessages(m_hPanel, 15000, [this] { return !m_hung.Requests().empty(); }));
  ASSERT_EQ(CountRequests(m_hung, "HEAD /slow.xml"), 1) << "OK did not start the favourites pass";
  EXPECT_TRUE(KeepsTakingMessages(m_hPanel, 5000)) << "OK waited for the hung pass";
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(m_hPanel, IDC_REGISTER)));
  EXPECT_EQ(m_hung.Requests().size(), 1u) << "the hung pass was stopped and followed by another";
  std::set<std::string> names;
  for (const SiteLineFields& favorite : ReadSiteLines(m_data.ReadBytes("favorite.rsssite"))) names.insert(favorite.name);
  EXPECT_EQ(names, (std::set<std::string>{"Slow", "Tide", "Wharf"})) << "OK saved the edit";
}

// The first articles' media check: their clip trickles in, so the pane's copy of it runs (and the
// panel pumps) until its deadline, while the pass, let go at once, hangs in the next favourite's
// request. A feed opened from the tray meanwhile waits for that pass's end without holding the
// panel, and is fetched once the hung request has given up.
TEST_F(HungPassTest, AFeedOpenedDuringASlowMediaCheckWaitsForTheHungPassWithoutHoldingThePanel) {
  LoopbackHttpServer media;
  ServeArticlesWithTrickledClips(media);
  LoopbackHttpServer::Response feed;
  feed.headers = "Content-Type: text/xml\r\n";
  feed.body = kOpenedFeed;
  media.Route("/opened.xml", feed);
  // The first articles come from the first favourite; the pass then hangs in the next one's request.
  m_data.WriteBytes("tidelark.ini", "[Services]\r\nNewArrivalsFeed=" + m_feeds + "/none.xml\r\nLoopbackMedia=1\r\n");
  m_data.WriteBytes("tidelark.option", "<getfeednum>=\"5\"\n<fadeout>=\"0\"\n");
  m_data.WriteBytes("favorite.rsssite", SiteLine("Clips", media.Url("/clips.xml"), "Clips.rssitem") +
                                            SiteLine("Slow", m_hung.Url("/slow.xml"), "Slow.rssitem"));
  StartProgram();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(WaitUntil([&media] { return AClipIsBeingCopied(media); }, 60000))
      << "the first article's clip was not fetched";
  ASSERT_TRUE(WaitUntil([this] { return !m_hung.Requests().empty(); }, 15000))
      << "the pass did not go on to the hung favourite";
  EXPECT_TRUE(KeepsTakingMessages(m_hPanel, 1000));
  OpenXmlFromTheTray(media.Url("/opened.xml"));
  ASSERT_FALSE(HasFatalFailure());
  const size_t nStreamed = media.StreamedBytes();
  EXPECT_TRUE(WaitUntil([&media, nStreamed] { return media.StreamedBytes() > nStreamed; }, 2000))
      << "the copy of the clip was over";
  EXPECT_TRUE(KeepsTakingMessages(m_hPanel, 60000, [&media] { return CountRequests(media, "GET /opened.xml") > 0; }))
      << "opening the feed during the media check waited for the hung pass";
  EXPECT_EQ(CountRequests(media, "GET /opened.xml"), 1) << "the opened feed was not fetched after the hung pass";
  EXPECT_EQ(CountRequests(m_hung, "GET /slow.xml"), 0) << "the stopped pass went on";
  EXPECT_TRUE(KeepsTakingMessages(m_hPanel, 2000));
}

// Data files that another program held while the panel started (a backup or a sync tool) could
// not be read; the end of the session with the settings sheet open saves what the user confirmed,
// and never over those files.
TEST_F(UpdateChainTest, EndOfSessionWithTheSettingsSheetOpenLeavesUnreadFilesWhole) {
  const std::string favorites = m_data.ReadBytes("favorite.rsssite");
  const std::string options = m_data.ReadBytes("tidelark.option");
  HANDLE hFavorites = CreateFileA(m_data.PathOf("favorite.rsssite").c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
  HANDLE hOptions = CreateFileA(m_data.PathOf("tidelark.option").c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
  ASSERT_NE(hFavorites, INVALID_HANDLE_VALUE);
  ASSERT_NE(hOptions, INVALID_HANDLE_VALUE);
  const std::string siteList = m_data.ReadBytes("regist.rsssite");
  StartProgram();
  ASSERT_FALSE(HasFatalFailure());
  // Once the first passes are over, the files have long been read.
  HWND hRegister = GetDlgItem(m_hPanel, IDC_REGISTER);
  EXPECT_TRUE(WaitUntil([hRegister] { return IsWindowEnabled(hRegister) != FALSE; }, 60000));
  CloseHandle(hFavorites);
  CloseHandle(hOptions);
  Click(m_hPanel, IDC_SETTINGS);
  HWND hSheet = WaitForWindowOf(m_process.dwProcessId, SjisText("設定"), 15000);
  ASSERT_NE(hSheet, (HWND)NULL) << "the settings sheet did not open";
  DWORD_PTR result = 0;
  ASSERT_TRUE(SendMessageTimeoutA(GetWindow(m_hPanel, GW_OWNER), WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, 15000, &result));
  EXPECT_EQ(m_data.ReadBytes("favorite.rsssite"), favorites);
  EXPECT_EQ(m_data.ReadBytes("tidelark.option"), options);
  EXPECT_NE(m_data.ReadBytes("regist.rsssite"), siteList) << "the file that was read is saved, with the new arrivals";
}

// The options that the settings sheet found are what an end of the session saves meanwhile, the
// file's first-run mark included.
TEST_F(UpdateChainTest, EndOfSessionWithTheSettingsSheetOpenKeepsTheFirstRunMark) {
  m_data.WriteBytes("tidelark.option", "<getfeednum>=\"3\"\n<fadeout>=\"0\"\n<firstrun>=\"0\"\n");
  StartProgram();
  ASSERT_FALSE(HasFatalFailure());
  HWND hRegister = GetDlgItem(m_hPanel, IDC_REGISTER);
  EXPECT_TRUE(WaitUntil([hRegister] { return IsWindowEnabled(hRegister) != FALSE; }, 60000));
  Click(m_hPanel, IDC_SETTINGS);
  HWND hSheet = WaitForWindowOf(m_process.dwProcessId, SjisText("設定"), 15000);
  ASSERT_NE(hSheet, (HWND)NULL) << "the settings sheet did not open";
  DWORD_PTR result = 0;
  ASSERT_TRUE(SendMessageTimeoutA(GetWindow(m_hPanel, GW_OWNER), WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, 15000, &result));
  const std::string options = m_data.ReadBytes("tidelark.option");
  EXPECT_NE(options.find("<firstrun>=\"0\""), std::string::npos) << options;
  EXPECT_NE(options.find("<getfeednum>=\"3\""), std::string::npos) << options;
}

}  // namespace
