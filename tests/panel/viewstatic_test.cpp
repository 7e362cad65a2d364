// The media pane as control 1000 of the panel's dialog template, on a real window: the scaled
// picture and the idle text read back from the window in the normal (64 x 48) and enlarged
// (320 x 240) sizes, and the address checks.
// Winsock's header must come before windows.h.
#include "tests/support/loopback_http_server.h"

#include "panel/viewstatic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "classlib/dialog.h"
#include "panel/picture.h"
#include "resources/resource.h"
#include "tests/panel/bitmap_file.h"
#include "tests/panel/panedialog.h"

namespace {

const PIXEL kBlack = 0x000000;
const PIXEL kFrame = 0xD8D8D8;
const PIXEL kIdleBackground = 0xF0F0F0;
const PIXEL kTextColor = 0x404040;
// The quadrants of the test pictures, so that a flipped or mirrored copy shows.
const PIXEL kTopLeft = 0xFF0000;
const PIXEL kTopRight = 0x00FF00;
const PIXEL kBottomLeft = 0x0000FF;
const PIXEL kBottomRight = 0xFFFF00;

const RECT kNormalPane = {2, 2, 66, 50};
const RECT kEnlargedPane = {0, 0, 320, 240};

// ctest runs the tests side by side: each one's files carry its name.
std::string TempPath(const std::string& name) {
  char dir[MAX_PATH];
  ::GetTempPathA(MAX_PATH, dir);
  return std::string(dir) + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
}

// A BMP file of the size, one colour per quadrant.
std::string WriteQuadrantPicture(int width, int height) {
  CPicture picture;
  EXPECT_TRUE(picture.Create(width, height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      bool right = x >= width / 2, bottom = y >= height / 2;
      picture.SetPixel(x, y, bottom ? (right ? kBottomRight : kBottomLeft) : (right ? kTopRight : kTopLeft));
    }
  std::string path = TempPath("tidelark_viewstatic_" + std::to_string(width) + "x" + std::to_string(height) + ".bmp");
  SaveBmp(picture, path.c_str());
  return path;
}

void PumpMessages() {
  MSG msg;
  for (int i = 0; i < 10; ++i) {
    while (::PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
    ::Sleep(10);
  }
}

// What the window's client area shows, read back from its DC after the pending paints.
bool Capture(HWND hWnd, CPicture& picture) {
  PumpMessages();
  RECT rc;
  ::GetClientRect(hWnd, &rc);
  if (!picture.Create(rc.right, rc.bottom))
    return false;
  HDC hWindowDC = ::GetDC(hWnd);
  HDC hDC = ::CreateCompatibleDC(hWindowDC);
  HGDIOBJ hOld = ::SelectObject(hDC, picture.GetBitmap());
  BOOL ok = ::BitBlt(hDC, 0, 0, rc.right, rc.bottom, hWindowDC, 0, 0, SRCCOPY);
  ::SelectObject(hDC, hOld);
  ::DeleteDC(hDC);
  ::ReleaseDC(hWnd, hWindowDC);
  ::GdiFlush();
  return ok != FALSE;
}

PIXEL At(const CPicture& picture, int x, int y) {
  return *picture.GetPixelPtr(x, y) & 0x00FFFFFF;
}

// Bounding box of the pixels inside the one-pixel frame that differ from the background.
RECT InkInsideFrame(const CPicture& picture, PIXEL background) {
  RECT rc = {picture.GetWidth(), picture.GetHeight(), -1, -1};
  for (int y = 1; y < picture.GetHeight() - 1; ++y)
    for (int x = 1; x < picture.GetWidth() - 1; ++x)
      if (At(picture, x, y) != background) {
        rc.left = std::min<LONG>(rc.left, x);
        rc.top = std::min<LONG>(rc.top, y);
        rc.right = std::max<LONG>(rc.right, x + 1);
        rc.bottom = std::max<LONG>(rc.bottom, y + 1);
      }
  return rc;
}

PIXEL Darkest(const CPicture& picture) {
  PIXEL darkest = 0xFFFFFF;
  for (int y = 0; y < picture.GetHeight(); ++y)
    for (int x = 0; x < picture.GetWidth(); ++x)
      if ((At(picture, x, y) & 0xFF) < (darkest & 0xFF))
        darkest = At(picture, x, y);
  return darkest;
}

bool FramedIn(const CPicture& picture, PIXEL colour) {
  int w = picture.GetWidth(), h = picture.GetHeight();
  for (int x = 0; x < w; ++x)
    if (At(picture, x, 0) != colour || At(picture, x, h - 1) != colour)
      return false;
  for (int y = 0; y < h; ++y)
    if (At(picture, 0, y) != colour || At(picture, w - 1, y) != colour)
      return false;
  return true;
}

std::string Describe(const RECT& rc) {
  return "(" + std::to_string(rc.left) + ", " + std::to_string(rc.top) + ", " + std::to_string(rc.right) +
         ", " + std::to_string(rc.bottom) + ")";
}

// The panel's template with only the pane shown, at the panel's normal place.
class ViewStatic : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(::CoInitialize(NULL)));
    ASSERT_TRUE(dialog.Create(IDD_PANELDLG, NULL));
    ::SetWindowPos(dialog, HWND_TOPMOST, 120, 120, 400, 300, SWP_SHOWWINDOW);
    for (HWND hChild = ::GetWindow(dialog, GW_CHILD); hChild != NULL; hChild = ::GetWindow(hChild, GW_HWNDNEXT))
      if (hChild != dialog.pane.GetSafeHwnd())
        ::ShowWindow(hChild, SW_HIDE);
    Place(kNormalPane);
  }
  void TearDown() override {
    dialog.DestroyWindow();
    ::CoUninitialize();
  }

  void Place(const RECT& rc) { dialog.pane.MoveWindow(&rc); }
  void ExpectNormalIdleText();

  void Shown(CPicture& picture) { ASSERT_TRUE(Capture(dialog.pane, picture)); }

  CPaneDialog dialog;
};

TEST_F(ViewStatic, ShowsThePictureScaledIntoItsBoxUprightAndFramed) {
  struct Case {
    RECT pane;
    int pictureWidth, pictureHeight;
    RECT expected;  // where the picture lands inside the pane
  } cases[] = {
      {kNormalPane, 128, 96, {1, 1, 63, 47}},   // the pane's shape: all of it, cut by the frame
      {kNormalPane, 48, 64, {14, 1, 50, 47}},   // portrait: as high as the pane, centred
      {kNormalPane, 96, 96, {8, 1, 56, 47}},    // square: cut by the frame at the bottom
      {kNormalPane, 16, 8, {24, 20, 40, 28}},   // smaller than its box: never enlarged
      {kNormalPane, 200, 50, {1, 16, 63, 32}},  // wide: as wide as the pane, centred
      {kEnlargedPane, 128, 96, {96, 72, 224, 168}},
      {kEnlargedPane, 640, 480, {1, 1, 319, 239}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pictureWidth) + "x" + std::to_string(c.pictureHeight) + " in " +
                 Describe(c.pane));
    Place(c.pane);
    std::string path = WriteQuadrantPicture(c.pictureWidth, c.pictureHeight);
    ASSERT_TRUE(dialog.pane.ShowPicture(path.c_str()));
    CPicture shown;
    Shown(shown);
    EXPECT_EQ(c.pane.right - c.pane.left, shown.GetWidth());
    EXPECT_TRUE(FramedIn(shown, kFrame));
    RECT ink = InkInsideFrame(shown, kBlack);
    EXPECT_EQ(Describe(c.expected), Describe(ink));
    EXPECT_EQ(kTopLeft, At(shown, ink.left, ink.top));
    EXPECT_EQ(kTopRight, At(shown, ink.right - 1, ink.top));
    EXPECT_EQ(kBottomLeft, At(shown, ink.left, ink.bottom - 1));
    EXPECT_EQ(kBottomRight, At(shown, ink.right - 1, ink.bottom - 1));
    ::DeleteFileA(path.c_str());
  }
}

TEST_F(ViewStatic, AThreadLikePictureLeavesTheBoxBlackWithoutFailing) {
  for (auto size : {std::make_pair(1000, 1), std::make_pair(1, 1000)}) {
    std::string path = WriteQuadrantPicture(size.first, size.second);
    ASSERT_TRUE(dialog.pane.ShowPicture(path.c_str()));
    CPicture shown;
    Shown(shown);
    EXPECT_TRUE(FramedIn(shown, kFrame));
    EXPECT_LT(InkInsideFrame(shown, kBlack).right, 0) << size.first << "x" << size.second;
    ::DeleteFileA(path.c_str());
  }
}

// "Now Printing" sits centred, moved 3 right and 1 down; the ink of the glyphs is a little
// narrower and lower than the text's extent, hence the tolerance.
void ExpectIdleText(const CPicture& shown, int minInkHeight, int maxInkHeight) {
  EXPECT_TRUE(FramedIn(shown, kFrame));
  EXPECT_EQ(kIdleBackground, At(shown, 2, 2));
  RECT ink = InkInsideFrame(shown, kIdleBackground);
  ASSERT_GE(ink.right, 0) << "no text";
  int inkHeight = ink.bottom - ink.top;
  EXPECT_GE(inkHeight, minInkHeight) << Describe(ink);
  EXPECT_LE(inkHeight, maxInkHeight) << Describe(ink);
  int centreX = (ink.left + ink.right) / 2, centreY = (ink.top + ink.bottom) / 2;
  EXPECT_NEAR(shown.GetWidth() / 2 + 3, centreX, 3) << Describe(ink);
  EXPECT_NEAR(shown.GetHeight() / 2 + 1, centreY, 4) << Describe(ink);
}

void ViewStatic::ExpectNormalIdleText() {
  CPicture shown;
  Shown(shown);
  ExpectIdleText(shown, 5, 14);
}

TEST_F(ViewStatic, IdleShowsNowPrintingSmallInTheNormalPane) {
  dialog.pane.Clear();
  ExpectNormalIdleText();
}

TEST_F(ViewStatic, IdleTextFollowsThePaneIntoTheEnlargedSizeAndBack) {
  dialog.pane.Clear();
  Place(kEnlargedPane);  // the pane repaints itself on the new size
  CPicture large;
  Shown(large);
  ExpectIdleText(large, 20, 40);
  // Fully covered cells of the large text take the exact colour.
  EXPECT_EQ(kTextColor, Darkest(large));
  Place(kNormalPane);
  ExpectNormalIdleText();
}

TEST_F(ViewStatic, ClearAndAnUnloadablePictureLeaveTheIdleText) {
  std::string path = WriteQuadrantPicture(128, 96);
  ASSERT_TRUE(dialog.pane.ShowPicture(path.c_str()));
  dialog.pane.Clear();
  ExpectNormalIdleText();

  std::string junk = TempPath("tidelark_viewstatic_junk.jpg");
  FILE* f = std::fopen(junk.c_str(), "wb");
  std::fputs("no picture", f);
  std::fclose(f);
  for (const std::string& bad : {junk, TempPath("tidelark_viewstatic_missing.bmp")})
    EXPECT_FALSE(dialog.pane.ShowPicture(bad.c_str())) << bad;
  ExpectNormalIdleText();
  ::DeleteFileA(path.c_str());
  ::DeleteFileA(junk.c_str());
}

TEST_F(ViewStatic, AnUnreachableAddressFails) {
  std::string dead = "http://127.0.0.1:" + std::to_string(LoopbackHttpServer::UnusedPort()) + "/a.mp3";
  EXPECT_FALSE(dialog.pane.PlayVideo(dead.c_str()));
  EXPECT_FALSE(dialog.pane.PlayFlash(TempPath("tidelark_viewstatic_missing.swf").c_str()));
}

TEST(ViewStaticAddress, ReachableWhenTheInternetOpenOrTheFileSucceeds) {
  LoopbackHttpServer server;
  server.Route("/clip.mp3", {200, "", "ID3"});
  server.Route("/gone.mp3", {404, "", ""});
  std::string existing = TempPath("tidelark_viewstatic_clip.wav");
  FILE* f = std::fopen(existing.c_str(), "wb");
  std::fputs("RIFF", f);
  std::fclose(f);
  struct Case {
    std::string address;
    bool reachable;
  } cases[] = {
      {server.Url("/clip.mp3"), true},
      // One open that answers at all is enough; the status is not read.
      {server.Url("/gone.mp3"), true},
      {"http://127.0.0.1:" + std::to_string(LoopbackHttpServer::UnusedPort()) + "/a.mp3", false},
      // The class library opens http and https only.
      {"rtsp://127.0.0.1:" + std::to_string(server.Port()) + "/clip.rm", false},
      {existing, true},
      {TempPath("tidelark_viewstatic_missing.wav"), false},
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.reachable, CViewStatic::IsReachable(c.address.c_str())) << c.address;
  ::DeleteFileA(existing.c_str());
}

TEST(ViewStaticAddress, FeedMediaLinksMustBeInternetAddressesOfOtherMachines) {
  struct Case {
    const char* address;
    bool usable;
  } cases[] = {
      {"http://example.com/a.mp3", true},
      {"https://media.example.jp/v/movie.wmv", true},
      {"http://example.com:8080/a.mp3", true},
      // The media pane plays web addresses only.
      {"mms://stream.example.com/live", false},
      {"rtsp://media.example.com/a.rm", false},
      {"http://user@example.com/a.mp3", true},
      // Private ranges: the host as an address, wherever the text says otherwise.
      {"http://192.168.1.5/a.mp3", false},
      {"http://172.16.0.1/a.mp3", false},
      {"http://10.0.0.1/a.mp3", false},
      {"http://3232235777/a.mp3", false},
      {"http://[::ffff:10.0.0.1]/a.mp3", false},
      {"http://172.32.0.1/a.mp3", true},
      {"http://10.example.com/a.mp3", true},
      {"http://example.com/go?to=http://10.0.0.1/a.mp3", true},
      // A user part does not hide the host.
      {"http://user@10.0.0.1/a.mp3", false},
      {"http://user:secret@192.168.0.2:8080/a.mp3", false},
      // Loopback, in every form the system reads.
      {"http://127.0.0.1:8080/a.mp3", false},
      {"http://127.1.2.3/a.mp3", false},
      {"http://2130706433/a.mp3", false},
      {"http://0177.0.0.1/a.mp3", false},
      {"http://[::ffff:127.0.0.1]/a.mp3", false},
      {"http://localhost./a.mp3", false},
      {"http://localhost/a.mp3", false},
      {"http://LocalHost:80/a.mp3", false},
      {"http://[::1]/a.mp3", false},
      {"http://[::1]:8080/a.mp3", false},
      {"http://x@127.0.0.1/a.mp3", false},
      {"mms://127.0.0.1/live", false},
      // Local and UNC paths, also as file: URLs.
      {"C:\\Windows\\win.ini", false},
      {"Z:\\tmp\\a.mp3", false},
      {"\\\\server\\share\\a.mp3", false},
      {"//server/share/a.mp3", false},
      {"file:///C:/Windows/win.ini", false},
      {"FILE://server/share/a.mp3", false},
      {" file:///C:/Windows/win.ini", false},
      {"a.mp3", false},
      {"", false},
      {"http:///a.mp3", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.usable, IsMediaUrlUsable(c.address)) << c.address;
    EXPECT_EQ(c.usable, IsMediaUrlUsable(c.address, false)) << c.address;
  }
}

// The profile's setting for the demo and the tests opens this machine, and nothing else.
TEST(ViewStaticAddress, LoopbackMediaOnlyWhenTheProfileAllowsIt) {
  struct Case {
    const char* address;
    bool usable;
  } cases[] = {
      {"http://127.0.0.1:8642/media/clip.avi", true},
      {"http://localhost/a.wav", true},
      {"https://[::1]/a.wav", true},
      {"http://example.com/a.mp3", true},
      {"http://192.168.1.5/a.mp3", false},
      {"http://10.0.0.1/a.mp3", false},
      {"mms://127.0.0.1/live", false},
      {"file:///C:/Windows/win.ini", false},
      {"C:\\Windows\\media\\a.wav", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.usable, IsMediaUrlUsable(c.address, true)) << c.address;
    if (std::string(c.address).find("127.0.0.1") != std::string::npos) {
      EXPECT_FALSE(IsMediaUrlUsable(c.address, false)) << c.address;
    }
  }
}

}  // namespace
