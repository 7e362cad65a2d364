// Device contexts, GDI objects and rectangles: regions combine as the panel's skin needs, selected
// objects come back, and borrowed handles are never deleted.
#include <windows.h>
#include <gtest/gtest.h>

#include "classlib/app.h"
#include "classlib/dc.h"
#include "classlib/gdi.h"
#include "classlib/geometry.h"
#include "classlib/wnd.h"

namespace {

TEST(Region, CombinesIntoTheShapeThePixelsGive) {
  // A 10 x 10 square with its pixel (5, 5) cut out, then a second square added beside it:
  // the way the skin's region is built from its mask.
  CRgn shape;
  ASSERT_TRUE(shape.CreateRectRgn(0, 0, 10, 10));
  CRgn pixel;
  ASSERT_TRUE(pixel.CreateRectRgn(5, 5, 6, 6));
  EXPECT_EQ(COMPLEXREGION, shape.CombineRgn(&shape, &pixel, RGN_XOR));
  CRgn beside;
  ASSERT_TRUE(beside.CreateRectRgn(20, 0, 30, 10));
  EXPECT_NE(ERROR, shape.CombineRgn(&shape, &beside, RGN_OR));

  struct Case {
    int x;
    int y;
    BOOL inside;
  };
  const Case cases[] = {
      {0, 0, TRUE}, {9, 9, TRUE}, {10, 10, FALSE},  // right and bottom are outside
      {5, 5, FALSE}, {4, 5, TRUE}, {6, 5, TRUE},    // the cut pixel only
      {15, 5, FALSE}, {25, 5, TRUE}, {29, 9, TRUE}, {30, 5, FALSE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.inside, shape.PtInRegion(c.x, c.y)) << c.x << "," << c.y;

  CRect box;
  EXPECT_NE(ERROR, shape.GetRgnBox(&box));
  EXPECT_EQ(CRect(0, 0, 30, 10), box);
  shape.OffsetRgn(256, 192);
  EXPECT_TRUE(shape.PtInRegion(256 + 25, 192 + 5));
  EXPECT_FALSE(shape.PtInRegion(256 + 5, 192 + 5));
}

TEST(Region, PolygonAndRoundedRegions) {
  const POINT triangle[] = {{0, 0}, {20, 0}, {0, 20}};
  CRgn polygon;
  ASSERT_TRUE(polygon.CreatePolygonRgn(triangle, 3, ALTERNATE));
  EXPECT_TRUE(polygon.PtInRegion(2, 2));
  EXPECT_FALSE(polygon.PtInRegion(18, 18));

  CRgn rounded;
  ASSERT_TRUE(rounded.CreateRoundRectRgn(0, 0, 40, 20, 5, 5));
  EXPECT_TRUE(rounded.PtInRegion(20, 10));
  EXPECT_FALSE(rounded.PtInRegion(0, 0));  // the corner is cut
}

class MemoryDCTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_dc.CreateCompatibleDC(NULL));
    CDC screen;
    screen.Attach(::GetDC(NULL));
    ASSERT_TRUE(m_bitmap.CreateCompatibleBitmap(&screen, 32, 16));
    ::ReleaseDC(NULL, screen.Detach());
    m_pOldBitmap = m_dc.SelectObject(&m_bitmap);
  }
  void TearDown() override { m_dc.SelectObject(m_pOldBitmap); }

  CDC m_dc;
  CBitmap m_bitmap;
  CBitmap* m_pOldBitmap = nullptr;
};

TEST_F(MemoryDCTest, SelectObjectAnswersThePreviousObjectAndSelectingItBackRestores) {
  CFont first;
  ASSERT_TRUE(first.CreatePointFont(90, "MS UI Gothic"));
  CFont second;
  ASSERT_TRUE(second.CreatePointFont(120, "MS UI Gothic"));
  HGDIOBJ hOriginal = ::GetCurrentObject(m_dc, OBJ_FONT);

  CFont* pOriginal = m_dc.SelectObject(&first);
  EXPECT_EQ(hOriginal, pOriginal->m_hObject);
  CFont* pFirst = m_dc.SelectObject(&second);
  EXPECT_EQ(first.m_hObject, pFirst->m_hObject);
  EXPECT_EQ(second.m_hObject, ::GetCurrentObject(m_dc, OBJ_FONT));
  m_dc.SelectObject(pOriginal);
  EXPECT_EQ(hOriginal, ::GetCurrentObject(m_dc, OBJ_FONT));

  // The answered objects were temporary wrappers: freeing them leaves the fonts alive.
  AfxDeleteTempObjects();
  LOGFONT logFont;
  EXPECT_NE(0, first.GetLogFont(&logFont));
}

TEST_F(MemoryDCTest, ScopedSelectRestoresAtTheEndOfItsScope) {
  CPen pen(PS_SOLID, 1, RGB(255, 0, 0));
  CBrush brush(RGB(0, 0, 255));
  HGDIOBJ hOriginalPen = ::GetCurrentObject(m_dc, OBJ_PEN);
  HGDIOBJ hOriginalBrush = ::GetCurrentObject(m_dc, OBJ_BRUSH);
  {
    CScopedSelect selectPen(m_dc, pen);
    CScopedSelect selectBrush(m_dc, brush);
    EXPECT_EQ(pen.m_hObject, ::GetCurrentObject(m_dc, OBJ_PEN));
    EXPECT_EQ(brush.m_hObject, ::GetCurrentObject(m_dc, OBJ_BRUSH));
    m_dc.Rectangle(0, 0, 10, 10);
  }
  EXPECT_EQ(hOriginalPen, ::GetCurrentObject(m_dc, OBJ_PEN));
  EXPECT_EQ(hOriginalBrush, ::GetCurrentObject(m_dc, OBJ_BRUSH));
  EXPECT_EQ(RGB(255, 0, 0), m_dc.GetPixel(0, 0));  // the frame in the pen
  EXPECT_EQ(RGB(0, 0, 255), m_dc.GetPixel(5, 5));  // the inside in the brush
}

TEST_F(MemoryDCTest, FillsLinesAndText) {
  m_dc.FillSolidRect(0, 0, 32, 16, RGB(255, 255, 255));
  m_dc.FillSolidRect(CRect(2, 2, 4, 4), RGB(10, 20, 30));
  EXPECT_EQ(RGB(10, 20, 30), m_dc.GetPixel(3, 3));
  EXPECT_EQ(RGB(255, 255, 255), m_dc.GetPixel(4, 4));

  CPen pen(PS_SOLID, 1, RGB(0, 128, 0));
  CScopedSelect select(m_dc, pen);
  const CPoint start = m_dc.MoveTo(0, 10);
  EXPECT_EQ(CPoint(0, 0), start);
  m_dc.LineTo(32, 10);
  EXPECT_EQ(RGB(0, 128, 0), m_dc.GetPixel(20, 10));

  // "表示": the extent of a double-byte text is measured as two characters.
  CSize single = m_dc.GetTextExtent("\x95\x5C", 2);
  CSize pair = m_dc.GetTextExtent("\x95\x5C\x8E\xA6", 4);
  EXPECT_GT(single.cx, 0);
  EXPECT_GT(pair.cx, single.cx);
}

TEST(BorrowedDC, FromHandleNeverDeletesTheDC) {
  HDC hDC = ::CreateCompatibleDC(NULL);
  CDC* pDC = CDC::FromHandle(hDC);
  EXPECT_EQ(hDC, pDC->m_hDC);
  EXPECT_EQ(pDC, CDC::FromHandle(hDC));  // one wrapper per handle
  AfxDeleteTempObjects();
  EXPECT_NE(0, ::GetDeviceCaps(hDC, BITSPIXEL));  // still a live DC
  ::DeleteDC(hDC);
}

// A window of its own DC class hands out the same DC every time: the wrapper of the first GetDC
// must not come back, emptied by ReleaseDC, for the second.
TEST(BorrowedDC, SecondGetDCAfterReleaseDCDrawsAgain) {
  CWnd wnd;
  ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(CS_OWNDC), "dc", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, NULL, NULL));
  CDC* pFirst = wnd.GetDC();
  ASSERT_NE(nullptr, pFirst);
  const HDC hFirst = pFirst->GetSafeHdc();
  EXPECT_EQ(1, wnd.ReleaseDC(pFirst));
  CDC* pSecond = wnd.GetDC();
  ASSERT_NE(nullptr, pSecond);
  EXPECT_EQ(hFirst, pSecond->GetSafeHdc());
  EXPECT_NE(0, ::GetDeviceCaps(pSecond->GetSafeHdc(), BITSPIXEL));
  wnd.ReleaseDC(pSecond);
  wnd.DestroyWindow();
}

TEST(Rect, MembersOfTheClassLibrary) {
  CRect rect(10, 20, 30, 60);
  EXPECT_EQ(20, rect.Width());
  EXPECT_EQ(40, rect.Height());
  EXPECT_EQ(CPoint(10, 20), rect.TopLeft());
  EXPECT_EQ(CPoint(30, 60), rect.BottomRight());
  EXPECT_EQ(CPoint(20, 40), rect.CenterPoint());
  EXPECT_TRUE(rect.PtInRect(CPoint(10, 20)));
  EXPECT_FALSE(rect.PtInRect(CPoint(30, 59)));  // right and bottom are outside

  struct Case {
    const char* name;
    void (*change)(CRect&);
    CRect expected;
  };
  const Case cases[] = {
      {"OffsetRect", [](CRect& r) { r.OffsetRect(256, 192); }, CRect(266, 212, 286, 252)},
      {"InflateRect", [](CRect& r) { r.InflateRect(1, 2); }, CRect(9, 18, 31, 62)},
      {"DeflateRect", [](CRect& r) { r.DeflateRect(6, 6, 12, 6); }, CRect(16, 26, 18, 54)},
      {"SetRect", [](CRect& r) { r.SetRect(0, 0, 320, 240); }, CRect(0, 0, 320, 240)},
      {"SetRectEmpty", [](CRect& r) { r.SetRectEmpty(); }, CRect(0, 0, 0, 0)},
      {"NormalizeRect", [](CRect& r) { r.SetRect(5, 5, 1, 1); r.NormalizeRect(); }, CRect(1, 1, 5, 5)},
  };
  for (const Case& c : cases) {
    CRect changed = rect;
    c.change(changed);
    EXPECT_EQ(c.expected, changed) << c.name;
  }
  EXPECT_TRUE(CRect(3, 3, 3, 9).IsRectEmpty());
  EXPECT_TRUE(CRect().IsRectNull());
  EXPECT_EQ(CPoint(-1, -2), CPoint(MAKELPARAM(0xFFFF, 0xFFFE)));  // signed mouse coordinates
}

}  // namespace
