// USF documents read from the DOM, and the reader that recognises and loads them.
#include "subtitles/usfsubtitles.h"

#include <cwchar>
#include <cwctype>
#include <vector>

#include "comsupport/combstr.h"
#include "comsupport/comptr.h"
#include "comsupport/comscope.h"
#include "comsupport/comvariant.h"
#include "xml/domloader.h"
#include "subtitles/readersupport.h"
#include "subtitles/subtitlereaders.h"

namespace {

// Recognises a USF document by its root name, loads it into a DOM and walks the tree into lists of
// heap-allocated styles, effects and subtitles, which FillTextSubtitles then turns into the
// subtitle model. Times and inline markup are converted during the walk, while style and position
// attributes stay strings until that last step, so that empty ones can first be filled from the
// default style. LoadDocument therefore parses everything before it runs InheritFromDefault. The
// recursive parse methods share one depth counter, which bounds their nesting together.
const wchar_t* const kFontStyleAttributes[UsfFontStyle::Count] = {
    L"face", L"size", L"color", L"back-color", L"outline-color", L"shadow-color", L"weight",
    L"italic", L"underline", L"alpha", L"outline-level", L"shadow-level", L"wrap"};
// As in the list above, the order must be that of the field numbers, because UsfAttributes stores
// the value of name i at index i. The names are lower case because node names are lowered before
// they are compared.
const wchar_t* const kPositionAttributes[UsfPosition::Count] = {
    L"alignment", L"relative-to", L"horizontal-margin", L"vertical-margin",
    L"rotate-z", L"rotate-x", L"rotate-y"};

// Deeper documents are read only to this depth; real ones nest a handful of levels.
const int kMaxDepth = 64;

// Counts one level of recursion for as long as it lives, so every early return lowers the counter
// again. Level 64 is still read and level 65 is not, which keeps a deeply nested document from
// exhausting the stack.
class DepthGuard {
public:
  // The pre-increment yields the caller's variable itself, so the reference is bound to it and the
  // destructor lowers the same counter.
  explicit DepthGuard(int& depth) : m_depth(++depth) {}
  ~DepthGuard() { --m_depth; }
  bool TooDeep() const { return m_depth > kMaxDepth; }

private:
  int& m_depth;
};

// Through the child list rather than sibling links: Wine's DOM gives a document type node no
// next sibling, which would hide the document element. The list is walked from one child to the
// next: asking it for the child at an index walks the children up to it every time.
template <class Visit>
void ForEachChild(IXMLDOMNode* node, Visit visit) {
  CComPtr<IXMLDOMNodeList> children;
  if (FAILED(node->get_childNodes(&children)) || !children) return;
  // nextNode overwrites the pointer with a new reference, so the old one is released before each
  // step. The visitor's pointer is only borrowed.
  for (CComPtr<IXMLDOMNode> child; children->nextNode(&child) == S_OK && child; child.Release()) visit(child.p);
}

// Wine's attribute map walks its list up to the index at every step, and from its start again at
// every next one: a long list is walked through an XPath node set instead, whose steps cost no
// more than the list's length in all.
const long kShortAttributeList = 16;

template <class Visit>
void ForEachAttribute(IXMLDOMNode* node, Visit visit) {
  CComPtr<IXMLDOMNamedNodeMap> attributes;
  long count = 0;
  // Nodes of a kind without attributes, such as text, give a null map rather than an error, hence
  // the test of the pointer as well.
  if (FAILED(node->get_attributes(&attributes)) || !attributes || FAILED(attributes->get_length(&count))) return;
  if (count <= kShortAttributeList) {
    for (long i = 0; i < count; ++i) {
      CComPtr<IXMLDOMNode> attribute;
      if (SUCCEEDED(attributes->get_item(i, &attribute)) && attribute) visit(attribute.p);
    }
    return;
  }
  CComPtr<IXMLDOMNodeList> all;
  CComBSTR everyAttribute(L"@*");
  if (FAILED(node->selectNodes(everyAttribute, &all)) || !all) return;
  for (CComPtr<IXMLDOMNode> attribute; all->nextNode(&attribute) == S_OK && attribute; attribute.Release())
    visit(attribute.p);
}

// The lists own what they point to. Each item leaves its list before it is deleted, so a second
// call finds the list empty.
template <class T>
void DeleteAll(CList<T*, T*>& list) {
  while (!list.IsEmpty()) delete list.RemoveHead();
}

}  // namespace

// Lower case makes every name comparison in the parser ignore case, although XML itself does not.
// A failure gives an empty name, which matches no element.
CStringW UsfNodeName(IXMLDOMNode* node) {
  CComBSTR name;
  if (FAILED(node->get_nodeName(&name))) return CStringW();
  CStringW text(name.m_str, static_cast<int>(name.Length()));
  return text.MakeLower();
}

CStringW UsfNodeText(IXMLDOMNode* node) {
  CComBSTR text;
  if (FAILED(node->get_text(&text))) return CStringW();
  return CStringW(text.m_str, static_cast<int>(text.Length()));
}

// Line feeds become blanks and carriage returns vanish, so line ends of the XML source do not
// become subtitle line breaks in AddEntry: "a", CR LF and two blanks before "b" give "a b". One
// blank at either end is kept, since it may separate the text from a neighbouring inline element.
CStringW UsfCollapseBlanks(const CStringW& text) {
  CStringW result;
  wchar_t last = 0;
  for (int i = 0; i < text.GetLength(); ++i) {
    const wchar_t c = text[i] == L'\n' ? L' ' : text[i];
    if (c == L'\r' || (c == L' ' && last == L' ')) continue;
    result += c;
    last = c;
  }
  return result;
}

// Reads several attributes in one walk over the node's list; values must have room for count
// strings. Where two names differ only in case, the first one readable wins. Names not found are
// emptied, so nothing from an earlier call is left in values.
void UsfAttributes(IXMLDOMNode* node, const wchar_t* const* lowerNames, int count, CStringW* values) {
  std::vector<bool> found(static_cast<size_t>(count), false);
  ForEachAttribute(node, [&](IXMLDOMNode* attribute) {
    const CStringW name = UsfNodeName(attribute);
    for (int i = 0; i < count; ++i) {
      if (found[i] || name != lowerNames[i]) continue;
      CComVariant value;
      if (FAILED(attribute->get_nodeValue(&value)) || value.vt != VT_BSTR) continue;
      values[i] = CStringW(value.bstrVal, static_cast<int>(SysStringLen(value.bstrVal)));
      found[i] = true;
    }
  });
  for (int i = 0; i < count; ++i) {
    if (!found[i]) values[i].Empty();
  }
}

CStringW UsfAttribute(IXMLDOMNode* node, const wchar_t* lowerName) {
  CStringW value;
  UsfAttributes(node, &lowerName, 1, &value);
  return value;
}

// Units are assigned from the right, milliseconds first, whichever separators were used:
// "1:02:03.456" is 456 + 3 * 1000 + 2 * 60000 + 1 * 3600000 = 3723456. Empty pieces are skipped
// and an empty text gives 0. A fifth piece, or one that does not start with a number, gives -1.
int UsfTimeToMs(const CStringW& text) {
  static const long long kUnits[] = {1, 1000, 60000, 3600000};
  CStringW pieces[5];
  int count = 0;
  for (int at = 0; at < text.GetLength();) {
    int end = at;
    while (end < text.GetLength() && wcschr(L":.,", text[end]) == NULL) ++end;
    if (end > at) {
      if (count == 4) return -1;
      pieces[count++] = text.Mid(at, end - at);
    }
    at = end + 1;
  }
  long long ms = 0;
  for (int i = 0; i < count; ++i) {
    const CStringW& piece = pieces[count - 1 - i];
    wchar_t* end = NULL;
    // Saturated first, so that no product can overflow: the sum saturates as the time does.
    long long value = ClampTime(wcstoll(piece, &end, 10));
    if (end == static_cast<const wchar_t*>(piece)) return -1;
    ms += value * kUnits[i];
  }
  return ClampTime(ms);
}

DWORD UsfColourToBgr(const CStringW& text) {
  if (text.IsEmpty()) return 0;
  DWORD argb = 0;
  if (text[0] == L'#') {
    argb = wcstoul(CStringW(text).TrimLeft(L'#'), NULL, 16);
  } else if (!LookupHtmlColor(NarrowChars(text), argb)) {
    return 0;
  }
  // Alpha and green stay where they are, red and blue change places: "#FF8000" is read as 00FF8000
  // and becomes 000080FF, the order that the \c tags expect.
  return (argb & 0xFF00FF00) | ((argb >> 16) & 0xFF) | ((argb & 0xFF) << 16);
}

UsfEffect::~UsfEffect() { DeleteAll(Keyframes); }

CUSFSubtitles::~CUSFSubtitles() { RemoveAll(); }

void CUSFSubtitles::RemoveAll() {
  DeleteAll(Styles);
  DeleteAll(Effects);
  DeleteAll(Subtitles);
}

bool CUSFSubtitles::LoadFile(LPCSTR path) {
  CComScope com;  // on whatever thread the reader runs
  // Declared after the COM scope, so that it is destroyed, and the document released, before the
  // scope ends.
  CComPtr<IXMLDOMDocument> document;
  // Blanks between inline elements are text: "<b>a</b> <i>b</i>" keeps its blank.
  if (FAILED(CreateXmlDocument(&document)) || FAILED(document->put_preserveWhiteSpace(VARIANT_TRUE)) ||
      FAILED(LoadXmlFile(document, path)))
    return false;
  return LoadDocument(document);
}

// True even if no usfsubtitles element was found; the lists are then empty.
bool CUSFSubtitles::LoadDocument(IXMLDOMNode* document) {
  RemoveAll();
  m_depth = 0;
  ParseNode(document);
  InheritFromDefault();
  return true;
}

// Works on the finished lists, so the default style may come after the styles that take their
// empty fields from it. The first style of that name serves as the base; without one, the styles
// stay as they are. Subtitles without a style get the name in either case.
void CUSFSubtitles::InheritFromDefault() {
  const UsfStyle* base = NULL;
  for (POSITION pos = Styles.GetHeadPosition(); pos != NULL && base == NULL;) {
    const UsfStyle* style = Styles.GetNext(pos);
    if (style->Name.CompareNoCase(L"default") == 0) base = style;
  }
  for (POSITION pos = Styles.GetHeadPosition(); pos != NULL && base != NULL;) {
    UsfStyle* style = Styles.GetNext(pos);
    if (style == base) continue;
    for (int i = 0; i < UsfFontStyle::Count; ++i) {
      if (style->FontStyle.Values[i].IsEmpty()) style->FontStyle.Values[i] = base->FontStyle.Values[i];
    }
    for (int i = 0; i < UsfPosition::Count; ++i) {
      if (style->Position.Values[i].IsEmpty()) style->Position.Values[i] = base->Position.Values[i];
    }
  }
  for (POSITION pos = Subtitles.GetHeadPosition(); pos != NULL;) {
    UsfSubtitle* subtitle = Subtitles.GetNext(pos);
    if (subtitle->Style.IsEmpty()) subtitle->Style = L"Default";
  }
}

bool CUSFSubtitles::ParseNode(IXMLDOMNode* node) {
  DepthGuard guard(m_depth);
  if (guard.TooDeep()) return false;
  // Only the element: a document type node carries the same name.
  DOMNodeType type = NODE_INVALID;
  if (FAILED(node->get_nodeType(&type)) || type != NODE_ELEMENT || UsfNodeName(node) != L"usfsubtitles") {
    bool found = false;
    // Once one child has reported success the others are no longer parsed, so only the first
    // usfsubtitles element is read.
    ForEachChild(node, [&](IXMLDOMNode* child) { found = found || ParseNode(child); });
    return found;
  }
  ForEachChild(node, [&](IXMLDOMNode* section) {
    const CStringW name = UsfNodeName(section);
    if (name == L"metadata") {
      ParseMetadataNode(section);
    } else if (name == L"styles") {
      ForEachChild(section, [&](IXMLDOMNode* child) {
        if (UsfNodeName(child) != L"style") return;
        UsfStyle* style = new UsfStyle;
        ParseStyleNode(child, *style);
        Styles.AddTail(style);
      });
    } else if (name == L"effects") {
      ForEachChild(section, [&](IXMLDOMNode* child) {
        if (UsfNodeName(child) != L"effect") return;
        UsfEffect* effect = new UsfEffect;
        ParseEffectNode(child, *effect);
        Effects.AddTail(effect);
      });
    } else if (name == L"subtitles") {
      ForEachChild(section, [&](IXMLDOMNode* child) {
        if (UsfNodeName(child) != L"subtitle") return;
        static const wchar_t* const kTimes[] = {L"start", L"stop", L"duration"};
        CStringW times[3];
        UsfAttributes(child, kTimes, 3, times);
        const CStringW& start = times[0];
        const CStringW& stop = times[1];
        const CStringW& duration = times[2];
        // A start and either a stop or a duration are required, and the stop counts if both are
        // given. From start 1000 and duration "2.500" the stop is 3500. A stop before the start
        // passes here and is refused by AddEntry.
        if (start.IsEmpty() || (stop.IsEmpty() && duration.IsEmpty())) return;
        const int startMs = UsfTimeToMs(start);
        const int lengthMs = stop.IsEmpty() ? UsfTimeToMs(duration) : 0;
        // A time that is no time (-1) gives no entry rather than one from -1 ms.
        if (startMs < 0 || lengthMs < 0) return;
        const int stopMs = stop.IsEmpty() ? ClampTime(static_cast<long long>(startMs) + lengthMs)
                                          : UsfTimeToMs(stop);
        if (stopMs < 0) return;
        ParseSubtitleNode(child, startMs, stopMs);
      });
    }
  });
  return true;
}

// Elements it does not know are searched in turn, so the fields are found at any nesting within
// the depth limit. A field that occurs twice keeps the later text.
void CUSFSubtitles::ParseMetadataNode(IXMLDOMNode* node) {
  DepthGuard guard(m_depth);
  if (guard.TooDeep()) return;
  ForEachChild(node, [&](IXMLDOMNode* child) {
    const CStringW name = UsfNodeName(child);
    if (name == L"title") {
      Title = UsfNodeText(child);
    } else if (name == L"date") {
      Date = UsfNodeText(child);
    } else if (name == L"comment") {
      Comment = UsfNodeText(child);
    } else if (name == L"author") {
      ForEachChild(child, [&](IXMLDOMNode* part) {
        const CStringW partName = UsfNodeName(part);
        if (partName == L"name") AuthorName = UsfNodeText(part);
        else if (partName == L"email") AuthorEmail = UsfNodeText(part);
        else if (partName == L"url") AuthorUrl = UsfNodeText(part);
      });
    } else if (name == L"language") {
      LanguageName = UsfNodeText(child);
      LanguageCode = UsfAttribute(child, L"code");
    } else if (name == L"languageext") {
      LanguageExtName = UsfNodeText(child);
      LanguageExtCode = UsfAttribute(child, L"code");
    } else {
      ParseMetadataNode(child);
    }
  });
}

// Calls itself with the same style on the way down, so fontstyle and position may lie inside other
// elements. A second fontstyle replaces the first entirely, as attributes it lacks are emptied.
void CUSFSubtitles::ParseStyleNode(IXMLDOMNode* node, UsfStyle& style) {
  DepthGuard guard(m_depth);
  if (guard.TooDeep()) return;
  const CStringW name = UsfNodeName(node);
  if (name == L"style") style.Name = UsfAttribute(node, L"name");
  if (name == L"fontstyle") ParseFontStyleNode(node, style.FontStyle);
  else if (name == L"position") ParsePositionNode(node, style.Position);
  else ForEachChild(node, [&](IXMLDOMNode* child) { ParseStyleNode(child, style); });
}

void CUSFSubtitles::ParseFontStyleNode(IXMLDOMNode* node, UsfFontStyle& fontStyle) {
  UsfAttributes(node, kFontStyleAttributes, UsfFontStyle::Count, fontStyle.Values);
}

void CUSFSubtitles::ParsePositionNode(IXMLDOMNode* node, UsfPosition& position) {
  UsfAttributes(node, kPositionAttributes, UsfPosition::Count, position.Values);
}

// Needs no depth guard, because it only goes down a fixed number of levels.
void CUSFSubtitles::ParseEffectNode(IXMLDOMNode* node, UsfEffect& effect) {
  effect.Name = UsfAttribute(node, L"name");
  ForEachChild(node, [&](IXMLDOMNode* child) {
    if (UsfNodeName(child) != L"keyframes") return;
    ForEachChild(child, [&](IXMLDOMNode* frame) {
      if (UsfNodeName(frame) != L"keyframe") return;
      UsfKeyframe* keyframe = new UsfKeyframe;
      ParseKeyframeNode(frame, *keyframe);
      effect.Keyframes.AddTail(keyframe);
    });
  });
}

void CUSFSubtitles::ParseKeyframeNode(IXMLDOMNode* node, UsfKeyframe& keyframe) {
  // This is the attribute called position; the child element of the same name goes into Placement.
  keyframe.Position = UsfAttribute(node, L"position");
  ForEachChild(node, [&](IXMLDOMNode* child) {
    const CStringW name = UsfNodeName(child);
    if (name == L"fontstyle") ParseFontStyleNode(child, keyframe.FontStyle);
    else if (name == L"position") ParsePositionNode(child, keyframe.Placement);
  });
}

// Each text or karaoke element becomes a subtitle of its own with the times of the enclosing
// element, so two of them in one subtitle element show together. Style, effect and position come
// from that element's own attributes.
void CUSFSubtitles::ParseSubtitleNode(IXMLDOMNode* node, int start, int stop) {
  DepthGuard guard(m_depth);
  if (guard.TooDeep()) return;
  const CStringW name = UsfNodeName(node);
  if (name != L"text" && name != L"karaoke") {
    ForEachChild(node, [&](IXMLDOMNode* child) { ParseSubtitleNode(child, start, stop); });
    return;
  }
  UsfSubtitle* subtitle = new UsfSubtitle;
  subtitle->Start = start;
  subtitle->Stop = stop;
  static const wchar_t* const kNames[] = {L"style", L"effect"};
  CStringW names[2];
  UsfAttributes(node, kNames, 2, names);
  subtitle->Style = names[0];
  subtitle->Effect = names[1];
  ParsePositionNode(node, subtitle->Position);
  ParseTextNode(node, subtitle->Text);
  Subtitles.AddTail(subtitle);
}

// Appends to text in document order. The first call gets the text or karaoke element itself, which
// falls through to the last branch and has its children read.
void CUSFSubtitles::ParseTextNode(IXMLDOMNode* node, CStringW& text) {
  DepthGuard guard(m_depth);
  if (guard.TooDeep()) return;
  const CStringW name = UsfNodeName(node);
  const auto children = [&]() {
    ForEachChild(node, [&](IXMLDOMNode* child) { ParseTextNode(child, text); });
  };
  if (name == L"b" || name == L"i" || name == L"u") {
    text += L"{\\" + name + L"1}";
    children();
    // A tag without a value goes back to the style's own setting: "<b>a</b>" gives "{\b1}a{\b}".
    text += L"{\\" + name + L"}";
  } else if (name == L"font") {
    UsfFontStyle font;
    ParseFontStyleNode(node, font);
    static const struct { int field; const wchar_t* tag; } kBlocks[] = {
        {UsfFontStyle::Face, L"fn"}, {UsfFontStyle::Size, L"fs"},
        {UsfFontStyle::OutlineLevel, L"bord"}, {UsfFontStyle::ShadowLevel, L"shad"}};
    for (const auto& block : kBlocks) {
      if (!font.Values[block.field].IsEmpty())
        text += CStringW(L"{\\") + block.tag + font.Values[block.field] + L"}";
    }
    for (int i = 0; i < 4; ++i) {
      const CStringW& colour = font.Values[UsfFontStyle::Colour + i];
      if (colour.IsEmpty()) continue;
      CStringW block;
      // The tags \1c to \4c follow the order of the colour fields, and "#FF8000" as the first
      // gives "{\1c&H0080ff&}".
      block.Format(L"{\\%dc&H%06x&}", i + 1, UsfColourToBgr(colour));
      text += block;
    }
    children();
    for (const auto& block : kBlocks) {
      if (!font.Values[block.field].IsEmpty()) text += CStringW(L"{\\") + block.tag + L"}";
    }
    for (int i = 0; i < 4; ++i) {
      if (font.Values[UsfFontStyle::Colour + i].IsEmpty()) continue;
      CStringW block;
      block.Format(L"{\\%dc}", i + 1);
      text += block;
    }
  } else if (name == L"k") {
    CStringW block;
    // The number is passed on as it stands, and a missing one gives 0. The element is a marker in
    // front of the syllable it times.
    block.Format(L"{\\kf%d}", _wtoi(UsfAttribute(node, L"t")));
    text += block;
  } else if (name == L"br") {
    text += L"\\N";
  } else if (name == L"#text") {
    // The node's value: its blanks kept (the text property trims them) and no markup (the XML
    // form would show "&amp;" for "&").
    CComVariant value;
    if (SUCCEEDED(node->get_nodeValue(&value)) && value.vt == VT_BSTR)
      text += UsfCollapseBlanks(CStringW(value.bstrVal, static_cast<int>(SysStringLen(value.bstrVal))));
  } else {
    // Elements without a tag of their own still contribute the text inside them.
    children();
  }
}

bool ReadUsfFile(CSubtitleTextFile& file, CTextSubtitles& subs, int charset) {
  // Through the file's encoding, so that a UTF-16 document is recognised too.
  CStringW line;
  // The name may stand on any line, for instance after an XML declaration. A file that lacks it is
  // read to its end, so the next reader has to start with a Rewind.
  bool recognised = false;
  while (!recognised && file.ReadLine(line)) recognised = line.Find(L"USFSubtitles") >= 0;
  if (!recognised) return false;
  CUSFSubtitles document;
  // The DOM opens the file again by its path, so the position reached above does not matter. The
  // parsed lists are freed on return, when the entries and styles are already in subs.
  return document.LoadFile(file.GetFilePath()) && document.FillTextSubtitles(subs);
}
