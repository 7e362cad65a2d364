// XSS scripts: "key=values" lines, a relative of SSA whose style lines carry every style field.
#include <algorithm>
#include <cwchar>

#include "subtitles/readersupport.h"
#include "subtitles/ssafields.h"
#include "subtitles/subtitlereaders.h"

namespace {

// Two name parts p1, p2 name the style "p2_p1".
CString TakeStyleName(CStringW& value) {
  // The part that comes first in the line ends up last in the name: "Main,Top," gives "Top_Main".
  // Both fields are consumed, so the caller goes on with the field after them.
  const CString first = NarrowChars(TakeField(value, L','));
  const CString second = NarrowChars(TakeField(value, L','));
  return second + "_" + first;
}

// Each Take call removes one field from the front of the value, so the order of these statements
// is the field order of the line: moving, adding or dropping one shifts everything behind it. A
// field that cannot be read leaves by SubtitleFieldError with the style half filled, and the
// caller must then discard it.
CString FillXssStyle(CStringW& value, CSubtitleStyle& style) {
  const CString name = TakeStyleName(value);
  style.FaceName = NarrowChars(TakeField(value, L','));
  style.FaceSize = TakeRealField(value, L',');
  for (COLORREF& colour : style.Colours) colour = static_cast<COLORREF>(TakeIntField(value, L','));
  for (BYTE& alpha : style.Alphas) alpha = static_cast<BYTE>(TakeIntField(value, L','));
  // Any number but 0 means bold, so 1 and -1 give the same weight.
  style.Weight = TakeIntField(value, L',') != 0 ? FW_BOLD : FW_NORMAL;
  style.Italic = TakeIntField(value, L',') != 0;
  style.Underline = TakeIntField(value, L',') != 0;
  style.StrikeOut = TakeIntField(value, L',') != 0;
  style.ExtraFlag = TakeIntField(value, L',') != 0;
  style.StretchX = TakeRealField(value, L',');
  style.StretchY = TakeRealField(value, L',');
  style.LetterSpacing = TakeRealField(value, L',');
  style.AngleX = TakeRealField(value, L',');
  style.AngleY = TakeRealField(value, L',');
  style.AngleZ = TakeRealField(value, L',');
  const int borderStyle = TakeIntField(value, L',');
  style.OutlineSize = TakeRealField(value, L',');
  style.ShadowSize = TakeRealField(value, L',');
  style.Alignment = TakeIntField(value, L',');
  style.Margins.left = TakeIntField(value, L',');
  style.Margins.right = TakeIntField(value, L',');
  // The line carries a single vertical margin, which serves for top and bottom alike.
  style.Margins.top = style.Margins.bottom = TakeIntField(value, L',');
  style.CharacterSet = TakeIntField(value, L',');

  // The negated comparison also turns a NaN into 0; a plain "< 0" would let it through.
  if (!(style.StretchX >= 0)) style.StretchX = 0;
  if (!(style.StretchY >= 0)) style.StretchY = 0;
  if (!(style.LetterSpacing >= 0)) style.LetterSpacing = 0;
  // Only 3 selects kind 1; all other numbers, 1 among them, give 0.
  style.BorderKind = borderStyle == 3 ? 1 : 0;
  if (!(style.OutlineSize >= 0)) style.OutlineSize = 0;
  if (!(style.ShadowSize >= 0)) style.ShadowSize = 0;
  return name;
}

// Unlike SSA's hundredths, the part after the point counts milliseconds.
int TakeXssTime(CStringW& value) {
  // The separators differ by piece: "0:01:02.500," is taken as 0, 1, 2 and 500, and the closing
  // comma goes with the last one.
  int h = TakeTimePartField(value, L':');
  int m = TakeTimePartField(value, L':');
  int s = TakeTimePartField(value, L'.');
  int ms = TakeTimePartField(value, L',');
  return TimeFromParts(h, m, s, ms, 1000, 1);
}

void ReadXssEntry(CStringW& value, CSubtitleTextFile& file, CTextSubtitles& subs) {
  // An entry of another kind is passed over without an error, so the load goes on with the next
  // line.
  if (TakeField(value, L',') != L"D") return;
  TakeField(value, L',');
  const int layer = TakeIntField(value, L',');
  const int start = TakeXssTime(value);
  const int end = TakeXssTime(value);
  CString style = TakeStyleName(value);
  style.TrimLeft('*');
  if (style.CompareNoCase("Default") == 0) style = "Default";
  const CString actor = NarrowChars(TakeField(value, L','));
  RECT margins;
  margins.left = TakeIntField(value, L',');
  margins.right = TakeIntField(value, L',');
  margins.top = margins.bottom = TakeIntField(value, L',');
  // What remains of the value is the entry's text; no more fields are split off, so commas inside
  // it survive.
  subs.AddEntry(value, file.IsUnicode(), start, end, style, actor, CString(), margins, layer, -1);
}

}  // namespace

// The first bad field or refused resolution stops the load with false, while styles and entries
// added by earlier lines stay in the collection.
bool ReadXssFile(CSubtitleTextFile& file, CTextSubtitles& subs, int charset) {
  CStringW line;
  while (file.ReadLine(line)) {
    line.Trim();
    if (line.IsEmpty() || line[0] == L';') continue;
    // After this the line holds only what follows the "=", which is what the handlers below take
    // apart.
    CStringW key = TakeField(line, L'=');
    key.MakeLower();
    try {
      if (key == L"version") {
        TakeRealField(line, L',');
      } else if (key == L"screenhorizontal" || key == L"screenvertical") {
        if (!ReadScriptResolution(key == L"screenhorizontal", line, subs)) return false;
      } else if (key == L"style") {
        CSubtitleStyle* style = new CSubtitleStyle;
        CString name;
        // Until AddStyle is reached the style belongs to this block, so a bad field must free it
        // before the error goes on to the outer handler.
        try {
          name = FillXssStyle(line, *style);
        } catch (const SubtitleFieldError&) {
          delete style;
          throw;
        }
        subs.AddStyle(name, style);
      } else if (key == L"line") {
        ReadXssEntry(line, file, subs);
      } else if (key == L"fontname") {
        ReadEmbeddedFonts(file, subs);
      }
    } catch (const SubtitleFieldError&) {
      // A bad version number ends the load like any other bad field, inside the reader.
      return false;
    }
  }
  // A script that gave only styles or settings counts as not loaded.
  return subs.Entries.GetSize() > 0;
}
