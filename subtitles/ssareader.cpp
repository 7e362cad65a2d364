// SSA/ASS scripts (version 4 "4.00" and its extension "4.00+"): styles, events, script settings
// and fonts embedded as text; and the field routines that the XSS reader shares.
#include <algorithm>
#include <climits>
#include <cwchar>

#include "subtitles/readersupport.h"
#include "subtitles/ssafields.h"
#include "subtitles/subtitlereaders.h"

CStringW TakeField(CStringW& line, wchar_t separator) {
  line.TrimLeft();
  if (line.IsEmpty()) throw SubtitleFieldError();
  int at = line.Find(separator);
  // With no separator the line keeps its text, so asking for another field gives the last one
  // again instead of throwing. From "a,,b" the calls give "a", an empty field, "b", then "b" once
  // more.
  if (at < 0) return line;
  CStringW field = line.Left(at);
  line.Delete(0, at + 1);
  return field;
}

long long TakeLongField(CStringW& line, wchar_t separator) {
  CStringW field = TakeField(line, separator);
  field.MakeLower();
  const wchar_t* digits = field;
  int base = 10;
  // At least one character must follow the prefix: a bare "&h" goes the decimal way, converts
  // nothing and throws.
  if (field.GetLength() >= 3 && (wcsncmp(digits, L"&h", 2) == 0 || wcsncmp(digits, L"0x", 2) == 0)) {
    digits += 2;
    base = 16;
  }
  wchar_t* end = NULL;
  long long value = 0;
  if (base == 16) {
    const unsigned long long hex = wcstoull(digits, &end, 16);
    value = hex > LLONG_MAX ? LLONG_MAX : static_cast<long long>(hex);
  } else {
    value = wcstoll(digits, &end, 10);
  }
  // Nothing converted means an empty or wordy field, which must not pass as 0. Text after the
  // digits is ignored, as with the closing "&" of "&HFFFFFF&".
  if (end == digits) throw SubtitleFieldError();
  return value;
}

// "&HFFFFFFFF" and "-1" both come out as -1, and 4294967296 as 0. TakeTimePartField is for numbers
// where a large value has to stay large.
int TakeIntField(CStringW& line, wchar_t separator) {
  // Colours are written both as unsigned hexadecimal and as signed decimal: the low 32 bits count.
  return static_cast<int>(static_cast<unsigned>(TakeLongField(line, separator)));
}

int TakeTimePartField(CStringW& line, wchar_t separator) {
  return ClampTime(TakeLongField(line, separator));
}

double TakeRealField(CStringW& line, wchar_t separator) {
  CStringW field = TakeField(line, separator);
  field.MakeLower();
  wchar_t* end = NULL;
  float value = wcstof(field, &end);
  if (end == static_cast<const wchar_t*>(field)) throw SubtitleFieldError();
  return value;
}

bool ReadScriptResolution(bool width, CStringW& value, CTextSubtitles& subs) {
  int& own = width ? subs.PlayResX : subs.PlayResY;
  int& other = width ? subs.PlayResY : subs.PlayResX;
  try {
    own = TakeIntField(value, L',');
  } catch (const SubtitleFieldError&) {
    subs.PlayResX = subs.PlayResY = 0;
    return false;
  }
  // The other dimension is filled in only while it has no positive value, so explicit lines win in
  // either order: width 640 implies height 480, and a later height of 400 replaces that and leaves
  // the width alone. 1280 and 1024 imply each other instead of following 4:3.
  if (other <= 0) {
    // The script may write any int: the product is taken wide and saturates.
    const long long implied = width ? (own == 1280 ? 1024 : own * 3LL / 4)
                                    : (own == 1024 ? 1280 : own * 4LL / 3);
    other = static_cast<int>(std::clamp<long long>(implied, INT_MIN, INT_MAX));
  }
  return true;
}

namespace {

// A section header, told from font data that may also begin with "[": the six-bit text of a font
// holds only the characters 33 to 96, so a header has a lower-case letter or a blank in it, or is
// one of the sections written in capitals.
bool IsSectionHeader(const CString& line) {
  if (line.GetLength() < 2 || line[0] != '[' || line[line.GetLength() - 1] != ']') return false;
  for (int i = 1; i + 1 < line.GetLength(); ++i) {
    BYTE c = static_cast<BYTE>(line[i]);
    if (c < 33 || c > 96) return true;
  }
  // Only text wholly within 33 to 96 gets here. "[FONTS]" is such a line and is known by name,
  // while "[Events]" was already settled by its "v".
  CString name = line;
  name.MakeLower();
  static const char* const kSections[] = {"[script info]", "[v4 styles]", "[v4+ styles]",
                                          "[events]", "[fonts]", "[graphics]"};
  for (const char* section : kSections) {
    if (name == section) return true;
  }
  return false;
}

}  // namespace

// Four characters carry six bits each and give three bytes. A remainder of one character is
// refused, as its six bits cannot fill a byte.
bool DecodeEmbeddedFont(const CString& encoded, std::string& font) {
  const int n = encoded.GetLength();
  font.clear();
  if (n == 0 || n % 4 == 1) return false;
  font.reserve(static_cast<size_t>(n / 4 * 3 + 2));
  for (int i = 0; i < n; i += 4) {
    BYTE v[4] = {};
    const int count = std::min(4, n - i);
    for (int k = 0; k < count; ++k) v[k] = static_cast<BYTE>(encoded[i + k] - 33);
    // Characters with the values 1, 2, 3, 4 give the bytes 1 << 2 = 4, 2 << 4 = 32 and (3 << 6) +
    // 4 = 196. The casts drop the bits that already went into the byte before.
    const BYTE bytes[3] = {static_cast<BYTE>(v[0] << 2 | ((v[1] >> 4) & 3)),
                           static_cast<BYTE>(v[1] << 4 | ((v[2] >> 2) & 15)),
                           static_cast<BYTE>(v[2] << 6 | (v[3] & 63))};
    // A short last group gives one byte less than it has characters: two give one byte, three give
    // two.
    font.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count - 1));
  }
  return true;
}

bool LoadEmbeddedFont(const CString& encoded, CTextSubtitles& subs) {
  std::string font;
  return DecodeEmbeddedFont(encoded, font) && subs.Fonts.Load(font);
}

// The caller has already consumed the first "fontname:" line, so reading starts at that font's
// data. Lines are joined because a group of four characters may run over a line end.
bool ReadEmbeddedFonts(CSubtitleTextFile& file, CTextSubtitles& subs) {
  // Through the file's encoding, so that a UTF-16 script's fonts read too.
  CString encoded;
  CStringW wideLine;
  while (file.ReadLine(wideLine)) {
    CString line = NarrowChars(wideLine);
    line.Trim();
    if (line.IsEmpty() || IsSectionHeader(line)) break;
    if (line.GetLength() >= 9 && CString(line.Left(9)).MakeLower() == "fontname:") {
      LoadEmbeddedFont(encoded, subs);
      encoded.Empty();
      continue;
    }
    encoded += line;
  }
  // The last font has no "fontname:" line after it to trigger its loading.
  if (!encoded.IsEmpty()) LoadEmbeddedFont(encoded, subs);
  return true;
}

namespace {

// Splits each line at its first ":" and acts on the key alone; which section a line stands in is
// not checked. Styles are read by m_styleVersion and dialogue by m_eventVersion, so a line that
// sets a version must come before the lines it governs. A false from a handler ends the load, and
// what was added so far is not taken back.
class SsaScriptReader {
public:
  SsaScriptReader(CSubtitleTextFile& file, CTextSubtitles& subs) : m_file(file), m_subs(subs) {}

  bool Read() {
    CStringW line;
    while (m_file.ReadLine(line)) {
      line.Trim();
      if (line.IsEmpty() || line[0] == L';') continue;
      CStringW key = TakeField(line, L':');  // a section header has no ":": all of it
      key.MakeLower();
      if (!ReadKey(key, line)) return false;
    }
    // Unknown keys are passed over, so a file of another kind may run to its end; without a known
    // section header it is refused here.
    return m_sectionSeen;
  }

private:
  bool ReadKey(const CStringW& key, CStringW& value) {
    // This must precede the branches: TakeField throws on an empty value, and ReadFlag has no
    // handler for it.
    if (IsScriptSetting(key) && CStringW(value).Trim().IsEmpty()) return true;
    if (key == L"[script info]" || key == L"[events]") {
      m_sectionSeen = true;
    } else if (key == L"[v4 styles]" || key == L"[v4+ styles]") {
      m_sectionSeen = true;
      // 5 stands for the "+" layout. The header changes the version for styles only, ScriptType
      // for styles and events; for styles the later of the two lines counts.
      m_styleVersion = key == L"[v4 styles]" ? 4 : 5;
    } else if (key == L"playresx" || key == L"playresy") {
      return ReadScriptResolution(key == L"playresx", value, m_subs);
    } else if (key == L"wrapstyle") {
      try {
        m_subs.WrapStyle = TakeIntField(value, L',');
      } catch (const SubtitleFieldError&) {
        m_subs.WrapStyle = 1;
        return false;
      }
    } else if (key == L"scripttype") {
      ReadScriptType(value);
    } else if (key == L"collisions" || key == L"scaledborderandshadow") {
      ReadFlag(key == L"collisions", value);
    } else if (key == L"style") {
      return ReadStyle(value);
    } else if (key == L"dialogue") {
      return ReadDialogue(value);
    } else if (key == L"fontname") {
      ReadEmbeddedFonts(m_file, m_subs);
    }
    return true;
  }

  // An empty value of a script setting is no value: the line is passed over instead of refusing
  // the whole script (editors write "WrapStyle:" with nothing after it), and the other
  // dimension's line still implies an empty play resolution.
  static bool IsScriptSetting(const CStringW& key) {
    static const wchar_t* const kSettings[] = {L"playresx",   L"playresy",   L"wrapstyle",
                                               L"scripttype", L"collisions", L"scaledborderandshadow"};
    for (const wchar_t* setting : kSettings) {
      if (key == setting) return true;
    }
    return false;
  }

  void ReadScriptType(const CStringW& value) {
    CStringW type = CStringW(value).Trim();
    type.MakeLower();
    // "4.00+" cannot match this first test, since its last four characters are ".00+". Any other
    // type leaves both versions as they were.
    if (type.Right(4) == L"4.00") m_styleVersion = m_eventVersion = 4;
    else if (type.Right(5) == L"4.00+") m_styleVersion = m_eventVersion = 5;
  }

  void ReadFlag(bool collisions, CStringW& value) {
    CStringW field = TakeField(value, L',');
    field.MakeLower();
    if (collisions) m_subs.Collisions = field.Find(L"reverse") >= 0 ? 1 : 0;
    else m_subs.ScaledBorderAndShadow = field.Find(L"yes") >= 0 ? 1 : 0;
  }

  bool ReadStyle(CStringW& value) {
    CSubtitleStyle* style = new CSubtitleStyle;
    CString name;
    try {
      name = FillStyle(value, *style);
    } catch (const SubtitleFieldError&) {
      // The style belongs to this function until AddStyle gets the pointer, so a failed field has
      // to free it here.
      delete style;
      return false;
    }
    name.TrimLeft('*');
    m_subs.AddStyle(name, style);
    return true;
  }

  // Each call takes the next column, so the statements must stay in the order of the file's
  // columns, and a column that only some versions have is read only for those. The values are
  // adapted after the last column.
  CString FillStyle(CStringW& value, CSubtitleStyle& style) {
    const int version = m_styleVersion;
    CString name = NarrowChars(TakeField(value, L','));
    style.FaceName = NarrowChars(TakeField(value, L','));
    style.FaceSize = TakeRealField(value, L',');
    for (COLORREF& colour : style.Colours) colour = static_cast<COLORREF>(TakeIntField(value, L','));
    style.Weight = TakeIntField(value, L',') != 0 ? FW_BOLD : FW_NORMAL;
    style.Italic = TakeIntField(value, L',') != 0;
    if (version >= 5) {
      style.Underline = TakeIntField(value, L',') != 0;
      style.StrikeOut = TakeIntField(value, L',') != 0;
      style.StretchX = TakeRealField(value, L',');
      style.StretchY = TakeRealField(value, L',');
      style.LetterSpacing = TakeRealField(value, L',');
      style.AngleZ = TakeRealField(value, L',');
    }
    int borderStyle = 0;
    if (version >= 4) borderStyle = TakeIntField(value, L',');
    style.OutlineSize = TakeRealField(value, L',');
    style.ShadowSize = TakeRealField(value, L',');
    style.Alignment = TakeIntField(value, L',');
    style.Margins.left = TakeIntField(value, L',');
    style.Margins.right = TakeIntField(value, L',');
    style.Margins.top = style.Margins.bottom = TakeIntField(value, L',');
    int alphaLevel = 0;
    if (version <= 4) alphaLevel = TakeIntField(value, L',');
    style.CharacterSet = TakeIntField(value, L',');

    if (version <= 4) {
      style.Colours[2] = style.Colours[3];
      // Clamped before the cast: 256 becomes 255, where the cast alone would give 0.
      const BYTE alpha = static_cast<BYTE>(std::min(255, std::max(0, alphaLevel)));
      style.Alphas[0] = style.Alphas[1] = style.Alphas[2] = alpha;
      style.Alphas[3] = 0x80;
    } else {
      for (int i = 0; i < 4; ++i) {
        // The top byte must be saved before the mask clears it: 0x80FFFFFF gives alpha 0x80 and
        // colour 0xFFFFFF.
        style.Alphas[i] = static_cast<BYTE>(style.Colours[i] >> 24);
        style.Colours[i] &= 0x00FFFFFF;
      }
      // "Not a number" is no stretch either: !(x >= 0) holds for NaN.
      if (!(style.StretchX >= 0)) style.StretchX = 0;
      if (!(style.StretchY >= 0)) style.StretchY = 0;
      if (!(style.LetterSpacing >= 0)) style.LetterSpacing = 0;
    }
    style.AngleX = style.AngleY = 0;
    style.BorderKind = borderStyle == 3 ? 1 : 0;
    if (!(style.OutlineSize >= 0)) style.OutlineSize = 0;
    if (!(style.ShadowSize >= 0)) style.ShadowSize = 0;
    if (version <= 4) style.Alignment = KeypadAlignment(style.Alignment);
    return name;
  }

  // SSA numbers columns 1-3 with 4 added for top and 8 for middle; the keypad counts rows up.
  static int KeypadAlignment(int ssa) {
    // 2 stays 2, 6 (2 + 4) becomes 8, and 10 (2 + 8) becomes 5.
    int keypad = ssa & 3;
    if (ssa & 4) keypad += 6;
    else if (ssa & 8) keypad += 3;
    return keypad;
  }

  // "0:01:02.50" is 6250 hundredths, scaled by 10 to 62500 milliseconds.
  static int TakeTime(CStringW& value) {
    int h = TakeTimePartField(value, L':');
    int m = TakeTimePartField(value, L':');
    int s = TakeTimePartField(value, L'.');
    int c = TakeTimePartField(value, L',');
    return TimeFromParts(h, m, s, c, 100, 10);
  }

  bool ReadDialogue(CStringW& value) {
    try {
      int layer = 0;
      if (m_eventVersion <= 4) {
        // Before version 5 the line starts with text up to "=" and a number in place of the layer;
        // both are taken off and dropped.
        TakeField(value, L'=');
        TakeIntField(value, L',');
      } else {
        layer = TakeIntField(value, L',');
      }
      // Two statements rather than two call arguments, because both consume the line and the order
      // of evaluating arguments is not fixed.
      const int start = TakeTime(value);
      const int end = TakeTime(value);
      CString style = NarrowChars(TakeField(value, L','));
      const CString actor = NarrowChars(TakeField(value, L','));
      RECT margins;
      margins.left = TakeIntField(value, L',');
      margins.right = TakeIntField(value, L',');
      margins.top = margins.bottom = TakeIntField(value, L',');
      CStringW effect = TakeField(value, L',');
      // The effect ran to the end of the line: there was no text after it.
      const int shorter = std::min(effect.GetLength(), value.GetLength());
      // TakeField leaves the line alone when it finds no comma, so with "Hello" as the last column
      // both strings are "Hello": it stays as the text and the effect is cleared.
      if (wcsncmp(effect, value, static_cast<size_t>(shorter)) == 0) effect.Empty();
      style.TrimLeft('*');
      if (style.CompareNoCase("Default") == 0) style = "Default";
      m_subs.AddEntry(value, m_file.IsUnicode(), start, end, style, actor, NarrowChars(effect),
                      margins, layer, -1);
    } catch (const SubtitleFieldError&) {
      return false;
    }
    return true;
  }

  CSubtitleTextFile& m_file;
  CTextSubtitles& m_subs;
  int m_styleVersion = 3;
  int m_eventVersion = 3;
  bool m_sectionSeen = false;
};

}  // namespace

bool ReadSsaFile(CSubtitleTextFile& file, CTextSubtitles& subs, int charset) {
  return SsaScriptReader(file, subs).Read();
}
