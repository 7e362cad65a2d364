// One entry of a site list and the ordered list of them with its path and address indexes.
#include "feedcore/siteitem.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>

#include "feedcore/sjistext.h"

namespace {

const COLORREF DefaultSiteColor = 0x808080;

// Every list starts its sites from here: added items never keep the dates they carried.
COleDateTime Epoch() { return COleDateTime(1970, 1, 1, 0, 0, 0); }

bool SameDate(const COleDateTime& a, const COleDateTime& b) {
  return a.GetStatus() == b.GetStatus() && a.m_dt == b.m_dt;
}

int ComparePaths(const CString& a, const CString& b) {
  int result = strcmp(a, b);
  return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// The new-arrivals-first order, group by group. Taken literally its rules contradict themselves
// (a folder and a site under new arrivals, or a folder outside it and such a site, each claim
// first place; of two sites with equal SiteIds, an item and itself included, each comes after the
// other), and no sort may be given such an order. Where the rules agree the groups give the same
// order; where they contradict, the groups decide.
enum NewArrivalsGroup { NewArrivalsFolders, SitesUnderNewArrivals, OtherFolders, OtherSites };

NewArrivalsGroup GroupOf(const CSiteItemRev2& item) {
  bool underNewArrivals = IsPathUnderFolder(item.Path, NewArrivalsFolder);
  if (item.IsFolderEntry()) return underNewArrivals ? NewArrivalsFolders : OtherFolders;
  return underNewArrivals ? SitesUnderNewArrivals : OtherSites;
}

}  // namespace

bool IsPathUnderFolder(const CString& path, const char* folder) {
  int length = static_cast<int>(strlen(folder));
  return path.GetLength() > length && strncmp(path, folder, length) == 0 && path[length] == '\\';
}

CSiteItemRev2::CSiteItemRev2() : CSiteItemRev2(DefaultSiteColor) {}

CSiteItemRev2::CSiteItemRev2(COLORREF siteColor)
    : Kind(SITE_KIND_RSS),
      LastModified(Epoch()),
      NewestItemDate(Epoch()),
      FolderColor(-1),
      SiteColor(siteColor),
      Order(0),
      SearchSite(0),
      SiteId(0),
      Hidden(0) {}

bool CSiteItemRev2::operator==(const CSiteItemRev2& other) const {
  return Kind == other.Kind && Name == other.Name && Url == other.Url && Path == other.Path &&
         SameDate(LastModified, other.LastModified) &&
         SameDate(NewestItemDate, other.NewestItemDate) && FolderColor == other.FolderColor &&
         SiteColor == other.SiteColor && SearchSite == other.SearchSite && SiteId == other.SiteId &&
         Extra == other.Extra && Hidden == other.Hidden;
}

int CompareFeaturedFirst(const CSiteItemRev2& a, const CSiteItemRev2& b) {
  bool featuredA = IsPathUnderFolder(a.Path, FeaturedBlogsFolder);
  bool featuredB = IsPathUnderFolder(b.Path, FeaturedBlogsFolder);
  if (featuredA != featuredB) return featuredA ? -1 : 1;
  return featuredA ? 0 : ComparePaths(a.Path, b.Path);
}

int CompareNewArrivalsFirst(const CSiteItemRev2& a, const CSiteItemRev2& b) {
  NewArrivalsGroup groupA = GroupOf(a);
  NewArrivalsGroup groupB = GroupOf(b);
  if (groupA != groupB) return groupA < groupB ? -1 : 1;
  if (groupA == SitesUnderNewArrivals) {
    return a.SiteId > b.SiteId ? -1 : (a.SiteId < b.SiteId ? 1 : 0);  // the newest site first
  }
  return ComparePaths(a.Path, b.Path);
}

CSiteArrayRev2::CSiteArrayRev2(const CString& baseDir) : BaseDir(baseDir) {}

CSiteArrayRev2& CSiteArrayRev2::operator=(const CSiteArrayRev2& other) {
  if (this == &other) return *this;
  Items.RemoveAll();
  PathIndex.RemoveAll();
  UrlIndex.RemoveAll();
  for (INT_PTR i = 0; i < other.Items.GetSize(); ++i) Add(other.Items[i]);
  return *this;
}

void CSiteArrayRev2::AssignExactly(const CSiteArrayRev2& other) {
  if (this == &other) return;
  Items.Copy(other.Items);
  RebuildIndexes();
  UnreadableFiles.Merge(other.UnreadableFiles);
}

void CSiteArrayRev2::Add(CSiteItemRev2 item) {
  if (Mode != ModeNormal && Mode != ModeLoading) return;
  if (item.Name.IsEmpty() || ContainsPath(item.Name)) return;
  DWORD position;
  if (item.IsFeedEntry() && UrlIndex.Lookup(item.Url, position)) return;
  item.LastModified = Epoch();
  item.NewestItemDate = Epoch();
  AddKeys(item, static_cast<int>(Items.Add(item)));
}

void CSiteArrayRev2::SetAt(int index, CSiteItemRev2 item) {
  if (item.Path.IsEmpty() || item.Name.IsEmpty() || MbFind(item.Path, item.Name, 0) < 0 ||
      !IsIndex(index)) {
    return;
  }
  CSiteItemRev2& held = Items[index];
  const bool bKeysChange = held.Path != item.Path || held.Url != item.Url || held.IsFeedEntry() != item.IsFeedEntry();
  held = item;
  // Another item may share a key given up here: only a rebuild tells who holds it next.
  if (bKeysChange) RebuildIndexes();
}

CSiteItemRev2 CSiteArrayRev2::GetAt(int index) const {
  return IsIndex(index) ? Items[index] : CSiteItemRev2();
}

void CSiteArrayRev2::RemoveAt(int index) {
  if (!IsIndex(index)) return;
  // The items after it move down: their keys are rebuilt, as the removal itself moves them all.
  Items.RemoveAt(index);
  RebuildIndexes();
}

int CSiteArrayRev2::RemoveWhere(const std::function<bool(const CSiteItemRev2& item, int index)>& isRemoved) {
  // Every item is asked about before anything moves onto its place.
  int nKept = 0;
  for (int i = 0; i < GetCount(); ++i) {
    if (isRemoved(Items[i], i)) continue;
    if (nKept != i) Items[nKept] = std::move(Items[i]);
    ++nKept;
  }
  const int nRemoved = GetCount() - nKept;
  if (nRemoved == 0) return 0;
  Items.SetSize(nKept);
  RebuildIndexes();
  return nRemoved;
}

int CSiteArrayRev2::GetCount() const { return static_cast<int>(Items.GetSize()); }

// The index holds every path with its first item's index.
int CSiteArrayRev2::FindByPath(const CString& path) const {
  DWORD index;
  return PathIndex.Lookup(path, index) ? static_cast<int>(index) : -1;
}

bool CSiteArrayRev2::ContainsPath(const CString& path) const { return FindByPath(path) != -1; }

int CSiteArrayRev2::FindByUrl(const CString& url) const {
  for (int i = 0; i < GetCount(); ++i) {
    if (Items[i].Url == url) return i;
  }
  return -1;
}

bool CSiteArrayRev2::ContainsUrl(const CString& url) const { return FindByUrl(url) != -1; }

int CSiteArrayRev2::FindByNameAndUrl(CSiteItemRev2 item) const {
  for (int i = 0; i < GetCount(); ++i) {
    if (Items[i].Name == item.Name && Items[i].Url == item.Url) return i;
  }
  return -1;
}

// Stable sorts: items the order finds equal keep their places.
void CSiteArrayRev2::SortNewArrivalsFirst() {
  std::stable_sort(Items.GetData(), Items.GetData() + Items.GetSize(),
                   [](const CSiteItemRev2& a, const CSiteItemRev2& b) {
                     return CompareNewArrivalsFirst(a, b) < 0;
                   });
  RebuildIndexes();
}

void CSiteArrayRev2::SortFeaturedFirst() {
  std::stable_sort(Items.GetData(), Items.GetData() + Items.GetSize(),
                   [](const CSiteItemRev2& a, const CSiteItemRev2& b) {
                     return CompareFeaturedFirst(a, b) < 0;
                   });
  RebuildIndexes();
}

CString CSiteArrayRev2::GetBaseDir() const { return BaseDir; }

int CSiteArrayRev2::AddNew(const CSiteArrayRev2& other) {
  std::unordered_set<std::string> held;
  for (int i = 0; i < GetCount(); ++i) held.insert(Items[i].Url.GetString());
  const int nBefore = GetCount();
  for (int i = 0; i < other.GetCount(); ++i) {
    if (held.insert(other.Items[i].Url.GetString()).second) Add(other.Items[i]);
  }
  return GetCount() - nBefore;
}

// CString's replacement walks by lead bytes, so a trail byte 0x5C is left alone.
CString SiteNameFromOutside(const CString& name) {
  CString kept = name;
  kept.Replace("\\", FullWidthBackslash);
  return kept;
}

// A key keeps its first claimant; only feed entries claim addresses.
void CSiteArrayRev2::AddKeys(const CSiteItemRev2& item, int index) {
  DWORD position;
  if (item.IsFeedEntry() && !UrlIndex.Lookup(item.Url, position)) UrlIndex.SetAt(item.Url, index);
  if (!PathIndex.Lookup(item.Path, position)) PathIndex.SetAt(item.Path, index);
}

void CSiteArrayRev2::RebuildIndexes() {
  PathIndex.RemoveAll();
  UrlIndex.RemoveAll();
  for (int i = 0; i < GetCount(); ++i) AddKeys(Items[i], i);
}

bool CSiteArrayRev2::IsIndex(int index) const { return index >= 0 && index < GetCount(); }
