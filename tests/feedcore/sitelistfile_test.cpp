// The site-list file: field cutting, the written line, round trips, damaged lines, safe saving.
#include "feedcore/siteitem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "feedcore/sitelistline.h"
#include "tests/support/tempfolder.h"

namespace {

// Two file names, because one list can load and save either, and what happens to one must not
// affect the other.
const char Favorites[] = "favorite.rsssite";
const char SiteList[] = "regist.rsssite";

const char SiteName[] = "\x93\xfa\x96\x7b\x82\xcc\x83\x75\x83\x8d\x83\x4f";  // 日本のブログ
const char Keyword[] = "\x83\x5c\x83\x74\x83\x67";                           // ソフト (trail 0x5C)
const char FolderName[] = "\x8f\xee\x95\xf1";                                // 情報

COleDateTime Epoch() { return COleDateTime(1970, 1, 1, 0, 0, 0); }

CSiteItemRev2 Feed(const CString& name, const CString& url, const CString& folder = "") {
  CSiteItemRev2 item;
  // Kind is left at its default, which is a feed.
  item.Name = name;
  item.Url = url;
  item.Path = folder + name + ".rssitem";
  return item;
}

// Good lines around damaged ones: each good line must load whatever its neighbours hold.
std::string GoodLine(const std::string& name) {
  // Holds all thirteen fields with their default values. Name, address and path all come from the
  // one argument, so lines with different names never collide under the rules of Add.
  return "0\t" + name + "\thttp://" + name + "/\t" + name +
         ".rssitem\t1970/01/01 00:00:00\t"
         "1970/01/01 00:00:00\t808080\t-1\t0\t0\t0\t\t0\r\n";
}

void ExpectSameItem(const CSiteItemRev2& expected, const CSiteItemRev2& actual) {
  EXPECT_EQ(expected.Kind, actual.Kind);
  EXPECT_STREQ(expected.Name, actual.Name);
  EXPECT_STREQ(expected.Url, actual.Url);
  EXPECT_STREQ(expected.Path, actual.Path);
  // The dates are compared with 1970 and not with the expected item, because loading goes through
  // Add, which resets them whatever the file holds.
  EXPECT_EQ(Epoch(), actual.LastModified);
  EXPECT_EQ(Epoch(), actual.NewestItemDate);
  EXPECT_EQ(expected.FolderColor, actual.FolderColor);
  EXPECT_EQ(expected.SiteColor, actual.SiteColor);
  // Order needs its own check, as the equality of items ignores it.
  EXPECT_EQ(expected.Order, actual.Order);
  EXPECT_EQ(expected.SearchSite, actual.SearchSite);
  EXPECT_EQ(expected.SiteId, actual.SiteId);
  EXPECT_STREQ(expected.Extra, actual.Extra);
  EXPECT_EQ(expected.Hidden, actual.Hidden);
}

std::vector<std::string> Names(const CSiteArrayRev2& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.GetCount(); ++i) names.push_back(std::string(list.GetAt(i).Name));
  return names;
}

}  // namespace

// The function returns the field and cuts it, with its delimiter, from the line passed in. Quotes
// only shield the delimiter and stay in the field. Without a delimiter outside quotes, the whole
// line is returned and also left in place.
TEST(SiteListFile, NextFieldCutsAtDelimitersOutsideQuotes) {
  struct Case {
    const char* line;
    const char* field;
    const char* rest;
  } cases[] = {
      {"a\tb\tc", "a", "b\tc"},
      {"\ta", "", "a"},
      {"\"a\tb\"\tc", "\"a\tb\"", "c"},
      {"x\"a\tb\"y\tc", "x\"a\tb\"y", "c"},
      {"\"open\ta\tb", "\"open\ta\tb", "\"open\ta\tb"},  // never closed: the rest is one field
      {"last", "last", "last"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    CString line = c.line;
    EXPECT_STREQ(c.field, NextSiteListField('\t', line)) << c.line;
    EXPECT_STREQ(c.rest, line) << c.line;
  }
  // Asking again after the last field gives that field again, so a reader can't wait for the line
  // to become empty; it has to count its fields.
  CString last = "only";
  NextSiteListField('\t', last);
  EXPECT_STREQ("only", NextSiteListField('\t', last));
}

TEST(SiteListFile, SavedLineHoldsThirteenFieldsInOrder) {
  TestTempFolder folder;
  CSiteArrayRev2 list(folder.Path().c_str());
  CSiteItemRev2 item = Feed(SiteName, "http://a.example/rss", CString(FolderName) + "\\");
  // Written as one decimal number: 2 + 3 * 256 = 770.
  item.Kind = SITE_KIND_KEYWORD | (3 << 8);
  // Written as hexadecimal without a prefix: ff8000. The other numbers in the line are decimal.
  item.SiteColor = 0x00FF8000;
  item.FolderColor = 2;
  item.Order = 7;
  item.SearchSite = 5;
  item.SiteId = 1234;
  item.Extra = "x";
  item.Hidden = 1;
  list.Add(item);
  // Goes to the folder given to the constructor, whose path ends in a backslash.
  ASSERT_TRUE(list.Save(Favorites));
  // Compares raw bytes, so a changed separator, field order or line end shows here even if Load
  // would accept it.
  EXPECT_EQ(
      "770\t" + std::string(SiteName) + "\thttp://a.example/rss\t" + FolderName + "\\" + SiteName +
          ".rssitem\t1970/01/01 00:00:00\t1970/01/01 00:00:00\tff8000\t2\t7\t5\t1234\tx\t1\r\n",
      folder.ReadBytes(Favorites));
  // Save writes a temporary file next to the target and then puts it in the target's place, so
  // nothing of it may remain.
  EXPECT_FALSE(folder.Exists(std::string(Favorites) + ".tmp"));
}

TEST(SiteListFile, EverySavedItemLoadsBackInOrder) {
  TestTempFolder folder;
  CSiteArrayRev2 saved(folder.Path().c_str());
  CSiteItemRev2 folderEntry;
  folderEntry.Kind = SITE_KIND_FOLDER;
  folderEntry.Name = FolderName;
  folderEntry.Path = CString(FolderName) + "\\";
  folderEntry.FolderColor = 4;
  saved.Add(folderEntry);
  // Quotes that come in pairs must survive as they are, in the Name, the address, the Path and the
  // Extra field.
  CSiteItemRev2 quoted =
      Feed("The \"best\" blog", "http://q.example/?a=\"1\"", CString(FolderName) + "\\");
  quoted.SiteColor = 0x00FF8000;
  quoted.SiteId = 99;
  quoted.Extra = "\"kept\"";
  saved.Add(quoted);
  CSiteItemRev2 keyword;
  keyword.Kind = SITE_KIND_KEYWORD | (99 << 8);
  keyword.Name = Keyword;
  // The keyword ends in a byte 0x5C and a space follows, so reading byte by byte could take the
  // end of the word for a backslash.
  keyword.Url = CString(Keyword) + " " + FolderName;
  keyword.Path = CString(Keyword) + ".keyword";
  keyword.SearchSite = 7;
  // Zero differs from the default colour 0x808080, so a reader that treats zero as "not set" would
  // fail here.
  keyword.SiteColor = 0;
  keyword.Hidden = 1;
  keyword.Order = 3;
  saved.Add(keyword);
  ASSERT_TRUE(saved.Save(SiteList));

  CSiteArrayRev2 loaded(folder.Path().c_str());
  ASSERT_TRUE(loaded.Load(SiteList));
  // Stops here on a wrong count, because GetAt past the end would give default items and only
  // confuse the messages below.
  ASSERT_EQ(saved.GetCount(), loaded.GetCount());
  for (int i = 0; i < saved.GetCount(); ++i) {
    SCOPED_TRACE(i);
    ExpectSameItem(saved.GetAt(i), loaded.GetAt(i));
  }
}

TEST(SiteListFile, ReadingRules) {
  // Each case checks values that a default item does not have, except for the empty file, since
  // GetAt(0) on a list that loaded nothing returns a default item.
  struct Case {
    const char* name;
    std::string line;
    void (*expect)(const CSiteArrayRev2&);
  } cases[] = {
      {"an empty Path becomes the Name and a backslash",
       "0\tA\thttp://a/\t\t\t\t808080\t-1\t0\t0\t0\t\t0\n",
       [](const CSiteArrayRev2& l) { EXPECT_STREQ("A\\", l.GetAt(0).Path); }},
      {"a TAB between quotes stays in the Name",
       "0\t\"A\tB\"\thttp://a/\tA.rssitem\t\t\t808080\t-1\t0\t0\t0\t\t0\n",
       [](const CSiteArrayRev2& l) {
         // The quotes are kept as part of the Name, and the next field starts in its right place.
         EXPECT_STREQ("\"A\tB\"", l.GetAt(0).Name);
         EXPECT_STREQ("http://a/", l.GetAt(0).Url);
       }},
      {"a bare TAB in the Name shifts the later fields",
       "0\tA\tB\thttp://a/\tA.rssitem\t\t\t808080\t-1\t0\t0\t0\t\t0\n",
       [](const CSiteArrayRev2& l) {
         // The extra TAB makes "B" the address and moves the real address into the Path. The
         // reader can't detect this, so the writer has to keep TABs out of unquoted text.
         EXPECT_STREQ("A", l.GetAt(0).Name);
         EXPECT_STREQ("B", l.GetAt(0).Url);
         EXPECT_STREQ("http://a/", l.GetAt(0).Path);
       }},
      {"the colour is hexadecimal", "0\tA\thttp://a/\tA.rssitem\t\t\tff8000\t-1\t0\t0\t0\t\t0\n",
       [](const CSiteArrayRev2& l) { EXPECT_EQ(0x00FF8000u, l.GetAt(0).SiteColor); }},
      {"a short line repeats its last field", "2\tK\tK 99",
       [](const CSiteArrayRev2& l) {
         // After "2" and "K" only "K 99" is left with no TAB, so each later field reads that same
         // text. Where a number is wanted, text that does not start with a digit gives 0, hence
         // SiteId 0.
         EXPECT_EQ(2, l.GetAt(0).Kind);
         EXPECT_STREQ("K 99", l.GetAt(0).Url);
         EXPECT_STREQ("K 99", l.GetAt(0).Path);
         EXPECT_STREQ("K 99", l.GetAt(0).Extra);
         EXPECT_EQ(0, l.GetAt(0).SiteId);
       }},
      {"an empty file is an empty list", "",
       [](const CSiteArrayRev2& l) { EXPECT_EQ(0, l.GetCount()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder and list for each case, because Load adds to what a list already holds.
    TestTempFolder folder;
    folder.WriteBytes(SiteList, c.line);
    CSiteArrayRev2 list(folder.Path().c_str());
    ASSERT_TRUE(list.Load(SiteList));
    c.expect(list);
  }
}

TEST(SiteListFile, DamagedLinesNeverCostTheirNeighbours) {
  TestTempFolder folder;
  // Bad numbers and dates are read as defaults and the item stays; an open quote takes in the rest
  // of its own line but not the next one. Only a line without a name is dropped.
  folder.WriteBytes(
      SiteList,
      GoodLine("a") + "0\tshort\r\n" +  // too few fields
          GoodLine("b") + "zero\tbadnumber\thttp://n/\tn.rssitem\t\t\tzz\tx\ty\tz\tw\t\tq\r\n" +
          GoodLine("c") +
          "0\tbaddate\thttp://bd/\tbd.rssitem\t2005/13/45 "
          "99:99\tnever\t808080\t-1\t0\t0\t0\t\t0\r\n" +
          GoodLine("d") + "0\tunclosed \"quote\thttp://u/\tu.rssitem\t\t\t0\t0\t0\t0\t0\t\t0\r\n" +
          GoodLine("e") + "\r\n" +                              // no name: dropped
          "0\t\thttp://empty/\t\t\t\t0\t0\t0\t0\t0\t\t0\r\n" +  // no name: dropped
          GoodLine("f") + std::string(5000, 'x') + "\r\n" +     // one long field
          GoodLine("g") + "0\tunterminated\thttp://t/");        // no final line end
  CSiteArrayRev2 list(folder.Path().c_str());
  ASSERT_TRUE(list.Load(SiteList));
  std::vector<std::string> names = Names(list);
  for (const char* good : {"a", "b", "c", "d", "e", "f", "g", "unterminated"}) {
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), good)) << good;
  }
  // Eight names are listed above; the damaged lines that still have a name add short, badnumber,
  // baddate, the unclosed quote and the run of x, which makes 13. The two lines without a name are
  // not counted.
  EXPECT_EQ(13u, names.size());
  int badNumber = list.FindByPath("n.rssitem");
  ASSERT_NE(-1, badNumber);
  // "zero", "zz" and "q" hold no number, so each is read as 0. The colour becomes 0 too, not the
  // default grey.
  EXPECT_EQ(0, list.GetAt(badNumber).Kind);
  EXPECT_EQ(0u, list.GetAt(badNumber).SiteColor);
  EXPECT_EQ(0, list.GetAt(badNumber).Hidden);
}

TEST(SiteListFile, TabsLineBreaksAndOddQuotesNeverReachTheFile) {
  TestTempFolder folder;
  CSiteArrayRev2 saved(folder.Path().c_str());
  // The Name holds a TAB, a line feed and three quotes. The first two quotes form a pair and stay;
  // the third would shield the separators after it, so it is written as an apostrophe.
  CSiteItemRev2 outside =
      Feed("Tab\there, line\nbreak, \"quoted\" and \"odd", "http://a/\r\nInjected: 1", "News\\");
  outside.Extra = "\r";
  outside.SiteId = 42;
  saved.Add(outside);
  saved.Add(Feed("next", "http://next/"));
  ASSERT_TRUE(saved.Save(Favorites));

  CSiteArrayRev2 loaded(folder.Path().c_str());
  ASSERT_TRUE(loaded.Load(Favorites));
  ASSERT_EQ(2, loaded.GetCount());
  EXPECT_STREQ("Tab here, line break, \"quoted\" and 'odd", loaded.GetAt(0).Name);
  // Each character is replaced on its own, so CR and LF become two spaces. Left in, they would
  // have started a new line with text chosen by the feed.
  EXPECT_STREQ("http://a/  Injected: 1", loaded.GetAt(0).Url);
  // The Path is cleaned in the same way as the Name, so it still contains the Name after loading,
  // as SetAt requires.
  EXPECT_STREQ("News\\Tab here, line break, \"quoted\" and 'odd.rssitem", loaded.GetAt(0).Path);
  EXPECT_STREQ(" ", loaded.GetAt(0).Extra);
  // A field this late in the line comes out right only if nothing before it added or hid a
  // separator.
  EXPECT_EQ(42, loaded.GetAt(0).SiteId);
  ExpectSameItem(Feed("next", "http://next/"), loaded.GetAt(1));
  // The list in memory keeps what it was given.
  EXPECT_STREQ("http://a/\r\nInjected: 1", saved.GetAt(0).Url);
}

TEST(SiteListFile, LoadAddsToTheListUnderTheAddRules) {
  TestTempFolder folder;
  folder.WriteBytes(SiteList, GoodLine("a") + GoodLine("b"));
  CSiteArrayRev2 list(folder.Path().c_str());
  list.Add(Feed("held", "http://held/"));
  // Same address as the line for b, but another name: the address decides, so the line is refused
  // and b2 stays. The loaded items go behind those already held.
  list.Add(Feed("b2", "http://b/"));
  ASSERT_TRUE(list.Load(SiteList));
  EXPECT_EQ((std::vector<std::string>{"held", "b2", "a"}), Names(list));
}

TEST(SiteListFile, AMissingFileOrNoNameLeavesTheList) {
  TestTempFolder folder;
  CSiteArrayRev2 list(folder.Path().c_str());
  list.Add(Feed("held", "http://held/"));
  // A missing file is reported as false, though the list is left as it was and stays usable.
  EXPECT_FALSE(list.Load(SiteList));
  EXPECT_FALSE(list.Load(NULL));
  EXPECT_FALSE(list.Save(NULL));
  EXPECT_EQ((std::vector<std::string>{"held"}), Names(list));
}

TEST(SiteListFile, AFailedSaveKeepsTheOldFileWhole) {
  TestTempFolder folder;
  folder.WriteBytes(Favorites, GoodLine("old"));
  CSiteArrayRev2 list(folder.Path().c_str());
  list.Add(Feed("new", "http://new/"));
  // Share mode 0 shuts everyone else out, so the old file can't be replaced while the handle is
  // open. The list never called Load, so the refusal below comes from the failed replacement and
  // not from an earlier failed read.
  HANDLE held =
      CreateFileA(folder.PathOf(Favorites).c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  EXPECT_FALSE(list.Save(Favorites));
  // Closed before the check, as ReadBytes could not open the file either while it is held.
  CloseHandle(held);
  EXPECT_EQ(GoodLine("old"), folder.ReadBytes(Favorites));
  EXPECT_FALSE(folder.Exists(std::string(Favorites) + ".tmp"));

  // Here the failure comes earlier: with no folder, not even the temporary file can be created.
  CSiteArrayRev2 nowhere((folder.Path() + "missing\\").c_str());
  nowhere.Add(Feed("new", "http://new/"));
  EXPECT_FALSE(nowhere.Save(Favorites));
}

TEST(SiteListFile, ASaveReplacesTheOldFile) {
  TestTempFolder folder;
  folder.WriteBytes(Favorites, GoodLine("old") + GoodLine("older"));
  CSiteArrayRev2 list(folder.Path().c_str());
  list.Add(Feed("new", "http://new/"));
  ASSERT_TRUE(list.Save(Favorites));
  CSiteArrayRev2 loaded(folder.Path().c_str());
  ASSERT_TRUE(loaded.Load(Favorites));
  // The old lines are gone because the list never loaded them: Save writes the list as it is and
  // merges nothing.
  EXPECT_EQ((std::vector<std::string>{"new"}), Names(loaded));
}

// A quote or a TAB is never a trail byte, so a lone lead byte before one (a name from an EUC-JP
// feed ends in one, and so can a line edited by hand) must not hide it from the writer.
TEST(SiteListFile, ALeadByteBeforeAQuoteOrATabRoundTrips) {
  struct Case {
    const char* name;
    const char* loaded;
  } cases[] = {
      {"pair \x8f\"quoted\"", "pair \x8f\"quoted\""},
      {"odd \x8f\"", "odd \x8f'"},
      {"\"a\" and odd \x81\"", "\"a\" and odd \x81'"},
      {"tab \x8f\tafter", "tab \x8f after"},
      {"ends in \x8f", "ends in \x8f"},
  };
  for (const Case& c : cases) {
    TestTempFolder folder;
    CSiteArrayRev2 saved(folder.Path().c_str());
    // The name is also part of the Path, so both fields must come through the writer.
    saved.Add(Feed(c.name, "http://a/"));
    saved.Add(Feed("next", "http://next/"));
    ASSERT_TRUE(saved.Save(Favorites)) << c.name;
    CSiteArrayRev2 loaded(folder.Path().c_str());
    ASSERT_TRUE(loaded.Load(Favorites));
    ASSERT_EQ(2, loaded.GetCount()) << c.name;
    EXPECT_STREQ(c.loaded, loaded.GetAt(0).Name);
    // Fails if the lead byte swallowed the separator after the Name, since the address would then
    // be read as part of it.
    EXPECT_STREQ("http://a/", loaded.GetAt(0).Url) << c.name;
    ExpectSameItem(Feed("next", "http://next/"), loaded.GetAt(1));
  }
}

// A backup tool or an editor may hold the file while the program starts.
TEST(SiteListFile, AFileHeldForReadingByAnotherLoads) {
  TestTempFolder folder;
  folder.WriteBytes(Favorites, GoodLine("a") + GoodLine("b"));
  // Others may open the file for reading but not for writing. Load must therefore ask for read
  // access only, and must itself allow other readers, because this handle already reads.
  HANDLE held = CreateFileA(folder.PathOf(Favorites).c_str(), GENERIC_READ, FILE_SHARE_READ, NULL,
                            OPEN_EXISTING, 0, NULL);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  CSiteArrayRev2 list(folder.Path().c_str());
  EXPECT_TRUE(list.Load(Favorites));
  CloseHandle(held);
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), Names(list));
}

// Only a missing file counts as missing: one that is there but cannot be read is never replaced
// by the list that could not read it, even once the file is free again.
// The favourites file with one line, and a list that tried to load it while another program held
// it without sharing.
void LoadFavoritesHeldByAnother(TestTempFolder& folder, CSiteArrayRev2& list) {
  folder.WriteBytes(Favorites, GoodLine("kept"));
  // Share mode 0, so even opening for reading fails. The file exists but can't be read, which is
  // different from a missing one.
  HANDLE held = CreateFileA(folder.PathOf(Favorites).c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL,
                            OPEN_EXISTING, 0, NULL);
  // ASSERT only leaves this helper, not the test that called it, so each caller checks
  // HasFatalFailure afterwards.
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  EXPECT_FALSE(list.Load(Favorites));
  CloseHandle(held);
}

TEST(SiteListFile, AFileThatCouldNotBeReadIsNeverSavedOver) {
  TestTempFolder folder;
  CSiteArrayRev2 list(folder.Path().c_str());
  LoadFavoritesHeldByAnother(folder, list);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  list.Add(Feed("new", "http://new/"));
  // The handle is closed by now and the file could be replaced; the refusal comes from the list
  // remembering its failed Load. Saving would have lost the line "kept", which the list never saw.
  EXPECT_FALSE(list.Save(Favorites));
  EXPECT_EQ(GoodLine("kept"), folder.ReadBytes(Favorites));
  // The same list still saves its other file, and a missing file is simply written.
  EXPECT_FALSE(list.Load(SiteList));
  // The memory of a failed read belongs to one file name, and a missing file does not set it, so a
  // first save can create the file.
  EXPECT_TRUE(list.Save(SiteList));
  EXPECT_TRUE(folder.Exists(SiteList));
}

// The panel keeps such copies of its lists while a sheet edits them, and saves them if the session
// ends meanwhile: a copy knows the file that its source could not read.
TEST(SiteListFile, AnExactCopyOfAListThatCouldNotReadItsFileNeverSavesOverIt) {
  TestTempFolder folder;
  CSiteArrayRev2 list(folder.Path().c_str());
  LoadFavoritesHeldByAnother(folder, list);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  list.Add(Feed("new", "http://new/"));
  CSiteArrayRev2 copy(folder.Path().c_str());
  // The copy never called Load itself; it can know of the failed read only if AssignExactly takes
  // that over along with the items.
  copy.AssignExactly(list);
  ASSERT_EQ((std::vector<std::string>{"new"}), Names(copy));
  EXPECT_FALSE(copy.Save(Favorites));
  EXPECT_EQ(GoodLine("kept"), folder.ReadBytes(Favorites));
  EXPECT_TRUE(copy.Save(SiteList)) << "the copy saves the other file";
}
