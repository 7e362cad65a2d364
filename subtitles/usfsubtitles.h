// USF documents: the XML subtitle format read through the program's one XML loader into metadata,
// styles, effects and subtitles held as wide strings, then converted to styled entries.
#pragma once

#include <windows.h>
#include <msxml2.h>

#include "classlib/collections.h"
#include "classlib/strings.h"
#include "subtitles/textsubtitles.h"

struct UsfFontStyle {
  enum { Face, Size, Colour, BackColour, OutlineColour, ShadowColour, Weight, Italic, Underline,
         Alpha, OutlineLevel, ShadowLevel, Wrap, Count };
  CStringW Values[Count];  // empty when the file does not give one
};

struct UsfPosition {
  enum { Alignment, RelativeTo, HorizontalMargin, VerticalMargin, RotateZ, RotateX, RotateY, Count };
  CStringW Values[Count];
};

struct UsfStyle {
  CStringW Name;
  UsfFontStyle FontStyle;
  UsfPosition Position;
};

struct UsfKeyframe {
  CStringW Position;
  UsfFontStyle FontStyle;
  UsfPosition Placement;
};

struct UsfEffect {
  ~UsfEffect();
  CStringW Name;
  CList<UsfKeyframe*, UsfKeyframe*> Keyframes;
};

struct UsfSubtitle {
  int Start = 0;
  int Stop = 0;
  CStringW Effect;
  CStringW Style;
  CStringW Text;  // already in override-block form
  UsfPosition Position;
};

class CUSFSubtitles {
public:
  CUSFSubtitles() = default;
  virtual ~CUSFSubtitles();
  CUSFSubtitles(const CUSFSubtitles&) = delete;
  CUSFSubtitles& operator=(const CUSFSubtitles&) = delete;

  // Loads the file through the XML loader (no DTD validation, no external DTD or entity fetched)
  // and reads the first "usfsubtitles" element; styles then inherit what they leave empty from
  // the style "Default".
  bool LoadFile(LPCSTR path);
  bool LoadDocument(IXMLDOMNode* document);
  // Script settings, styles and entries into the collection; always true.
  bool FillTextSubtitles(CTextSubtitles& subs) const;

  CStringW Title, Date, Comment, AuthorName, AuthorEmail, AuthorUrl, LanguageCode, LanguageName,
      LanguageExtCode, LanguageExtName;
  CList<UsfStyle*, UsfStyle*> Styles;
  CList<UsfEffect*, UsfEffect*> Effects;
  CList<UsfSubtitle*, UsfSubtitle*> Subtitles;

private:
  bool ParseNode(IXMLDOMNode* node);
  void ParseMetadataNode(IXMLDOMNode* node);
  void ParseStyleNode(IXMLDOMNode* node, UsfStyle& style);
  void ParseFontStyleNode(IXMLDOMNode* node, UsfFontStyle& fontStyle);
  void ParsePositionNode(IXMLDOMNode* node, UsfPosition& position);
  void ParseEffectNode(IXMLDOMNode* node, UsfEffect& effect);
  void ParseKeyframeNode(IXMLDOMNode* node, UsfKeyframe& keyframe);
  void ParseSubtitleNode(IXMLDOMNode* node, int start, int stop);
  void ParseTextNode(IXMLDOMNode* node, CStringW& text);
  void InheritFromDefault();
  void RemoveAll();

  int m_depth = 0;  // of the element walk: a hostile document cannot exhaust the stack
};

// Node helpers.
CStringW UsfNodeName(IXMLDOMNode* node);  // lower case
CStringW UsfNodeText(IXMLDOMNode* node);
// Text with carriage returns removed, line feeds as blanks and runs of blanks as one blank.
CStringW UsfCollapseBlanks(const CStringW& text);
CStringW UsfAttribute(IXMLDOMNode* node, const wchar_t* lowerName);
// UsfAttribute of each name, in one walk of the node's attributes.
void UsfAttributes(IXMLDOMNode* node, const wchar_t* const* lowerNames, int count, CStringW* values);

// "h:m:s.ms" and its shorter forms, at most four pieces; -1 when a piece is no number.
int UsfTimeToMs(const CStringW& text);
// "#AARRGGBB" or a colour name, as 0xAABBGGRR; 0 for an empty text or an unknown name.
DWORD UsfColourToBgr(const CStringW& text);
int UsfAlignmentCode(const CStringW& text);
int UsfMarginToPixels(const CStringW& text, int reference);
