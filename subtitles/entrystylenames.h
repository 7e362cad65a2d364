// The style names of a collection's entries across style clashes. A clash moves the held style,
// and every entry read under its name, to a fresh name; here a move renames a group of entries at
// once, and one pass over the entries then writes the names, so that a chain of moves costs no
// more than the entries and the moves themselves.
#pragma once

#include <windows.h>

#include <vector>

#include "classlib/collections.h"
#include "classlib/strings.h"

struct CSubtitleEntry;

class CEntryStyleNames {
public:
  // The entry just appended, read under the style name.
  void NoteEntry(const CString& styleName);
  // Every entry under from, now or by an earlier move, is under to from now on.
  void NoteMove(const CString& from, const CString& to);
  // Gives every entry the name its group holds now; entries is the array the notes were about.
  void Apply(CArray<CSubtitleEntry>& entries);
  void RemoveAll();

private:
  int RootOf(int group);

  // A group is the entries read under one name since that name's style last moved, together with
  // the groups moved onto it. Only roots name their entries.
  std::vector<int> m_groupOfEntry;
  std::vector<int> m_parents;  // a group's own index while it is a root
  std::vector<CString> m_names;
  CMap<CString, LPCSTR, int, int> m_groupUnder;  // the root that new entries under a name join
  bool m_moved = false;                          // since the last Apply
};
