// The in-memory form of one text subtitle file: timed entries, the time segments that say which
// entries show when, the named styles and the script-wide settings. Readers fill it through
// AddEntry and AddStyle only.
#pragma once

#include <windows.h>

#include "classlib/collections.h"
#include "classlib/strings.h"
#include "subtitles/entrystylenames.h"
#include "subtitles/loadedfonts.h"
#include "subtitles/subtitlesegments.h"
#include "subtitles/subtitlestyle.h"

// Text: UTF-16, lines joined by "\N", formatting as override blocks in braces ("{\i1}").
struct CSubtitleEntry {
  CStringW Text;
  BYTE IsUnicode = 0;  // false: each byte of an ANSI file was widened to one character
  CString StyleName;
  CString Actor;
  CString Effect;
  RECT Margins = {0, 0, 0, 0};
  int Layer = 0;
  int Start = 0;  // in the reader's time unit
  int End = 0;
  int ReadOrder = 0;
};

// Style name to a heap CSubtitleStyle that the collection owns.
typedef CMapStringToPtr CSubtitleStyleMap;

class CTextSubtitles {
public:
  CTextSubtitles() = default;
  ~CTextSubtitles();
  CTextSubtitles(const CTextSubtitles&) = delete;
  CTextSubtitles& operator=(const CTextSubtitles&) = delete;

  // Every segment holds the indexes of the entries shown during it, so entries that span many
  // others cost memory for each of them: past this many indexes in all, no more entries are taken
  // and the file is refused (IsOverSegmentBound).
  static constexpr INT_PTR kMaxSegmentIndexes = 4 * 1024 * 1024;

  // Refuses (silently) a text that is empty once trimmed and a span that ends before it starts,
  // and every entry once the segments are over their bound.
  // readOrder -1: the entry's index.
  void AddEntry(CStringW text, bool isUnicode, int start, int end, CString style, CString actor,
                CString effect, const RECT& margins, int layer, int readOrder);
  // The style belongs to the collection from now on, stored or freed. A different style under a
  // name already held moves the held one (and the entries using it) to a fresh numbered name; the
  // entries take that name at RenameEntriesOfMovedStyles.
  void AddStyle(CString name, CSubtitleStyle* style);
  // Gives the entries of every style that a clash moved their fresh names, in one pass over the
  // entries; the loader runs it once a reader is done.
  void RenameEntriesOfMovedStyles() { m_entryStyleNames.Apply(Entries); }

  // The held style of that name, or NULL.
  const CSubtitleStyle* FindStyle(LPCSTR name) const;
  // Back to the empty state a reader starts from.
  void RemoveAll();
  // An entry was refused because the segments held too many indexes.
  bool IsOverSegmentBound() const { return m_overSegmentBound; }

  CArray<CSubtitleEntry> Entries;
  CSubtitleSegments Segments;
  CString Name;
  int Reserved1 = 0;
  int Reserved2 = 0;  // the USF conversion sets it to 1; nothing reads it
  int PlayResX = 0;
  int PlayResY = 0;
  int WrapStyle = 0;
  int Collisions = 0;
  BYTE ScaledBorderAndShadow = 0;
  CSubtitleStyleMap Styles;
  CLoadedFonts Fonts;  // embedded in the file; unloaded with the collection

private:
  CString FreshStyleName(const CString& name);
  void FreeStyles();

  bool m_overSegmentBound = false;
  CEntryStyleNames m_entryStyleNames;
  // A name's trailing number counts up to this; longer runs of digits count as it.
  static constexpr long long kHighestStyleNumber = 100000000000000000LL;
  // A held name is never given up, so a numbered name found held stays held: the search for a
  // fresh name that meets it goes on from the number noted under it.
  CMap<CString, LPCSTR, long long, long long> m_freshSearchFrom;
};
