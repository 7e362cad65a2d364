// Site items and site lists: defaults, equality, the add and replace rules, the indexes and both
// sort orders.
#include "feedcore/siteitem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

// Shift-JIS paths under the reserved folders.
const CString NewArrivals = CString(NewArrivalsFolder) + "\\";  // 新着情報\ (folder)
// The folder constants hold no ending backslash; it is added here so that a file name can be put
// straight after the prefix.
const CString Featured = CString(FeaturedBlogsFolder) + "\\";   // 特選ブログ情報\ (folder)
const char Japanese[] = "\x93\xfa\x96\x7b\x8c\xea";             // 日本語
// 0x5C is also the code of the backslash, so code that looks at single bytes would see folder
// separators inside these two characters.
const char WithTrail5C[] = "\x83\x5c\x95\x5c";                  // ソ表 (trail bytes 0x5C)

// The folder must bring its own ending backslash. The Name is always part of the Path, which SetAt
// demands of the items it takes.
CSiteItemRev2 Feed(const CString& name, const CString& url, const CString& folder = "") {
  CSiteItemRev2 item;
  item.Kind = SITE_KIND_RSS;
  item.Name = name;
  item.Url = url;
  item.Path = folder + name + ".rssitem";
  return item;
}

CSiteItemRev2 Folder(const CString& path) {
  CSiteItemRev2 item;
  item.Kind = SITE_KIND_FOLDER;
  // Cuts the ending backslash first, or ReverseFind would stop at it and leave an empty Name.
  // "A\B\" becomes "A\B" and then "B"; for "F\" the search gives -1, so Mid(0) takes the whole
  // "F".
  CString inner = path.Left(path.GetLength() - 1);
  int slash = inner.ReverseFind('\\');
  item.Name = inner.Mid(slash + 1);
  item.Path = path;
  return item;
}

CSiteItemRev2 Keyword(const CString& keyword, const CString& url) {
  CSiteItemRev2 item;
  // The kind sits in the low byte and a number in the bits above it, so code that compares the
  // whole Kind with SITE_KIND_KEYWORD would miss this item.
  item.Kind = SITE_KIND_KEYWORD | (99 << 8);
  item.Name = keyword;
  item.Url = url;
  item.Path = keyword + ".keyword";
  return item;
}

CSiteItemRev2 NewArrival(const CString& name, int siteId) {
  // The address is made from the name, so arrivals with different names are never refused as
  // duplicates.
  CSiteItemRev2 item = Feed(name, "http://new.example/" + name, NewArrivals);
  item.SiteId = siteId;
  return item;
}

COleDateTime Epoch() { return COleDateTime(1970, 1, 1, 0, 0, 0); }

std::vector<std::string> Paths(const CSiteArrayRev2& list) {
  // Copies to std::string so that a whole list is compared, and printed on failure, in one
  // expectation.
  std::vector<std::string> paths;
  for (int i = 0; i < list.GetCount(); ++i) paths.push_back(std::string(list.GetAt(i).Path));
  return paths;
}

std::vector<std::string> Names(const CSiteArrayRev2& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.GetCount(); ++i) names.push_back(std::string(list.GetAt(i).Name));
  return names;
}

void AddAll(CSiteArrayRev2& list, const std::vector<CSiteItemRev2>& items) {
  // Items pass through Add and its rules: a refused one is missing without notice, and later
  // indexes are then lower than the position in the braces.
  for (const CSiteItemRev2& item : items) list.Add(item);
}

}  // namespace

TEST(SiteItem, NewItemDefaults) {
  CSiteItemRev2 item;
  EXPECT_EQ(SITE_KIND_RSS, item.Kind);
  EXPECT_STREQ("", item.Name);
  EXPECT_STREQ("", item.Url);
  EXPECT_STREQ("", item.Path);
  EXPECT_EQ(Epoch(), item.LastModified);
  EXPECT_EQ(Epoch(), item.NewestItemDate);
  EXPECT_EQ(-1, item.FolderColor);
  EXPECT_EQ(0x808080u, item.SiteColor);
  EXPECT_EQ(0, item.Order);
  EXPECT_EQ(0, item.SearchSite);
  EXPECT_EQ(0, item.SiteId);
  EXPECT_STREQ("", item.Extra);
  EXPECT_EQ(0, item.Hidden);
  // The one-argument constructor sets the colour.
  EXPECT_EQ(0x123456u, CSiteItemRev2(0x123456).SiteColor);
}

TEST(SiteItem, EqualityComparesEveryFieldButOrder) {
  // Each entry changes exactly one field, so a comparison that forgets that field fails under its
  // name. A new field of the item needs an entry here. The NewestItemDate entry changes only the
  // status and leaves the date value alone, so the status must count in the comparison.
  const std::vector<std::pair<const char*, std::function<void(CSiteItemRev2&)>>> changes = {
      {"Kind", [](CSiteItemRev2& i) { i.Kind = SITE_KIND_FOLDER; }},
      {"Name", [](CSiteItemRev2& i) { i.Name = "other"; }},
      {"Url", [](CSiteItemRev2& i) { i.Url = "http://other/"; }},
      {"Path", [](CSiteItemRev2& i) { i.Path = "other.rssitem"; }},
      {"LastModified",
       [](CSiteItemRev2& i) { i.LastModified = COleDateTime(2005, 3, 1, 0, 0, 0); }},
      {"NewestItemDate status",
       [](CSiteItemRev2& i) { i.NewestItemDate.SetStatus(COleDateTime::invalid); }},
      {"FolderColor", [](CSiteItemRev2& i) { i.FolderColor = 2; }},
      {"SiteColor", [](CSiteItemRev2& i) { i.SiteColor = 0; }},
      {"SearchSite", [](CSiteItemRev2& i) { i.SearchSite = 3; }},
      {"SiteId", [](CSiteItemRev2& i) { i.SiteId = 7; }},
      {"Extra", [](CSiteItemRev2& i) { i.Extra = "x"; }},
      {"Hidden", [](CSiteItemRev2& i) { i.Hidden = 1; }},
  };
  const CSiteItemRev2 base = Feed(Japanese, "http://a.example/rss");
  for (const auto& change : changes) {
    // A fresh copy for each entry, so an earlier change can't hide a field that is not compared.
    CSiteItemRev2 changed = base;
    change.second(changed);
    EXPECT_FALSE(changed == base) << change.first;
    EXPECT_TRUE(changed != base) << change.first;
  }
  CSiteItemRev2 reordered = base;
  // Order is the one field left out: two items that differ only in it are equal.
  reordered.Order = 9;
  EXPECT_TRUE(reordered == base);
  EXPECT_FALSE(reordered != base);
}

TEST(SiteItem, PathUnderFolderNeedsTheBackslash) {
  // The folder's own entry, with its backslash, counts as under it. The bare folder name does not,
  // nor does a folder whose name merely begins the same way, nor the same folder deeper in another
  // path.
  EXPECT_TRUE(IsPathUnderFolder(NewArrivals + "a.rssitem", NewArrivalsFolder));
  EXPECT_TRUE(IsPathUnderFolder(NewArrivals, NewArrivalsFolder));
  EXPECT_FALSE(IsPathUnderFolder(CString(NewArrivalsFolder) + "x\\a.rssitem", NewArrivalsFolder));
  EXPECT_FALSE(IsPathUnderFolder(NewArrivalsFolder, NewArrivalsFolder));
  EXPECT_FALSE(IsPathUnderFolder("News\\" + NewArrivals, NewArrivalsFolder));
}

TEST(SiteArray, AddRefusesASecondFeedForTheSameAddressOnly) {
  // B is refused because feed A holds the address. A folder and a keyword with that address are
  // taken, as the rule sets feeds only against feeds.
  CSiteArrayRev2 list;
  list.Add(Feed("A", "http://same/"));
  list.Add(Feed("B", "http://same/"));
  CSiteItemRev2 folder = Folder("F\\");
  folder.Url = "http://same/";
  list.Add(folder);
  list.Add(Keyword("K", "http://same/"));
  EXPECT_EQ((std::vector<std::string>{"A", "F", "K"}), Names(list));
}

TEST(SiteArray, AddRefusals) {
  CSiteArrayRev2 list;
  list.Add(Feed("", "http://empty/"));
  EXPECT_EQ(0, list.GetCount());
  list.Add(Feed("A", "http://a/"));
  // The Path of this item is "A.rssitem.rssitem", which clashes with nothing; the refusal comes
  // from the Name alone.
  CSiteItemRev2 namedAsAPath = Feed("A.rssitem", "http://b/");  // its Name is A's Path
  list.Add(namedAsAPath);
  EXPECT_EQ((std::vector<std::string>{"A"}), Names(list));
}

TEST(SiteArray, AddedItemsStartFrom1970) {
  CSiteArrayRev2 list;
  CSiteItemRev2 item = Feed(Japanese, "http://a/");
  // Add replaces both dates, so a caller that needs to keep them must store the item again with
  // SetAt.
  item.LastModified = COleDateTime(2005, 3, 1, 0, 0, 0);
  item.NewestItemDate = COleDateTime(2005, 3, 1, 12, 0, 0);
  list.Add(item);
  EXPECT_EQ(Epoch(), list.GetAt(0).LastModified);
  EXPECT_EQ(Epoch(), list.GetAt(0).NewestItemDate);
}

TEST(SiteArray, GetAtOutsideTheListGivesADefaultItem) {
  CSiteArrayRev2 list;
  list.Add(Feed("A", "http://a/"));
  // 1 equals the count, the first index past the end. Callers get a default item instead of a
  // failure, so they must check the index themselves if the difference matters.
  for (int index : {-1, -7, 1, 100}) {
    EXPECT_TRUE(list.GetAt(index) == CSiteItemRev2()) << index;
  }
}

TEST(SiteArray, SetAtRefusals) {
  struct Case {
    const char* name;
    int index;
    CSiteItemRev2 item;
  } cases[] = {
      {"Path without the Name", 0,
       [] {
         CSiteItemRev2 i = Feed("B", "http://b/");
         // "C.rssitem" does not contain the Name "B", so the item contradicts itself.
         i.Path = "C.rssitem";
         return i;
       }()},
      {"empty Path", 0,
       [] {
         CSiteItemRev2 i = Feed("B", "http://b/");
         i.Path = "";
         return i;
       }()},
      {"empty Name", 0,
       [] {
         CSiteItemRev2 i = Feed("B", "http://b/");
         i.Name = "";
         return i;
       }()},
      {"index at the count", 1, Feed("B", "http://b/")},
      {"negative index", -1, Feed("B", "http://b/")},
  };
  for (const Case& c : cases) {
    CSiteArrayRev2 list;
    list.Add(Feed("A", "http://a/"));
    list.SetAt(c.index, c.item);
    EXPECT_EQ(1, list.GetCount()) << c.name;
    // The comparison covers the whole item, so a refused call may not leave some fields changed.
    // Add gave A the 1970 dates that a new Feed also has, which is why the two can be equal.
    EXPECT_TRUE(list.GetAt(0) == Feed("A", "http://a/")) << c.name;
  }
}

TEST(SiteArray, SetAtTakesEveryFieldAndRekeysTheAddress) {
  CSiteArrayRev2 list;
  list.Add(Feed("A", "http://a/"));
  CSiteItemRev2 fetched = Feed("A", "http://b/");
  // Unlike Add, SetAt keeps the dates it is given; the comparison below would fail if they went
  // back to 1970.
  fetched.LastModified = COleDateTime(2005, 3, 1, 12, 0, 0);
  fetched.Order = 4;
  list.SetAt(0, fetched);
  EXPECT_TRUE(list.GetAt(0) == fetched);
  // Checked apart, because equality ignores Order.
  EXPECT_EQ(4, list.GetAt(0).Order);

  list.Add(Feed("B", "http://b/"));
  EXPECT_EQ(1, list.GetCount());
  list.Add(Feed("C", "http://a/"));
  EXPECT_EQ((std::vector<std::string>{"A", "C"}), Names(list));
}

TEST(SiteArray, RemoveAtOutsideTheListDoesNothing) {
  CSiteArrayRev2 list;
  AddAll(list, {Feed("A", "http://a/"), Feed("B", "http://b/")});
  for (int index : {-1, -5, 2}) list.RemoveAt(index);
  EXPECT_EQ((std::vector<std::string>{"A", "B"}), Names(list));
}

TEST(SiteArray, RemoveAtFreesTheAddressAndThePath) {
  CSiteArrayRev2 list;
  AddAll(list, {Feed("A", "http://a/"), Feed("B", "http://b/")});
  list.RemoveAt(0);
  // B moves down to index 0, and the removed item's keys must go with it: a leftover address key
  // would refuse A2 below.
  EXPECT_EQ((std::vector<std::string>{"B"}), Names(list));
  EXPECT_EQ(-1, list.FindByPath("A.rssitem"));
  list.Add(Feed("A2", "http://a/"));
  EXPECT_EQ((std::vector<std::string>{"B", "A2"}), Names(list));
}

TEST(SiteArray, Searches) {
  CSiteArrayRev2 list;
  AddAll(list,
         {Feed("A", "http://a/", "News\\"), Feed(WithTrail5C, "http://b/"), Keyword("A", "A 99")});
  // Paths are compared whole, folder included, so the bare "A.rssitem" is not found. Case counts
  // too: "a.keyword" is not "A.keyword".
  EXPECT_EQ(0, list.FindByPath("News\\A.rssitem"));
  EXPECT_EQ(1, list.FindByPath(CString(WithTrail5C) + ".rssitem"));
  EXPECT_EQ(-1, list.FindByPath("A.rssitem"));
  EXPECT_TRUE(list.ContainsPath("A.keyword"));
  EXPECT_FALSE(list.ContainsPath("a.keyword"));
  EXPECT_EQ(1, list.FindByUrl("http://b/"));
  EXPECT_EQ(2, list.FindByUrl("A 99"));
  EXPECT_TRUE(list.ContainsUrl("http://a/"));
  EXPECT_FALSE(list.ContainsUrl("http://c/"));
  // Items 0 and 2 share the Name "A", and the address tells them apart. In the last search the
  // name belongs to item 0 and the address to item 1; no single item has both, so the result is
  // -1.
  EXPECT_EQ(2, list.FindByNameAndUrl(Keyword("A", "A 99")));
  EXPECT_EQ(0, list.FindByNameAndUrl(Feed("A", "http://a/")));
  EXPECT_EQ(-1, list.FindByNameAndUrl(Feed("A", "http://b/")));
}

TEST(SiteArray, AssignmentReaddsEveryItemAndKeepsItsFolder) {
  CSiteArrayRev2 source("C:\\source\\");
  CSiteItemRev2 fetched = Feed("A", "http://a/");
  source.Add(fetched);
  fetched.NewestItemDate = COleDateTime(2005, 3, 1, 0, 0, 0);
  // SetAt gives the source a real date, since Add would have reset it. The copy shows 1970 again
  // below, because assignment sends each item through Add.
  source.SetAt(0, fetched);
  source.Add(Feed(Japanese, "http://j/"));

  CSiteArrayRev2 copy("C:\\copy\\");
  copy.Add(Feed("old", "http://old/"));
  // Assignment empties the target first and leaves its base folder alone, so a later Save of the
  // copy still goes to the copy's own folder.
  copy = source;
  EXPECT_EQ((std::vector<std::string>{"A", Japanese}), Names(copy));
  EXPECT_EQ(Epoch(), copy.GetAt(0).NewestItemDate);
  EXPECT_STREQ("C:\\copy\\", copy.GetBaseDir());
  // Refused, because the copied feed holds the address. The old feed's address went with the old
  // contents, so that one is taken and makes three.
  copy.Add(Feed("again", "http://j/"));
  EXPECT_EQ(2, copy.GetCount());
  copy.Add(Feed("old", "http://old/"));
  EXPECT_EQ(3, copy.GetCount());
}

TEST(SiteArray, BaseDirIsTheExecutablesFolderByDefault) {
  CSiteArrayRev2 list;
  EXPECT_STREQ(GetModuleDirectory(), list.GetBaseDir());
}

TEST(SiteArray, SortFeaturedFirstKeepsFeaturedEntriesAheadInTheirOrder) {
  CSiteArrayRev2 list;
  // The featured entries stand in the order b, folder, a, which no sorting by name or path would
  // give, so the result shows that they are moved to the front untouched. The last feed lies in a
  // folder whose name only begins like the featured one, so it is sorted with the rest.
  AddAll(list, {Feed("z", "http://1/"), Feed("b", "http://2/", Featured + "IT\\"),
                Feed("a", "http://3/"), Folder(Featured), Feed("a", "http://4/", Featured + "IT\\"),
                Folder("M\\"), Feed("x", "http://5/", CString(FeaturedBlogsFolder) + "X\\")});
  list.SortFeaturedFirst();
  // Among the rest, x comes after z although its Name is smaller: its Path, which starts with the
  // folder, decides the place.
  EXPECT_EQ((std::vector<std::string>{
                std::string(Featured + "IT\\b.rssitem"), std::string(Featured),
                std::string(Featured + "IT\\a.rssitem"), "M\\", "a.rssitem", "z.rssitem",
                std::string(CString(FeaturedBlogsFolder) + "X\\x.rssitem")}),
            Paths(list));
}

TEST(SiteArray, SortNewArrivalsFirstOrdersTheFavourites) {
  CSiteArrayRev2 list;
  // The arrivals stand in the order 3, 9, 5 and come out as 9, 5, 3, highest SiteId first, behind
  // their own folder entry. Then come the other folders and after them the remaining items by
  // Path, so "B\" stands between "A\" and the feed inside "A\".
  AddAll(list, {Feed("z", "http://z/"), NewArrival("n3", 3), Folder("B\\"),
                Feed("b", "http://b/", "A\\"), NewArrival("n9", 9), Folder("A\\"),
                Folder(NewArrivals), NewArrival("n5", 5), Keyword("k", "k 99")});
  list.SortNewArrivalsFirst();
  EXPECT_EQ((std::vector<std::string>{
                std::string(NewArrivals), std::string(NewArrivals + "n9.rssitem"),
                std::string(NewArrivals + "n5.rssitem"), std::string(NewArrivals + "n3.rssitem"),
                "A\\", "B\\", "A\\b.rssitem", "k.keyword", "z.rssitem"}),
            Paths(list));
}

TEST(SiteArray, SortNewArrivalsFirstKeepsEqualSiteIdsInTheirOrder) {
  CSiteArrayRev2 list;
  // The top item must move ahead of the three equal ones without changing their order, which takes
  // a stable sort.
  AddAll(list, {NewArrival("first", 4), NewArrival("second", 4), NewArrival("top", 8),
                NewArrival("third", 4)});
  list.SortNewArrivalsFirst();
  EXPECT_EQ((std::vector<std::string>{"top", "first", "second", "third"}), Names(list));
}

// Whatever order the favourites are in, sorting gives one result: the comparison is a strict
// weak order even where the list's own rules contradict themselves.
TEST(SiteArray, SortNewArrivalsFirstIgnoresTheStartingOrder) {
  const std::vector<CSiteItemRev2> items = {
      Folder(NewArrivals), NewArrival("n1", 1), NewArrival("n2", 2), Folder("0\\"),
      Folder("Z\\"), Feed("a", "http://a/"), Feed("c", "http://c/", "0\\")};
  // Checks the comparison over all 343 triples of the seven items: an item equals itself, swapped
  // arguments give the exact negative, and "before" carries over from a, b and b, c to a, c. The
  // standard sorts have undefined behaviour without such an order.
  for (const CSiteItemRev2& a : items) {
    EXPECT_EQ(0, CompareNewArrivalsFirst(a, a)) << a.Path;
    for (const CSiteItemRev2& b : items) {
      EXPECT_EQ(-CompareNewArrivalsFirst(b, a), CompareNewArrivalsFirst(a, b))
          << a.Path << " " << b.Path;
      for (const CSiteItemRev2& c : items) {
        if (CompareNewArrivalsFirst(a, b) < 0 && CompareNewArrivalsFirst(b, c) < 0) {
          EXPECT_LT(CompareNewArrivalsFirst(a, c), 0) << a.Path << " " << b.Path << " " << c.Path;
        }
      }
    }
  }
  // next_permutation visits all 5040 orders only when it starts from the ascending one, and it
  // returns false after the last.
  std::vector<int> order = {0, 1, 2, 3, 4, 5, 6};
  std::vector<std::string> first;
  do {
    CSiteArrayRev2 list;
    for (int i : order) list.Add(items[i]);
    list.SortNewArrivalsFirst();
    // Filled in the first round only; each later order must sort to the same paths.
    if (first.empty()) first = Paths(list);
    // ASSERT stops at the first order that differs, instead of reporting thousands.
    ASSERT_EQ(first, Paths(list));
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(SiteArray, SortingRebuildsTheIndexes) {
  CSiteArrayRev2 list;
  AddAll(list, {Feed("b", "http://b/"), Feed("a", "http://a/")});
  // Giving b the address of a and taking it away again drops a's claim on its address.
  list.SetAt(0, Feed("b", "http://a/"));
  list.SetAt(0, Feed("b", "http://b/"));
  list.SortFeaturedFirst();
  list.Add(Feed("c", "http://a/"));
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), Names(list));
}

// The path index answers FindByPath: it must follow every removal and change, also of items that
// share a path.
TEST(SiteArray, FindByPathFollowsRemovalsAndChanges) {
  CSiteArrayRev2 list("C:\\data\\");
  AddAll(list, {Feed("a", "http://a.example/"), Feed("b", "http://b.example/"), Feed("c", "http://c.example/")});
  // b and c each move down by one, so their keys in the index must be lowered too.
  list.RemoveAt(0);
  EXPECT_EQ(-1, list.FindByPath("a.rssitem"));
  EXPECT_EQ(0, list.FindByPath("b.rssitem"));
  EXPECT_EQ(1, list.FindByPath("c.rssitem"));
  list.SetAt(0, Feed("c", "http://c2.example/"));  // now two entries share "c.rssitem"
  EXPECT_EQ(-1, list.FindByPath("b.rssitem"));
  // With a shared path the lowest index is the answer.
  EXPECT_EQ(0, list.FindByPath("c.rssitem"));
  // The path key can't simply be dropped with the removed item, as the other entry still needs it.
  list.RemoveAt(0);
  EXPECT_EQ(0, list.FindByPath("c.rssitem")) << "the other entry with the path is found";
  // SetAt above replaced the only item with this address, so b may come back, at the end of the
  // list.
  list.Add(Feed("b", "http://b.example/"));
  EXPECT_EQ(1, list.FindByPath("b.rssitem"));
}

// Each case removes some of a, b, c and a second b of another address: the rest keep their order,
// every item is asked about once, in order, and both indexes follow the items that moved down.
TEST(SiteArray, RemoveWhereRemovesThePickedItemsAndRekeysTheRest) {
  struct Case {
    std::vector<int> removed;
    std::vector<std::string> kept;
    int path;  // where FindByPath finds "b.rssitem"
    int url;   // where FindByUrl finds the second b's address
  } const cases[] = {
      {{}, {"a", "b", "c", "b"}, 1, 3},
      {{0}, {"b", "c", "b"}, 0, 2},
      {{0, 2}, {"b", "b"}, 0, 1},
      {{1}, {"a", "c", "b"}, 2, 2},
      {{0, 1, 2}, {"b"}, 0, 0},
      {{3}, {"a", "b", "c"}, 1, -1},
      {{0, 1, 2, 3}, {}, -1, -1},
  };
  const std::vector<std::string> urls = {"http://a.example/", "http://b.example/", "http://c.example/",
                                         "http://b2.example/"};
  for (const Case& c : cases) {
    CSiteArrayRev2 list("C:\\data\\");
    AddAll(list, {Feed("a", urls[0].c_str()), Feed("b", urls[1].c_str()), Feed("c", urls[2].c_str()),
                  Feed("b", urls[3].c_str())});
    // The second b has the first one's Path but another address, and Add takes it. The cases below
    // count on all four being there.
    ASSERT_EQ(4, list.GetCount());
    std::vector<std::string> asked;
    const int nRemoved = list.RemoveWhere([&](const CSiteItemRev2& item, int index) {
      // The index passed in is the item's place before the call, also after earlier items were
      // picked. Were it the place after moving down, the list of questions would change from case
      // to case.
      asked.push_back(std::to_string(index) + " " + item.Url.GetString());
      return std::find(c.removed.begin(), c.removed.end(), index) != c.removed.end();
    });
    EXPECT_EQ((std::vector<std::string>{"0 " + urls[0], "1 " + urls[1], "2 " + urls[2], "3 " + urls[3]}), asked);
    EXPECT_EQ(static_cast<int>(c.removed.size()), nRemoved);
    EXPECT_EQ(c.kept, Names(list));
    EXPECT_EQ(c.path, list.FindByPath("b.rssitem"));
    EXPECT_EQ(c.url, list.FindByUrl(urls[3].c_str()));
    // Each address belongs to one item only, so a removed item's address must be gone even where
    // another item shares its path.
    for (int index : c.removed) EXPECT_FALSE(list.ContainsUrl(urls[static_cast<size_t>(index)].c_str())) << index;
  }
}

// Half of a long list goes in one call. The bound is far above what one pass needs; a RemoveAt
// for each item, rebuilding both indexes every time, takes minutes.
TEST(SiteArray, RemoveWhereOfHalfALongListIsLinear) {
  const int kItems = 40000;
  CSiteArrayRev2 list("C:\\data\\");
  for (int i = 0; i < kItems; ++i) {
    const CString name = std::to_string(i).c_str();
    list.Add(Feed(name, "http://feeds.example/" + name));
  }
  ASSERT_EQ(kItems, list.GetCount());
  // A steady clock, so a change of the system time during the test can't bend the measure.
  const auto begin = std::chrono::steady_clock::now();
  // The even indexes go, so "1" comes first. The last item moves from 39999 to 39999 / 2 = 19999,
  // which is kItems / 2 - 1.
  EXPECT_EQ(kItems / 2, list.RemoveWhere([](const CSiteItemRev2&, int index) { return index % 2 == 0; }));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  EXPECT_LT(seconds, 5.0);
  ASSERT_EQ(kItems / 2, list.GetCount());
  EXPECT_EQ("1", std::string(list.GetAt(0).Name));
  EXPECT_EQ(kItems / 2 - 1, list.FindByPath(CString(std::to_string(kItems - 1).c_str()) + ".rssitem"));
  EXPECT_EQ(-1, list.FindByUrl("http://feeds.example/0"));
}

TEST(SiteArray, AddNewTakesOnlyAddressesNotHeldByAnyKind) {
  CSiteArrayRev2 list("C:\\data\\");
  AddAll(list, {Feed("held", "http://held.example/"), Keyword("kw", "http://keyword.example/")});
  CSiteArrayRev2 other("C:\\other\\");
  AddAll(other, {Feed("new", "http://new.example/"), Feed("again", "http://held.example/"),
                 Feed("kw2", "http://keyword.example/")});
  // Stricter than Add: a keyword that holds the address also keeps a feed out, so kw2 is refused
  // where Add would take it. The result is the number of items taken.
  EXPECT_EQ(1, list.AddNew(other));
  EXPECT_EQ((std::vector<std::string>{"held", "kw", "new"}), Names(list));
}

// Names from outside: a real backslash becomes a full-width one; trail bytes 0x5C stay.
TEST(SiteItem, ANameFromOutsideKeepsNoFolderSeparator) {
  // Its second byte is 0x5F, not 0x5C, so the replacement brings in no new backslash byte.
  const CString wide = "\x81\x5f";  // ＼
  struct Case {
    CString name;
    CString kept;
  } cases[] = {
      {"plain", "plain"},
      {NewArrivals + "Planted", CString(NewArrivalsFolder) + wide + "Planted"},
      {"a\\b\\", "a" + wide + "b" + wide},
      {WithTrail5C, WithTrail5C},
      {CString(WithTrail5C) + "\\", CString(WithTrail5C) + wide},
      {"\\\\host", wide + wide + "host"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.kept, SiteNameFromOutside(c.name)) << c.name.GetString();
}
