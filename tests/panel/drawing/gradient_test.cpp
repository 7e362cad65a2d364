// Colour gradients and the memory DC they draw through, on a 32-bit picture.
#include "panel/drawing/gradient.h"

#include <gtest/gtest.h>

#include "panel/drawing/memdc.h"
#include "panel/picture.h"

namespace {

// The expected values follow c1 + (c2 - c1) * step / steps for each colour byte, with the division
// truncating. Halfway from 0 to 255 is 255 * 5 / 10 = 127. In the last case red falls by 255 / 3 =
// 85 to 170, green stays at 100 and blue rises to 85.
TEST(Gradient, InterpolateMovesEachByteTowardsTheEndColour) {
  struct Case {
    COLORREF c1, c2;
    int step, steps;
    COLORREF expected;
  } cases[] = {
      {RGB(10, 20, 30), RGB(200, 100, 0), 0, 0, RGB(10, 20, 30)},  // no steps: the start colour
      {RGB(0, 0, 0), RGB(255, 255, 255), 0, 10, RGB(0, 0, 0)},
      {RGB(0, 0, 0), RGB(255, 255, 255), 5, 10, RGB(127, 127, 127)},
      {RGB(0, 0, 0), RGB(255, 255, 255), 10, 10, RGB(255, 255, 255)},
      {RGB(255, 100, 0), RGB(0, 100, 255), 1, 3, RGB(170, 100, 85)},  // signed division per byte
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, CGradient::Interpolate(c.c1, c.c2, c.step, c.steps)) << c.step << "/" << c.steps;
}

TEST(Gradient, StopsAreKeptInOrderOfPosition) {
  CGradient gradient;
  gradient.AddItem(100, RGB(0, 0, 255));
  gradient.AddItem(0, RGB(255, 0, 0));
  gradient.AddItem(50, RGB(0, 255, 0));
  // Fatal on a wrong count, because the lines below index up to element 2.
  ASSERT_EQ(3u, gradient.GetItems().size());
  EXPECT_EQ(0, gradient.GetItems()[0].Percent);
  EXPECT_EQ(50, gradient.GetItems()[1].Percent);
  EXPECT_EQ(100, gradient.GetItems()[2].Percent);
}

// A picture with a memory DC over it, as the target of the gradient.
class GradientCanvas : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(picture.Create(20, 10));
    // A colour no gradient here produces, so an untouched pixel can be told from a drawn one.
    picture.Fill(0x00123456);
    hDC = ::CreateCompatibleDC(NULL);
    // The DC's former bitmap is kept so that TearDown can put it back before the DC and then the
    // picture go away.
    hOld = ::SelectObject(hDC, picture.GetBitmap());
  }
  void TearDown() override {
    ::SelectObject(hDC, hOld);
    ::DeleteDC(hDC);
  }
  // GDI may batch its calls. The flush makes the drawing land in the bitmap before At reads the
  // pixel memory directly.
  void Draw(CGradient& gradient, int left, int top, int right, int bottom) {
    gradient.Draw(CDC::FromHandle(hDC), left, top, right, bottom);
    ::GdiFlush();
  }
  // The top byte is masked off because it carries no colour, so comparisons look at 0xRRGGBB only.
  PIXEL At(int x, int y) const { return *picture.GetPixelPtr(x, y) & 0x00FFFFFF; }

  CPicture picture;
  HDC hDC = NULL;
  HGDIOBJ hOld = NULL;
};

TEST_F(GradientCanvas, FewerThanTwoStopsDrawNothing) {
  CGradient gradient;
  Draw(gradient, 0, 0, 20, 10);
  gradient.AddItem(0, RGB(0, 0, 0));
  Draw(gradient, 0, 0, 20, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x)
      ASSERT_EQ(0x00123456u, At(x, y));
}

// One step per column over a width of 20. Column 10 gets RGB(100, 50, 0), and the last column,
// step 19, gets RGB(190, 95, 0), so the end colour itself is not reached.
TEST_F(GradientCanvas, HorizontalBandsRunFromStartToEndColour) {
  CGradient gradient;
  gradient.AddItem(0, RGB(0, 0, 0));
  gradient.AddItem(100, RGB(200, 100, 0));
  Draw(gradient, 0, 0, 20, 10);
  for (int x = 0; x < 20; ++x) {
    COLORREF c = CGradient::Interpolate(RGB(0, 0, 0), RGB(200, 100, 0), x, 20);
    // COLORREF keeps red in its low byte while the picture keeps blue there, so the bytes are
    // reordered before comparing.
    PIXEL expected = GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c);
    EXPECT_EQ(expected, At(x, 0)) << x;
    EXPECT_EQ(expected, At(x, 9)) << x;
  }
}

TEST_F(GradientCanvas, VerticalSectionsFollowTheirStopsInsideTheRectangleOnly) {
  CGradient gradient;
  gradient.Direction = CGradient::VERTICAL;
  gradient.AddItem(0, RGB(255, 0, 0));
  gradient.AddItem(50, RGB(0, 0, 255));
  gradient.AddItem(100, RGB(0, 255, 0));
  Draw(gradient, 4, 2, 14, 10);  // 10 x 8: sections of 4 rows each
  EXPECT_EQ(0x00FF0000u, At(4, 2));
  // Row 6 is step 0 of the second section, hence pure blue. Column 13 is the last one drawn, as
  // the right edge is exclusive.
  EXPECT_EQ(0x000000FFu, At(13, 6));
  // Row 9 is step 3 of 4 from blue to green: RGB(0, 191, 64).
  EXPECT_EQ(CGradient::Interpolate(RGB(0, 0, 255), RGB(0, 255, 0), 3, 4),
            RGB((At(8, 9) >> 16) & 0xFF, (At(8, 9) >> 8) & 0xFF, At(8, 9) & 0xFF));
  EXPECT_EQ(0x00123456u, At(3, 5));   // left of the rectangle
  EXPECT_EQ(0x00123456u, At(14, 5));  // right of it
  EXPECT_EQ(0x00123456u, At(8, 1));   // above it
}

// With both stops white the colour cannot vary, so a pixel of another value is a gap between the
// diagonal lines.
TEST_F(GradientCanvas, DiagonalLinesCoverTheWholeRectangle) {
  CGradient gradient;
  gradient.Direction = CGradient::DIAGONAL;
  gradient.AddItem(0, RGB(255, 255, 255));
  gradient.AddItem(100, RGB(255, 255, 255));
  Draw(gradient, 0, 0, 20, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x)
      ASSERT_EQ(0x00FFFFFFu, At(x, y)) << x << "," << y;
}

TEST_F(GradientCanvas, DiagonalLinesGetLighterFromTheTopLeftCorner) {
  CGradient gradient;
  gradient.Direction = CGradient::DIAGONAL;
  gradient.AddItem(0, RGB(0, 0, 0));
  gradient.AddItem(100, RGB(255, 255, 255));
  Draw(gradient, 0, 0, 20, 10);
  EXPECT_EQ(0u, At(0, 0));
  for (int x = 1; x < 20; ++x)  // along the top row, then down the right column
    EXPECT_GT(At(x, 0) & 0xFF, At(x - 1, 0) & 0xFF) << x;
  for (int y = 1; y < 10; ++y)
    EXPECT_GT(At(19, y) & 0xFF, At(19, y - 1) & 0xFF) << y;
  // Both points have x + y = 3 and so lie on the same diagonal.
  EXPECT_EQ(At(3, 0), At(0, 3));  // one line, one colour
}

TEST(MemDC, DrawsOffScreenAndCopiesToItsTarget) {
  CPicture picture;
  ASSERT_TRUE(picture.Create(8, 8));
  HDC hDC = ::CreateCompatibleDC(NULL);
  HGDIOBJ hOld = ::SelectObject(hDC, picture.GetBitmap());
  CDC* pTarget = CDC::FromHandle(hDC);
  {
    CPen pen(PS_SOLID, 1, RGB(255, 0, 0));  // outlives the DC, which selects it back out
    CMemDC memDC;
    ASSERT_TRUE(memDC.Create(pTarget, 8, 8));
    EXPECT_FALSE(memDC.Create(pTarget, 8, 8)) << "one DC per object";
    EXPECT_EQ(TRANSPARENT, ::GetBkMode(memDC));
    BITMAP bm;
    ASSERT_TRUE(memDC.m_bitmap.GetBitmap(&bm));
    EXPECT_EQ(8, bm.bmWidth);
    // A fresh memory DC holds a monochrome bitmap, so a bitmap made compatible with it would
    // report 1 bit here.
    EXPECT_EQ(32, bm.bmBitsPixel);  // compatible with the target, not with the memory DC
    memDC.SelectObject(&pen);
    memDC.FillSolidRect(0, 0, 8, 8, RGB(0, 0, 255));
    // The copy has to happen inside this block, while memDC still exists.
    pTarget->BitBlt(0, 0, 8, 8, &memDC, 0, 0, SRCCOPY);
  }
  ::SelectObject(hDC, hOld);
  ::DeleteDC(hDC);
  ::GdiFlush();
  EXPECT_EQ(0x000000FFu, *picture.GetPixelPtr(7, 7) & 0x00FFFFFF);
}

}  // namespace
