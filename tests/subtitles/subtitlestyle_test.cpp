// The subtitle style's defaults and comparisons, and the HTML colour map, as tables.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "subtitles/subtitlestyle.h"

// Pins what a subtitle style holds before anything sets it, which changes make two styles differ,
// and what the HTML colour map answers. The style tests start from a fresh CSubtitleStyle and
// compare through its own operators. The colour tests read the shared g_HtmlColorMap, directly for
// its size and through LookupHtmlColor for its contents.
TEST(SubtitleStyle, DefaultsAreTheFixedOnes) {
  CSubtitleStyle style;
  EXPECT_EQ(20, style.Margins.left);
  EXPECT_EQ(20, style.Margins.top);
  EXPECT_EQ(20, style.Margins.right);
  EXPECT_EQ(20, style.Margins.bottom);
  EXPECT_EQ(2, style.Alignment);
  EXPECT_EQ(0, style.BorderKind);
  EXPECT_EQ(2.0, style.OutlineSize);
  EXPECT_EQ(3.0, style.ShadowSize);
  EXPECT_EQ(0x00FFFFFFu, style.Colours[0]);
  EXPECT_EQ(0x0000FFFFu, style.Colours[1]);
  EXPECT_EQ(0u, style.Colours[2]);
  EXPECT_EQ(0u, style.Colours[3]);
  EXPECT_EQ(0, style.Alphas[0]);
  EXPECT_EQ(0, style.Alphas[1]);
  EXPECT_EQ(0, style.Alphas[2]);
  EXPECT_EQ(0x80, style.Alphas[3]);
  EXPECT_EQ(1, style.CharacterSet);
  EXPECT_STREQ("Arial", style.FaceName);
  EXPECT_EQ(18.0, style.FaceSize);
  EXPECT_EQ(100.0, style.StretchX);
  EXPECT_EQ(100.0, style.StretchY);
  EXPECT_EQ(0.0, style.LetterSpacing);
  EXPECT_EQ(700, style.Weight);
  // One sum covers four flags: it is 0 when they are all clear, and a single flag set to 1 makes
  // it 1.
  EXPECT_EQ(0, style.Italic + style.Underline + style.StrikeOut + style.ExtraFlag);
  EXPECT_EQ(0.0, style.AngleZ);
  EXPECT_EQ(0.0, style.AngleX);
  EXPECT_EQ(0.0, style.AngleY);
  EXPECT_EQ(0, style.RelativeTo);
}

TEST(SubtitleStyle, SetDefaultsRestoresAChangedStyle) {
  CSubtitleStyle style;
  style.FaceName = "Gothic";
  style.Margins.left = 3;
  style.Alphas[3] = 0;
  style.SetDefaults();
  // The three changes touch a string, a margin and an array element, so a reset that skips one of
  // those kinds leaves the style unequal to a fresh one.
  EXPECT_TRUE(style == CSubtitleStyle());
}

// Each row makes one change to a default style and states two answers. A change of margin, colour
// or shadow makes the styles unequal but keeps the font the same, while a change of face, size,
// spacing, weight or angle alters both. A new style member needs a row here that says which group
// it belongs to.
TEST(SubtitleStyle, EqualityAndSameFontTable) {
  struct Case {
    const char* what;
    std::function<void(CSubtitleStyle&)> change;
    bool equal;
    bool sameFont;
  };
  const Case cases[] = {
      {"nothing", [](CSubtitleStyle&) {}, true, true},
      {"margin", [](CSubtitleStyle& s) { s.Margins.bottom = 21; }, false, true},
      {"alignment", [](CSubtitleStyle& s) { s.Alignment = 8; }, false, true},
      {"border kind", [](CSubtitleStyle& s) { s.BorderKind = 1; }, false, true},
      {"shadow", [](CSubtitleStyle& s) { s.ShadowSize = 3.5; }, false, true},
      {"back colour", [](CSubtitleStyle& s) { s.Colours[3] = 1; }, false, true},
      {"outline alpha", [](CSubtitleStyle& s) { s.Alphas[2] = 1; }, false, true},
      {"extra flag", [](CSubtitleStyle& s) { s.ExtraFlag = 1; }, false, true},
      {"relative to", [](CSubtitleStyle& s) { s.RelativeTo = 1; }, false, true},
      {"face name case", [](CSubtitleStyle& s) { s.FaceName = "arial"; }, false, false},
      {"character set", [](CSubtitleStyle& s) { s.CharacterSet = 128; }, false, false},
      {"size", [](CSubtitleStyle& s) { s.FaceSize = 18.5; }, false, false},
      {"stretch y", [](CSubtitleStyle& s) { s.StretchY = 99.0; }, false, false},
      {"spacing", [](CSubtitleStyle& s) { s.LetterSpacing = 1.0; }, false, false},
      {"weight", [](CSubtitleStyle& s) { s.Weight = 400; }, false, false},
      {"italic", [](CSubtitleStyle& s) { s.Italic = 1; }, false, false},
      {"strike-out", [](CSubtitleStyle& s) { s.StrikeOut = 1; }, false, false},
      {"angle y", [](CSubtitleStyle& s) { s.AngleY = 1.0; }, false, false},
  };
  for (const Case& c : cases) {
    CSubtitleStyle changed;
    c.change(changed);
    const CSubtitleStyle plain;
    EXPECT_EQ(c.equal, changed == plain) << c.what;
    // Equality is asked from both sides, so it cannot depend on which style is the left operand.
    EXPECT_EQ(c.equal, plain == changed) << c.what;
    EXPECT_EQ(c.sameFont, changed.SameFontAs(plain)) << c.what;
  }
}

TEST(SubtitleStyle, NanSizeIsUnequalToItself) {
  CSubtitleStyle style;
  style.FaceSize = std::nan("");
  // The same object stands on both sides, and NaN compares unequal to itself. A shortcut that
  // compares addresses or raw bytes would answer true and fail here.
  EXPECT_FALSE(style == style);
  EXPECT_FALSE(style.SameFontAs(style));
}

TEST(SubtitleStyle, CopyIsMemberwise) {
  CSubtitleStyle style;
  style.FaceName = "MS Gothic";
  style.Colours[1] = 0x123456;
  CSubtitleStyle copy(style);
  EXPECT_TRUE(copy == style);
  // Changing the source after the copy shows that the copy's face name does not follow it.
  style.FaceName = "Other";
  EXPECT_STREQ("MS Gothic", copy.FaceName);
}

TEST(HtmlColorMap, HoldsExactly138Names) { EXPECT_EQ(138, g_HtmlColorMap.GetCount()); }

// Names are matched letter for letter, without folding case or trimming: "aqua" is found, "Aqua"
// and " red" are not.
TEST(HtmlColorMap, LookupTable) {
  struct Case {
    const char* name;
    bool found;
    // Red is the high byte here, so "red" is 0xFF0000, whereas the style's Colours keep red in the
    // low byte.
    DWORD rgb;
  };
  const Case cases[] = {
      {"white", true, 0xFFFFFF},        {"black", true, 0x000000},
      {"red", true, 0xFF0000},          {"lime", true, 0x00FF00},
      {"cyan", true, 0x00FFFF},         {"aqua", true, 0x00FF80},
      {"magenta", true, 0xFF00FF},      {"fuchsia", true, 0xFF00EE},
      {"purple", true, 0x9370DB},       {"mediumpurple", true, 0x9370DB},
      {"paleturqoise", true, 0xAFEEEE}, {"comflowerblue", true, 0x6495ED},
      {"lightblue", true, 0xADD8ED},    {"mediumturquoise", true, 0x40E0DD},
      {"blanchedalmond", true, 0xFFEDCD}, {"khaki", true, 0xF0EB8C},
      {"lavender", true, 0xE6E6FE},     {"lightgrey", true, 0xD3D3D3},
      {"brown", true, 0xA52A2A},        {"lightgoldenrodyellow", true, 0xFAFAD2},
      {"Aqua", false, 0},               {"paleturquoise", false, 0},
      {"cornflowerblue", false, 0},     {"grey", false, 0},
      {"lightgray", false, 0},          {"darkgrey", false, 0},
      {"indigo", false, 0},             {"darkmagenta", false, 0},
      {" red", false, 0},               {"", false, 0},
  };
  for (const Case& c : cases) {
    // The marker shows that a failed lookup leaves the caller's value alone: "indigo" returns
    // false and rgb is still 0xDEADBEEF. It also tells black, found as 0, from a name that is not
    // found.
    DWORD rgb = 0xDEADBEEF;
    EXPECT_EQ(c.found, LookupHtmlColor(c.name, rgb)) << c.name;
    EXPECT_EQ(c.found ? c.rgb : 0xDEADBEEF, rgb) << c.name;
  }
}
