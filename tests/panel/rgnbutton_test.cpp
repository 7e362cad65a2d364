// Window regions from alpha maps: the runs of opaque pixels make the same region as cutting every
// transparent pixel out of the whole rectangle, for the panel's mask and every button bitmap.
#include <gtest/gtest.h>

#include "classlib/gdi.h"
#include "panel/alphaitem.h"
#include "panel/rgnbutton.h"
#include "resources/resource.h"
#include "tests/panel/test_resources.h"

namespace {

// The region the slow way: the rectangle, each pixel of alpha 0 removed by an exclusive-or.
bool BuildRegionPixelByPixel(const CAlphaItem& alpha, CRgn& region) {
  if (!region.CreateRectRgn(0, 0, alpha.GetWidth(), alpha.GetHeight()))
    return false;
  for (int y = 0; y < alpha.GetHeight(); ++y) {
    for (int x = 0; x < alpha.GetWidth(); ++x) {
      if (alpha.GetValues()[x + y * alpha.GetWidth()] != 0)
        continue;
      CRgn pixel;
      if (!pixel.CreateRectRgn(x, y, x + 1, y + 1) || region.CombineRgn(&region, &pixel, RGN_XOR) == ERROR)
        return false;
    }
  }
  return true;
}

TEST(RgnButton, RegionFromAlphaMatchesThePixelByPixelRegion) {
  const UINT ids[] = {IDB_SKIN_MASK, IDB_STOP, IDB_STOP_DOWN, IDB_NEXT, IDB_CLOSE,
                      IDB_SETTINGS, IDB_REGISTER, IDB_REGISTER_DOWN, IDB_NORMAL, IDB_ENLARGE,
                      IDB_TEST_MASK_WHITE, IDB_TEST_MASK_RAMP};
  for (UINT id : ids) {
    SCOPED_TRACE(id);
    CAlphaItem alpha;
    ASSERT_TRUE(BuildAlphaMap(id, alpha));
    CRgn fast, slow;
    ASSERT_TRUE(BuildRegionFromAlpha(alpha, fast));
    ASSERT_TRUE(BuildRegionPixelByPixel(alpha, slow));
    EXPECT_TRUE(EqualRgn(fast, slow));
  }
}

TEST(RgnButton, FullyTransparentMapGivesAnEmptyRegion) {
  CAlphaItem alpha;
  ASSERT_TRUE(BuildAlphaMap(IDB_TEST_MASK_BLACK, alpha));
  CRgn region;
  ASSERT_TRUE(BuildRegionFromAlpha(alpha, region));
  RECT box;
  EXPECT_EQ(NULLREGION, region.GetRgnBox(&box));
}

TEST(RgnButton, MapWithoutValuesGivesNoRegion) {
  CAlphaItem alpha;
  CRgn region;
  EXPECT_FALSE(BuildRegionFromAlpha(alpha, region));
}

}  // namespace
