#include "feedcore/newarrivalsfiling.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "net/address.h"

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

CSiteItemRev2 MakeEntry(const CString& name, const CFeedItem& arrival, const CString& path) {
  CSiteItemRev2 entry;  // a feed entry dated 1970-01-01
  entry.Name = name;
  entry.Url = arrival.Link;
  entry.Path = path;
  entry.SiteId = ParseInt(arrival.Description);
  return entry;
}

// Add refuses some entries (a name that is some item's path, say).
bool AddedTo(CSiteArrayRev2& list, const CSiteItemRev2& entry) {
  const int nBefore = list.GetCount();
  list.Add(entry);
  return list.GetCount() > nBefore;
}

std::string Key(const CString& text) { return std::string(text.GetString(), text.GetLength()); }

// What the lists hold, read once, so that each arrival costs the same however long they are.
struct KnownSites {
  std::set<std::string> favoriteUrls;
  std::set<std::string> siteListUrls;
  // The name and address of the first site-list entry that has both: a featured site that the
  // user removed stays hidden there and is not filed again.
  std::set<std::pair<std::string, std::string>> firstOfNameAndUrl;
  std::set<std::pair<std::string, std::string>> hiddenFeatured;

  KnownSites(const CSiteArrayRev2& favorites, const CSiteArrayRev2& siteList) {
    for (int i = 0; i < favorites.GetCount(); ++i) favoriteUrls.insert(Key(favorites.GetAt(i).Url));
    for (int i = 0; i < siteList.GetCount(); ++i) {
      const CSiteItemRev2 item = siteList.GetAt(i);
      siteListUrls.insert(Key(item.Url));
      const auto nameAndUrl = std::make_pair(Key(item.Name), Key(item.Url));
      if (!firstOfNameAndUrl.insert(nameAndUrl).second) continue;
      if (item.Hidden == 1 && IsPathUnderFolder(item.Path, FeaturedBlogsFolder)) hiddenFeatured.insert(nameAndUrl);
    }
  }
  bool IsHiddenFeatured(const CSiteItemRev2& entry) const {
    return hiddenFeatured.count(std::make_pair(Key(entry.Name), Key(entry.Url))) != 0;
  }
};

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

// The feed comes from outside: only web addresses are taken (a local or share path would be read
// by every pass), names and folders never plant folders of their own, and one pass takes at most
// MaxArrivalsFiledPerPass sites.
void FileNewArrivals(const CFeedArray& arrivals, CSiteArrayRev2& favorites, CSiteArrayRev2& siteList) {
  KnownSites known(favorites, siteList);
  int nTaken = 0;
  for (int i = 0; i < arrivals.GetSize() && nTaken < MaxArrivalsFiledPerPass; ++i) {
    const CFeedItem& arrival = arrivals.GetAt(i);
    if (!IsWebAddress(arrival.Link)) continue;
    ++nTaken;
    const CString name = SiteNameFromOutside(arrival.Title);
    const std::string url = Key(arrival.Link);
    CSiteItemRev2 favorite = MakeEntry(name, arrival, MakeNewArrivalPath(name));
    if (!known.favoriteUrls.count(url) && !known.IsHiddenFeatured(favorite) && AddedTo(favorites, favorite))
      known.favoriteUrls.insert(url);
    const CString folder = SiteNameFromOutside(GetIndustryFolder(arrival.Subject));
    if (!known.siteListUrls.count(url) && AddedTo(siteList, MakeEntry(name, arrival, MakeFeaturedPath(folder, name))))
      known.siteListUrls.insert(url);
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
