// The colour swatch painted on a real window: its gradient from the colour at the top through
// the brightened middle, clipped to its rounded corners.
#include <gtest/gtest.h>

#include "classlib/app.h"
#include "panel/dialogs/colorstatic.h"
#include "panel/ledstatic.h"
#include "tests/panel/window_capture.h"

namespace {

class ColorStaticWindow : public ::testing::Test {
protected:
  void SetUp() override {
    LPCSTR lpszClass = AfxRegisterWndClass(0, NULL, reinterpret_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    ASSERT_TRUE(m_host.CreateEx(0, lpszClass, "swatch test", WS_POPUP | WS_VISIBLE, 50, 50, 80, 120, NULL, NULL));
    HWND hStatic = ::CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 40, 100, m_host, NULL,
                                     ::GetModuleHandleA(NULL), NULL);
    ASSERT_NE(nullptr, hStatic);
    ASSERT_TRUE(m_swatch.SubclassWindow(hStatic));
  }
  void TearDown() override { m_host.DestroyWindow(); }

  CWnd m_host;
  CColorStatic m_swatch;
};

TEST_F(ColorStaticWindow, PaintsTheGradientInsideRoundedCorners) {
  struct {
    COLORREF color;
    COLORREF middle;  // at half height, the first brightened stop
  } cases[] = {
      {RGB(0x20, 0x40, 0x80), RGB(0x30, 0x50, 0x90)},
      {RGB(255, 255, 255), RGB(255, 255, 255)},
  };
  for (const auto& c : cases) {
    m_swatch.Color = c.color;
    CPicture shot;
    ASSERT_TRUE(Capture(m_swatch, shot));
    EXPECT_EQ(ColorToPixel(c.color), *shot.GetPixelPtr(20, 0) & 0xFFFFFF) << std::hex << c.color;
    EXPECT_EQ(ColorToPixel(c.middle), *shot.GetPixelPtr(20, 50) & 0xFFFFFF) << std::hex << c.color;
    // The corner lies outside the rounded clip: the host's black shows through.
    EXPECT_EQ(0u, *shot.GetPixelPtr(0, 0) & 0xFFFFFF) << std::hex << c.color;
  }
}

}  // namespace
