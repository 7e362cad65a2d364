#include "feedcore/newarrivalsfiling.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

namespace {

const int kIndustryCount = sizeof(IndustryFolders) / sizeof(IndustryFolders[0]);

// atoi without its undefined overflow: out-of-range numbers from a feed clamp to the int range.
int ParseInt(const CString& text) {
  long value = strtol(text, NULL, 10);
  return static_cast<int>(std::max<long>(INT_MIN, std::min<long>(INT_MAX, value)));
}

CString MakeNewArrivalPath(const CString& name) {
  CString path;
  path.Format("%s\\%s.rssitem", NewArrivalsFolder, name.GetString());
  return path;
}

CString MakeFeaturedPath(const CString& category, const CString& name) {
  CString path;
  path.Format("%s\\%s\\%s.rssitem", FeaturedBlogsFolder, category.GetString(), name.GetString());
  return path;
}

CSiteItemRev2 MakeEntry(const CFeedItem& arrival, const CString& path) {
  CSiteItemRev2 entry;  // a feed entry dated 1970-01-01
  entry.Name = arrival.Title;
  entry.Url = arrival.Link;
  entry.Path = path;
  entry.SiteId = ParseInt(arrival.Description);
  return entry;
}

// A featured site that the user removed stays hidden in the site list and is not filed again.
bool IsHiddenFeaturedSite(const CSiteArrayRev2& siteList, const CSiteItemRev2& entry) {
  int found = siteList.FindByNameAndUrl(entry);
  if (found < 0) return false;
  CSiteItemRev2 held = siteList.GetAt(found);
  return held.Hidden == 1 && IsPathUnderFolder(held.Path, FeaturedBlogsFolder);
}

bool IsNewArrivalSite(const CSiteItemRev2& item) {
  return !item.IsFolderEntry() && IsPathUnderFolder(item.Path, NewArrivalsFolder);
}

}  // namespace

CString GetIndustryFolder(const CString& subject) {
  CString trimmed = subject;
  trimmed.Trim();
  int blank = trimmed.ReverseFind(' ');  // a blank is never part of a double-byte character
  if (blank < 0) return trimmed;
  CString codeText = trimmed.Mid(blank);
  codeText.Trim();
  int code = ParseInt(codeText);
  if (code < 0 || code / 1000 >= kIndustryCount) return OtherIndustryFolder;
  return IndustryFolders[code / 1000];
}

void FileNewArrivals(const CFeedArray& arrivals, CSiteArrayRev2& favorites, CSiteArrayRev2& siteList) {
  for (int i = 0; i < arrivals.GetSize(); ++i) {
    CFeedItem arrival = arrivals.GetAt(i);
    CSiteItemRev2 favorite = MakeEntry(arrival, MakeNewArrivalPath(arrival.Title));
    if (!favorites.ContainsUrl(arrival.Link) && !IsHiddenFeaturedSite(siteList, favorite))
      favorites.Add(favorite);
    CSiteItemRev2 featured =
        MakeEntry(arrival, MakeFeaturedPath(GetIndustryFolder(arrival.Subject), arrival.Title));
    if (!siteList.ContainsUrl(arrival.Link)) siteList.Add(featured);
  }
}

// Filing appends, and the favourites are kept newest first, so cutting at the 51st place in list
// order would drop the newest sites of every later pass; the rank decides instead.
void PruneNewArrivalFavorites(CSiteArrayRev2& favorites, int nKeep) {
  struct Rank {
    int siteId;
    int index;
  };
  std::vector<Rank> ranks;
  for (int i = 0; i < favorites.GetCount(); ++i) {
    CSiteItemRev2 item = favorites.GetAt(i);
    if (IsNewArrivalSite(item)) ranks.push_back({item.SiteId, i});
  }
  if (static_cast<int>(ranks.size()) <= nKeep) return;
  std::sort(ranks.begin(), ranks.end(), [](const Rank& a, const Rank& b) {
    return a.siteId != b.siteId ? a.siteId > b.siteId : a.index > b.index;
  });
  std::vector<bool> dropped(static_cast<size_t>(favorites.GetCount()), false);
  for (size_t i = static_cast<size_t>(std::max(nKeep, 0)); i < ranks.size(); ++i)
    dropped[static_cast<size_t>(ranks[i].index)] = true;
  favorites.RemoveWhere([&dropped](const CSiteItemRev2&, int index) { return dropped[static_cast<size_t>(index)]; });
}

void RemoveNewArrivalFavorites(CSiteArrayRev2& favorites) {
  favorites.RemoveWhere([](const CSiteItemRev2& item, int) { return IsNewArrivalSite(item); });
}

void RemoveNewArrivalArticles(CFeedArray& articles) {
  for (int i = articles.GetSize() - 1; i >= 0; --i) {
    if (IsPathUnderFolder(articles.GetAt(i).SitePath, NewArrivalsFolder)) articles.RemoveAt(i);
  }
}
