// The subtitle style record and the HTML colour map.
#include "subtitles/subtitlestyle.h"

// Holds the look of a subtitle as one plain record and translates HTML colour names to numbers. A
// style starts from SetDefaults, so no field is left unset, and equality is split in two:
// SameFontAs compares the font fields and operator== adds placement, border and colours to it. The
// colour half is a constant table copied once into a global map, which LookupHtmlColor then
// queries. The two halves use opposite byte orders for colour, so a looked-up value needs its red
// and blue swapped before it fits a style's Colours.
CSubtitleStyle::CSubtitleStyle() { SetDefaults(); }

CSubtitleStyle::~CSubtitleStyle() = default;

// Assigns every field, which the constructor relies on because the numeric members have no
// initialisers of their own. A field added to the class needs a line here and one in operator== or
// SameFontAs.
void CSubtitleStyle::SetDefaults() {
  Margins = {20, 20, 20, 20};
  Alignment = 2;
  BorderKind = 0;
  OutlineSize = 2.0;
  ShadowSize = 3.0;
  Colours[Primary] = 0x00FFFFFF;
  // Yellow: in 0x00BBGGRR order the low byte FF is red, the next FF is green, and blue is 0.
  Colours[Secondary] = 0x0000FFFF;
  Colours[Outline] = 0;
  Colours[Back] = 0;
  Alphas[Primary] = Alphas[Secondary] = Alphas[Outline] = 0;
  // 0x80 is 128 on a scale where 255 is fully transparent, so the back shows at about half
  // strength while the other three colours are opaque.
  Alphas[Back] = 0x80;
  // CodePageOfCharset maps this value to the system's ANSI code page instead of a fixed one.
  CharacterSet = DEFAULT_CHARSET;
  FaceName = "Arial";
  FaceSize = 18.0;
  StretchX = 100.0;
  StretchY = 100.0;
  LetterSpacing = 0.0;
  Weight = FW_BOLD;
  Italic = Underline = StrikeOut = ExtraFlag = 0;
  AngleZ = AngleX = AngleY = 0.0;
  RelativeTo = 0;
}

// Compares every field, including ExtraFlag. The font comparison stands last, so styles that
// differ in placement, border or colour are told apart before any face name is compared.
bool CSubtitleStyle::operator==(const CSubtitleStyle& other) const {
  return EqualRect(&Margins, &other.Margins) && Alignment == other.Alignment &&
         BorderKind == other.BorderKind && OutlineSize == other.OutlineSize &&
         ShadowSize == other.ShadowSize && Colours[0] == other.Colours[0] &&
         Colours[1] == other.Colours[1] && Colours[2] == other.Colours[2] &&
         Colours[3] == other.Colours[3] && Alphas[0] == other.Alphas[0] &&
         Alphas[1] == other.Alphas[1] && Alphas[2] == other.Alphas[2] &&
         Alphas[3] == other.Alphas[3] && ExtraFlag == other.ExtraFlag &&
         RelativeTo == other.RelativeTo && SameFontAs(other);
}

// Leaves out colours, alphas, border, margins and alignment: two styles that differ just in
// Primary colour have the same font but are not equal. Stretch, spacing and the three angles do
// count as part of the font.
bool CSubtitleStyle::SameFontAs(const CSubtitleStyle& other) const {
  return CharacterSet == other.CharacterSet && FaceName == other.FaceName &&
         FaceSize == other.FaceSize && StretchX == other.StretchX && StretchY == other.StretchY &&
         LetterSpacing == other.LetterSpacing && Weight == other.Weight &&
         Italic == other.Italic && Underline == other.Underline && StrikeOut == other.StrikeOut &&
         AngleZ == other.AngleZ && AngleX == other.AngleX && AngleY == other.AngleY;
}

namespace {

// The value is 0x00RRGGBB, so "red" is 0xFF0000 here but would be 0x0000FF as a COLORREF.
struct HtmlColorRow {
  const char* name;
  DWORD rgb;
};

// Some names are spelt, and some values set, differently from CSS on purpose: the subtitle files
// written for this map rely on them (paleturqoise, comflowerblue, aqua, fuchsia, purple, ...).
const HtmlColorRow kHtmlColors[] = {
    {"white", 0xFFFFFF}, {"whitesmoke", 0xF5F5F5}, {"ghostwhite", 0xF8F8FF}, {"snow", 0xFFFAFA},
    {"gainsboro", 0xDCDCDC}, {"lightgrey", 0xD3D3D3}, {"silver", 0xC0C0C0},
    {"darkgray", 0xA9A9A9}, {"gray", 0x808080}, {"dimgray", 0x696969},
    {"lightslategray", 0x778899}, {"slategray", 0x708090}, {"darkslategray", 0x2F4F4F},
    {"black", 0x000000}, {"azure", 0xF0FFFF}, {"aliceblue", 0xF0F8FF}, {"mintcream", 0xF5FFFA},
    {"honeydew", 0xF0FFF0}, {"lightcyan", 0xE0FFFF}, {"paleturqoise", 0xAFEEEE},
    {"powderblue", 0xB0E0E6}, {"lightblue", 0xADD8ED}, {"lightsteelblue", 0xB0C4DE},
    {"skyblue", 0x87CEEB}, {"lightskyblue", 0x87CEFA}, {"cyan", 0x00FFFF}, {"aqua", 0x00FF80},
    {"deepskyblue", 0x00BFFF}, {"aquamarine", 0x7FFFD4}, {"turquoise", 0x40E0D0},
    {"darkturquoise", 0x00CED1}, {"lightseagreen", 0x20B2AA}, {"mediumturquoise", 0x40E0DD},
    {"mediumaquamarine", 0x66CDAA}, {"cadetblue", 0x5F9EA0}, {"teal", 0x008080},
    {"darkcyan", 0x008B8B}, {"comflowerblue", 0x6495ED}, {"dodgerblue", 0x1E90FF},
    {"steelblue", 0x4682B4}, {"royalblue", 0x4169E1}, {"blue", 0x0000FF},
    {"mediumblue", 0x0000CD}, {"mediumslateblue", 0x7B68EE}, {"slateblue", 0x6A5ACD},
    {"darkslateblue", 0x483D8B}, {"darkblue", 0x00008B}, {"midnightblue", 0x191970},
    {"navy", 0x000080}, {"palegreen", 0x98FB98}, {"lightgreen", 0x90EE90},
    {"mediumspringgreen", 0x00FA9A}, {"springgreen", 0x00FF7F}, {"chartreuse", 0x7FFF00},
    {"lawngreen", 0x7CFC00}, {"lime", 0x00FF00}, {"limegreen", 0x32CD32},
    {"greenyellow", 0xADFF2F}, {"yellowgreen", 0x9ACD32}, {"darkseagreen", 0x8FBC8F},
    {"mediumseagreen", 0x3CB371}, {"seagreen", 0x2E8B57}, {"olivedrab", 0x6B8E23},
    {"forestgreen", 0x228B22}, {"green", 0x008000}, {"darkkhaki", 0xBDB76B},
    {"olive", 0x808000}, {"darkolivegreen", 0x556B2F}, {"darkgreen", 0x006400},
    {"floralwhite", 0xFFFAF0}, {"seashell", 0xFFF5EE}, {"ivory", 0xFFFFF0}, {"beige", 0xF5F5DC},
    {"cornsilk", 0xFFF8DC}, {"lemonchiffon", 0xFFFACD}, {"lightyellow", 0xFFFFE0},
    {"lightgoldenrodyellow", 0xFAFAD2}, {"papayawhip", 0xFFEFD5}, {"blanchedalmond", 0xFFEDCD},
    {"palegoldenrod", 0xEEE8AA}, {"khaki", 0xF0EB8C}, {"bisque", 0xFFE4C4},
    {"moccasin", 0xFFE4B5}, {"navajowhite", 0xFFDEAD}, {"peachpuff", 0xFFDAB9},
    {"yellow", 0xFFFF00}, {"gold", 0xFFD700}, {"wheat", 0xF5DEB3}, {"orange", 0xFFA500},
    {"darkorange", 0xFF8C00}, {"oldlace", 0xFDF5E6}, {"linen", 0xFAF0E6},
    {"antiquewhite", 0xFAEBD7}, {"lightsalmon", 0xFFA07A}, {"darksalmon", 0xE9967A},
    {"salmon", 0xFA8072}, {"lightcoral", 0xF08080}, {"indianred", 0xCD5C5C},
    {"coral", 0xFF7F50}, {"tomato", 0xFF6347}, {"orangered", 0xFF4500}, {"red", 0xFF0000},
    {"crimson", 0xDC143C}, {"firebrick", 0xB22222}, {"maroon", 0x800000},
    {"darkred", 0x8B0000}, {"lavender", 0xE6E6FE}, {"lavenderblush", 0xFFF0F5},
    {"mistyrose", 0xFFE4E1}, {"thistle", 0xD8BFD8}, {"pink", 0xFFC0CB},
    {"lightpink", 0xFFB6C1}, {"palevioletred", 0xDB7093}, {"hotpink", 0xFF69B4},
    {"fuchsia", 0xFF00EE}, {"magenta", 0xFF00FF}, {"mediumvioletred", 0xC71585},
    {"deeppink", 0xFF1493}, {"plum", 0xDDA0DD}, {"violet", 0xEE82EE}, {"orchid", 0xDA70D6},
    {"mediumorchid", 0xBA55D3}, {"mediumpurple", 0x9370DB}, {"purple", 0x9370DB},
    {"blueviolet", 0x8A2BE2}, {"darkviolet", 0x9400D3}, {"darkorchid", 0x9932CC},
    {"tan", 0xD2B48C}, {"burlywood", 0xDEB887}, {"sandybrown", 0xF4A460}, {"peru", 0xCD853F},
    {"goldenrod", 0xDAA520}, {"darkgoldenrod", 0xB8860B}, {"chocolate", 0xD2691E},
    {"rosybrown", 0xBC8F8F}, {"sienna", 0xA0522D}, {"saddlebrown", 0x8B4513},
    {"brown", 0xA52A2A},
};

}  // namespace

// The colour itself is stored in the pointer word, so nothing is allocated per row and the
// pointers must never be followed or freed. Indexing inserts or overwrites: if a name stood in the
// table twice, the later row would win.
CHtmlColorMap::CHtmlColorMap() : CMapStringToPtr(10) {
  for (const HtmlColorRow& row : kHtmlColors)
    (*this)[row.name] = reinterpret_cast<void*>(static_cast<UINT_PTR>(row.rgb));
}

CHtmlColorMap::~CHtmlColorMap() = default;

// The header's extern declaration gives this const object external linkage. Static initialisers in
// other source files must not use it, since the order of initialisation between files is not
// fixed.
const CHtmlColorMap g_HtmlColorMap;

bool LookupHtmlColor(LPCSTR name, DWORD& colour) {
  void* value = NULL;
  // Presence must be judged by the answer of Lookup, not by the pointer: "black" is stored as 0,
  // which reads back as a null pointer although the name was found.
  if (!g_HtmlColorMap.Lookup(name, value)) return false;
  colour = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(value));
  return true;
}
