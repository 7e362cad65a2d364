// The time segments of a subtitle collection, kept in start order.
#include "subtitles/subtitlesegments.h"

#include <algorithm>
#include <iterator>

#include "subtitles/textsubtitles.h"

const CSubtitleSegment& CSubtitleSegments::operator[](INT_PTR index) const {
  CheckCollectionAccess(index >= 0 && index < GetSize());
  if (m_listedStale) {
    m_listed.clear();
    m_listed.reserve(m_byStart.size());
    for (const auto& stored : m_byStart) m_listed.push_back(&stored.second);
    m_listedStale = false;
  }
  return *m_listed[static_cast<size_t>(index)];
}

void CSubtitleSegments::RemoveAll() {
  m_byStart.clear();
  m_listed.clear();
  m_listedStale = false;
  m_indexCount = 0;
}

// The entry is the newest, so it is in no list yet; read in file order it goes at the end.
void CSubtitleSegments::AddIndexInOrder(CArray<int, int>& indexes, int entryIndex,
                                        const CArray<CSubtitleEntry>& entries) {
  const int order = entries[entryIndex].ReadOrder;
  ++m_indexCount;
  const INT_PTR count = indexes.GetSize();
  if (count == 0 || entries[indexes[count - 1]].ReadOrder <= order) {
    indexes.Add(entryIndex);
    return;
  }
  const int* first = indexes.GetData();
  const int* later = std::upper_bound(first, first + count, order,
                                      [&entries](int o, int index) { return o < entries[index].ReadOrder; });
  indexes.InsertAt(later - first, entryIndex);
}

// A new segment [start, end) just before at, holding a copy of indexes (when given) plus the entry
// (when not -1).
CSubtitleSegments::Tree::iterator CSubtitleSegments::InsertBefore(Tree::iterator at, int start, int end,
                                                                  const CArray<int, int>* indexes,
                                                                  int entryIndex,
                                                                  const CArray<CSubtitleEntry>& entries) {
  CSubtitleSegment segment;
  segment.Start = start;
  segment.End = end;
  if (indexes != NULL) {
    segment.EntryIndexes.Copy(*indexes);
    m_indexCount += indexes->GetSize();
  }
  if (entryIndex >= 0) AddIndexInOrder(segment.EntryIndexes, entryIndex, entries);
  m_listedStale = true;
  return m_byStart.emplace_hint(at, start, std::move(segment));
}

// Segments never overlap, so their ends rise with their starts: only the last segment starting at
// or before the time can reach past it.
CSubtitleSegments::Tree::iterator CSubtitleSegments::FirstEndingAfter(int time) {
  Tree::iterator after = m_byStart.upper_bound(time);
  if (after == m_byStart.begin()) return after;
  Tree::iterator last = std::prev(after);
  return last->second.End > time ? last : after;
}

void CSubtitleSegments::Add(int n, int start, int end, const CArray<CSubtitleEntry>& entries) {
  if (m_byStart.empty() || end <= m_byStart.begin()->second.Start) {
    InsertBefore(m_byStart.begin(), start, end, NULL, n, entries);
    return;
  }
  if (start >= m_byStart.rbegin()->second.End) {
    InsertBefore(m_byStart.end(), start, end, NULL, n, entries);
    return;
  }
  int covered = start;  // the span has segments up to here
  Tree::iterator at = FirstEndingAfter(start);
  while (at != m_byStart.end() && at->second.Start < end) {
    CSubtitleSegment& segment = at->second;
    if (segment.Start > covered) {
      // A gap inside the span, before the first segment or between two: the entry alone shows there.
      InsertBefore(at, covered, segment.Start, NULL, n, entries);
    }
    if (segment.Start < start) {
      // Split off the part from the span's start; the walk meets it next.
      at = InsertBefore(std::next(at), start, segment.End, &segment.EntryIndexes, -1, entries);
      segment.End = start;
      continue;
    }
    if (segment.End <= end) {
      AddIndexInOrder(segment.EntryIndexes, n, entries);
      covered = segment.End;
      ++at;
      continue;
    }
    // The span ends inside the segment: the part after it keeps the segment's entries alone.
    InsertBefore(std::next(at), end, segment.End, &segment.EntryIndexes, -1, entries);
    segment.End = end;
    AddIndexInOrder(segment.EntryIndexes, n, entries);
    covered = end;
    break;
  }
  if (covered < end) InsertBefore(at, covered, end, NULL, n, entries);
}
