// GDI objects: the font owns its handle, and point sizes become the screen's logical height.
#include "classlib/gdi.h"

#include <gtest/gtest.h>

namespace {

// A negative height asks GDI for the character height rather than the cell height. The divisor is
// 72 points per inch times ten: at 96 dpi, 90 tenths give 96 * 90 / 720 = 12, so the result is
// -12.
int ScreenHeightOfTenths(int tenths) {
  HDC screen = GetDC(NULL);
  const int height = -MulDiv(GetDeviceCaps(screen, LOGPIXELSY), tenths, 720);
  ReleaseDC(NULL, screen);
  return height;
}

TEST(CFont, CreatePointFontConvertsTenthsForTheScreen) {
  for (int tenths : {80, 90, 120, 240}) {
    CFont font;
    ASSERT_TRUE(font.CreatePointFont(tenths, "Arial"));
    LOGFONT logFont;
    // On success GetLogFont returns the number of bytes it filled in, hence the comparison with
    // the structure's size.
    ASSERT_EQ(static_cast<int>(sizeof(LOGFONT)), font.GetLogFont(&logFont));
    EXPECT_EQ(ScreenHeightOfTenths(tenths), logFont.lfHeight) << tenths;
    EXPECT_EQ(DEFAULT_CHARSET, logFont.lfCharSet);
    EXPECT_STREQ("Arial", logFont.lfFaceName);
  }
}

TEST(CGdiObject, OwnsUntilDetached) {
  CFont font;
  EXPECT_EQ(NULL, font.GetSafeHandle());
  ASSERT_TRUE(font.CreatePointFont(90, "Arial"));
  HGDIOBJ handle = font.GetSafeHandle();
  EXPECT_EQ(handle, static_cast<HGDIOBJ>(font));
  EXPECT_EQ(OBJ_FONT, static_cast<int>(GetObjectType(handle)));

  EXPECT_EQ(handle, font.Detach());
  EXPECT_EQ(NULL, font.GetSafeHandle());
  EXPECT_EQ(OBJ_FONT, static_cast<int>(GetObjectType(handle)));  // detached, still alive

  // Attaching makes the object the owner again, so DeleteObject destroys the font; the second call
  // finds nothing held and reports false.
  ASSERT_TRUE(font.Attach(handle));
  EXPECT_TRUE(font.DeleteObject());
  EXPECT_EQ(NULL, font.GetSafeHandle());
  EXPECT_EQ(0u, GetObjectType(handle));
  EXPECT_FALSE(font.DeleteObject());
}

TEST(CGdiObject, DestructorDeletesTheHandle) {
  HGDIOBJ handle;
  {
    CFont font;
    ASSERT_TRUE(font.CreatePointFont(90, "Arial"));
    // Copied out so that GDI can be asked about the handle after its owner is gone.
    handle = font.GetSafeHandle();
  }
  EXPECT_EQ(0u, GetObjectType(handle));
}

TEST(CGdiObject, AttachRefusesNull) {
  CFont font;
  EXPECT_FALSE(font.Attach(NULL));
}

}  // namespace
