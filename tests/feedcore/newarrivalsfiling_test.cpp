// Filing the new-arrivals feed's sites: the industry folders, the two lists and the hidden
// featured sites, pruning to the newest fifty, and dropping the new-arrivals sites and articles.
#include "feedcore/newarrivalsfiling.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rsstest_support.h"

namespace {

// The backslash is part of the prefix: a path such as "新着情報x.rssitem" begins with the folder's
// name but does not lie in the folder.
const CString NewArrivals = CString(NewArrivalsFolder) + "\\";  // 新着情報\ (folder)
const CString Featured = CString(FeaturedBlogsFolder) + "\\";   // 特選ブログ情報\ (folder)

// The feed carries the site id as text in Description and the industry in Subject. Date stays
// empty, so the title alone keeps two arrivals apart in a CFeedArray: a second one with the same
// title would be dropped there and never reach the filing.
CFeedItem Arrival(const char* nameUtf8, const CString& link, const char* siteId, const char* subjectUtf8) {
  CFeedItem item;
  item.Title = Sjis(nameUtf8);
  item.Link = link;
  item.Description = siteId;
  item.Subject = Sjis(subjectUtf8);
  return item;
}

CSiteItemRev2 Entry(const CString& path, const CString& url, int siteId = 0, BYTE hidden = 0) {
  CSiteItemRev2 item;
  int slash = path.ReverseFind('\\');
  // The 8 is the length of ".rssitem", so the path must end with it. For "mine\a.rssitem", 14
  // characters with the backslash at 4, this takes 14 - 4 - 1 - 8 = 1 character from position 5:
  // "a". Without a backslash, slash is -1 and the name starts at 0.
  item.Name = path.Mid(slash + 1, path.GetLength() - slash - 1 - 8);  // without ".rssitem"
  item.Url = url;
  item.Path = path;
  item.SiteId = siteId;
  item.Hidden = hidden;
  return item;
}

// The path of a folder entry ends in a backslash, so that of the new-arrivals folder equals the
// prefix NewArrivals itself. Only Kind tells it from the sites inside.
CSiteItemRev2 FolderEntry(const CString& path) {
  CSiteItemRev2 item;
  item.Kind = SITE_KIND_FOLDER;
  item.Name = path;
  item.Path = path + "\\";
  return item;
}

// The paths in list order, so comparing two of these vectors checks the order of the entries along
// with the entries themselves.
std::vector<std::string> Paths(const CSiteArrayRev2& list) {
  std::vector<std::string> paths;
  for (int i = 0; i < list.GetCount(); ++i) paths.push_back(std::string(list.GetAt(i).Path));
  return paths;
}

// Favourites lie directly in the new-arrivals folder, without an industry folder between.
std::string FavoritePath(const char* nameUtf8) {
  return std::string(NewArrivals + Sjis(nameUtf8) + ".rssitem");
}

// In the site list the industry folder comes between the featured folder and the name.
std::string FeaturedPath(const char* folderUtf8, const char* nameUtf8) {
  return std::string(Featured + Sjis(folderUtf8) + "\\" + Sjis(nameUtf8) + ".rssitem");
}

struct IndustryCase {
  const char* subject;  // UTF-8
  const char* folder;   // UTF-8
};

// The last word of the subject is read as a number, and its thousands choose one of ten folders:
// 2500 / 1000 = 2 gives the third, 建設業. Negative numbers and those from 10000 up go to その他. A
// subject without a blank is not read as a number at all but names the folder itself.
const IndustryCase kIndustryCases[] = {
    {"運輸 5123", "運輸・情報通信業"},
    {"ブログ 0", "水産・農林業"},
    {"ブログ 999", "水産・農林業"},
    {"ブログ 1000", "鉱業"},
    {"ブログ 2500", "建設業"},
    {"ブログ 3999", "製造業"},
    {"ブログ 4000", "電気・ガス業"},
    {"ブログ 6001", "商業"},
    {"ブログ 7000", "金融・保険業"},
    {"ブログ 8000", "不動産業"},
    {"ブログ 9999", "サービス業"},
    {"ブログ 10000", "その他"},
    {"ブログ 12000", "その他"},
    {"ブログ -5", "その他"},
    {"ブログ -999", "その他"},         // negative even though -999 / 1000 is 0
    {"ブログ 99999999999", "その他"},  // beyond the int range
    {"ブログ abc", "水産・農林業"},    // no number reads as 0
    {"製造 業種 3100", "製造業"},      // the last word decides
    {"  旅行 9100  ", "サービス業"},   // trimmed at both ends
    {"グルメ", "グルメ"},              // no blank: the Subject itself
    {"  グルメ\t", "グルメ"},
    {"表示", "表示"},  // trail byte 0x5C stays whole
};

TEST(NewArrivalsFilingTest, IndustryFolderOfSubject) {
  // Both sides are compared in Shift-JIS, the encoding the entries use; the message shows the
  // subject as UTF-8.
  for (const IndustryCase& c : kIndustryCases) {
    EXPECT_STREQ(GetIndustryFolder(Sjis(c.subject)), Sjis(c.folder)) << c.subject;
  }
}

// The two lists before and after one filing. The order of the paths counts in the results.
struct FilingCase {
  const char* name;
  std::vector<CSiteItemRev2> favoritesBefore;
  std::vector<CSiteItemRev2> siteListBefore;
  std::vector<CFeedItem> arrivals;
  std::vector<std::string> favoritesAfter;
  std::vector<std::string> siteListAfter;
};

// Each list is checked for the address by itself, so a site known in one can still be added to the
// other. A favourite is held back when the site list has the site hidden, in the featured folder
// and under the same name. Three cases each lift one of these conditions, and the favourite is
// filed. The industry folder does not matter: the hidden entry lies in 商業 although the arrival
// belongs to サービス業.
std::vector<FilingCase> FilingCases() {
  const CString a = "http://feeds.example/a.xml";
  const CString b = "http://feeds.example/b.xml";
  return {
      {"a new site goes into both lists",
       {},
       {},
       {Arrival("港町日記", a, "12", "旅行 9100")},
       {FavoritePath("港町日記")},
       {FeaturedPath("サービス業", "港町日記")}},
      {"an address already among the favourites still reaches the site list",
       {Entry("mine\\a.rssitem", a)},
       {},
       {Arrival("港町日記", a, "12", "旅行 9100")},
       {"mine\\a.rssitem"},
       {FeaturedPath("サービス業", "港町日記")}},
      {"the second item with the same address adds nothing",
       {},
       {},
       {Arrival("港町日記", a, "12", "旅行 9100"), Arrival("港町日記二", a, "13", "運輸 5000")},
       {FavoritePath("港町日記")},
       {FeaturedPath("サービス業", "港町日記")}},
      {"a hidden featured site is not filed as a favourite",
       {},
       {Entry(Featured + Sjis("商業\\港町日記.rssitem"), a, 12, 1)},
       {Arrival("港町日記", a, "12", "旅行 9100")},
       {},
       {std::string(Featured + Sjis("商業\\港町日記.rssitem"))}},
      {"a hidden site outside the featured folder does not block",
       {},
       {Entry(Sjis("自分\\港町日記.rssitem"), a, 12, 1)},
       {Arrival("港町日記", a, "12", "旅行 9100")},
       {FavoritePath("港町日記")},
       {std::string(Sjis("自分\\港町日記.rssitem"))}},
      {"a featured site that is not hidden does not block",
       {},
       {Entry(Featured + Sjis("商業\\港町日記.rssitem"), a, 12, 0)},
       {Arrival("港町日記", a, "12", "旅行 9100")},
       {FavoritePath("港町日記")},
       {std::string(Featured + Sjis("商業\\港町日記.rssitem"))}},
      {"a hidden featured site under another name does not block",
       {},
       {Entry(Featured + Sjis("商業\\旧名.rssitem"), a, 12, 1)},
       {Arrival("港町日記", a, "12", "旅行 9100")},
       {FavoritePath("港町日記")},
       {std::string(Featured + Sjis("商業\\旧名.rssitem"))}},
      {"several sites keep the feed's order",
       {},
       {},
       {Arrival("一番", a, "1", "x 6000"), Arrival("二番", b, "2", "x 12000")},
       {FavoritePath("一番"), FavoritePath("二番")},
       {FeaturedPath("商業", "一番"), FeaturedPath("その他", "二番")}},
      // The feed comes from outside: every pass would read a local file or a share.
      {"a local, share or file link files nothing",
       {},
       {},
       {Arrival("ローカル", "C:\\feeds\\f.xml", "1", "x 6000"), Arrival("共有", "\\\\host\\share\\f.xml", "2", "x 6000"),
        Arrival("ファイル", "file:///C:/f.xml", "3", "x 6000"), Arrival("相対", "feeds/f.xml", "4", "x 6000")},
       {},
       {}},
      {"a folder separator in the name or the folder plants no folder",
       {},
       {},
       {Arrival("港\\町", a, "1", "旅行\\..\\x"), Arrival("..\\..\\外", b, "2", "x 6000")},
       {FavoritePath("港＼町"), FavoritePath("..＼..＼外")},
       {FeaturedPath("旅行＼..＼x", "港＼町"), FeaturedPath("商業", "..＼..＼外")}},
  };
}

TEST(NewArrivalsFilingTest, FilesIntoFavoritesAndSiteList) {
  for (const FilingCase& c : FilingCases()) {
    CSiteArrayRev2 favorites, siteList;
    for (const CSiteItemRev2& item : c.favoritesBefore) favorites.Add(item);
    for (const CSiteItemRev2& item : c.siteListBefore) siteList.Add(item);
    CFeedArray arrivals;
    // Passing through CFeedArray applies its rule on duplicates first, which is why the case with
    // one address twice uses two different titles.
    for (const CFeedItem& item : c.arrivals) arrivals.Add(item);
    FileNewArrivals(arrivals, favorites, siteList);
    EXPECT_EQ(Paths(favorites), c.favoritesAfter) << c.name;
    EXPECT_EQ(Paths(siteList), c.siteListAfter) << c.name;
  }
}

// Both lists receive the same fields and differ only in the path. The text "4321" becomes the
// number 4321, and the dates start at 1 January 1970 instead of taking the arrival's empty date.
TEST(NewArrivalsFilingTest, FiledEntriesCarryTheArrivalsFields) {
  CSiteArrayRev2 favorites, siteList;
  CFeedArray arrivals;
  arrivals.Add(Arrival("港町日記", "http://feeds.example/a.xml", "4321", "旅行 9100"));
  FileNewArrivals(arrivals, favorites, siteList);
  ASSERT_EQ(favorites.GetCount(), 1);
  ASSERT_EQ(siteList.GetCount(), 1);
  for (const CSiteItemRev2& entry : {favorites.GetAt(0), siteList.GetAt(0)}) {
    EXPECT_EQ(entry.Kind, SITE_KIND_RSS);
    EXPECT_STREQ(entry.Name, Sjis("港町日記"));
    EXPECT_STREQ(entry.Url, "http://feeds.example/a.xml");
    EXPECT_EQ(entry.SiteId, 4321);
    EXPECT_EQ(entry.Hidden, 0);
    EXPECT_TRUE(entry.LastModified == COleDateTime(1970, 1, 1, 0, 0, 0));
    EXPECT_TRUE(entry.NewestItemDate == COleDateTime(1970, 1, 1, 0, 0, 0));
  }
}

// One pass files at most MaxArrivalsFiledPerPass sites, in feed order; arrivals that are not
// taken (no web address) do not count, and what the lists hold already is found in either list.
TEST(NewArrivalsFilingTest, APassFilesAtMostItsCapOfSites) {
  // The 00199 below corresponds to a cap of 200. The local link in front does not use up a place,
  // so site00000 to site00199 become favourites. The site list already has site00001, so it gains
  // 199 entries and also ends at 200. The one-sided match still takes a place, as the site is new
  // to the favourites.
  CSiteArrayRev2 favorites, siteList;
  siteList.Add(Entry(Featured + "x\\site00001.rssitem", "http://feeds.example/00001"));
  CFeedArray arrivals;
  arrivals.Add(Arrival("local", "C:\\f.xml", "0", "x 6000"));
  for (int i = 0; i < 50000; ++i) {
    char name[16];
    snprintf(name, sizeof name, "site%05d", i);
    // name + 4 skips "site" and leaves the five digits, so i = 1 gives the very address that the
    // site list already holds.
    arrivals.Add(Arrival(name, CString("http://feeds.example/") + (name + 4), "1", "x 6000"));
  }
  FileNewArrivals(arrivals, favorites, siteList);
  ASSERT_EQ(favorites.GetCount(), MaxArrivalsFiledPerPass);
  EXPECT_STREQ(favorites.GetAt(0).Name, "site00000");
  EXPECT_STREQ(favorites.GetAt(MaxArrivalsFiledPerPass - 1).Url, "http://feeds.example/00199");
  // site00001 was there already.
  ASSERT_EQ(siteList.GetCount(), MaxArrivalsFiledPerPass);
  EXPECT_STREQ(siteList.GetAt(0).Path, Featured + "x\\site00001.rssitem");
}

// The number makes the name and address unique, while the id is set separately, so a test can give
// several sites the same id or ids that do not follow the list order.
CSiteItemRev2 NewArrival(int n, int siteId) {
  CString name;
  name.Format("site%03d", n);
  return Entry(NewArrivals + name + ".rssitem", "http://feeds.example/" + name, siteId);
}

// The ids in list order, which shows both what pruning kept and that it did not rearrange the
// rest.
std::vector<int> SiteIds(const CSiteArrayRev2& list) {
  std::vector<int> ids;
  for (int i = 0; i < list.GetCount(); ++i) ids.push_back(list.GetAt(i).SiteId);
  return ids;
}

struct PruneCase {
  const char* name;
  std::vector<int> siteIds;  // new-arrivals favourites in list order
  int keep;
  std::vector<int> kept;
};

// The highest ids count as the newest. With {7, 6, 5, 9} and room for three, 5 is the lowest and
// goes, although 9 was filed last; the others stay in the order 7, 6, 9 and are not sorted.
const PruneCase kPruneCases[] = {
    {"at the limit nothing goes", {5, 4, 3}, 3, {5, 4, 3}},
    {"below the limit nothing goes", {5, 4}, 3, {5, 4}},
    {"the lowest id goes wherever it stands", {2, 9, 7, 1}, 3, {2, 9, 7}},
    {"a newer site filed last stays", {7, 6, 5, 9}, 3, {7, 6, 9}},
    {"of equal ids the earlier filed goes", {4, 4, 4, 4}, 2, {4, 4}},
    {"nothing kept", {1, 2}, 0, {}},
};

TEST(NewArrivalsFilingTest, PruneKeepsTheNewest) {
  for (const PruneCase& c : kPruneCases) {
    CSiteArrayRev2 favorites;
    for (size_t i = 0; i < c.siteIds.size(); ++i) favorites.Add(NewArrival(static_cast<int>(i), c.siteIds[i]));
    PruneNewArrivalFavorites(favorites, c.keep);
    EXPECT_EQ(SiteIds(favorites), c.kept) << c.name;
  }
}

// With equal ids a list of ids cannot show which entries went, so this compares paths: sites 0 and
// 1 go, 2 and 3 stay.
TEST(NewArrivalsFilingTest, PruneOfEqualIdsKeepsTheLaterFiled) {
  CSiteArrayRev2 favorites;
  for (int i = 0; i < 4; ++i) favorites.Add(NewArrival(i, 0));
  PruneNewArrivalFavorites(favorites, 2);
  EXPECT_EQ(Paths(favorites), (std::vector<std::string>{std::string(NewArrival(2, 0).Path),
                                                        std::string(NewArrival(3, 0).Path)}));
}

// The list starts with 53 entries: the folder, one site of the user's own and 51 arrivals. Only
// the arrivals count towards the limit, so exactly one goes. The user's site has id 1, lower than
// any arrival, and must stay all the same.
TEST(NewArrivalsFilingTest, PruneToFiftyCountsOnlyNewArrivalSites) {
  CSiteArrayRev2 favorites;
  favorites.Add(FolderEntry(NewArrivalsFolder));
  favorites.Add(Entry("mine\\own.rssitem", "http://feeds.example/own", 1));
  for (int i = 0; i < 51; ++i) favorites.Add(NewArrival(i, 100 + i));
  // Without a second argument the limit is fifty.
  PruneNewArrivalFavorites(favorites);
  ASSERT_EQ(favorites.GetCount(), 52);
  EXPECT_STREQ(favorites.GetAt(0).Path, NewArrivals);
  EXPECT_STREQ(favorites.GetAt(1).Path, "mine\\own.rssitem");
  EXPECT_EQ(favorites.GetAt(2).SiteId, 101);  // 100, the oldest, went
  EXPECT_EQ(favorites.GetAt(51).SiteId, 150);
}

// Arrivals stand at the first position and between other entries, so removal must not skip an
// entry when the indexes shift. The folder entry stays although its path begins with the prefix,
// because it is not a site.
TEST(NewArrivalsFilingTest, RemovesNewArrivalFavoritesButNotFolders) {
  CSiteArrayRev2 favorites;
  favorites.Add(NewArrival(0, 1));
  favorites.Add(FolderEntry(NewArrivalsFolder));
  favorites.Add(Entry("mine\\own.rssitem", "http://feeds.example/own"));
  favorites.Add(NewArrival(1, 2));
  favorites.Add(Entry(CString(NewArrivalsFolder) + "x.rssitem", "http://feeds.example/x"));  // no backslash
  RemoveNewArrivalFavorites(favorites);
  EXPECT_EQ(Paths(favorites), (std::vector<std::string>{std::string(NewArrivals), "mine\\own.rssitem",
                                                        std::string(CString(NewArrivalsFolder) + "x.rssitem")}));
}

TEST(NewArrivalsFilingTest, RemovesArticlesOfNewArrivalSites) {
  CFeedArray articles;
  const char* paths[] = {"mine\\a.rssitem", "", "mine\\b.rssitem"};
  for (int i = 0; i < 6; ++i) {
    CFeedItem item;
    item.Title.Format("article %d", i);
    // Odd articles belong to a new-arrivals site; even ones take paths[0], paths[1] and paths[2]
    // for i = 0, 2 and 4. Article 2 thus has an empty site path, which must not count as a new
    // arrival.
    item.SitePath = i % 2 ? CString(NewArrivals + "n.rssitem") : CString(paths[i / 2]);
    articles.Add(item);
  }
  RemoveNewArrivalArticles(articles);
  ASSERT_EQ(articles.GetSize(), 3);
  EXPECT_STREQ(articles.GetAt(0).Title, "article 0");
  EXPECT_STREQ(articles.GetAt(1).Title, "article 2");
  EXPECT_STREQ(articles.GetAt(2).Title, "article 4");
  // The title is enough to look the article up, since the stored articles are undated as well and
  // so have the same key.
  CFeedItem removed;
  removed.Title = "article 1";
  EXPECT_FALSE(articles.Contains(removed));  // the duplicate index forgets it too
}

}  // namespace
