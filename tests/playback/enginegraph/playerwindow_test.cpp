/*
 * Checks how the player window is created and how it erases its background. The fixture places it
 * as a child in a visible popup, so each test starts with live windows, and destroys the child
 * before the parent. One test reads the styles and class settings back from the system. The other
 * sends the erase message with a bitmap in memory as its target and then looks at single pixels.
 */
#include "playback/enginegraph/playerwindow.h"

#include <gtest/gtest.h>

#include "classlib/dc.h"

namespace {

// A top-level window on the test display, with the player window inside it.
class PlayerWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_hParent = ::CreateWindowExA(0, "STATIC", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 200, 150, NULL, NULL, NULL, NULL);
    ASSERT_TRUE(m_hParent != NULL);
    CWnd* pParent = CWnd::FromHandle(m_hParent);
    // WS_BORDER is asked for on purpose, so that the first test can show that the window drops it.
    // The rectangle makes the window 160 by 120.
    ASSERT_TRUE(m_player.CreateEx(0, NULL, "player", CPlayerWindow::kOwnerStyle | WS_BORDER, RECT{10, 10, 170, 130},
                                  pParent, 1));
  }
  void TearDown() override {
    m_player.DestroyWindow();
    ::DestroyWindow(m_hParent);
  }

  HWND m_hParent = NULL;
  CPlayerWindow m_player;
};

TEST_F(PlayerWindowTest, OwnClassWithHandCursorAndNoBorder) {
  // The mask keeps the general window styles in the high word; the low word belongs to the window
  // class.
  EXPECT_EQ(CPlayerWindow::kOwnerStyle, m_player.GetStyle() & 0xFFFF0000u);
  EXPECT_EQ(0u, m_player.GetStyle() & WS_BORDER);
  const ULONG_PTR classStyle = ::GetClassLongPtrA(m_player, GCL_STYLE);
  EXPECT_EQ(static_cast<ULONG_PTR>(CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS), classStyle);
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(::LoadCursorA(NULL, IDC_HAND)), ::GetClassLongPtrA(m_player, GCLP_HCURSOR));
  // With no class brush the system paints no background itself; that is left to the WM_ERASEBKGND
  // handler tested below.
  EXPECT_EQ(0u, ::GetClassLongPtrA(m_player, GCLP_HBRBACKGROUND));
  EXPECT_EQ(0u, ::GetClassLongPtrA(m_player, GCLP_HICON));
}

// The erase paints black everywhere but under the visible children, where the engine draws.
TEST_F(PlayerWindowTest, EraseLeavesVisibleChildrenAlone) {
  HWND hVisible = ::CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 20, 30, 40, 20, m_player, NULL, NULL, NULL);
  HWND hHidden = ::CreateWindowExA(0, "STATIC", "", WS_CHILD, 100, 30, 40, 20, m_player, NULL, NULL, NULL);
  ASSERT_TRUE(hVisible != NULL && hHidden != NULL);

  RECT rcClient;
  m_player.GetClientRect(&rcClient);
  HDC hScreen = ::GetDC(NULL);
  HDC hMemory = ::CreateCompatibleDC(hScreen);
  // Made from the screen's context, because a fresh memory context holds a monochrome bitmap and
  // would pass that format on.
  HBITMAP hBitmap = ::CreateCompatibleBitmap(hScreen, rcClient.right, rcClient.bottom);
  ::ReleaseDC(NULL, hScreen);
  HGDIOBJ hOld = ::SelectObject(hMemory, hBitmap);
  // White to begin with, so that a pixel the erase skipped differs from one it painted black.
  HBRUSH hWhite = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
  ::FillRect(hMemory, &rcClient, hWhite);

  EXPECT_EQ(TRUE, m_player.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(hMemory)));
  // The visible child starts at 20,30 and is 40 by 20, so it covers x 20 to 59 and y 30 to 49; 60
  // is the first column outside.
  const struct {
    int x, y;
    COLORREF colour;
    const char* where;
  } kPixels[] = {
      {2, 2, RGB(0, 0, 0), "the corner"},
      {20, 30, RGB(255, 255, 255), "the visible child's first pixel"},
      {59, 49, RGB(255, 255, 255), "the visible child's last pixel"},
      {60, 40, RGB(0, 0, 0), "right of the visible child"},
      {110, 40, RGB(0, 0, 0), "under the hidden child"},
      {rcClient.right - 1, rcClient.bottom - 1, RGB(0, 0, 0), "the far corner"},
  };
  for (const auto& pixel : kPixels)
    EXPECT_EQ(pixel.colour, ::GetPixel(hMemory, pixel.x, pixel.y) & 0xFFFFFF) << pixel.where;

  ::SelectObject(hMemory, hOld);
  ::DeleteObject(hBitmap);
  ::DeleteDC(hMemory);
}

}  // namespace
