// One entry of a site list (feed, folder or keyword entry) and the ordered list of them, keyed by
// site path and by feed address, with the site-list file ("favorite.rsssite", "regist.rsssite").
#pragma once

#include <functional>

#include "classlib/collections.h"
#include "classlib/dates.h"
#include "classlib/files.h"
#include "classlib/strings.h"
#include "feedcore/datafile.h"
#include "feedcore/stringutil.h"
#include "resources/fixedtexts.h"

// Low byte of CSiteItemRev2::Kind; a keyword entry keeps its search category in bits 8-15.
enum {
  SITE_KIND_RSS = 0,
  SITE_KIND_FOLDER = 1,
  SITE_KIND_KEYWORD = 2,
};

// A path is under a folder when it starts with the folder's name and a backslash.
bool IsPathUnderFolder(const CString& path, const char* folder);

// A site name that came from outside (an OPML file, the feed directory, a feed's titles): every
// folder separator (a real backslash, not a trail byte) becomes a full-width one, so the name
// stays one entry of the folder it is put in and never plants one elsewhere.
CString SiteNameFromOutside(const CString& name);

class CSiteItemRev2 {
 public:
  CSiteItemRev2();
  explicit CSiteItemRev2(COLORREF siteColor);

  // Every field but Order.
  bool operator==(const CSiteItemRev2& other) const;
  bool operator!=(const CSiteItemRev2& other) const { return !(*this == other); }

  bool IsFeedEntry() const { return (Kind & 0xFF) == SITE_KIND_RSS; }
  bool IsFolderEntry() const { return (Kind & SITE_KIND_FOLDER) != 0; }

  int Kind;
  CString Name;
  CString Url;   // a keyword entry: the keyword and the category text joined by one blank
  CString Path;  // the site path: folder texts each followed by a backslash, then the entry
  COleDateTime LastModified;
  COleDateTime NewestItemDate;
  int FolderColor;  // -1 for none
  COLORREF SiteColor;
  int Order;
  int SearchSite;
  int SiteId;
  CString Extra;  // kept from the file and written back unchanged
  BYTE Hidden;
};

// Three-way comparisons for the two sort orders (negative: a first); both are strict weak
// orders, so any sort may use them.
int CompareFeaturedFirst(const CSiteItemRev2& a, const CSiteItemRev2& b);
int CompareNewArrivalsFirst(const CSiteItemRev2& a, const CSiteItemRev2& b);

// Not locked: the update worker rewrites entries while the UI thread reads, as the panel arranges.
class CSiteArrayRev2 {
 public:
  // The list's files lie in baseDir (ending in a backslash): the executable's folder unless a
  // test gives another.
  explicit CSiteArrayRev2(const CString& baseDir = GetModuleDirectory());
  virtual ~CSiteArrayRev2() = default;
  CSiteArrayRev2(const CSiteArrayRev2&) = delete;
  // Re-adds every item of the other list through Add; BaseDir stays.
  CSiteArrayRev2& operator=(const CSiteArrayRev2& other);
  // Every item and key of the other list as they are (dates, and entries that share an address,
  // included), for the backups that Cancel restores; BaseDir stays. The files the other list
  // could not read are added to this list's: neither saves over them.
  void AssignExactly(const CSiteArrayRev2& other);

  // Refuses an empty Name, a Name that is some item's Path, and a feed entry whose Url is held;
  // both dates of the added item become 1970-01-01.
  void Add(CSiteItemRev2 item);
  // Refuses an empty Name or Path, a Path without the Name and an index outside the list.
  void SetAt(int index, CSiteItemRev2 item);
  // An index outside the list gives a new default item.
  CSiteItemRev2 GetAt(int index) const;
  // An index outside the list does nothing. Rebuilds the indexes: a loop of removals takes
  // RemoveWhere.
  void RemoveAt(int index);
  // Removes every item that isRemoved picks, asked once for each item in list order with its
  // index; the others keep their order, and the indexes are rebuilt once. The number removed.
  int RemoveWhere(const std::function<bool(const CSiteItemRev2& item, int index)>& isRemoved);
  int GetCount() const;

  int FindByPath(const CString& path) const;
  bool ContainsPath(const CString& path) const;
  int FindByUrl(const CString& url) const;
  bool ContainsUrl(const CString& url) const;
  int FindByNameAndUrl(CSiteItemRev2 item) const;

  void SortNewArrivalsFirst();
  void SortFeaturedFirst();

  CString GetBaseDir() const;

  // Adds, through Add, each item of the other list whose address no item here has (of any kind),
  // in the other list's order; the number added. Linear in both lists.
  int AddNew(const CSiteArrayRev2& other);

  // Load adds the file's lines to what the list holds; a missing file gives false, and so does
  // one that is there but cannot be read, which this list then never saves over.
  bool Load(LPCSTR fileName, COLORREF defaultSiteColor = 0x808080);
  // Replaces the file only once the whole list is written; never throws.
  bool Save(LPCSTR fileName);

  static bool ReadItem(CStdioFile& file, CSiteItemRev2& item);
  static void WriteItem(CStdioFile* file, const CSiteItemRev2& item);

 private:
  enum { ModeNormal = 0, ModeLoading = 3 };

  void AddKeys(const CSiteItemRev2& item, int index);
  void RebuildIndexes();
  bool IsIndex(int index) const;

  int Mode = ModeNormal;
  CString BaseDir;
  CArray<CSiteItemRev2, CSiteItemRev2> Items;
  CMap<CString, LPCSTR, DWORD, DWORD> PathIndex;
  CMap<CString, LPCSTR, DWORD, DWORD> UrlIndex;  // feed entries only
  CUnreadableFiles UnreadableFiles;
};
