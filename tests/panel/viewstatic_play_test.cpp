// The media pane playing real graphs on a real window: AVI and WAV files made with ffmpeg, the
// Flash engine graph over the stand-in control, the QuickTime path with and without its control,
// the player menu's commands, the video's place in the pane and the reachability of addresses.
// Winsock's header must come before windows.h.
#include "tests/support/loopback_http_server.h"
#include "tests/playback/filters/shoutcast/icyserverprocess.h"

#include "panel/viewstatic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "classlib/app.h"
#include "classlib/dialog.h"
#include "comsupport/comptr.h"
#include "playback/shockwaveengine/shockwaveflash.h"
#include "resources/resource.h"
#include "standins/flashstandin.h"
#include "standins/qtstandin.h"
#include "tests/panel/bitmap_file.h"
#include "tests/panel/window_capture.h"
#include "playback/presenters/allocatorpresenter.h"
#include "playback/filters/catalogue.h"
#include "playback/filters/support/filterguids.h"
#include "tests/playback/filters/realcodecs/rvoracle.h"
#include "tests/playback/realmediaengine/rmengine_support.h"
#include "tests/support/ffmpegfixture.h"
#include "tests/support/tempfolder.h"
#include "tests/panel/panedialog.h"
#include "tests/support/filebytes.h"

// After the window headers: it brings windowsx.h, whose macros share names with window methods.
#include <dshow.h>
#include <qnetwork.h>

// The media-format table that chooses the engine is read from the application's profile.
CWinApp g_app("viewstatic tests");

namespace {

const RECT kNormalPane = {2, 2, 66, 50};
const RECT kEnlargedPane = {0, 0, 320, 240};

OAFilterState GraphState(IGraphBuilder* pGraph) {
  CComQIPtr<IMediaControl, &IID_IMediaControl> spControl(pGraph);
  OAFilterState state = -1;
  if (spControl != NULL)
    spControl->GetState(1000, &state);
  return state;
}

// What the screen shows of the window: the renderer draws to the screen, not into the window's
// DC that a copy reads.
bool CaptureScreen(HWND hWnd, CPicture& picture) {
  RECT rc;
  ::GetWindowRect(hWnd, &rc);
  if (!picture.Create(rc.right - rc.left, rc.bottom - rc.top))
    return false;
  HDC hScreen = ::GetDC(NULL);
  HDC hDC = ::CreateCompatibleDC(hScreen);
  HGDIOBJ hOld = ::SelectObject(hDC, picture.GetBitmap());
  const BOOL bCopied =
      ::BitBlt(hDC, 0, 0, picture.GetWidth(), picture.GetHeight(), hScreen, rc.left, rc.top, SRCCOPY);
  ::SelectObject(hDC, hOld);
  ::DeleteDC(hDC);
  ::ReleaseDC(NULL, hScreen);
  ::GdiFlush();
  return bCopied != FALSE;
}

// 0xRRGGBB a pixel, top-down.
std::vector<DWORD> PixelsOf(const CPicture& picture) {
  std::vector<DWORD> pixels;
  for (int y = 0; y < picture.GetHeight(); ++y)
    for (int x = 0; x < picture.GetWidth(); ++x)
      pixels.push_back(*picture.GetPixelPtr(x, y) & 0xFFFFFF);
  return pixels;
}

std::vector<DWORD> ScreenPixels(HWND hWnd) {
  CPicture picture;
  if (!CaptureScreen(hWnd, picture))
    return {};
  return PixelsOf(picture);
}

std::string Describe(const RECT& rc) {
  return "(" + std::to_string(rc.left) + ", " + std::to_string(rc.top) + ", " + std::to_string(rc.right) +
         ", " + std::to_string(rc.bottom) + ")";
}

// The panel's template with only the pane shown; the media files are made once for the suite.
class MediaPane : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    s_folder = new TestTempFolder;
    // Video 1 frames, which Wine's decompressor turns into bottom-up RGB for the GDI renderer
    // (it draws top-down RGB black).
    s_bMade = ffmpeg_fixture::Make(
                  "-f lavfi -i testsrc=size=160x120:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050 "
                  "-t 3 -c:v msvideo1 -pix_fmt rgb555le -c:a pcm_s16le",
                  Media("clip.avi")) &&
              ffmpeg_fixture::Make("-f lavfi -i sine=frequency=440:sample_rate=22050 -t 1 -c:a pcm_s16le",
                                   Media("tone.wav")) &&
              // A key frame every fifth frame; the sound alone renders when no decoder takes the video.
              ffmpeg_fixture::Make(
                  "-f lavfi -i testsrc=size=160x120:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050 "
                  "-t 3 -c:v mpeg4 -g 5 -bf 0 -c:a pcm_s16le",
                  Media("keys.avi")) &&
              // A radio's stream: MP3 frames only, as a SHOUTcast server sends them.
              ffmpeg_fixture::Make(
                  "-f lavfi -i sine=frequency=440:sample_rate=44100 -t 10 -ac 2 -c:a libmp3lame -b:a 128k "
                  "-write_xing 0 -id3v2_version 0 -f mp3",
                  Media("radio.mp3"));
    s_folder->WriteBytes("junk.avi", std::string("RIFF\x10\0\0\0AVI LIST", 16) + std::string(4000, 'x'));
    s_folder->WriteBytes("noise.xyz", std::string(4000, '\x5a'));
    s_folder->WriteBytes("movie.rm", ".RMF" + std::string(100, '\0'));
    s_folder->WriteBytes("movie.swf", "FWS" + std::string(100, '\0'));
    s_folder->WriteBytes("movie.mov", std::string(100, '\0'));
  }
  static void TearDownTestSuite() {
    delete s_folder;
    s_folder = NULL;
  }
  static std::string Media(const char* name) { return s_folder->PathOf(name); }

  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(::CoInitialize(NULL)));
    ASSERT_TRUE(dialog.Create(IDD_PANELDLG, NULL));
    ::SetWindowPos(dialog, HWND_TOPMOST, 120, 120, 400, 300, SWP_SHOWWINDOW);
    for (HWND hChild = ::GetWindow(dialog, GW_CHILD); hChild != NULL; hChild = ::GetWindow(hChild, GW_HWNDNEXT))
      if (hChild != dialog.pane.GetSafeHwnd())
        ::ShowWindow(hChild, SW_HIDE);
    dialog.pane.MoveWindow(&kNormalPane);
  }
  void TearDown() override {
    dialog.DestroyWindow();
    ::CoUninitialize();
  }

  void PlayAvi() {
    ASSERT_TRUE(s_bMade) << "ffmpeg made no media files";
    ASSERT_TRUE(dialog.pane.PlayVideo(Media("clip.avi").c_str()));
    ASSERT_EQ("", std::string(dialog.pane.GetOpenError()));
  }
  void Command(UINT nID) {
    dialog.pane.SendMessage(WM_COMMAND, nID, 0);
  }

  static TestTempFolder* s_folder;
  static bool s_bMade;
  CPaneDialog dialog;
};

TestTempFolder* MediaPane::s_folder = NULL;
bool MediaPane::s_bMade = false;

TEST(RenderFailureText, EachRenderFailureHasItsText) {
  struct Case {
    HRESULT hr;
    const char* text;
  } cases[] = {
      {E_ABORT, "Opening aborted"},
      {VFW_E_NOT_FOUND, "File not found"},
      {VFW_E_CANNOT_CONNECT, "Cannot connect the filters"},
      {VFW_E_CANNOT_RENDER, "Cannot render the file"},
      {VFW_E_INVALID_FILE_FORMAT, "Invalid file format"},
      {VFW_E_UNKNOWN_FILE_TYPE, "Unknown file type"},
      {VFW_E_CANNOT_LOAD_SOURCE_FILTER, "Cannot load any source filter"},
      {VFW_E_UNSUPPORTED_STREAM, "Unsupported stream"},
      {E_OUTOFMEMORY, "Out of memory"},
      {E_INVALIDARG, "Invalid file name"},
      {E_FAIL, "Failed to render the file"},
      {E_NOINTERFACE, "Failed to render the file"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(c.text, RenderFailureText(c.hr)) << std::hex << c.hr;
}

// Files that no attempt opens: the reason is kept, all five rounds were tried, and the pane still
// runs what the last round built and shows its idle text.
TEST_F(MediaPane, FilesThatDoNotOpenGiveTheirReasonAfterFiveAttemptsAndARun) {
  struct Case {
    const char* file;
    bool (CViewStatic::*play)(LPCSTR);
    const char* error;
  } cases[] = {
      {"noise.xyz", &CViewStatic::PlayVideo, "Cannot render the file"},
      {"junk.avi", &CViewStatic::PlayVideo, "Cannot render the file"},
      {"movie.rm", &CViewStatic::PlayVideo, "RealMedia files require RealPlayer/RealOne to be installed"},
      {"movie.swf", &CViewStatic::PlayFlash, "Can't create shockwave control"},
      {"movie.mov", &CViewStatic::PlayVideo, "QuickTime is not installed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_TRUE((dialog.pane.*c.play)(Media(c.file).c_str()));
    EXPECT_EQ(c.error, std::string(dialog.pane.GetOpenError()));
    EXPECT_EQ(5, dialog.pane.GetOpenAttempts());
    EXPECT_EQ(CViewStatic::kOpening, dialog.pane.GetOpenState());
    if (dialog.pane.GetGraph() != NULL) {
      EXPECT_EQ(State_Running, GraphState(dialog.pane.GetGraph()));
      EXPECT_EQ(CViewStatic::kPlaying, dialog.pane.GetPlayState());
    }
    CPicture shown;
    ASSERT_TRUE(Capture(dialog.pane, shown));
    EXPECT_EQ(0xF0F0F0u, *shown.GetPixelPtr(3, 3) & 0xFFFFFF) << "not the idle background";
  }
}

// An abort asked for before the open ends every attempt before its first step: no graph is
// built, and a file that plays otherwise leaves the idle text.
TEST_F(MediaPane, AnAbortedOpenEndsWithAbortedAndTheIdleText) {
  ASSERT_TRUE(s_bMade) << "ffmpeg made no media files";
  dialog.pane.RequestAbort();
  EXPECT_TRUE(dialog.pane.PlayVideo(Media("clip.avi").c_str()));
  EXPECT_EQ("Aborted", std::string(dialog.pane.GetOpenError()));
  EXPECT_EQ(5, dialog.pane.GetOpenAttempts());
  EXPECT_EQ(CViewStatic::kOpening, dialog.pane.GetOpenState());
  EXPECT_EQ(nullptr, dialog.pane.GetGraph());
  CPicture shown;
  ASSERT_TRUE(Capture(dialog.pane, shown));
  EXPECT_EQ(0xF0F0F0u, *shown.GetPixelPtr(3, 3) & 0xFFFFFF) << "not the idle background";
}

// The engine's stand-in named as installed in the test prefix's own registry for the test's
// length. (A private view of HKEY_CLASSES_ROOT would hide the system's filter categories from the
// graph builder, and Wine's mapper does not survive that.)
class InstalledEngineStandIn {
public:
  InstalledEngineStandIn() {
    const std::string panelFolder = StandInEngineFolder();  // the folder beside this test
    const std::string folder =
        panelFolder.substr(0, panelFolder.rfind("\\panel\\") + 1) + "playback\\realmediaengine\\rmengine\\";
    m_bInstalled = ::RegSetValueA(HKEY_CLASSES_ROOT, kKey, REG_SZ, folder.c_str(),
                                  static_cast<DWORD>(folder.size())) == ERROR_SUCCESS;
  }
  ~InstalledEngineStandIn() { ::RegDeleteTreeA(HKEY_CLASSES_ROOT, "Software\\RealNetworks"); }
  bool Installed() const { return m_bInstalled; }

private:
  static constexpr const char* kKey = "Software\\RealNetworks\\Preferences\\DT_Common";
  bool m_bInstalled = false;
};

// With the engine installed a RealMedia file opens through the engine graph on the first attempt
// and draws through its presenter.
TEST_F(MediaPane, ARealMediaFileOpensThroughTheInstalledEngine) {
  InstalledEngineStandIn engine;
  ASSERT_TRUE(engine.Installed());
  EXPECT_TRUE(dialog.pane.PlayVideo(Media("movie.rm").c_str()));
  EXPECT_EQ("", std::string(dialog.pane.GetOpenError()));
  EXPECT_EQ(1, dialog.pane.GetOpenAttempts());
  EXPECT_EQ(CViewStatic::kOpen, dialog.pane.GetOpenState());
  ASSERT_TRUE(dialog.pane.GetGraph() != NULL);
  CComPtr<IUnknown> spPresenter;
  EXPECT_EQ(S_OK, dialog.pane.GetGraph()->QueryInterface(IID_ISubPicAllocatorPresenter,
                                                         reinterpret_cast<void**>(&spPresenter.p)))
      << "windowless: the engine draws through a presenter";
  spPresenter.Release();
  dialog.pane.Clear();
  EXPECT_EQ(CViewStatic::kClosed, dialog.pane.GetOpenState());
}

// Closing the pane lets go of the file it played.
TEST_F(MediaPane, ClosingLetsGoOfTheFile) {
  ASSERT_TRUE(s_bMade);
  const std::string copy = Media("closing.avi");
  ASSERT_TRUE(::CopyFileA(Media("clip.avi").c_str(), copy.c_str(), FALSE));
  EXPECT_TRUE(dialog.pane.PlayVideo(copy.c_str()));
  EXPECT_EQ(CViewStatic::kOpen, dialog.pane.GetOpenState());
  dialog.pane.Clear();
  EXPECT_TRUE(::DeleteFileA(copy.c_str())) << "the file is still open: " << ::GetLastError();
}

TEST_F(MediaPane, AnAviOpensAtOnceAndRuns) {
  PlayAvi();
  EXPECT_EQ(1, dialog.pane.GetOpenAttempts());
  EXPECT_EQ(CViewStatic::kOpen, dialog.pane.GetOpenState());
  EXPECT_EQ(CViewStatic::kPlaying, dialog.pane.GetPlayState());
  EXPECT_EQ(State_Running, GraphState(dialog.pane.GetGraph()));
  EXPECT_EQ(160, dialog.pane.GetVideoSize().cx);
  EXPECT_EQ(120, dialog.pane.GetVideoSize().cy);
  dialog.pane.Clear();
  EXPECT_EQ(CViewStatic::kClosed, dialog.pane.GetOpenState());
  EXPECT_TRUE(dialog.pane.GetGraph() == NULL);
}

// The temporary copies of web media that are there now.
std::set<std::string> MediaCopies() {
  char szFolder[MAX_PATH];
  ::GetTempPathA(MAX_PATH, szFolder);
  std::set<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE hFind = ::FindFirstFileA((std::string(szFolder) + "tlm*.avi").c_str(), &found);
  if (hFind == INVALID_HANDLE_VALUE)
    return names;
  do
    names.insert(found.cFileName);
  while (::FindNextFileA(hFind, &found));
  ::FindClose(hFind);
  return names;
}

// The copies made since `before`.
std::set<std::string> NewMediaCopies(const std::set<std::string>& before) {
  std::set<std::string> copies = MediaCopies();
  for (const std::string& name : before)
    copies.erase(name);
  return copies;
}

// The filter graph plays a web address from a temporary copy of its own, taking the extension
// from the address's path (a query left out), and the copy goes when the pane closes.
TEST_F(MediaPane, AnAviFromAServerPlaysFromACopy) {
  ASSERT_TRUE(s_bMade);
  LoopbackHttpServer server;
  const std::string bytes = FileBytes(Media("clip.avi"));
  ASSERT_FALSE(bytes.empty());
  for (const char* path : {"/media/clip.avi", "/media/b.avi?token=1&x=.y"}) {
    SCOPED_TRACE(path);
    server.Route(path, {200, "Content-Type: video/x-msvideo\r\n", bytes});
    const std::set<std::string> copiesBefore = MediaCopies();
    ASSERT_TRUE(dialog.pane.PlayVideo(server.Url(path).c_str()));
    ASSERT_EQ("", std::string(dialog.pane.GetOpenError()));
    EXPECT_EQ(State_Running, GraphState(dialog.pane.GetGraph()));
    EXPECT_EQ(160, dialog.pane.GetVideoSize().cx);
    {
      // Let go before the pane closes: a graph the test still held would hold the copy open.
      CComQIPtr<IMediaSeeking, &IID_IMediaSeeking> spSeeking(dialog.pane.GetGraph());
      LONGLONG llDuration = 0;
      ASSERT_TRUE(spSeeking != NULL);
      EXPECT_EQ(S_OK, spSeeking->GetDuration(&llDuration));
      EXPECT_EQ(30000000LL, llDuration);
    }
    EXPECT_EQ(1u, NewMediaCopies(copiesBefore).size()) << "no copy of its own in the temporary folder";
    dialog.pane.Clear();
    EXPECT_TRUE(NewMediaCopies(copiesBefore).empty()) << "the copy outlived the pane's close";
  }
}

// A server of one address whose second answer (the pane's fetch, after its reachability check)
// waits until the test lets it go, so that the test can act while the fetch is on its way.
class GatedServer {
public:
  explicit GatedServer(std::string body) : m_body(std::move(body)) {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    m_arrived = ::CreateEventA(NULL, TRUE, FALSE, NULL);
    m_released = ::CreateEventA(NULL, TRUE, FALSE, NULL);
    m_listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int nLength = sizeof(address);
    ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::listen(m_listener, 4);
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &nLength);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
  }
  ~GatedServer() {
    Release();
    ::closesocket(m_listener);
    m_thread.join();
    ::CloseHandle(m_arrived);
    ::CloseHandle(m_released);
    ::WSACleanup();
  }
  std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
  bool FetchArrived() const { return ::WaitForSingleObject(m_arrived, 0) == WAIT_OBJECT_0; }
  void Release() { ::SetEvent(m_released); }

private:
  void Serve() {
    for (int nRequest = 1;; ++nRequest) {
      SOCKET client = ::accept(m_listener, NULL, NULL);
      if (client == INVALID_SOCKET)
        return;
      std::string request;
      char buffer[1024];
      int nRead;
      while (request.find("\r\n\r\n") == std::string::npos && (nRead = ::recv(client, buffer, sizeof(buffer), 0)) > 0)
        request.append(buffer, nRead);
      if (nRequest == 2) {
        ::SetEvent(m_arrived);
        ::WaitForSingleObject(m_released, 30000);
      }
      const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: video/x-msvideo\r\nContent-Length: " +
                                 std::to_string(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body;
      for (size_t nSent = 0; nSent < answer.size();) {
        const int n = ::send(client, answer.data() + nSent, static_cast<int>(answer.size() - nSent), 0);
        if (n <= 0)
          break;
        nSent += n;
      }
      ::shutdown(client, SD_SEND);
      ::closesocket(client);
    }
  }

  std::string m_body;
  HANDLE m_arrived;
  HANDLE m_released;
  SOCKET m_listener;
  unsigned short m_port = 0;
  std::thread m_thread;
};

// The copies made since `before` that hold something (a fetch on its way holds its name with an
// empty file).
std::set<std::string> FilledMediaCopies(const std::set<std::string>& before) {
  char szFolder[MAX_PATH];
  ::GetTempPathA(MAX_PATH, szFolder);
  std::set<std::string> filled;
  for (const std::string& name : NewMediaCopies(before))
    if (!FileBytes(szFolder + name).empty())
      filled.insert(name);
  return filled;
}

// What the thread timer of the superseding test acts on.
struct Superseding {
  GatedServer* first;
  CViewStatic* pane;
  std::string secondAddress;
  std::set<std::string> copiesBefore;
  bool secondPlayed = false;
  std::set<std::string> secondCopies;
};
Superseding* g_superseding = NULL;

void CALLBACK PlaySecondWhileFirstFetches(HWND, UINT, UINT_PTR idTimer, DWORD) {
  if (g_superseding == NULL || g_superseding->secondPlayed || !g_superseding->first->FetchArrived())
    return;
  ::KillTimer(NULL, idTimer);
  g_superseding->secondPlayed = true;
  g_superseding->pane->PlayVideo(g_superseding->secondAddress.c_str());
  g_superseding->secondCopies = FilledMediaCopies(g_superseding->copiesBefore);
  g_superseding->first->Release();
}

// The next article's media comes while the first one's copy is still being fetched: the second
// plays from its own copy, the first fetch's copy is deleted as soon as it ends, and closing the
// pane deletes the second one.
TEST_F(MediaPane, ASupersededFetchLeavesNoCopyBehind) {
  ASSERT_TRUE(s_bMade);
  const std::string bytes = FileBytes(Media("clip.avi"));
  GatedServer first(bytes);
  LoopbackHttpServer second;
  second.Route("/second.avi", {200, "Content-Type: video/x-msvideo\r\n", bytes});
  const std::set<std::string> copiesBefore = MediaCopies();
  Superseding superseding = {&first, &dialog.pane, second.Url("/second.avi"), copiesBefore};
  g_superseding = &superseding;
  const UINT_PTR idTimer = ::SetTimer(NULL, 0, 10, PlaySecondWhileFirstFetches);
  const bool bFirstPlayed = dialog.pane.PlayVideo(first.Url("/first.avi").c_str());
  ::KillTimer(NULL, idTimer);
  g_superseding = NULL;
  ASSERT_TRUE(superseding.secondPlayed) << "the first fetch never reached the server";
  EXPECT_FALSE(bFirstPlayed) << "the superseded call went on to play";
  EXPECT_EQ(CViewStatic::kOpen, dialog.pane.GetOpenState());
  EXPECT_EQ(State_Running, GraphState(dialog.pane.GetGraph()));
  EXPECT_EQ(1u, superseding.secondCopies.size()) << "the second media plays from a copy";
  EXPECT_EQ(superseding.secondCopies, NewMediaCopies(copiesBefore))
      << "the first fetch left its copy, or took the second's";
  dialog.pane.Clear();
  EXPECT_TRUE(NewMediaCopies(copiesBefore).empty()) << "a copy outlived the pane's close";
}

TEST_F(MediaPane, KeyFramesAreReadInMediaTimeAndFreedAtClose) {
  ASSERT_TRUE(s_bMade);
  ASSERT_TRUE(dialog.pane.PlayVideo(Media("keys.avi").c_str()));
  ASSERT_EQ("", std::string(dialog.pane.GetOpenError()));
  const CArray<LONGLONG, LONGLONG>& keyFrames = dialog.pane.GetKeyFrames();
  ASSERT_EQ(6, keyFrames.GetSize());
  for (int i = 0; i < keyFrames.GetSize(); ++i)
    EXPECT_EQ(i * 5000000LL, keyFrames[i]) << i;
  dialog.pane.Clear();
  EXPECT_EQ(0, dialog.pane.GetKeyFrames().GetSize());
}

// The video window is the GDI renderer's, a child of the pane, shrunk to fit and centred; it
// shows the moving test picture.
TEST_F(MediaPane, TheVideoFitsThePaneAndItsPictureMoves) {
  struct Case {
    RECT pane;
    RECT video;
  } cases[] = {
      {kNormalPane, {1, 1, 63, 47}},
      {kEnlargedPane, {81, 61, 239, 179}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Describe(c.pane));
    dialog.pane.MoveWindow(&c.pane);
    PlayAvi();
    EXPECT_EQ(Describe(c.video), Describe(dialog.pane.GetVideoRect()));
    HWND hVideo = ::GetWindow(dialog.pane, GW_CHILD);
    ASSERT_TRUE(hVideo != NULL);
    RECT rcVideo;
    ::GetWindowRect(hVideo, &rcVideo);
    ::MapWindowPoints(NULL, dialog.pane, reinterpret_cast<POINT*>(&rcVideo), 2);
    EXPECT_EQ(Describe(c.video), Describe(rcVideo));
    EXPECT_TRUE(::IsWindowVisible(hVideo));
    PumpMessages();
    std::vector<DWORD> first = ScreenPixels(hVideo);
    ::Sleep(1000);
    PumpMessages();
    std::vector<DWORD> second = ScreenPixels(hVideo);
    int nDiffering = 0, nLit = 0;
    for (size_t i = 0; i < first.size(); ++i) {
      nDiffering += first[i] != second[i];
      nLit += first[i] != 0;
    }
    EXPECT_GT(nLit, 0) << "the video window shows nothing";
    EXPECT_GT(nDiffering, 0) << "the picture does not move";
    dialog.pane.Clear();
  }
}

// The blue of the screen pixel at (x, y) of a capture of nWidth pixels a row.
int BlueAt(const std::vector<DWORD>& pixels, int nWidth, int x, int y) {
  return static_cast<int>(pixels[static_cast<size_t>(y) * nWidth + x] & 0xFF);
}

// A FLIC animation of the demo's writer, fetched from a server as the demo's article links it,
// plays in the pane through our source and the GDI renderer: upright (the writer's sky is bluest
// at the bottom, and only sky lies along the top and bottom rows) and moving.
TEST_F(MediaPane, AFlicAnimationFromAServerPlaysUprightAndMoves) {
  const std::string bytes = FileBytes(FLIC_FIXTURES "/keys.flc");
  ASSERT_FALSE(bytes.empty()) << "no FLIC fixture";
  LoopbackHttpServer server;
  server.Route("/media/gulls.flc", {200, "Content-Type: video/x-flc\r\n", bytes});
  dialog.pane.MoveWindow(&kEnlargedPane);
  ASSERT_TRUE(dialog.pane.PlayVideo(server.Url("/media/gulls.flc").c_str()));
  ASSERT_EQ("", std::string(dialog.pane.GetOpenError()));
  EXPECT_EQ(CViewStatic::kPlaying, dialog.pane.GetPlayState());
  EXPECT_EQ(160, dialog.pane.GetVideoSize().cx);
  EXPECT_EQ(120, dialog.pane.GetVideoSize().cy);
  HWND hVideo = ::GetWindow(dialog.pane, GW_CHILD);
  ASSERT_TRUE(hVideo != NULL);
  RECT rcVideo;
  ::GetWindowRect(hVideo, &rcVideo);
  const int nWidth = rcVideo.right - rcVideo.left, nHeight = rcVideo.bottom - rcVideo.top;
  ASSERT_GT(nHeight, 20);
  PumpMessages();
  const std::vector<DWORD> first = ScreenPixels(hVideo);
  ::Sleep(400);
  PumpMessages();
  const std::vector<DWORD> second = ScreenPixels(hVideo);
  ASSERT_EQ(static_cast<size_t>(nWidth) * nHeight, first.size());
  EXPECT_NEAR(129, BlueAt(first, nWidth, 3, 2), 6) << "the top row is not the writer's sky";
  EXPECT_NEAR(190, BlueAt(first, nWidth, 3, nHeight - 3), 6) << "the bottom row is not the writer's sky";
  int nDiffering = 0;
  for (size_t i = 0; i < first.size(); ++i)
    nDiffering += first[i] != second[i];
  EXPECT_GT(nDiffering, 0) << "the animation does not move";
  dialog.pane.Clear();
}

// A screen capture of the video window beside ffmpeg's pictures of W x H, which the renderer
// stretches to the window: the screen pixel (x, y) shows the picture's pixel at the same place.
struct ShownVideo {
  std::vector<DWORD> pixels;  // 0xRRGGBB, top-down
  int width = 0, height = 0;
  int W = 0, H = 0;

  int SourceX(int x) const { return (2 * x + 1) * W / (2 * width); }
  int SourceY(int y) const { return (2 * y + 1) * H / (2 * height); }
  // Component c (0 red, 1 green, 2 blue) of the screen and of a picture.
  int Screen(int x, int y, int c) const {
    return static_cast<int>(pixels[size_t(y) * width + x] >> (16 - 8 * c) & 0xFF);
  }
  int Picture(const std::string& rgb, int x, int y, int c) const {
    return static_cast<BYTE>(rgb[(size_t(y) * W + x) * 3 + c]);
  }
  // The mean difference a component between the screen and the picture, turned upside down or not.
  double Difference(const std::string& rgb, bool bFlipped) const {
    long long total = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const int sy = bFlipped ? H - 1 - SourceY(y) : SourceY(y);
        for (int c = 0; c < 3; ++c)
          total += std::abs(Screen(x, y, c) - Picture(rgb, SourceX(x), sy, c));
      }
    return static_cast<double>(total) / (3.0 * width * height);
  }
  // The picture the screen is closest to, and how close.
  size_t Closest(const std::vector<std::string>& pictures, bool bFlipped, double* pDifference) const {
    size_t best = 0;
    *pDifference = 1e9;
    for (size_t k = 0; k < pictures.size(); ++k) {
      const double d = Difference(pictures[k], bFlipped);
      if (d < *pDifference) {
        *pDifference = d;
        best = k;
      }
    }
    return best;
  }
};

// The primaries that are lit in a colour, by name: "black", "red", ..., "white".
std::string ColourName(int r, int g, int b) {
  static const char* const kNames[8] = {"black", "blue", "green", "cyan", "red", "magenta", "yellow", "white"};
  return kNames[(r > 128 ? 4 : 0) + (g > 128 ? 2 : 0) + (b > 128 ? 1 : 0)];
}

// The codec library's stand-in as the RealVideo 2 library of a codec folder that the test
// prefix's registry names (a private view of HKEY_CLASSES_ROOT would hide the filter categories
// from Wine's mapper), held loaded so that it keeps ffmpeg's answers for the decoder, and the
// "Real Media file" category given to the filter graph in the profile; all for the test's length.
class OwnRealVideoPlayback {
public:
  OwnRealVideoPlayback() {
    m_bProfile = g_app.WriteProfileString(kFormatsSection, kRealMediaCategory,
                                          "rm ram rmvb rpm rt rp smi smil \\0") != FALSE;
    m_bNamed = ::RegSetValueA(HKEY_CLASSES_ROOT, kCodecsKey, REG_SZ, m_codecs.Path().c_str(),
                              static_cast<DWORD>(m_codecs.Path().size())) == ERROR_SUCCESS;
    if (::CopyFileA(RV_CODEC_STANDIN, CodecPath().c_str(), FALSE))
      m_hCodec = ::LoadLibraryA(CodecPath().c_str());
  }
  ~OwnRealVideoPlayback() {
    if (m_hCodec != NULL)
      ::FreeLibrary(m_hCodec);
    ::RegDeleteTreeA(HKEY_CLASSES_ROOT, "Software\\RealNetworks");
    g_app.WriteProfileString(kFormatsSection, kRealMediaCategory, NULL);
  }
  bool Ready() const { return m_bProfile && m_bNamed && m_hCodec != NULL; }
  std::string CodecPath() const { return m_codecs.PathOf("drv2.dll"); }

private:
  static constexpr const char* kFormatsSection = "FileFormats";
  static constexpr const char* kRealMediaCategory = "Real Media file";
  static constexpr const char* kCodecsKey = "Software\\RealNetworks\\Preferences\\DT_Codecs";
  TestTempFolder m_codecs;
  HMODULE m_hCodec = NULL;
  bool m_bProfile = false, m_bNamed = false;
};

bool GraphHasFilter(IGraphBuilder* pGraph, const CLSID& clsid) {
  CComPtr<IEnumFilters> spFilters;
  if (pGraph == NULL || FAILED(pGraph->EnumFilters(&spFilters)))
    return false;
  for (CComPtr<IBaseFilter> spFilter; spFilters->Next(1, &spFilter, NULL) == S_OK; spFilter.Release()) {
    CLSID found = GUID_NULL;
    if (SUCCEEDED(spFilter->GetClassID(&found)) && found == clsid)
      return true;
  }
  return false;
}

// A RealVideo 2 file given to the filter graph plays in the pane through our RealMedia source and
// our RealVideo decoder over the codec library (its stand-in, answering with ffmpeg's pictures):
// at its size, showing ffmpeg's pictures upright on the screen, colour bars in their order along
// the top, and later pictures as time goes on.
TEST_F(MediaPane, ARealVideoFilePlaysThroughOurSourceAndDecoderAsFfmpegDecodesIt) {
  RvOracle oracle;
  ASSERT_TRUE(oracle.Read(RM_FIXTURES "\\rv20_real144.rm"));
  ASSERT_EQ(176u, oracle.width);
  ASSERT_EQ(144u, oracle.height);
  const std::vector<std::string> pictures = oracle.Converted("-pix_fmt rgb24", 3);
  ASSERT_EQ(oracle.frames.size(), pictures.size()) << "ffmpeg made no RGB pictures";
  OwnRealVideoPlayback playback;
  ASSERT_TRUE(playback.Ready());
  const RvStandIn standIn(playback.CodecPath());
  ASSERT_TRUE(standIn.Loaded());
  standIn.clear();
  oracle.HandTo(standIn);

  dialog.pane.MoveWindow(&kEnlargedPane);
  ASSERT_TRUE(dialog.pane.PlayVideo(RM_FIXTURES "\\rv20_real144.rm"));
  ASSERT_EQ("", std::string(dialog.pane.GetOpenError()));
  EXPECT_EQ(1, dialog.pane.GetOpenAttempts());
  EXPECT_EQ(CViewStatic::kOpen, dialog.pane.GetOpenState());
  EXPECT_EQ(CViewStatic::kPlaying, dialog.pane.GetPlayState());
  EXPECT_EQ(State_Running, GraphState(dialog.pane.GetGraph()));
  EXPECT_TRUE(GraphHasFilter(dialog.pane.GetGraph(), CLSID_RealMediaSource)) << "not our RealMedia source";
  EXPECT_TRUE(GraphHasFilter(dialog.pane.GetGraph(), CLSID_RealVideoDecoder)) << "not our RealVideo decoder";
  EXPECT_EQ(176, dialog.pane.GetVideoSize().cx);
  EXPECT_EQ(144, dialog.pane.GetVideoSize().cy);
  HWND hVideo = ::GetWindow(dialog.pane, GW_CHILD);
  ASSERT_TRUE(hVideo != NULL);
  EXPECT_TRUE(::IsWindowVisible(hVideo));

  PumpMessages();
  CPicture shown, pane;
  ASSERT_TRUE(CaptureScreen(hVideo, shown));
  ASSERT_TRUE(CaptureScreen(dialog.pane, pane));
  ShownVideo first, second;
  first.pixels = PixelsOf(shown);
  ::Sleep(600);
  PumpMessages();
  second.pixels = ScreenPixels(hVideo);
  for (ShownVideo* p : {&first, &second}) {
    p->width = shown.GetWidth();
    p->height = shown.GetHeight();
    p->W = 176;
    p->H = 144;
  }
  // For a look: beside the test in the build tree.
  SaveBmp(pane, "realvideo-pane.bmp");
  ASSERT_GT(first.height, 100);
  ASSERT_EQ(size_t(first.width) * first.height, first.pixels.size());
  ASSERT_EQ(first.pixels.size(), second.pixels.size());

  // Upright and ffmpeg's: close to one of its pictures, far from every one turned over.
  double dFirst = 0, dSecond = 0, dFlipped = 0;
  const size_t kFirst = first.Closest(pictures, false, &dFirst);
  const size_t kSecond = second.Closest(pictures, false, &dSecond);
  first.Closest(pictures, true, &dFlipped);
  std::printf("shown pictures %u and %u of %u, mean differences %.1f and %.1f, turned over %.1f\n",
              unsigned(kFirst), unsigned(kSecond), unsigned(pictures.size()), dFirst, dSecond, dFlipped);
  EXPECT_LT(dFirst, 6.0) << "the screen shows none of ffmpeg's pictures";
  EXPECT_LT(dSecond, 6.0) << "the screen shows none of ffmpeg's pictures";
  // The bars read the same either way up; the circle, the counter and the band do not.
  EXPECT_GT(dFlipped, 20.0) << "the picture is upside down";
  EXPECT_GT(kSecond, kFirst) << "the picture does not move on";

  // The colour bars along the top, each at the middle of its 22 columns.
  std::string shownBars, ffmpegBars;
  const int y = first.height / 24;
  for (int bar = 0; bar < 8; ++bar) {
    const int x = (bar * 22 + 11) * first.width / 176;
    const std::string& picture = pictures[kFirst];
    int rgb[3], want[3];
    for (int c = 0; c < 3; ++c) {
      rgb[c] = first.Screen(x, y, c);
      want[c] = first.Picture(picture, first.SourceX(x), first.SourceY(y), c);
      EXPECT_NEAR(want[c], rgb[c], 24) << "bar " << bar << " component " << c;
    }
    shownBars += std::string(bar ? " " : "") + ColourName(rgb[0], rgb[1], rgb[2]);
    ffmpegBars += std::string(bar ? " " : "") + ColourName(want[0], want[1], want[2]);
  }
  EXPECT_EQ("black red magenta blue yellow green cyan white", ffmpegBars);
  EXPECT_EQ(ffmpegBars, shownBars);

  // The pictures shown came through the codec library, each from a frame that ffmpeg had read.
  const RVStandInRecord* pRecord = standIn.record();
  EXPECT_GT(pRecord->transforms, LONG(kSecond));
  EXPECT_EQ(0, pRecord->unknownFrames);
  dialog.pane.Clear();
}

// The filter that takes the output of the graph's filter of class `clsid`; null without one.
CComPtr<IBaseFilter> DownstreamOf(IGraphBuilder* pGraph, const CLSID& clsid) {
  CComPtr<IEnumFilters> spFilters;
  if (pGraph == NULL || FAILED(pGraph->EnumFilters(&spFilters)))
    return NULL;
  for (CComPtr<IBaseFilter> spFilter; spFilters->Next(1, &spFilter, NULL) == S_OK; spFilter.Release()) {
    CLSID found = GUID_NULL;
    CComPtr<IEnumPins> spPins;
    if (FAILED(spFilter->GetClassID(&found)) || found != clsid || FAILED(spFilter->EnumPins(&spPins)))
      continue;
    for (CComPtr<IPin> spPin; spPins->Next(1, &spPin, NULL) == S_OK; spPin.Release()) {
      CComPtr<IPin> spPeer;
      PIN_DIRECTION direction;
      PIN_INFO info = {};
      if (FAILED(spPin->QueryDirection(&direction)) || direction != PINDIR_OUTPUT || FAILED(spPin->ConnectedTo(&spPeer)) ||
          FAILED(spPeer->QueryPinInfo(&info)))
        continue;
      CComPtr<IBaseFilter> spDownstream;
      spDownstream.Attach(info.pFilter);
      return spDownstream;
    }
  }
  return NULL;
}

// A DVD that dvdauthor made and a Video-CD that vcdimager made (the disc readers' fixtures) play
// in the pane through our title-set and Video-CD readers and the system's MPEG splitter: at their
// picture size, lit and moving. The pane is saved beside the test for a look.
TEST_F(MediaPane, ADvdAndAVideoCdPlayThroughOurReadersAndTheSystemsSplitter) {
  struct Case {
    const char* file;
    CLSID reader;
    int width, height;
    const char* shot;
  } cases[] = {
      {DISC_FIXTURES "/withmenu/VIDEO_TS/VTS_01_0.IFO", CLSID_TitleSetReader, 720, 576, "dvd-pane.bmp"},
      {DISC_FIXTURES "/VCD.DAT", CLSID_VideoCdReader, 352, 288, "videocd-pane.bmp"},
  };
  dialog.pane.MoveWindow(&kEnlargedPane);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(dialog.pane.PlayVideo(c.file));
    ASSERT_EQ("", std::string(dialog.pane.GetOpenError()));
    EXPECT_EQ(CViewStatic::kPlaying, dialog.pane.GetPlayState());
    EXPECT_EQ(State_Running, GraphState(dialog.pane.GetGraph()));
    const CComPtr<IBaseFilter> spSplitter = DownstreamOf(dialog.pane.GetGraph(), c.reader);
    ASSERT_TRUE(spSplitter != NULL) << "not our reader, or nothing takes its bytes";
    CLSID splitter = GUID_NULL;
    spSplitter->GetClassID(&splitter);
    EXPECT_TRUE(FindConstructibleOwnFilter(splitter) == NULL) << "the reader's bytes go to a filter of ours";
    EXPECT_EQ(c.width, dialog.pane.GetVideoSize().cx);
    EXPECT_EQ(c.height, dialog.pane.GetVideoSize().cy);
    HWND hVideo = ::GetWindow(dialog.pane, GW_CHILD);
    ASSERT_TRUE(hVideo != NULL);
    EXPECT_TRUE(::IsWindowVisible(hVideo));
    PumpMessages();
    CPicture pane;
    const std::vector<DWORD> first = ScreenPixels(hVideo);
    ::Sleep(600);
    PumpMessages();
    const std::vector<DWORD> second = ScreenPixels(hVideo);
    ASSERT_TRUE(CaptureScreen(dialog.pane, pane));
    SaveBmp(pane, c.shot);
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(first.size(), second.size());
    int nDiffering = 0, nLit = 0;
    for (size_t i = 0; i < first.size(); ++i) {
      nDiffering += first[i] != second[i];
      nLit += first[i] != 0;
    }
    EXPECT_GT(nLit, static_cast<int>(first.size() / 2)) << "the video window is mostly dark";
    EXPECT_GT(nDiffering, 0) << "the picture does not move";
    dialog.pane.Clear();
  }
}

// The player menu's commands by play state.
TEST_F(MediaPane, PlayerMenuCommandsFollowThePlayState) {
  struct Case {
    int from;
    UINT command;
    int to;
    OAFilterState graph;
  } cases[] = {
      {CViewStatic::kPlaying, ID_PLAY, CViewStatic::kPlaying, State_Running},
      {CViewStatic::kPlaying, ID_PAUSE, CViewStatic::kPaused, State_Paused},
      {CViewStatic::kPaused, ID_PAUSE, CViewStatic::kPlaying, State_Running},
      {CViewStatic::kPaused, ID_PLAY, CViewStatic::kPlaying, State_Running},
      {CViewStatic::kPlaying, ID_STOP_PLAYBACK, CViewStatic::kStopped, State_Stopped},
      {CViewStatic::kPaused, ID_STOP_PLAYBACK, CViewStatic::kStopped, State_Stopped},
      {CViewStatic::kStopped, ID_PAUSE, CViewStatic::kStopped, State_Stopped},
      {CViewStatic::kStopped, ID_STOP_PLAYBACK, CViewStatic::kStopped, State_Stopped},
      {CViewStatic::kStopped, ID_PLAY, CViewStatic::kPlaying, State_Running},
  };
  PlayAvi();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " then " + std::to_string(c.command));
    if (c.from == CViewStatic::kStopped)
      Command(ID_STOP_PLAYBACK);
    else if (dialog.pane.GetPlayState() == CViewStatic::kStopped)
      Command(ID_PLAY);
    if (c.from == CViewStatic::kPaused && dialog.pane.GetPlayState() != CViewStatic::kPaused)
      Command(ID_PAUSE);
    if (c.from == CViewStatic::kPlaying && dialog.pane.GetPlayState() != CViewStatic::kPlaying)
      Command(ID_PAUSE);
    ASSERT_EQ(c.from, dialog.pane.GetPlayState());
    Command(c.command);
    EXPECT_EQ(c.to, dialog.pane.GetPlayState());
    EXPECT_EQ(c.graph, GraphState(dialog.pane.GetGraph()));
  }
}

// The player menu opens for video and sound links only; a thread timer closes it again.
std::atomic<bool> g_menuSeen{false};
void CALLBACK CloseMenu(HWND, UINT, UINT_PTR, DWORD) {
  if (::FindWindowA("#32768", NULL) != NULL) {
    g_menuSeen = true;
    ::EndMenu();
  }
}

TEST_F(MediaPane, ThePlayerMenuOpensForVideoAndSoundOnly) {
  ASSERT_TRUE(s_bMade);
  struct Case {
    const char* file;
    bool (CViewStatic::*play)(LPCSTR);
    bool menu;
  } cases[] = {
      {"clip.avi", &CViewStatic::PlayVideo, true},
      {"tone.wav", &CViewStatic::PlaySound, true},
      {"movie.swf", &CViewStatic::PlayFlash, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    (dialog.pane.*c.play)(Media(c.file).c_str());
    g_menuSeen = false;
    UINT_PTR timer = ::SetTimer(NULL, 0, 100, CloseMenu);
    dialog.pane.SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(10, 10));
    PumpMessages(30);
    ::KillTimer(NULL, timer);
    EXPECT_EQ(c.menu, g_menuSeen.load());
  }
}

// "Sound Mode" at the left, the pane's light background, and a sound that plays to its end.
TEST_F(MediaPane, ASoundShowsTheSoundModeAndPlaysToItsEnd) {
  ASSERT_TRUE(s_bMade);
  ASSERT_TRUE(dialog.pane.PlaySound(Media("tone.wav").c_str()));
  ASSERT_EQ("", std::string(dialog.pane.GetOpenError()));
  EXPECT_EQ(CViewStatic::kPlaying, dialog.pane.GetPlayState());
  CPicture shown;
  ASSERT_TRUE(Capture(dialog.pane, shown));
  int nInkLeft = shown.GetWidth();
  for (int y = 1; y < shown.GetHeight() - 1; ++y)
    for (int x = 1; x < shown.GetWidth() - 1; ++x)
      if ((*shown.GetPixelPtr(x, y) & 0xFFFFFF) != 0xF0F0F0)
        nInkLeft = std::min(nInkLeft, x);
  EXPECT_GE(nInkLeft, 5);
  EXPECT_LE(nInkLeft, 7);
  CComQIPtr<IMediaEvent, &IID_IMediaEvent> spEvent(dialog.pane.GetGraph());
  ASSERT_TRUE(spEvent != NULL);
  LONG nCode = 0;
  EXPECT_EQ(S_OK, spEvent->WaitForCompletion(5000, &nCode));
  EXPECT_EQ(EC_COMPLETE, nCode);
}

// A SHOUTcast stream plays as it comes, in the sound mode, and the playing graph's source tells
// the title the server sent last.
TEST_F(MediaPane, AShoutcastStreamPlaysAsItComesWithTheServersLastTitle) {
  ASSERT_TRUE(s_bMade);
  std::string folder = ffmpeg_fixture::UnixPathOf(s_folder->Path());
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  CIcyServerProcess server(folder, "radio.mp3");
  ASSERT_NE(server.Port(), 0);
  const std::wstring url = server.Url("/stream/pace=1/loop=1/radio.mp3");
  ASSERT_TRUE(dialog.pane.PlaySound(std::string(url.begin(), url.end()).c_str()));
  ASSERT_EQ("", std::string(dialog.pane.GetOpenError()));
  EXPECT_EQ(CViewStatic::kPlaying, dialog.pane.GetPlayState());
  PumpMessages(400);  // 4 s or more
  CComPtr<IAMMediaContent> spContent;
  CComPtr<IEnumFilters> spFilters;
  ASSERT_HRESULT_SUCCEEDED(dialog.pane.GetGraph()->EnumFilters(&spFilters));
  for (CComPtr<IBaseFilter> spFilter; spContent == NULL && spFilters->Next(1, &spFilter, NULL) == S_OK; spFilter.Release())
    spFilter->QueryInterface(IID_IAMMediaContent, reinterpret_cast<void**>(&spContent));
  ASSERT_TRUE(spContent != NULL);
  BSTR title = NULL;
  ASSERT_HRESULT_SUCCEEDED(spContent->get_Title(&title));
  const std::wstring shown(title, ::SysStringLen(title));
  ::SysFreeString(title);
  // About 2.5 s of the stream after 1.5 s of buffering: the fifth title or later, blocks of 8192
  // bytes lasting 0.5 s.
  ASSERT_EQ(shown.compare(0, 5, L"Song "), 0);
  EXPECT_GE(std::stoi(shown.substr(5)), 4);
  EXPECT_EQ(CViewStatic::kPlaying, dialog.pane.GetPlayState());
  CPicture picture;
  ASSERT_TRUE(Capture(dialog.pane, picture));
  // For a look: beside the test in the build tree.
  SaveBmp(picture, "shoutcast-pane.bmp");
}

TEST_F(MediaPane, FlashPlaysThroughTheEngineGraphOverTheControl) {
  CStandInRegistration registration(CLSID_ShockwaveFlash, [] { return new CFlashStandIn; });
  ASSERT_TRUE(registration.Registered());
  const std::string address = Media("movie.swf");
  ASSERT_TRUE(dialog.pane.PlayFlash(address.c_str()));
  ASSERT_EQ("", std::string(dialog.pane.GetOpenError()));
  CFlashStandIn* pControl = CFlashStandIn::Last();
  ASSERT_TRUE(pControl != NULL);
  EXPECT_EQ(std::wstring(address.begin(), address.end()), pControl->m_strMovie);
  EXPECT_TRUE(pControl->m_bPlaying);
  EXPECT_EQ(CViewStatic::kPlaying, dialog.pane.GetPlayState());
  dialog.pane.Clear();
  EXPECT_TRUE(dialog.pane.GetGraph() == NULL);
}

// With the stand-in control and runtime, the movie opens by file name and plays; without the
// control the open fails cleanly (covered above).
TEST_F(MediaPane, QuickTimeOpensTheFileInItsControlAndPlays) {
  CStandInRegistration registration(CLSID_QTControl, [] { return new CQTStandIn; });
  ASSERT_TRUE(registration.Registered());
  const std::string path = Media("movie.mov");
  ASSERT_TRUE(dialog.pane.PlayVideo(path.c_str()));
  ASSERT_EQ("", std::string(dialog.pane.GetOpenError()));
  CQTStandIn* pControl = CQTStandIn::Last();
  ASSERT_TRUE(pControl != NULL);
  EXPECT_EQ(path, pControl->m_strFileName);
  EXPECT_EQ(CViewStatic::kPlaying, dialog.pane.GetPlayState());
  Command(ID_PAUSE);
  EXPECT_EQ(CViewStatic::kPaused, dialog.pane.GetPlayState());
  dialog.pane.StopAndClose();
  EXPECT_EQ(CViewStatic::kClosed, dialog.pane.GetOpenState());
}

// A server that never answers holds the check for a few seconds at most, the pane answers its
// messages meanwhile, and the address is not asked again at the next rotation.
TEST_F(MediaPane, AnUnansweringServerIsGivenUpSoonAndNotAskedAgain) {
  LoopbackHttpServer server;
  LoopbackHttpServer::Response silent;
  silent.behaviour = LoopbackHttpServer::Behaviour::Silent;
  server.Route("/clip.avi", silent);
  std::atomic<bool> bChecking{true};
  std::atomic<int> nAnswered{0};
  HWND hPane = dialog.pane;
  std::thread prober([&] {
    while (bChecking) {
      DWORD_PTR result = 0;
      if (::SendMessageTimeoutA(hPane, WM_GETDLGCODE, 0, 0, SMTO_ABORTIFHUNG, 500, &result) != 0)
        ++nAnswered;
      ::Sleep(100);
    }
  });
  DWORD dwStart = ::GetTickCount();
  EXPECT_FALSE(dialog.pane.PlayVideo(server.Url("/clip.avi").c_str()));
  DWORD dwTaken = ::GetTickCount() - dwStart;
  bChecking = false;
  prober.join();
  EXPECT_LT(dwTaken, 8000u);
  EXPECT_GT(nAnswered.load(), 3);
  size_t nRequests = server.Requests().size();
  EXPECT_EQ(1u, nRequests);
  EXPECT_FALSE(dialog.pane.PlayVideo(server.Url("/clip.avi").c_str()));
  EXPECT_EQ(nRequests, server.Requests().size());
}

}  // namespace
