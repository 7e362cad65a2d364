// The time segments of a subtitle collection: for every stretch of time, the entries on screen.
// Held in a tree in start order, so that an entry anywhere in time costs a logarithmic search and
// the segments it touches, never a shift of every segment after it.
#pragma once

#include <windows.h>

#include <map>
#include <vector>

#include "classlib/collections.h"

struct CSubtitleEntry;

// The half-open span [Start, End) and the entries shown during it, in ascending ReadOrder.
struct CSubtitleSegment {
  int Start = 0;
  int End = 0;
  CArray<int, int> EntryIndexes;
};

class CSubtitleSegments {
public:
  // Sorted by Start, never overlapping; gaps where no entry shows.
  INT_PTR GetSize() const { return static_cast<INT_PTR>(m_byStart.size()); }
  INT_PTR GetUpperBound() const { return GetSize() - 1; }
  BOOL IsEmpty() const { return m_byStart.empty(); }
  // The segment at a position in start order; the first read after a change lists the segments
  // once, in time linear in their number.
  const CSubtitleSegment& operator[](INT_PTR index) const;

  // The span [start, end) of entries[n], the newest entry: the segments it covers list it, those it
  // cuts are split at its ends, and every stretch of it that no segment covers gets one of its own.
  void Add(int n, int start, int end, const CArray<CSubtitleEntry>& entries);
  // Entry indexes held in all segments.
  INT_PTR IndexCount() const { return m_indexCount; }
  void RemoveAll();

private:
  // Keyed by Start. A segment keeps its Start once stored (splits shorten it and add the rest
  // after it); equal starts occur only beside empty spans, placed by the insertion's hint.
  typedef std::multimap<int, CSubtitleSegment> Tree;

  Tree::iterator FirstEndingAfter(int time);
  Tree::iterator InsertBefore(Tree::iterator at, int start, int end, const CArray<int, int>* indexes,
                              int entryIndex, const CArray<CSubtitleEntry>& entries);
  void AddIndexInOrder(CArray<int, int>& indexes, int entryIndex, const CArray<CSubtitleEntry>& entries);

  Tree m_byStart;
  INT_PTR m_indexCount = 0;
  mutable std::vector<const CSubtitleSegment*> m_listed;  // in start order, while not stale
  mutable bool m_listedStale = false;
};
