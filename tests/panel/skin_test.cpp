// The skin artwork in the resources: sizes and shapes, alpha maps from small masks, and the
// panel composed at 1:1 the way the panel draws it (saved as skin_preview.bmp beside the test).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "classlib/gdi.h"
#include "panel/alphaitem.h"
#include "panel/picture.h"
#include "resources/resource.h"
#include "tests/panel/bitmap_file.h"
#include "tests/panel/test_resources.h"

namespace {

TEST(AlphaItem, CreateRefusesAnEmptySize) {
  CAlphaItem item;
  ASSERT_TRUE(item.Create(3, 2));
  EXPECT_EQ(6, item.GetCount());
  EXPECT_FALSE(item.Create(0, 4));
  EXPECT_EQ(0, item.GetCount());
  EXPECT_EQ(nullptr, item.GetValues());
  EXPECT_FALSE(item.Create(4, -1));
}

TEST(AlphaItem, BuildAlphaMapReadsTheLowByteOfEachPixel) {
  struct Case {
    UINT id;
    int width, height;
    std::vector<int> values;
  } cases[] = {
      {IDB_TEST_MASK_WHITE, 4, 3, std::vector<int>(12, 255)},
      {IDB_TEST_MASK_BLACK, 4, 3, std::vector<int>(12, 0)},
      {IDB_TEST_MASK_RAMP, 3, 2, {0, 1, 127, 128, 254, 255}},
  };
  for (const Case& c : cases) {
    CAlphaItem item;
    ASSERT_TRUE(BuildAlphaMap(c.id, item)) << c.id;
    EXPECT_EQ(c.width, item.GetWidth());
    EXPECT_EQ(c.height, item.GetHeight());
    EXPECT_EQ(c.values, std::vector<int>(item.GetValues(), item.GetValues() + item.GetCount()));
  }
  CAlphaItem missing;
  EXPECT_FALSE(BuildAlphaMap(4321, missing));
}

TEST(AlphaItem, SmallMaskBlendsTheBodyColourOverTheBackground) {
  CAlphaItem item;
  ASSERT_TRUE(BuildAlphaMap(IDB_TEST_MASK_RAMP, item));
  CPicture picture;
  ASSERT_TRUE(picture.Create(3, 2));
  picture.BlendAlphaMap(0, 0, 3, 2, item.GetValues(), 0x00FFFFFF);
  EXPECT_EQ(0u, *picture.GetPixelPtr(0, 0));
  EXPECT_EQ(0u, *picture.GetPixelPtr(1, 0));          // alpha 1 rounds down to nothing
  EXPECT_EQ(0x007E7E7Eu, *picture.GetPixelPtr(2, 0));
  EXPECT_EQ(0x007F7F7Fu, *picture.GetPixelPtr(0, 1));
  EXPECT_EQ(0x00FDFDFDu, *picture.GetPixelPtr(1, 1));
  EXPECT_EQ(0x00FEFEFEu, *picture.GetPixelPtr(2, 1));
}

struct Artwork {
  UINT id;
  int width, height;
};

// Sizes the panel's layout is built on.
const Artwork kArtwork[] = {
    {IDB_SKIN_MASK, 390, 74},    {IDB_STOP, 16, 17},         {IDB_STOP_DOWN, 16, 17},
    {IDB_NEXT, 16, 17},          {IDB_NEXT_DOWN, 16, 17},    {IDB_CLOSE, 16, 17},
    {IDB_CLOSE_DOWN, 16, 17},    {IDB_SETTINGS, 51, 17},     {IDB_SETTINGS_DOWN, 51, 17},
    {IDB_REGISTER, 51, 16},      {IDB_REGISTER_DOWN, 51, 16}, {IDB_ENLARGE, 12, 12},
    {IDB_ENLARGE_DOWN, 12, 12},  {IDB_NORMAL, 12, 12},      {IDB_NORMAL_DOWN, 12, 12},
    {IDB_SITETREE_IMAGES, 160, 16}, {IDB_SITEMENU_IMAGES, 176, 16},
};

TEST(Skin, EveryBitmapHasItsSize) {
  for (const Artwork& art : kArtwork) {
    CPicture picture;
    ASSERT_TRUE(picture.LoadFromResource(art.id)) << art.id;
    EXPECT_EQ(art.width, picture.GetWidth()) << art.id;
    EXPECT_EQ(art.height, picture.GetHeight()) << art.id;
  }
}

TEST(Skin, MaskIsOpaqueInsideAndTransparentAtTheCorners) {
  CAlphaItem mask;
  ASSERT_TRUE(BuildAlphaMap(IDB_SKIN_MASK, mask));
  auto at = [&](int x, int y) { return mask.GetValues()[x + y * mask.GetWidth()]; };
  for (POINT corner : {POINT{0, 0}, POINT{389, 0}, POINT{0, 73}, POINT{389, 73}})
    EXPECT_EQ(0, at(corner.x, corner.y));
  EXPECT_GT(at(195, 70), 230);  // body under the text area
  EXPECT_GT(at(40, 60), 230);   // body under the logo
  EXPECT_GT(at(2, 2), 0);       // the pane's corner stays inside the window region
  EXPECT_GT(at(195, 0), 0);     // the outline reaches the edge
}

// Every button pixel inside its shape is non-zero (else the region would have holes), the
// pressed image shares the shape, and the corners are cut.
TEST(Skin, ButtonPairsShareOneSolidShape) {
  for (UINT id = IDB_STOP; id <= IDB_NORMAL; id += 2) {
    CAlphaItem normal, pressed;
    ASSERT_TRUE(BuildAlphaMap(id, normal));
    ASSERT_TRUE(BuildAlphaMap(id + 1, pressed));
    ASSERT_EQ(normal.GetCount(), pressed.GetCount());
    int w = normal.GetWidth(), h = normal.GetHeight();
    EXPECT_EQ(0, normal.GetValues()[0]) << id;
    EXPECT_EQ(0, normal.GetValues()[w * h - 1]) << id;
    EXPECT_GT(normal.GetValues()[w / 2 + (h / 2) * w], 0) << id;
    for (int i = 0; i < normal.GetCount(); ++i)
      ASSERT_EQ(normal.GetValues()[i] == 0, pressed.GetValues()[i] == 0) << id << " at " << i;
  }
}

// -- The panel composed at 1:1 -------------------------------------------------------------

const PIXEL kDesktop = 0x003A6EA5;  // what shows through outside the window region

struct Button {
  UINT image;
  RECT rc;
  const char* text;
  POINT textAt;
};

// The region buttons' look: alpha 0 is the button colour (outside the region), 255 white, any
// other value black mixed towards white.
void DrawButton(CPicture& panel, const Button& b, PIXEL buttonColour) {
  CAlphaItem map;
  ASSERT_TRUE(BuildAlphaMap(b.image, map));
  CPicture buffer;
  int w = b.rc.right - b.rc.left, h = b.rc.bottom - b.rc.top;
  ASSERT_TRUE(buffer.Create(w, h));
  for (int y = 0; y < std::min(h, map.GetHeight()); ++y)
    for (int x = 0; x < std::min(w, map.GetWidth()); ++x) {
      int a = map.GetValues()[x + y * map.GetWidth()];
      PIXEL grey = static_cast<PIXEL>((255 * a) >> 8);
      PIXEL value = a == 0 ? buttonColour : a >= 255 ? 0x00FFFFFF : grey << 16 | grey << 8 | grey;
      buffer.SetPixel(x, y, value);
    }
  if (b.text != NULL) {
    CFont font;
    // ＭＳ Ｐゴシック
    ASSERT_TRUE(font.CreatePointFont(80, "\x82\x6c\x82\x72 \x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e"));
    ASSERT_TRUE(buffer.DrawText(b.textAt.x, b.textAt.y, b.text, 0, font, 8, 100));
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (x < map.GetWidth() && y < map.GetHeight() && map.GetValues()[x + y * map.GetWidth()] > 0)
        panel.SetPixel(b.rc.left + x, b.rc.top + y, *buffer.GetPixelPtr(x, y));
}

TEST(Skin, ComposedPanelShowsBodyButtonsAndTexts) {
  CAlphaItem mask;
  ASSERT_TRUE(BuildAlphaMap(IDB_SKIN_MASK, mask));
  CPicture panel;
  ASSERT_TRUE(panel.Create(390, 74));
  const PIXEL body = 0x00FFFFFF;
  panel.Fill(0);  // the panel's default background colour
  panel.BlendAlphaMap(0, 0, 390, 74, mask.GetValues(), body);
  CFont logo;
  ASSERT_TRUE(logo.CreatePointFont(80, "Arial"));
  ASSERT_TRUE(panel.DrawText(14, 61, "Tidelark", 0x003C3C3C, logo, 8, 100));

  // The notice display and the pane as their own paint leaves them with no article.
  panel.ClipRect = RECT{88, 8, 323, 65};
  for (int y = 8; y < 65; ++y)
    for (int x = 88; x < 323; ++x)
      panel.SetPixel(x, y, 0x00FFFFFF);
  panel.DrawFrame(88, 8, 323, 65, 0x00D8D8D8, 0x00E8E8E8);
  CFont gothic;  // ＭＳ ゴシック 9 pt
  ASSERT_TRUE(gothic.CreatePointFont(90, "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e"));
  panel.ClipRect = RECT{90, 10, 321, 63};
  // 新着記事のタイトル-サイト名
  panel.DrawWrappedTextWithFont(90, 10, 231,
                                "\x90\x56\x92\x85\x8b\x4c\x8e\x96\x82\xcc\x83\x5e\x83\x43\x83\x67"
                                "\x83\x8b-\x83\x54\x83\x43\x83\x67\x96\xbc",
                                0x000000FF, gothic, 8, 100);
  // 説明文は二行目から折り返して表示されます。
  panel.DrawWrappedTextWithFont(90, 27, 231,
                                "\x90\xe0\x96\xbe\x95\xb6\x82\xcd\x93\xf1\x8d\x73\x96\xda\x82\xa9"
                                "\x82\xe7\x90\xdc\x82\xe8\x95\xd4\x82\xb5\x82\xc4\x95\x5c\x8e\xa6"
                                "\x82\xb3\x82\xea\x82\xdc\x82\xb7\x81\x42",
                                0, gothic, 8, 100);
  panel.ClipRect = RECT{0, 0, 390, 74};
  panel.DrawLine(90, 24, 323 - 16, 24, 0x00C8C8C8);
  for (int y = 2; y < 50; ++y)
    for (int x = 2; x < 66; ++x)
      panel.SetPixel(x, y, 0x00F0F0F0);
  panel.DrawFrame(2, 2, 66, 50, 0x00D8D8D8, 0x00D8D8D8);
  CFont arial;
  ASSERT_TRUE(arial.CreatePointFont(75, "Arial"));
  panel.DrawText(6, 20, "Now Printing", 0x00404040, arial, 8, 100);

  const Button buttons[] = {
      {IDB_STOP, {326, 10, 341, 26}, NULL, {}},
      {IDB_NEXT, {344, 10, 359, 26}, NULL, {}},
      {IDB_CLOSE, {362, 10, 378, 26}, NULL, {}},
      {IDB_SETTINGS, {327, 31, 378, 47}, "\x90\xdd\x92\xe8", {16, 4}},               // 設定
      {IDB_REGISTER, {327, 51, 378, 67}, "\x93\x6f\x98\x5e/\x8d\xed\x8f\x9c", {4, 3}},  // 登録/削除
      {IDB_NORMAL, {67, 22, 79, 34}, NULL, {}},
      {IDB_ENLARGE, {67, 8, 79, 20}, NULL, {}},
  };
  for (const Button& b : buttons)
    DrawButton(panel, b, body);

  // Outside the window region the desktop shows.
  for (int y = 0; y < 74; ++y)
    for (int x = 0; x < 390; ++x)
      if (mask.GetValues()[x + y * 390] == 0)
        *panel.GetPixelPtr(x, y) = kDesktop;

  EXPECT_EQ(kDesktop, *panel.GetPixelPtr(0, 0));
  int logoPixels = 0;
  for (int y = 61; y < 74; ++y)
    for (int x = 14; x < 70; ++x)
      logoPixels += (*panel.GetPixelPtr(x, y) & 0xFF) < 0x80;
  EXPECT_GT(logoPixels, 30);
  SaveBmp(panel, "skin_preview.bmp");

  // The pressed buttons, for a look at the second image of each pair.
  CPicture pressed;
  ASSERT_TRUE(pressed.Create(200, 20));
  pressed.Fill(body);
  int x = 2;
  for (const Button& b : buttons) {
    Button down = b;
    down.image = b.image + 1;
    int w = b.rc.right - b.rc.left;
    down.rc = RECT{x, 2, x + w, 2 + b.rc.bottom - b.rc.top};
    DrawButton(pressed, down, body);
    x += w + 4;
  }
  SaveBmp(pressed, "skin_pressed.bmp");
}

}  // namespace
