// Entry style names across style clashes: groups renamed by moves, written in one pass.
#include "subtitles/entrystylenames.h"

#include "subtitles/textsubtitles.h"

void CEntryStyleNames::NoteEntry(const CString& styleName) {
  int group = 0;
  if (!m_groupUnder.Lookup(styleName, group)) {
    group = static_cast<int>(m_parents.size());
    m_parents.push_back(group);
    m_names.push_back(styleName);
    m_groupUnder[styleName] = group;
  }
  m_groupOfEntry.push_back(group);
}

void CEntryStyleNames::NoteMove(const CString& from, const CString& to) {
  int moved = 0;
  if (!m_groupUnder.Lookup(from, moved)) return;  // no entry was read under the name
  m_groupUnder.RemoveKey(from);
  m_moved = true;
  int joined = 0;
  if (m_groupUnder.Lookup(to, joined)) {
    // Entries were read under the fresh name, which no style held: both groups go on together.
    m_parents[static_cast<size_t>(moved)] = joined;
    return;
  }
  m_names[static_cast<size_t>(moved)] = to;
  m_groupUnder[to] = moved;
}

int CEntryStyleNames::RootOf(int group) {
  int root = group;
  while (m_parents[static_cast<size_t>(root)] != root) root = m_parents[static_cast<size_t>(root)];
  while (group != root) {
    const int next = m_parents[static_cast<size_t>(group)];
    m_parents[static_cast<size_t>(group)] = root;
    group = next;
  }
  return root;
}

void CEntryStyleNames::Apply(CArray<CSubtitleEntry>& entries) {
  if (!m_moved) return;
  m_moved = false;
  for (INT_PTR i = 0; i < entries.GetSize(); ++i) {
    const CString& name = m_names[static_cast<size_t>(RootOf(m_groupOfEntry[static_cast<size_t>(i)]))];
    if (entries[i].StyleName != name) entries[i].StyleName = name;
  }
}

void CEntryStyleNames::RemoveAll() {
  m_groupOfEntry.clear();
  m_parents.clear();
  m_names.clear();
  m_groupUnder.RemoveAll();
  m_moved = false;
}
