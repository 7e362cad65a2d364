// The subtitle model: entries, segments and styles.
#include "subtitles/textsubtitles.h"

#include <algorithm>
#include <string>
#include <vector>

CTextSubtitles::~CTextSubtitles() { FreeStyles(); }

void CTextSubtitles::FreeStyles() {
  CString name;
  void* style = NULL;
  for (POSITION pos = Styles.GetStartPosition(); pos != NULL;) {
    Styles.GetNextAssoc(pos, name, style);
    delete static_cast<CSubtitleStyle*>(style);
  }
  Styles.RemoveAll();
}

void CTextSubtitles::RemoveAll() {
  FreeStyles();
  Fonts.RemoveAll();
  Entries.RemoveAll();
  Segments.RemoveAll();
  Name.Empty();
  Reserved1 = Reserved2 = 0;
  PlayResX = PlayResY = 0;
  WrapStyle = Collisions = 0;
  ScaledBorderAndShadow = 0;
  m_overSegmentBound = false;
  m_entryStyleNames.RemoveAll();
  m_freshSearchFrom.RemoveAll();
}

const CSubtitleStyle* CTextSubtitles::FindStyle(LPCSTR name) const {
  void* style = NULL;
  return Styles.Lookup(name, style) ? static_cast<const CSubtitleStyle*>(style) : NULL;
}

void CTextSubtitles::AddEntry(CStringW text, bool isUnicode, int start, int end, CString style,
                              CString actor, CString effect, const RECT& margins, int layer,
                              int readOrder) {
  text.Trim();
  if (text.IsEmpty() || end < start) return;
  if (Segments.IndexCount() > kMaxSegmentIndexes) {
    m_overSegmentBound = true;
    return;
  }
  text.Remove(L'\r');
  text.Replace(L"\n", L"\\N");
  if (style.IsEmpty()) style = "Default";
  if (readOrder < 0) readOrder = static_cast<int>(Entries.GetSize());

  CSubtitleEntry entry;
  entry.Text = text;
  entry.IsUnicode = isUnicode;
  entry.StyleName = style;
  entry.Actor = actor;
  entry.Effect = effect;
  entry.Margins = margins;
  entry.Layer = layer;
  entry.Start = start;
  entry.End = end;
  entry.ReadOrder = readOrder;
  const int n = static_cast<int>(Entries.Add(entry));
  m_entryStyleNames.NoteEntry(style);
  Segments.Add(n, start, end, Entries);
}

// The name is split into a base and its trailing number (1 when it has none); the fresh name is the
// base followed by the first higher number not held.
CString CTextSubtitles::FreshStyleName(const CString& name) {
  int digits = 0;
  while (digits < name.GetLength() && name[name.GetLength() - 1 - digits] >= '0' &&
         name[name.GetLength() - 1 - digits] <= '9')
    ++digits;
  const CString base = name.Left(name.GetLength() - digits);
  long long number = 1;
  if (digits > 0) {
    number = 0;
    for (int i = name.GetLength() - digits; i < name.GetLength(); ++i)
      number = std::min(number * 10 + (name[i] - '0'), kHighestStyleNumber);
  }
  std::vector<CString> passed;
  CString candidate;
  for (;;) {
    ++number;
    candidate = base + std::to_string(number).c_str();
    void* held = NULL;
    if (!Styles.Lookup(candidate, held)) break;
    passed.push_back(candidate);
    long long from = 0;
    if (m_freshSearchFrom.Lookup(candidate, from)) number = from - 1;
  }
  for (const CString& heldName : passed) m_freshSearchFrom[heldName] = number;
  return candidate;
}

void CTextSubtitles::AddStyle(CString name, CSubtitleStyle* style) {
  // The map compares names as C strings: a name that came with a NUL in it ends there, or every
  // fresh name would compare equal to the held one and the search for one would never end.
  name = name.GetString();
  if (name.IsEmpty()) name = "Default";
  void* held = NULL;
  if (!Styles.Lookup(name, held)) {
    Styles[name] = style;
    return;
  }
  if (*static_cast<CSubtitleStyle*>(held) == *style) {
    delete style;
    return;
  }
  const CString fresh = FreshStyleName(name);
  Styles.RemoveKey(name);
  Styles[fresh] = held;
  m_entryStyleNames.NoteMove(name, fresh);
  Styles[name] = style;
}
