// The colour picker's rules without windows: the palette and its names, the texts the combo style
// shows, the hot colour, the popup's placement on the screen, the swatch stops and the theme
// functions' substitutes.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "panel/dialogs/colorstatic.h"
#include "panel/dialogs/colourpickerxp.h"
#include "panel/dialogs/themeapi.h"

namespace {

TEST(ColourPalette, HoldsFortyNamedColoursEachFoundAtItsCell) {
  ASSERT_EQ(40, CColourPopupXP::GetTableCount());
  std::set<std::string> names;
  for (int i = 0; i < CColourPopupXP::GetTableCount(); ++i) {
    const ColourTableEntry& entry = CColourPopupXP::GetTableEntry(i);
    // This also rules out two cells with the same colour: the look-up gives one number for a
    // colour, so one of the two cells would fail.
    EXPECT_EQ(i, CColourPopupXP::FindColour(entry.crColour)) << entry.szName;
    names.insert(entry.szName);
  }
  EXPECT_EQ(40u, names.size());
  struct {
    int index;
    COLORREF colour;
    const char* name;
  } spots[] = {
      {0, 0x000000, "Black"},   {1, 0x002AA5, "Brown"},        {13, 0xFF0000, "Blue"},
      {16, 0x0000FF, "Red"},    {23, 0x808080, "Grey - 50"},   {35, 0x98FB98, "Pale green "},
      {38, 0xFAE6E6, "Lavender"}, {39, 0xFFFFFF, "White"},
  };
  // COLORREF keeps red in the low byte, so Brown's 0x002AA5 is red 0xA5, green 0x2A and blue 0.
  // The space at the end of "Pale green " belongs to the stored name.
  for (const auto& spot : spots) {
    EXPECT_EQ(spot.colour, CColourPopupXP::GetTableEntry(spot.index).crColour) << spot.index;
    EXPECT_STREQ(spot.name, CColourPopupXP::GetTableEntry(spot.index).szName) << spot.index;
  }
}

TEST(ColourPalette, ColoursOutsideTheTableAndAutomaticAreNotFound) {
  // The whole 32-bit value counts: 0x01FFFFFF is White with a bit set in the top byte, which must
  // not be masked away, and 0x000001 is not rounded to Black.
  for (COLORREF colour : {COLORREF(0x123456), COLORREF(0x000001), COLOUR_AUTOMATIC, COLORREF(0x01FFFFFF)})
    EXPECT_EQ(CColourPopupXP::kNoBox, CColourPopupXP::FindColour(colour)) << std::hex << colour;
}

// A table colour gives its name, with the numbers in brackets if the text flag is set. A colour
// outside the table has no name and gives the numbers with either flag.
TEST(ColourPicker, ComboTextIsTheNameTheRgbFormOrBoth) {
  struct {
    COLORREF colour;
    BOOL bShowText;
    const char* rgbText;
    const char* expected;
  } cases[] = {
      {COLOUR_AUTOMATIC, FALSE, "RGB", "Automatic"},
      {COLOUR_AUTOMATIC, TRUE, "RGB", "Automatic"},
      {0xFF0000, FALSE, "RGB", "Blue"},
      {0xFF0000, TRUE, "RGB", "Blue (R:0 G:0 B:255)"},
      {0x98FB98, FALSE, "RGB", "Pale green "},
      {0x123456, FALSE, "RGB", "R:86 G:52 B:18"},
      {0x123456, TRUE, "RGB", "R:86 G:52 B:18"},
      {0x0A141E, FALSE, "rv", "r:30 v:20  :10"},  // padded to three letters
      {0x0A141E, FALSE, "RGBA", "R:30 G:20 B:10"},
  };
  // The numbers come in red, green, blue order: 0x123456 reads 86, 52, 18 from 0x56, 0x34 and
  // 0x12. The label text supplies one letter per channel; "rv" leaves a blank before the third
  // number, and the fourth letter of "RGBA" is not used.
  for (const auto& c : cases) {
    CColourPickerXP picker;
    picker.SetColour(c.colour);
    picker.SetShowText(c.bShowText);
    picker.SetRGBText(c.rgbText);
    EXPECT_EQ(std::string(c.expected), picker.GetColourText().GetString()) << std::hex << c.colour;
  }
}

TEST(ColourPicker, AutomaticResolvesToTheDefaultColourOnlyWhenAsked) {
  CColourPickerXP picker;
  // A new picker starts out automatic. Passing false returns that marker itself, passing true the
  // default colour, which is the system's workspace colour until another is set.
  EXPECT_EQ(COLOUR_AUTOMATIC, picker.GetColour(false));
  EXPECT_EQ(::GetSysColor(COLOR_APPWORKSPACE), picker.GetColour(true));
  picker.SetDefaultColour(0x00FF00);
  EXPECT_EQ(0x00FF00u, picker.GetColour(true));
  picker.SetColour(0x0000FF);
  EXPECT_EQ(0x0000FFu, picker.GetColour(true));
  EXPECT_EQ(0x0000FFu, picker.GetColour(false));
}

TEST(ColourPopup, HotColourMixesMenuAndHighlightPerChannel) {
  struct {
    COLORREF menu, highlight, expected;
  } cases[] = {
      {RGB(255, 255, 255), RGB(0, 0, 0), RGB(206, 206, 206)},
      {RGB(0, 0, 0), RGB(255, 255, 255), RGB(47, 47, 47)},
      {RGB(255, 255, 255), RGB(255, 255, 255), RGB(254, 254, 254)},
      {RGB(0, 0, 0), RGB(0, 0, 0), RGB(0, 0, 0)},
      // The classic menu grey and selection blue, each channel on its own.
      {RGB(212, 208, 200), RGB(10, 36, 106), RGB(173, 174, 181)},
  };
  // White on white gives 254, one more than the 206 and 47 of the first two rows added up, so
  // rounding the two shares separately would miss it. In the last row red mixes 212 and 10 into
  // 173.
  for (const auto& c : cases)
    EXPECT_EQ(c.expected, CColourPopupXP::HotColour(c.menu, c.highlight)) << std::hex << c.menu << " " << c.highlight;
}

TEST(ColourPopup, StaysInsideTheScreenAtEachEdge) {
  const CRect screen(0, 0, 800, 600);
  const CSize size(160, 200);
  struct {
    const char* name;
    CRect button;
    CRect screen;
    CRect expected;
  } cases[] = {
      {"inside", CRect(100, 100, 180, 120), screen, CRect(100, 120, 260, 320)},
      {"right edge", CRect(700, 100, 780, 120), screen, CRect(640, 120, 800, 320)},
      {"exactly at the right edge", CRect(640, 100, 720, 120), screen, CRect(640, 120, 800, 320)},
      {"left edge", CRect(-40, 100, 40, 120), screen, CRect(0, 120, 160, 320)},
      {"bottom", CRect(100, 500, 180, 520), screen, CRect(100, 300, 260, 500)},
      {"bottom right corner", CRect(720, 560, 790, 580), screen, CRect(640, 360, 800, 560)},
      {"bottom left corner", CRect(-10, 560, 60, 580), screen, CRect(0, 360, 160, 560)},
      {"second screen's right edge", CRect(1550, 100, 1590, 120), CRect(800, 0, 1600, 600),
       CRect(1440, 120, 1600, 320)},
      {"second screen's left edge", CRect(780, 100, 820, 120), CRect(800, 0, 1600, 600), CRect(800, 120, 960, 320)},
  };
  // The input is the popup's rectangle hung from the button's lower left corner. At the right edge
  // 700 + 160 = 860 passes 800, so it moves left to 640. At the bottom 520 + 200 = 720 passes 600,
  // so it goes above the button, from 300 to 500, instead of sliding over it. Ending at exactly
  // 800 counts as inside. The limits are those of the screen passed in: on the second one the left
  // limit is 800.
  for (const auto& c : cases) {
    const CRect placed = CColourPopupXP::FitToScreen(CRect(CPoint(c.button.left, c.button.bottom), size), c.button,
                                                     c.screen);
    EXPECT_TRUE(::EqualRect(&placed, &c.expected))
        << c.name << ": (" << placed.left << ", " << placed.top << ", " << placed.right << ", " << placed.bottom << ")";
  }
}

TEST(ColorStatic, SwatchStopsBrightenAndCapAt255) {
  struct {
    COLORREF color;
    COLORREF at50;
    COLORREF at90;
  } cases[] = {
      {RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255)},
      {RGB(0, 0, 0), RGB(16, 16, 16), RGB(32, 32, 32)},
      {RGB(0xE8, 0xF0, 0xF8), RGB(0xF8, 0xFF, 0xFF), RGB(0xFF, 0xFF, 0xFF)},
      {RGB(0x10, 0x80, 0xEF), RGB(0x20, 0x90, 0xFF), RGB(0x30, 0xA0, 0xFF)},
  };
  // The stops at 50 and 90 percent add 16 and 32 to each channel and hold at 255: 0xF0 + 0x10
  // would be 0x100 and becomes 0xFF, where a carry would spill into the next channel.
  for (const auto& c : cases) {
    CGradient gradient;
    CColorStatic::AddSwatchStops(gradient, c.color);
    const auto& items = gradient.GetItems();
    ASSERT_EQ(4u, items.size());
    EXPECT_EQ(0, items[0].Percent);
    EXPECT_EQ(c.color, items[0].Color);
    EXPECT_EQ(50, items[1].Percent);
    EXPECT_EQ(c.at50, items[1].Color) << std::hex << c.color;
    EXPECT_EQ(90, items[2].Percent);
    EXPECT_EQ(c.at90, items[2].Color) << std::hex << c.color;
    EXPECT_EQ(100, items[3].Percent);
    EXPECT_EQ(c.color, items[3].Color);
  }
}

TEST(ThemeApi, WithoutTheLibraryEveryFunctionIsASubstitute) {
  CThemeApi api("no-such-theme-library.dll");
  RECT rc = {0, 0, 10, 10}, content = {};
  // The functions can be called without asking whether the library was loaded: the substitutes
  // answer not themed, a null handle or E_FAIL.
  EXPECT_FALSE(api.IsAppThemed());
  EXPECT_EQ(nullptr, api.OpenThemeData(NULL, L"BUTTON"));
  EXPECT_EQ(E_FAIL, api.CloseThemeData(NULL));
  EXPECT_EQ(E_FAIL, api.DrawThemeBackground(NULL, NULL, 1, 1, &rc, NULL));
  EXPECT_EQ(E_FAIL, api.GetThemeBackgroundContentRect(NULL, NULL, 1, 1, &rc, &content));
}

TEST(ThemeApi, TheSystemLibraryIsFoundByName) {
  CThemeApi api("UxTheme.dll");
  CThemeApi missing("no-such-theme-library.dll");
  // The members are function pointers. The second object holds the substitutes, so a pointer that
  // differs from its own was found in the real library.
  EXPECT_NE(missing.DrawThemeBackground, api.DrawThemeBackground);
  EXPECT_NE(missing.OpenThemeData, api.OpenThemeData);
}

}  // namespace
