// The style record of a text subtitle (placement, font, colours, border, rotation) and the global map
// from HTML colour names to colour values.
#pragma once

#include <windows.h>

#include "classlib/collections.h"
#include "classlib/strings.h"

class CSubtitleStyle {
public:
  CSubtitleStyle();
  ~CSubtitleStyle();
  CSubtitleStyle(const CSubtitleStyle&) = default;
  CSubtitleStyle& operator=(const CSubtitleStyle&) = default;

  // White, bold "Arial" of size 18 at the bottom centre, outline 2, shadow 3, half-transparent back.
  void SetDefaults();

  // Placement and colours, then the font (SameFontAs). Doubles compare exactly: NaN equals nothing.
  bool operator==(const CSubtitleStyle& other) const;
  bool operator!=(const CSubtitleStyle& other) const { return !(*this == other); }
  bool SameFontAs(const CSubtitleStyle& other) const;

  enum { Primary, Secondary, Outline, Back };

  RECT Margins;
  int Alignment;   // numeric keypad: 1-3 bottom, 4-6 middle, 7-9 top
  int BorderKind;  // 0 outline with shadow, 1 opaque box
  double OutlineSize;
  double ShadowSize;
  COLORREF Colours[4];  // 0x00BBGGRR: primary, secondary, outline, back
  BYTE Alphas[4];       // 0 opaque, 255 transparent
  int CharacterSet;
  CString FaceName;
  double FaceSize;
  double StretchX;  // percent
  double StretchY;  // percent
  double LetterSpacing;
  int Weight;
  BYTE Italic;
  BYTE Underline;
  BYTE StrikeOut;
  BYTE ExtraFlag;  // stored and compared only
  double AngleZ;
  double AngleX;
  double AngleY;
  int RelativeTo;  // 0 window, 1 video
};

// HTML colour name (exact, lower case) to 0x00RRGGBB in the value word. Built during static
// initialisation and read-only afterwards, so lookups need no lock.
class CHtmlColorMap : public CMapStringToPtr {
public:
  CHtmlColorMap();
  ~CHtmlColorMap() override;
};

extern const CHtmlColorMap g_HtmlColorMap;

// The map's lookup with the colour as a number; false (and colour untouched) for a name it lacks.
bool LookupHtmlColor(LPCSTR name, DWORD& colour);
