// The subtitle model: entries, segments and styles.
#include "subtitles/textsubtitles.h"

#include <algorithm>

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
  m_segmentIndexes = 0;
  m_overSegmentBound = false;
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
  if (m_segmentIndexes > kMaxSegmentIndexes) {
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
  AddToSegments(static_cast<int>(Entries.Add(entry)), start, end);
}

// The entry is the newest, so it is in no list yet; read in file order it goes at the end.
void CTextSubtitles::AddIndexInOrder(CArray<int, int>& indexes, int entryIndex) {
  const int order = Entries[entryIndex].ReadOrder;
  ++m_segmentIndexes;
  const INT_PTR count = indexes.GetSize();
  if (count == 0 || Entries[indexes[count - 1]].ReadOrder <= order) {
    indexes.Add(entryIndex);
    return;
  }
  const int* first = indexes.GetData();
  const int* later = std::upper_bound(first, first + count, order,
                                      [this](int o, int index) { return o < Entries[index].ReadOrder; });
  indexes.InsertAt(later - first, entryIndex);
}

// A new segment [start, end) at position at, holding a copy of indexes (when given) plus the entry
// (when not -1).
void CTextSubtitles::InsertSegment(INT_PTR at, int start, int end,
                                   const CArray<int, int>* indexes, int entryIndex) {
  CSubtitleSegment segment;
  segment.Start = start;
  segment.End = end;
  if (indexes != NULL) {
    segment.EntryIndexes.Copy(*indexes);
    m_segmentIndexes += indexes->GetSize();
  }
  if (entryIndex >= 0) AddIndexInOrder(segment.EntryIndexes, entryIndex);
  Segments.InsertAt(at, segment);
}

// The first segment that ends after the time; the count when none does. Segments never overlap,
// so their ends rise with their starts.
INT_PTR CTextSubtitles::FirstSegmentEndingAfter(int time) const {
  const CSubtitleSegment* first = Segments.GetData();
  const CSubtitleSegment* found = std::partition_point(
      first, first + Segments.GetSize(), [time](const CSubtitleSegment& segment) { return segment.End <= time; });
  return found - first;
}

void CTextSubtitles::AddToSegments(int n, int start, int end) {
  if (Segments.IsEmpty() || end <= Segments[0].Start) {
    InsertSegment(0, start, end, NULL, n);
    return;
  }
  if (start >= Segments[Segments.GetUpperBound()].End) {
    InsertSegment(Segments.GetSize(), start, end, NULL, n);
    return;
  }
  if (start < Segments[0].Start) {
    InsertSegment(0, start, Segments[0].Start, NULL, n);
    start = Segments[1].Start;
  }
  for (INT_PTR i = FirstSegmentEndingAfter(start); i < Segments.GetSize(); ++i) {
    CSubtitleSegment& segment = Segments[i];
    if (segment.Start >= end) break;
    if (segment.Start < start) {
      // Split off the part before the new span; the loop meets the rest at the next position.
      const int segmentStart = segment.Start;
      segment.Start = start;
      InsertSegment(i, segmentStart, start, &Segments[i].EntryIndexes, -1);
    } else if (segment.End <= end) {
      AddIndexInOrder(segment.EntryIndexes, n);
    } else {
      const int segmentStart = segment.Start;
      segment.Start = end;
      InsertSegment(i, segmentStart, end, &Segments[i].EntryIndexes, n);
    }
  }
  const int lastEnd = Segments[Segments.GetUpperBound()].End;
  if (end > lastEnd) InsertSegment(Segments.GetSize(), lastEnd, end, NULL, n);
}

CString CTextSubtitles::FreshStyleName(const CString& name) const {
  int digits = 0;
  while (digits < name.GetLength() && name[name.GetLength() - 1 - digits] >= '0' &&
         name[name.GetLength() - 1 - digits] <= '9')
    ++digits;
  CString base = name;
  int number = 1;
  if (digits > 0) {
    base = name.Left(name.GetLength() - digits);
    number = atoi(name.Right(digits));
  }
  CString candidate;
  void* held = NULL;
  do {
    candidate.Format("%s%d", base, ++number);
  } while (Styles.Lookup(candidate, held));
  return candidate;
}

void CTextSubtitles::AddStyle(CString name, CSubtitleStyle* style) {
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
  for (INT_PTR i = 0; i < Entries.GetSize(); ++i) {
    if (Entries[i].StyleName == name) Entries[i].StyleName = fresh;
  }
  Styles[name] = style;
}
