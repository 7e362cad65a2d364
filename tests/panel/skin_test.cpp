// The skin artwork in the resources: sizes and shapes, and alpha maps from small masks. How the
// real panel paints it is tested on the running program (tests/panel/program).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "panel/alphaitem.h"
#include "panel/picture.h"
#include "resources/resource.h"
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

}  // namespace
