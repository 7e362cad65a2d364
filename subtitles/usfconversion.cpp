// A loaded USF document as script settings, styles and entries with override blocks.
#include <algorithm>
#include <cwchar>

#include "subtitles/readersupport.h"
#include "subtitles/subtitletextfile.h"
#include "subtitles/usfsubtitles.h"

// Converts the attribute strings of a parsed document into numbers, styles and override blocks,
// and hands them to the subtitle model. FillTextSubtitles sets the script size, then converts the
// styles, then the subtitles. That order matters: percentage margins need the size, and a
// subtitle's wrapping is compared with what the styles gave. An empty string means that the
// attribute was not given.
int UsfAlignmentCode(const CStringW& text) {
  static const wchar_t* const kNames[] = {L"bottomleft", L"bottomcenter", L"bottomright",
                                          L"middleleft", L"middlecenter", L"middleright",
                                          L"topleft",    L"topcenter",    L"topright"};
  // The names stand in numeric keypad order, so the index plus one is the code of the \an tag:
  // "TopRight" is at 8 and gives 9.
  for (int i = 0; i < 9; ++i) {
    if (text.CompareNoCase(kNames[i]) == 0) return i + 1;
  }
  // Empty and unknown names count as bottom centre.
  return 2;
}

// A plain number counts as pixels; with a percent sign it is that share of reference, so "10%" of
// 640 gives 64. The product is taken in 64 bits so that a large percentage cannot overflow it.
int UsfMarginToPixels(const CStringW& text, int reference) {
  if (text.IsEmpty()) return 0;
  const int value = _wtoi(text);
  if (text.Find(L'%') < 0) return value;
  return ClampTime(static_cast<long long>(reference) * value / 100);
}

namespace {

int UsfWrapStyle(const CStringW& wrap) { return wrap.CompareNoCase(L"no") == 0 ? 2 : 1; }

// What is no known name is read as a number. Text that is neither gives 0, which ConvertStyle
// turns into normal weight.
int UsfWeight(const CStringW& weight) {
  static const struct { const wchar_t* name; int weight; } kWeights[] = {
      {L"normal", FW_NORMAL}, {L"bold", FW_BOLD}, {L"lighter", FW_LIGHT}, {L"bolder", FW_SEMIBOLD}};
  for (const auto& row : kWeights) {
    if (weight.CompareNoCase(row.name) == 0) return row.weight;
  }
  return _wtoi(weight);
}

// The caller receives a new heap style, and subs must already hold the script size. Margins,
// outline, face and size that are not given keep the defaults of CSubtitleStyle, while a missing
// alignment becomes 2.
CSubtitleStyle* ConvertStyle(const UsfStyle& usf, const CTextSubtitles& subs) {
  const CStringW* font = usf.FontStyle.Values;
  const CStringW* position = usf.Position.Values;
  CSubtitleStyle* style = new CSubtitleStyle;
  if (!position[UsfPosition::HorizontalMargin].IsEmpty())
    style->Margins.left = style->Margins.right =
        UsfMarginToPixels(position[UsfPosition::HorizontalMargin], subs.PlayResX);
  if (!position[UsfPosition::VerticalMargin].IsEmpty())
    style->Margins.top = style->Margins.bottom =
        UsfMarginToPixels(position[UsfPosition::VerticalMargin], subs.PlayResY);
  style->Alignment = UsfAlignmentCode(position[UsfPosition::Alignment]);
  if (!position[UsfPosition::RelativeTo].IsEmpty())
    style->RelativeTo = position[UsfPosition::RelativeTo].CompareNoCase(L"video") == 0 ? 1 : 0;
  style->BorderKind = 0;
  if (!font[UsfFontStyle::OutlineLevel].IsEmpty()) style->OutlineSize = _wtoi(font[UsfFontStyle::OutlineLevel]);
  if (!font[UsfFontStyle::ShadowLevel].IsEmpty()) style->ShadowSize = _wtoi(font[UsfFontStyle::ShadowLevel]);
  // The style's alpha is a percentage of transparency added to each colour's own.
  const int percent = std::min(100, _wtoi(font[UsfFontStyle::Alpha]) & 0xFF);
  // The high byte of a converted colour is its own alpha, and the percentage applies to what is
  // left up to 255: alpha 64 at 50 percent gives 64 + 191 * 50 / 100 = 159.
  for (int i = 0; i < 4; ++i) {
    const DWORD colour = UsfColourToBgr(font[UsfFontStyle::Colour + i]);
    const int alpha = static_cast<int>(colour >> 24);
    style->Colours[i] = colour & 0x00FFFFFF;
    style->Alphas[i] = static_cast<BYTE>(alpha + (255 - alpha) * percent / 100);
  }
  if (!font[UsfFontStyle::Face].IsEmpty()) style->FaceName = CString(font[UsfFontStyle::Face]);
  if (!font[UsfFontStyle::Size].IsEmpty()) style->FaceSize = _wtoi(font[UsfFontStyle::Size]);
  if (!font[UsfFontStyle::Weight].IsEmpty()) {
    style->Weight = UsfWeight(font[UsfFontStyle::Weight]);
    if (style->Weight == 0) style->Weight = FW_NORMAL;
  }
  if (!font[UsfFontStyle::Italic].IsEmpty())
    style->Italic = font[UsfFontStyle::Italic].CompareNoCase(L"yes") == 0;
  if (!font[UsfFontStyle::Underline].IsEmpty())
    style->Underline = font[UsfFontStyle::Underline].CompareNoCase(L"yes") == 0;
  if (!position[UsfPosition::RotateZ].IsEmpty()) style->AngleZ = _wtoi(position[UsfPosition::RotateZ]);
  if (!position[UsfPosition::RotateX].IsEmpty()) style->AngleX = _wtoi(position[UsfPosition::RotateX]);
  if (!position[UsfPosition::RotateY].IsEmpty()) style->AngleY = _wtoi(position[UsfPosition::RotateY]);
  style->CharacterSet = DEFAULT_CHARSET;
  return style;
}

}  // namespace

bool CUSFSubtitles::FillTextSubtitles(CTextSubtitles& subs) const {
  subs.Name = CString(LanguageName);
  subs.Reserved2 = 1;
  subs.PlayResX = 640;
  subs.PlayResY = 480;
  subs.ScaledBorderAndShadow = 1;
  subs.WrapStyle = 1;

  // A subtitle's wrapping is that of the first style of its name that gives one.
  CMap<CStringW, LPCWSTR, int, int> wrapOfStyle;
  for (POSITION pos = Styles.GetHeadPosition(); pos != NULL;) {
    const UsfStyle* style = Styles.GetNext(pos);
    const CStringW& wrap = style->FontStyle.Values[UsfFontStyle::Wrap];
    if (style->Name.CompareNoCase(L"default") == 0 && !wrap.IsEmpty())
      subs.WrapStyle = UsfWrapStyle(wrap);
    int known = 0;
    if (!wrap.IsEmpty() && !wrapOfStyle.Lookup(style->Name, known)) wrapOfStyle[style->Name] = UsfWrapStyle(wrap);
    // AddStyle takes over the new style. The name is narrowed in the same way as an entry's style
    // name below, so the two still match after losing their high bytes.
    subs.AddStyle(NarrowChars(style->Name), ConvertStyle(*style, subs));
  }

  for (POSITION pos = Subtitles.GetHeadPosition(); pos != NULL;) {
    const UsfSubtitle* subtitle = Subtitles.GetNext(pos);
    const CStringW* position = subtitle->Position.Values;
    CStringW text = subtitle->Text;
    CStringW block;
    // Without a given alignment no block is written: UsfAlignmentCode would answer 2 and override
    // the style's own. Each later block goes in front of this one.
    if (!position[UsfPosition::Alignment].IsEmpty()) {
      block.Format(L"{\\an%d}", UsfAlignmentCode(position[UsfPosition::Alignment]));
      text = block + text;
    }
    RECT margins = {0, 0, 0, 0};
    if (!position[UsfPosition::HorizontalMargin].IsEmpty())
      margins.left = margins.right = UsfMarginToPixels(position[UsfPosition::HorizontalMargin], subs.PlayResX);
    if (!position[UsfPosition::VerticalMargin].IsEmpty())
      margins.top = margins.bottom = UsfMarginToPixels(position[UsfPosition::VerticalMargin], subs.PlayResY);
    static const struct { int field; const wchar_t* format; } kRotations[] = {
        {UsfPosition::RotateZ, L"{\\rz%d}"}, {UsfPosition::RotateX, L"{\\rx%d}"},
        {UsfPosition::RotateY, L"{\\ry%d}"}};
    for (const auto& rotation : kRotations) {
      const int angle = _wtoi(position[rotation.field]);
      if (angle == 0) continue;
      block.Format(rotation.format, angle);
      text = block + text;
    }
    int wrapStyle = 0;
    // The default style's wrapping is already the script-wide one. Another style needs a block
    // only where it differs: "no" gives 2 against a script-wide 1, hence "{\q2}".
    if (subtitle->Style.CompareNoCase(L"default") != 0 && wrapOfStyle.Lookup(subtitle->Style, wrapStyle) &&
        wrapStyle != subs.WrapStyle) {
      block.Format(L"{\\q%d}", wrapStyle);
      text = block + text;
    }
    subs.AddEntry(text, true, subtitle->Start, subtitle->Stop, NarrowChars(subtitle->Style),
                  CString(), CString(), margins, 0, -1);
  }
  return true;
}
