#include "feedcore/feeditem.h"

namespace {

bool IsInside(int index, int count) {
  return index >= 0 && index < count;
}

}  // namespace

CFeedArray::CFeedArray() {
  m_keys.InitHashTable(10);
}

// The key holds exactly the title and the minute of the date, so one look-up in the index
// answers what a walk over every article comparing both would.
bool CFeedArray::Contains(const CFeedItem& item) const {
  CString found;
  return m_keys.Lookup(MakeDuplicateKey(item), found) != FALSE;
}

// The key is made once: its date part goes through the run time's strftime.
bool CFeedArray::Add(const CFeedItem& item) {
  const CString key = MakeDuplicateKey(item);
  CString found;
  if (m_keys.Lookup(key, found)) return false;
  m_items.Add(item);
  m_keys.SetAt(key, key);
  return true;
}

CFeedItem CFeedArray::GetAt(int index) const {
  return IsInside(index, GetSize()) ? m_items.GetAt(index) : CFeedItem();
}

void CFeedArray::RemoveAt(int index) {
  if (!IsInside(index, GetSize())) return;
  RemoveKey(m_items.GetAt(index));
  m_items.RemoveAt(index);
}

int CFeedArray::GetSize() const {
  return static_cast<int>(m_items.GetSize());
}

void CFeedArray::RemoveAll() {
  m_items.RemoveAll();
  m_keys.RemoveAll();
}

// Put together in one string rather than printed: printf's pass over a long title cost more than
// the look-up.
CString CFeedArray::MakeDuplicateKey(const CFeedItem& item) {
  CString key("Title=");
  key += item.Title;
  key += ",Date=";
  key += item.Date.Format("%Y/%m/%d %H:%M");
  return key;
}

void CFeedArray::AddKey(const CFeedItem& item) {
  const CString key = MakeDuplicateKey(item);
  m_keys.SetAt(key, key);
}

void CFeedArray::RemoveKey(const CFeedItem& item) {
  m_keys.RemoveKey(MakeDuplicateKey(item));
}
