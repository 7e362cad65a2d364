// The notice display: its animation stepped as a table with a clock of the test's own, the first
// line's ellipsis, the address a double click opens, and a real display window whose timer runs
// a whole cycle to the end-of-cycle message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "classlib/dc.h"
#include "feedcore/stringutil.h"
#include "panel/ledstatic.h"

namespace {

// The size of the display window and of the reference picture. The expected positions follow from
// the height: both lines start at 57, so the title needs 55 ticks to reach 2 and the description
// 38 to reach 19.
const int kDisplayWidth = 235;
const int kDisplayHeight = 57;

// ---- the animation as a table ----

// One phase of a run: n ticks, the clock moving dt ms before each, with the held and fade flags;
// then the state, alpha and line positions, how many ticks asked to draw, and the last effect.
struct Phase {
  const char* name;
  int ticks;
  DWORD dt;
  BOOL held;
  BOOL fade;
  int state;
  int alpha;
  int line1;
  int line2;
  // Counts each tick whose effect is not NOTHING, so the RENDER_AND_END tick that closes a cycle
  // counts as a draw too.
  int renders;
  CLedAnimation::Effect last;
};

// The animation and the clock are references, so a phase carries on where the one before it
// stopped, and a wrong tick count in one row shifts the results of the rows after it. State, alpha
// and positions are compared once, after the phase's last tick.
void RunPhases(CLedAnimation& animation, DWORD& now, const std::vector<Phase>& phases) {
  for (const Phase& p : phases) {
    int renders = 0;
    CLedAnimation::Effect last = CLedAnimation::NOTHING;
    for (int i = 0; i < p.ticks; ++i) {
      now += p.dt;
      last = animation.Tick(now, p.held, p.fade);
      renders += last != CLedAnimation::NOTHING;
    }
    SCOPED_TRACE(p.name);
    EXPECT_EQ(p.state, animation.State);
    EXPECT_EQ(p.alpha, animation.Alpha);
    EXPECT_EQ(p.line1, animation.Line1Y);
    EXPECT_EQ(p.line2, animation.Line2Y);
    EXPECT_EQ(p.renders, renders);
    EXPECT_EQ(p.last, last);
  }
}

using E = CLedAnimation::Effect;
const E N = CLedAnimation::NOTHING;
const E R = CLedAnimation::RENDER;
const E END = CLedAnimation::RENDER_AND_END;

// The hold starts at the tick that ends the description's climb: 1874 ticks of 8 ms make 14992 ms,
// and one more reaches 15000 and starts the fade. Alpha then falls by 2 a tick. 77 ticks take it
// from 255 to 101, 50 more to 1, and the next one stops at 0 and ends the cycle. The tick that
// lands on 101 draws nothing; the next, at 99, does.
TEST(LedAnimation, CycleWithFadeRisesHoldsFadesAndEnds) {
  CLedAnimation animation;
  DWORD now = 1000;
  animation.Start(kDisplayHeight);
  EXPECT_EQ(LED_RISING_TITLE, animation.State);
  RunPhases(animation, now, {
      // The title climbs one pixel a tick from below the display and rests at 2.
      {"title climbs", 55, 8, FALSE, TRUE, LED_RISING_TITLE, 255, 2, 57, 55, R},
      {"title rests", 1, 8, FALSE, TRUE, LED_RISING_DESCRIPTION, 255, 2, 57, 1, R},
      // Only then the description moves, and rests at 19.
      {"description climbs", 38, 8, FALSE, TRUE, LED_RISING_DESCRIPTION, 255, 2, 19, 38, R},
      {"description rests", 1, 8, FALSE, TRUE, LED_HOLDING, 255, 2, 19, 1, R},
      // The hold counts from the description's arrival and draws nothing.
      {"hold", 1874, 8, FALSE, TRUE, LED_HOLDING, 255, 2, 19, 0, N},
      {"hold is over", 1, 8, FALSE, TRUE, LED_FADING, 255, 2, 19, 0, N},
      // Alpha above 101 looks the same as full strength: nothing to draw yet.
      {"fade, no visible change", 77, 8, FALSE, TRUE, LED_FADING, 101, 2, 19, 0, N},
      {"fade becomes visible", 50, 8, FALSE, TRUE, LED_FADING, 1, 2, 19, 50, R},
      {"fade ends the cycle", 1, 8, FALSE, TRUE, LED_IDLE, 0, 2, 19, 1, END},
      {"idle", 10, 8, FALSE, TRUE, LED_IDLE, 0, 2, 19, 0, N},
  });
}

// The rise is 55 + 1 + 38 + 1 = 95 ticks, and the last of them starts the hold. 14999 ms later the
// article still stands; 1 ms more reaches the limit. With the fade flag off, LED_FADING is passed
// over and alpha drops from 255 to 0 in the tick that ends the cycle.
TEST(LedAnimation, WithoutFadeTheArticleLeavesAtOnceAfterFifteenSeconds) {
  CLedAnimation animation;
  DWORD now = 0;
  animation.Start(kDisplayHeight);
  RunPhases(animation, now, {
      {"rise", 95, 8, FALSE, FALSE, LED_HOLDING, 255, 2, 19, 95, R},
      {"just short of the hold", 1, 14999, FALSE, FALSE, LED_HOLDING, 255, 2, 19, 0, N},
      {"hold over", 1, 1, FALSE, FALSE, LED_IDLE, 0, 2, 19, 1, END},
  });
}

// The held flag keeps the article from leaving but does not restart the hold: after 100 seconds
// held, the first tick without the flag is already past the 15 seconds and ends the cycle.
TEST(LedAnimation, HeldArticleStaysUntilReleasedThenLeavesAtTheNextTick) {
  CLedAnimation animation;
  DWORD now = 0;
  animation.Start(kDisplayHeight);
  RunPhases(animation, now, {
      {"rise", 95, 8, TRUE, FALSE, LED_HOLDING, 255, 2, 19, 95, R},
      {"held far past the hold", 100, 1000, TRUE, FALSE, LED_HOLDING, 255, 2, 19, 0, N},
      {"released", 1, 8, FALSE, FALSE, LED_IDLE, 0, 2, 19, 1, END},
  });
}

TEST(LedAnimation, HoldSurvivesTheClockWrapping) {
  CLedAnimation animation;
  // The rise takes 95 * 8 = 760 ms, so the hold starts 4241 ms before the counter returns to 0,
  // and the wrap falls in the fifth tick of the next phase. The elapsed time has to come from an
  // unsigned difference; comparing the clock with a stored end time would go wrong here.
  DWORD now = 0xFFFFFFFF - 5000;
  animation.Start(kDisplayHeight);
  RunPhases(animation, now, {
      {"rise", 95, 8, FALSE, FALSE, LED_HOLDING, 255, 2, 19, 95, R},
      {"across the wrap", 10, 1000, FALSE, FALSE, LED_HOLDING, 255, 2, 19, 0, N},
      {"hold over", 5, 1000, FALSE, FALSE, LED_IDLE, 0, 2, 19, 1, END},
  });
}

TEST(LedAnimation, StartRestartsFromAnyState) {
  CLedAnimation animation;
  DWORD now = 0;
  animation.Start(kDisplayHeight);
  // 55 ticks of climb and 1 of rest leave 14 of the 70 for the description, which puts it at 57 -
  // 14 = 43. The restart with 40 then shows that both lines take the height given to the latest
  // Start.
  RunPhases(animation, now, {{"partway", 70, 8, FALSE, TRUE, LED_RISING_DESCRIPTION, 255, 2, 43, 70, R}});
  animation.Start(40);
  EXPECT_EQ(LED_RISING_TITLE, animation.State);
  EXPECT_EQ(40, animation.Line1Y);
  EXPECT_EQ(40, animation.Line2Y);
  EXPECT_EQ(255, animation.Alpha);
}

// ---- addresses a double click opens ----

TEST(LedStatic, DoubleClickOpensOnlyWebAddressesWithTheJumpPageEncoded) {
  // Site id 0 gives the link itself; another id, a negative one too, gives the jump page followed
  // by "?id&link". The scheme test ignores case but does not skip a leading blank, and a refused
  // link gives an empty string. A "%" already in the link stays as it is, so "%20" is not encoded
  // twice, and so do the Shift-JIS bytes.
  const CString jump = "http://jump.example/j.html";
  struct Case {
    const char* link;
    int siteId;
    const char* expected;
  } cases[] = {
      {"http://example.com/a", 0, "http://example.com/a"},
      {"HTTPS://example.com/a", 0, "HTTPS://example.com/a"},
      // The jump page gets the site id and the link as they are.
      {"http://example.com/a?x=1&y=2", 12, "http://jump.example/j.html?12&http://example.com/a?x=1&y=2"},
      {"https://example.com/\x93\xfa\x96\x7b", -3, "http://jump.example/j.html?-3&https://example.com/\x93\xfa\x96\x7b"},  // 日本
      {"http://example.com/a b\"c", 7, "http://jump.example/j.html?7&http://example.com/a%20b%22c"},
      // Blanks, quotes and control characters never reach the browser's command line as they are.
      {"http://example.com/a b\" --x \"c\r\n", 0, "http://example.com/a%20b%22%20--x%20%22c%0D%0A"},
      {"http://example.com/\x93\xfa\x96\x7b?q=%20", 0, "http://example.com/\x93\xfa\x96\x7b?q=%20"},
      // Anything but an http or https address is refused, with or without a site id.
      {"", 0, ""},
      {"file:///C:/windows/notepad.exe", 0, ""},
      {"C:\\windows\\system32\\calc.exe", 0, ""},
      {"\\\\server\\share\\run.exe", 5, ""},
      {"javascript:alert(1)", 0, ""},
      {"httpx://example.com/", 0, ""},
      {" http://example.com/", 0, ""},
  };
  for (const Case& c : cases) {
    CFeedItem item;
    item.Link = c.link;
    item.SiteId = c.siteId;
    EXPECT_STREQ(c.expected, CLEDStatic::MakeOpenAddress(item, jump)) << c.link;
  }
}

// ---- a real display window ----

struct ParentLog {
  int cycleDone = 0;
  int contextMenu = 0;
};
// The window procedure has no pointer to the fixture, so it finds the running test's log here.
// SetUp sets it before the parent window exists and TearDown clears it after both windows are
// gone; while it is NULL nothing is counted.
ParentLog* g_log = NULL;

LRESULT CALLBACK ParentProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LED_CYCLE_DONE && g_log != NULL)
    ++g_log->cycleDone;
  if (message == WM_LED_CONTEXT_MENU && g_log != NULL)
    ++g_log->contextMenu;
  return DefWindowProcA(hWnd, message, wParam, lParam);
}

// Not reset between tests, so a test can rely on the time that passes but not on the value itself.
// Each call moves the clock, so an extra read would shorten the hold.
DWORD g_fakeNow = 0;
DWORD WINAPI FakeClock() {
  g_fakeNow += 500;  // the 15-second hold passes in thirty ticks
  return g_fakeNow;
}

class LedWindow : public ::testing::Test {
protected:
  void SetUp() override {
    g_log = &m_log;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = &ParentProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "LedTestParent";
    // The class stays registered after the first test, so this call fails in the later ones. Its
    // result is therefore not checked; the window creation below is what has to succeed.
    RegisterClassA(&wc);
    m_hParent = CreateWindowExA(0, "LedTestParent", "", WS_POPUP | WS_VISIBLE, 40, 40, 300, 100, NULL, NULL,
                                wc.hInstance, NULL);
    ASSERT_NE(nullptr, m_hParent);
    HWND hStatic = CreateWindowExA(0, "Static", "LED View", WS_CHILD | WS_VISIBLE | SS_NOTIFY, 10, 10,
                                   kDisplayWidth, kDisplayHeight, m_hParent, NULL, wc.hInstance, NULL);
    ASSERT_TRUE(m_led.SubclassWindow(hStatic));
    m_led.Clock = &FakeClock;
  }
  void TearDown() override {
    // The display goes first, while its parent still exists. Destroying the parent first would
    // take the child window with it.
    m_led.DestroyWindow();
    DestroyWindow(m_hParent);
    g_log = NULL;
  }
  // Messages until the display has ended its cycle, or the deadline.
  void PumpUntilCycleDone(DWORD dwTimeoutMs) {
    // The deadline runs on real time, because FakeClock moves only when it is called. The unsigned
    // difference stays right when the tick count wraps.
    const DWORD dwStart = GetTickCount();
    MSG msg;
    while (m_log.cycleDone == 0 && GetTickCount() - dwStart < dwTimeoutMs) {
      // With an empty queue the wait lasts at most 20 ms, so the deadline is checked again even if
      // no message arrives.
      if (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
      else
        MsgWaitForMultipleObjects(0, NULL, FALSE, 20, QS_ALLINPUT);
    }
  }
  void PumpPending() {
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
      DispatchMessageA(&msg);
  }
  // SitePath is left empty, which the right-click test relies on for its first click.
  static CFeedItem Article() {
    CFeedItem item;
    item.Title = "\x90\x56\x82\xb5\x82\xa2\x8b\x4c\x8e\x96";  // 新しい記事
    item.SiteName = "Site";
    item.Description = "Description";
    item.Link = "http://example.com/";
    return item;
  }

  ParentLog m_log;
  HWND m_hParent = NULL;
  CLEDStatic m_led;
};

// The redraw has to come before StartAnimation, which does nothing without a back buffer. The rise
// takes 95 ticks of the real timer, but the hold passes on the fake clock, so the run fits into
// the 20 seconds.
TEST_F(LedWindow, TimerRunEndsInCycleDone) {
  m_led.SetItem(Article());
  m_led.RedrawWindow();
  m_log.cycleDone = 0;
  m_led.StartAnimation();
  EXPECT_EQ(LED_RISING_TITLE, m_led.GetAnimation().State);
  EXPECT_EQ(kDisplayHeight, m_led.GetAnimation().Line1Y);
  PumpUntilCycleDone(20000);
  EXPECT_EQ(1, m_log.cycleDone);
  EXPECT_EQ(LED_IDLE, m_led.GetAnimation().State);
  EXPECT_EQ(0, m_led.GetAnimation().Alpha);
  m_led.StopAnimation();
}

// No message is dispatched between SetItem and StartAnimation, so a pending paint has not run yet.
TEST_F(LedWindow, StartBeforeTheFirstPaintLeavesTheAnimationAlone) {
  m_led.SetItem(Article());
  m_led.StartAnimation();  // no back buffer yet
  EXPECT_EQ(LED_IDLE, m_led.GetAnimation().State);
  m_led.StopAnimation();
}

TEST_F(LedWindow, EmptyArticleReportsTheEndOfTheCycleOnEveryPaint) {
  m_led.SetItem(CFeedItem());
  m_log.cycleDone = 0;
  m_led.RedrawWindow();
  m_led.RedrawWindow();
  // Nothing is pumped here, so a count of 2 needs both redraws to paint at once and the message to
  // be sent to the parent rather than posted.
  EXPECT_EQ(2, m_log.cycleDone);
}

TEST_F(LedWindow, RightClickAsksForTheArticleMenuOnlyForAnArticleWithASite) {
  CFeedItem item = Article();
  m_led.SetItem(item);
  SendMessageA(m_led, WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
  // A posted request reaches ParentProc only through a message loop, so without pumping a count of
  // 0 would prove nothing.
  PumpPending();
  EXPECT_EQ(0, m_log.contextMenu);
  item.SitePath = "Folder\\Site.rssitem";
  m_led.SetItem(item);
  SendMessageA(m_led, WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
  PumpPending();
  EXPECT_EQ(1, m_log.contextMenu);
}

// The message carries screen coordinates. The display covers x 50 to 284 and y 50 to 106, so both
// points lie outside it and the answer cannot depend on the position.
TEST_F(LedWindow, HitTestIsAlwaysClient) {
  EXPECT_EQ(HTCLIENT, SendMessageA(m_led, WM_NCHITTEST, 0, MAKELPARAM(0, 0)));
  EXPECT_EQ(HTCLIENT, SendMessageA(m_led, WM_NCHITTEST, 0, MAKELPARAM(5000, 5000)));
}

// What the display shows, read back from its window.
bool ReadWindow(HWND hWnd, CPicture& shot) {
  RECT rc;
  GetClientRect(hWnd, &rc);
  if (!shot.Create(rc.right, rc.bottom))
    return false;
  HDC hWindowDC = GetDC(hWnd);
  HDC hMemDC = CreateCompatibleDC(hWindowDC);
  HGDIOBJ hOld = SelectObject(hMemDC, shot.GetBitmap());
  const BOOL bCopied = BitBlt(hMemDC, 0, 0, rc.right, rc.bottom, hWindowDC, 0, 0, SRCCOPY);
  // The bitmap has to leave the memory DC before the DC is deleted and before the caller uses the
  // picture further.
  SelectObject(hMemDC, hOld);
  DeleteDC(hMemDC);
  ReleaseDC(hWnd, hWindowDC);
  return bCopied != FALSE;
}

// The display's picture drawn the plain way: every line's text drawn straight into the frame.
void DrawReference(CPicture& picture, const CString& line1, const CString& line2, const CLedAnimation& a) {
  CFont font;
  CreatePointFontByName(&font, "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e", 90, FW_NORMAL,
                        DEFAULT_CHARSET);
  const int w = kDisplayWidth, h = kDisplayHeight;
  picture.Create(w, h);
  picture.Fill(0xFFFFFF);
  picture.DrawFrame(0, 0, w, h, 0xD8D8D8, 0xE8E8E8);
  // The text is clipped to the inside of the two-pixel border, so a line that is still rising is
  // cut off at the bottom edge instead of covering the frame.
  picture.ClipRect = RECT{2, 2, w - 2, h - 2};
  picture.DrawWrappedTextWithFont(2, a.Line1Y, w - 4, line1, 0x0000FF, font, 8, a.Alpha);
  picture.DrawWrappedTextWithFont(2, a.Line2Y, w - 4, line2, 0x000000, font, 8, a.Alpha);
  picture.ClipRect = RECT{0, 0, w, h};
  // The divider belongs to a title at rest: it is left out while the title climbs, and later fades
  // with the same alpha as the text.
  if (a.Line1Y == 2)
    picture.DrawLine(2, 16, w - 16, 16, BlendPercent(0xFFFFFF, 0xC8C8C8, a.Alpha));
}

int LargestChannelDifference(const CPicture& a, const CPicture& b) {
  int largest = 0;
  for (int y = 0; y < a.GetHeight(); ++y) {
    for (int x = 0; x < a.GetWidth(); ++x) {
      // The high byte is masked off because it carries no colour and GDI copies need not keep it.
      // The loop runs over the size of a; b must be at least as large, as GetPixelPtr gives NULL
      // outside the picture.
      const PIXEL p = *a.GetPixelPtr(x, y) & 0xFFFFFF, q = *b.GetPixelPtr(x, y) & 0xFFFFFF;
      for (int shift = 0; shift < 24; shift += 8)
        largest = std::max(largest, std::abs(static_cast<int>(p >> shift & 0xFF) - static_cast<int>(q >> shift & 0xFF)));
    }
  }
  return largest;
}

TEST_F(LedWindow, FramesLookAsIfEveryLineWereDrawnAnew) {
  CFeedItem item = Article();
  item.Description = "\x90\xe0\x96\xbe\x95\xb6\x82\xcc\x8d\x73\x82\xaa\x90\xdc\x82\xe8\x95\xd4\x82\xb3\x82\xea\x82\xe9"
                     "\x92\xb7\x82\xb3\x82\xcc\x90\xe0\x96\xbe\x95\xb6\x82\xc5\x82\xb7\x81\x42";  // 説明文の行が折り返される長さの説明文です。
  m_led.FadeOut = TRUE;
  m_led.SetItem(item);
  m_led.RedrawWindow();
  // Starting sets the state and positions, and stopping ends the real timer without resetting
  // them. The WM_TIMER messages sent below are then the ticks that count, which makes each frame
  // exactly repeatable.
  m_led.StartAnimation();
  m_led.StopAnimation();  // the test steps it
  // A fading line is its drawn picture blended towards the background, which rounds differently
  // from drawing it faded by a few levels.
  struct Case {
    const char* name;
    // Ticks add up from case to case. After 30 the title is at 27, after 70 the description is at
    // 43, and after 100 both rest. The hold starts at tick 95 and lasts 30 ticks of 500 ms, so the
    // fade starts at 125. Alpha is then 243 at tick 131, 123 at 191, 43 at 231 and 3 at 251, which
    // is still LED_FADING.
    int ticks;
    int tolerance;
  } cases[] = {{"title rising", 30, 0}, {"description rising", 40, 0}, {"resting", 30, 0}, {"hold over", 31, 0},
               {"fading, not yet visible", 60, 0}, {"fading", 40, 3}, {"almost gone", 20, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < c.ticks; ++i)
      SendMessageA(m_led, WM_TIMER, IDT_LED_ANIMATION, 0);
    CPicture shown, reference;
    ASSERT_TRUE(ReadWindow(m_led, shown));
    DrawReference(reference, m_led.GetTitleLine(), item.Description, m_led.GetAnimation());
    EXPECT_LE(LargestChannelDifference(shown, reference), c.tolerance);
  }
  EXPECT_EQ(LED_FADING, m_led.GetAnimation().State);
}

// The text before "..." ends on a whole Shift-JIS character.
bool EndsOnWholeCharacters(const CString& text) {
  // A lead byte moves the index by 2. If the text was cut in the middle of a pair, the index ends
  // one past the length: a lone "\x8a" gives 2 against a length of 1. IsDBCSLeadByte goes by the
  // system's ANSI code page, so the check tells pairs apart only where that is Shift-JIS.
  int i = 0;
  while (i < text.GetLength())
    i += IsDBCSLeadByte(static_cast<BYTE>(text[i])) ? 2 : 1;
  return i == text.GetLength();
}

TEST_F(LedWindow, TitleLineIsShortenedToTheWidthWhateverItsLength) {
  const CString kanji = "\x8a\xbf\x8e\x9a";  // 漢字
  struct Case {
    const char* name;
    CString title;
    CString site;
    bool shortened;
  } cases[] = {
      {"short", "Title", "Site", false},
      {"long ascii", CString(std::string(5000, 'A').c_str()), "Site", true},
      {"long site name", "T", CString(std::string(3000, 's').c_str()), true},
      {"around the old buffer size", CString(std::string(2046, 'x').c_str()), "Site", true},
      {"long Japanese", "", "", true},
  };
  // 1500 copies of two double-byte characters make a title of 6000 bytes, where a cut at an
  // arbitrary byte could split a pair.
  for (int i = 0; i < 1500; ++i)
    cases[4].title += kanji;
  cases[4].site = kanji;

  CFont font;
  ASSERT_TRUE(CreatePointFontByName(&font, "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e", 90, FW_NORMAL,
                                    DEFAULT_CHARSET));
  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(NULL));
  // The width is measured in the same face and size as DrawReference uses. The selection is
  // declared after the font and the DC, so it is undone before either of them goes away.
  CScopedSelect select(dc, font);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFeedItem item;
    item.Title = c.title;
    item.SiteName = c.site;
    m_led.SetItem(item);
    const CString line = m_led.GetTitleLine();
    if (!c.shortened) {
      EXPECT_STREQ(c.title + "-" + c.site, line);
      continue;
    }
    ASSERT_GE(line.GetLength(), 3);
    EXPECT_STREQ("...", line.Right(3));
    // The line has to fit into 235 - 16 = 219 pixels with its "..." included. The title may use
    // that width up to the point where the divider ends.
    EXPECT_LE(dc.GetTextExtent(line).cx, kDisplayWidth - 16);
    EXPECT_TRUE(EndsOnWholeCharacters(line.Left(line.GetLength() - 3)));
  }
}

}  // namespace
