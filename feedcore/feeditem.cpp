#include "feedcore/feeditem.h"

#include <utility>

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

// The key is made once.
template <class Item>
bool CFeedArray::AddNew(Item&& item) {
  CString key = MakeDuplicateKey(item);
  CString found;
  if (m_keys.Lookup(key, found)) return false;
  // The new last place takes the article as it is given: moved from a caller done with it.
  m_items.SetSize(m_items.GetSize() + 1, m_nGrowBy);
  m_items.ElementAt(m_items.GetUpperBound()) = std::forward<Item>(item);
  // The index's entry copies the key and takes this one as its value.
  CString& value = m_keys[key];
  value = std::move(key);
  return true;
}

bool CFeedArray::Add(const CFeedItem& item) { return AddNew(item); }

bool CFeedArray::Add(CFeedItem&& item) { return AddNew(std::move(item)); }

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

void CFeedArray::ExpectArticles(int nArticles) {
  m_nGrowBy = nArticles > 0 ? nArticles : -1;
}

void CFeedArray::RemoveAll() {
  m_items.RemoveAll();
  m_keys.RemoveAll();
}

// Put together in one string rather than printed: printf's pass over a long title cost more than
// the look-up. The room for the whole key is taken at once (a buffer of its length, let go empty),
// and a valid date's stamp is written on the stack, with no string of its own.
CString CFeedArray::MakeDuplicateKey(const CFeedItem& item) {
  static const char kTitle[] = "Title=";
  static const char kDate[] = ",Date=";
  static const char kDateFormat[] = "%Y/%m/%d %H:%M";
  char stamp[2 * sizeof kDateFormat];
  const char* pDate = stamp;
  int nDate = item.Date.FormatNumbersInto(kDateFormat, stamp);
  CString strDate;
  if (nDate >= 0) {
    stamp[nDate] = '\0';
  } else {
    strDate = item.Date.Format(kDateFormat);
    pDate = strDate;
    nDate = strDate.GetLength();
  }
  CString key;
  const int nFixed = static_cast<int>(sizeof kTitle + sizeof kDate - 2);
  key.GetBuffer(nFixed + item.Title.GetLength() + nDate);
  key.ReleaseBuffer(0);
  key += kTitle;
  key += item.Title;
  key += kDate;
  key += pDate;
  return key;
}

void CFeedArray::AddKey(const CFeedItem& item) {
  const CString key = MakeDuplicateKey(item);
  m_keys.SetAt(key, key);
}

void CFeedArray::RemoveKey(const CFeedItem& item) {
  m_keys.RemoveKey(MakeDuplicateKey(item));
}
