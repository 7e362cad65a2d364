// The site-path rules as tables: composition and splitting (never inside a double-byte
// character), the reserved folders by tree and mode, prefix rewrites, new-folder names, the drop
// bands of a row, the colour commands, the names a rename may take, and the context menu's state.
#include "panel/dialogs/sitepath.h"

#include <gtest/gtest.h>

#include <string>

#include "panel/dialogs/sitetreectrl.h"
#include "panel/dialogs/sitetreewnd.h"
#include "tests/panel/dialogs/sitetree_fixture.h"

namespace {


// The second byte of ソ, 表 and 能 in Shift-JIS is 0x5C, the code of the backslash, so a search byte
// by byte would cut "表" in half. The table expects a cut after the last real backslash: "能力\ソ"
// gives the folder part "能力\" and the last component "ソ".
TEST(SitePath, SplitsAtBackslashesButNotInsideDoubleByteCharacters) {
  struct Case {
    const char* path;
    const char* folderPart;
    const char* last;
    const char* entryText;
  } cases[] = {
      {"A\\news.rssitem", "A\\", "news.rssitem", "news"},
      {"news.keyword", "", "news.keyword", "news"},
      {"foo.bar.rssitem", "", "foo.bar.rssitem", "foo.bar"},
      {"A\\B\\", "A\\B\\", "", ""},
      {"ソフト\\表示.rssitem", "ソフト\\", "表示.rssitem", "表示"},  // 0x5C as trail bytes
      {"能力\\ソ", "能力\\", "ソ", "ソ"},
      {"表", "", "表", "表"},
      {"ﾊﾝｶｸ\\ｶﾅ.rssitem", "ﾊﾝｶｸ\\", "ｶﾅ.rssitem", "ｶﾅ"},  // single-byte katakana
  };
  for (const Case& c : cases) {
    const CString path = Sjis(c.path);
    EXPECT_EQ(Str(Sjis(c.folderPart)), Str(FolderPartOf(path))) << c.path;
    EXPECT_EQ(Str(Sjis(c.last)), Str(LastComponentOf(path))) << c.path;
    // The entry text loses its last extension and no more, so "foo.bar.rssitem" becomes "foo.bar".
    // A path that ends in a backslash has an empty last component and therefore an empty entry
    // text.
    EXPECT_EQ(Str(Sjis(c.entryText)), Str(EntryTextOf(LastComponentOf(path)))) << c.path;
  }

  CString remainder;
  // Text after the last backslash is not a folder, so it comes back through the second argument
  // and the vector holds just the two folders in front of it.
  std::vector<CString> components = SplitFolderComponents(Sjis("ソフト\\能\\表示.rssitem"), &remainder);
  ASSERT_EQ(2u, components.size());
  EXPECT_EQ(Str(Sjis("ソフト")), Str(components[0]));
  EXPECT_EQ(Str(Sjis("能")), Str(components[1]));
  EXPECT_EQ(Str(Sjis("表示.rssitem")), Str(remainder));
  EXPECT_EQ(Str(Sjis("能")), Str(FolderTextOf(Sjis("ソフト\\能\\"))));
}

TEST(SitePath, ExtensionsAndImages) {
  EXPECT_STREQ(".keyword", EntryExtension(SITE_IMAGE_KEYWORD));
  EXPECT_STREQ(".rssitem", EntryExtension(SITE_IMAGE_FEED));
  // The bits from 8 upwards carry 99 here and must not change the image, so the kind has to be
  // read without them.
  EXPECT_EQ(SITE_IMAGE_KEYWORD, EntryImage(SITE_KIND_KEYWORD | (99 << 8)));
  EXPECT_EQ(SITE_IMAGE_FEED, EntryImage(SITE_KIND_RSS));
  // A coloured folder's image is its colour plus 3, provided the image list reaches that far. With
  // 10 images colour 6 gives 9, while colour 7 would need image 10 and falls back to the plain
  // folder image 2. With 3 images even colour 0 falls back; with 4 it gets image 3.
  struct Case {
    int colour, count, image;
  } cases[] = {{-1, 10, 2}, {0, 10, 3}, {6, 10, 9}, {7, 10, 2}, {0, 3, 2}, {0, 4, 3}, {-2, 10, 2}, {3, 0, 2}};
  for (const Case& c : cases)
    EXPECT_EQ(c.image, FolderImage(c.colour, c.count)) << c.colour << " of " << c.count;
  EXPECT_FALSE(IsFolderImage(0));
  EXPECT_FALSE(IsFolderImage(1));
  EXPECT_TRUE(IsFolderImage(2));
  EXPECT_TRUE(IsFolderImage(9));
}

// A path counts as reserved when it starts with the reserved folder's name and its backslash at
// the top of the tree. The bare name, a longer name such as "新着情報X" and the same folder below "A"
// are not reserved. The control changes its reserved folder with the mode, whereas the window twin
// reserves the new arrivals in both modes tested and the featured folder in neither.
TEST(SitePath, ReservedFoldersByTreeAndMode) {
  CSiteTreeCtrl ctrl;
  CSiteTreeWnd wnd;
  struct Case {
    const char* path;
    bool ctrl0, ctrl1, ctrl2, wnd0, wnd2;
  } cases[] = {
      {"新着情報\\映画.rssitem", true, false, false, true, true},
      {"新着情報\\", true, false, false, true, true},
      {"新着情報", false, false, false, false, false},
      {"新着情報X\\a.rssitem", false, false, false, false, false},
      {"特選ブログ情報\\商業\\ブログ.rssitem", false, false, true, false, false},
      {"特選ブログ情報\\", false, false, true, false, false},
      {"A\\新着情報\\a.rssitem", false, false, false, false, false},
      {"", false, false, false, false, false},
  };
  for (const Case& c : cases) {
    const CString path = Sjis(c.path);
    // The mode is changed on the same object between calls, so the answer must come from the
    // current mode and not from one remembered earlier. Neither tree has a window here.
    ctrl.Mode = 0;
    EXPECT_EQ(c.ctrl0, ctrl.IsReservedPath(path)) << c.path;
    ctrl.Mode = 1;
    EXPECT_EQ(c.ctrl1, ctrl.IsReservedPath(path)) << c.path;
    ctrl.Mode = 2;
    EXPECT_EQ(c.ctrl2, ctrl.IsReservedPath(path)) << c.path;
    wnd.Mode = 0;
    EXPECT_EQ(c.wnd0, wnd.IsReservedPath(path)) << c.path;
    wnd.Mode = 2;
    EXPECT_EQ(c.wnd2, wnd.IsReservedPath(path)) << c.path;
  }
}

// The old prefix includes its backslash, which keeps "AB\x.rssitem" and "A.rssitem" from matching
// "A\". Just the start of the path is replaced: "A\AB.rssitem" becomes "B\AB.rssitem" and the A in
// the entry name stays.
TEST(SitePath, PrefixRewriteTouchesOnlyPathsUnderTheOldFolder) {
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"A\\AB.rssitem", "B\\AB.rssitem"},
      {"A\\", "B\\"},
      {"A\\X\\y.keyword", "B\\X\\y.keyword"},
      {"C\\A.rssitem", "C\\A.rssitem"},
      {"AB\\x.rssitem", "AB\\x.rssitem"},
      {"A.rssitem", "A.rssitem"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, Str(ReplacePathPrefix(c.path, "A\\", "B\\"))) << c.path;
  // The new prefix contains the old one, so the rewrite must happen once and not search its own
  // result again. ソ also puts two 0x5C bytes in a row, the trail byte and the separator.
  EXPECT_EQ(Str(Sjis("表示\\ソ\\x.rssitem")),
            Str(ReplacePathPrefix(Sjis("ソ\\x.rssitem"), Sjis("ソ\\"), Sjis("表示\\ソ\\"))));
}

TEST(SitePath, RepathedFolderEntriesTakeTheirFolderName) {
  CSiteItemRev2 folder = FolderEntry("A\\");
  folder.Name = "A\\";  // as a colour entry of an older list names itself
  RepathItem(folder, Sjis("C\\表\\"));
  EXPECT_EQ(Str(Sjis("C\\表\\")), Str(folder.Path));
  EXPECT_EQ(Str(Sjis("表")), Str(folder.Name));
  // The feed shares its name with its old folder, so the move from A to B must change the folder
  // part of the path and leave the name alone.
  CSiteItemRev2 feed = FeedEntry("A\\A.rssitem", "http://127.0.0.1/a");
  RepathItem(feed, "B\\A.rssitem");
  EXPECT_EQ("A", Str(feed.Name)) << "an entry keeps its own name";
}

// The base name is used when it is free; otherwise the smallest free number from 2 upwards is
// added. The order of the siblings does not matter and gaps are filled: with the base name and
// "(3)" taken the result is "(2)", and with just "(2)" taken it is the base name.
TEST(SitePath, NewFolderNamesAmongSiblings) {
  const CString base = Sjis("新しいフォルダ");
  struct Case {
    std::vector<const char*> siblings;
    const char* expected;
  } cases[] = {
      {{}, "新しいフォルダ"},
      {{"ニュース"}, "新しいフォルダ"},
      {{"新しいフォルダ"}, "新しいフォルダ (2)"},
      {{"新しいフォルダ", "新しいフォルダ (2)"}, "新しいフォルダ (3)"},
      {{"新しいフォルダ (2)", "新しいフォルダ"}, "新しいフォルダ (3)"},
      {{"新しいフォルダ", "新しいフォルダ (3)"}, "新しいフォルダ (2)"},
      {{"新しいフォルダ (2)"}, "新しいフォルダ"},
  };
  for (const Case& c : cases) {
    std::vector<CString> siblings;
    for (const char* s : c.siblings)
      siblings.push_back(Sjis(s));
    EXPECT_EQ(Str(Sjis(c.expected)), Str(ChooseNewFolderName(siblings))) << c.expected;
  }
}

TEST(SitePath, DropBandsOfARow) {
  // The row covers y from 100 to 117. The top five pixels (100 to 104) give -1, the middle eight
  // (105 to 112) give 0 for a drop onto the row, and the bottom five (113 to 117) give 1. Points
  // above or below the row count as its nearer edge.
  const CRect row(10, 100, 200, 118);
  struct Case {
    int y, position;
  } cases[] = {{90, -1}, {100, -1}, {104, -1}, {105, 0}, {109, 0}, {112, 0}, {113, 1}, {117, 1}, {130, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(c.position, DropPositionInRow(row, CPoint(50, c.y))) << c.y;
}

TEST(SitePath, ColourCommands) {
  // Command 32010 means no colour, and from 32011 on the colour is the id minus 32011, so 32013 is
  // colour 2.
  struct Case {
    UINT id;
    int colour;
  } cases[] = {{32010, -1}, {32011, 0}, {32013, 2}, {32017, 6}};
  for (const Case& c : cases)
    EXPECT_EQ(c.colour, FolderColorOfCommand(c.id)) << c.id;
  // This is the way back, from a folder's image to its command: the id is the image plus 32008, so
  // the plain image 2 gives 32010.
  EXPECT_EQ(32010u, ColorCommandOfImage(2));
  EXPECT_EQ(32011u, ColorCommandOfImage(3));
  EXPECT_EQ(32017u, ColorCommandOfImage(9));
}

TEST(SitePath, RenamesTakePlainNamesOnly) {
  // Refused are names Windows cannot store as typed or would read as a path, drive or stream. 表
  // must pass although its second byte equals a backslash. The control character literals are
  // split before "b" because a hex escape takes in every hex digit that follows it, and b is one.
  struct Case {
    const char* name;
    bool plain;
  } cases[] = {
      {"ニュース", true},   {"表", true},        {"a b", true},       {"foo.bar", true},   {"新しいフォルダ (2)", true},
      {"", false},          {".", false},        {"..", false},       {"..\\x", false},    {"a\\b", false},
      {"a/b", false},       {"C:", false},       {"a:stream", false}, {"a*", false},       {"a?", false},
      {"a\"b", false},      {"<a>", false},      {"a|b", false},      {"a.", false},       {"a ", false},
      {"a\tb", false},     {"a\x01" "b", false}, {"a\x1F" "b", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.plain, IsPlainFolderName(Sjis(c.name))) << c.name;
  // A folder path is plain when it ends in a backslash and each component is a plain name. One
  // ".." anywhere spoils it, as do an entry name after the last backslash and an empty path.
  EXPECT_TRUE(IsPlainFolderPath(Sjis("ニュース\\表\\")));
  EXPECT_FALSE(IsPlainFolderPath(Sjis("..\\..\\Windows\\")));
  EXPECT_FALSE(IsPlainFolderPath(Sjis("A\\..\\")));
  EXPECT_FALSE(IsPlainFolderPath(Sjis("A\\x.rssitem")));
  EXPECT_FALSE(IsPlainFolderPath(""));
}

// The context menu's enabled items by node kind, hit, reserved path and mode.
TEST(SiteTreeMenu, StateOfTheControlsMenu) {
  // Without a hit just 32003 stays enabled, whatever node was passed. A reserved folder gets no
  // menu, but a reserved entry still gets one, and in mode 2 it also keeps 32002.
  struct Case {
    bool folder, hit, reserved;
    int mode;
    SiteTreeMenuState state;  // shown, 32001, 32002, 32003, 32006, 32005
  } cases[] = {
      {true, true, false, 0, {true, false, false, true, true, true}},
      {true, false, false, 0, {true, false, false, true, false, false}},
      {true, true, true, 0, {false, false, false, false, false, false}},
      {true, true, true, 2, {false, false, false, false, false, false}},
      {false, true, false, 0, {true, true, true, true, false, false}},
      {false, false, false, 0, {true, false, false, true, false, false}},
      {false, true, true, 0, {true, false, false, true, false, false}},
      {false, true, true, 2, {true, false, true, true, false, false}},
      {false, true, false, 2, {true, true, true, true, false, false}},
  };
  // The three flags print as digits, so a failure at a folder that is hit and not reserved reads
  // "110 mode 0".
  for (const Case& c : cases)
    EXPECT_TRUE(c.state == CSiteTreeCtrl::MenuStateFor(c.folder, c.hit, c.reserved, c.mode))
        << c.folder << c.hit << c.reserved << " mode " << c.mode;
}

TEST(SiteTreeMenu, StateOfTheWindowTwinsMenu) {
  // The twin differs from the control for reserved entries: mode 0 disables both 32001 and 32002,
  // mode 1 gives back 32002, and mode 2 gives back both.
  struct Case {
    bool folder, hit, reserved;
    int mode;
    SiteTreeMenuState state;
  } cases[] = {
      {true, true, true, 0, {true, false, false, true, true, true}},  // folders: no reserved test
      {true, false, false, 0, {true, false, false, true, false, false}},
      {false, true, true, 0, {true, false, false, true, false, false}},
      {false, true, true, 1, {true, false, true, true, false, false}},
      {false, true, true, 2, {true, true, true, true, false, false}},
      {false, false, false, 2, {true, false, false, true, false, false}},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(c.state == CSiteTreeWnd::MenuStateFor(c.folder, c.hit, c.reserved, c.mode))
        << c.folder << c.hit << c.reserved << " mode " << c.mode;
}

}  // namespace
