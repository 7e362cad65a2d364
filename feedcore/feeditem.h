// One article as the program sees it, and the ordered list of articles that refuses an article
// it already holds (same title, same date to the minute).
#pragma once

#include "classlib/collections.h"
#include "classlib/dates.h"
#include "classlib/strings.h"

class CFeedItem {
public:
  CString SiteName;
  CString Title;
  CString Description;
  CString Link;
  CString Subject;
  CString Creator;
  COleDateTime Date;  // local time; 0 when the item has none
  CString SiteUrl;
  CString ImageUrl;
  CString ImageFile;
  CString AudioUrl;
  CString VideoUrl;
  CString FlashUrl;
  CString SitePath;
  int SiteId = 0;
};

// Not locked: the update worker adds while the UI thread reads, as the panel arranges it.
class CFeedArray {
public:
  CFeedArray();
  virtual ~CFeedArray() = default;

  // False, and nothing added, for an article the list holds already. An article given up by the
  // caller keeps its texts in the list without a copy; it is left as it was when it is refused.
  bool Add(const CFeedItem& item);
  bool Add(CFeedItem&& item);
  bool Contains(const CFeedItem& item) const;
  // An index outside the list gives an empty article.
  CFeedItem GetAt(int index) const;
  // An index outside the list does nothing.
  void RemoveAt(int index);
  int GetSize() const;
  void RemoveAll();
  // A reader about to add up to nArticles articles says so first: when the list must grow it then
  // makes room for them at once, rather than moving every article it holds at each doubling.
  void ExpectArticles(int nArticles);

  // "Title=<title>,Date=<yyyy/mm/dd hh:mm>": equal keys are the same article.
  static CString MakeDuplicateKey(const CFeedItem& item);
  void AddKey(const CFeedItem& item);
  void RemoveKey(const CFeedItem& item);

private:
  template <class Item>
  bool AddNew(Item&& item);

  CArray<CFeedItem, const CFeedItem&> m_items;
  int m_nGrowBy = -1;  // the class library's step; -1 grows geometrically
  CMapStringToString m_keys;  // key -> key, one entry per article
};
