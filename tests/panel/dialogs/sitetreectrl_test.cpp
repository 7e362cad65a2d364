// The site tree control on a real tree window inside a dialog, driven by the messages the control
// and the user send: filling in each mode, lookups both ways, the context menu, deleting, label
// edits ended by Enter and Esc, renames and folder colours, drops through the drop handler and
// the renumbering order. A screenshot of the filled tree with its open menu is saved as
// sitetree_menu.bmp beside the test.
#include "panel/dialogs/sitetreectrl.h"

#include <gtest/gtest.h>

#include <string>

#include "panel/drawing/menuex.h"
#include "resources/resource.h"
#include "tests/panel/dialogs/sitetree_fixture.h"
#include "tests/support/tempfolder.h"

namespace {

using Texts = std::vector<std::string>;


using CRecordingSiteTreeCtrl = CRecordingTree<CSiteTreeCtrl>;

// Holds a list, a tree and its host dialog for each test. A test opens the tree in a mode, sets
// the menu target with MenuAt, sends a command and then checks both the tree and the list, since
// an edit has to reach both. The host refers to the tree and is therefore declared after it.
// TearDown destroys the window while the list and the image lists it uses still exist.
class SiteTreeCtrlTest : public ::testing::Test {
protected:
  void SetUp() override {
    AddFixtureSites(list);
    ASSERT_TRUE(LoadSiteImages(treeImages, IDB_SITETREE_IMAGES));
    ASSERT_TRUE(LoadSiteImages(menuImages, IDB_SITEMENU_IMAGES));
    // Ten images are needed for the colours: 0 and 1 for entries, 2 for the plain folder and 3 to
    // 9 for colours 0 to 6.
    ASSERT_EQ(10, treeImages.GetImageCount());
  }
  void TearDown() override {
    if (host.m_hWnd != NULL)
      host.DestroyWindow();
  }
  // The mode must be set before Fill, which chooses the entries to show by it. The tree works on
  // the test's own list, so commands change that list directly. To open a second time, destroy the
  // host window first. A failed ASSERT in here leaves this helper but not the test that called it.
  void Open(int mode) {
    ASSERT_TRUE(host.Open());
    tree.Mode = mode;
    tree.SetImageList(&treeImages, TVSIL_NORMAL);
    tree.TreeImages = &treeImages;
    tree.MenuImages = &menuImages;
    tree.Fill(&list);
    ExpandAll(tree);
  }
  // A fresh control filled from the list, as the dialogs show it again.
  void Refill() {
    // Rebuilds the nodes from the list alone, so a change that was made in the tree but not stored
    // in the list shows up as a difference.
    tree.DeleteAllItems();
    tree.Fill(&list);
    ExpandAll(tree);
  }
  // Folder paths need their closing backslash and entry paths their extension; a path that is not
  // shown gives NULL.
  HTREEITEM Node(const char* path) const { return tree.FindItemByPath(Sjis(path)); }
  // Stands in for the right click that normally sets both members. For a click below the rows the
  // node is still the first top node, so the commands must tell a miss by the point and not by the
  // node.
  void MenuAt(HTREEITEM hNode) {
    tree.MenuPoint = hNode != NULL ? RowCentre(tree, hNode) : BelowTheLastRow();
    tree.MenuNode = hNode != NULL ? hNode : tree.GetRootItem();
  }
  CPoint BelowTheLastRow() const {
    HTREEITEM hLast = tree.GetRootItem();
    for (HTREEITEM h = hLast; h != NULL; h = tree.GetNextVisibleItem(h))
      hLast = h;
    CRect row, client;
    tree.GetItemRect(hLast, &row, FALSE);
    tree.GetClientRect(&client);
    // Without free space the point would lie outside the client area and the tests for a miss
    // would prove nothing.
    EXPECT_LT(row.bottom + 4, client.bottom) << "the tree has room below its rows";
    return CPoint(5, row.bottom + 4);
  }
  // Sent as a menu choice arrives, with the high word of wParam 0. Pumping then delivers what the
  // command posted.
  void Command(UINT id) {
    tree.SendMessage(WM_COMMAND, id, 0);
    PumpMessages();
  }
  // The key is posted and not sent, because only queued messages pass through PreTranslateMessage,
  // where the tree catches Enter and Esc. The assertion stops the helper when no label edit is
  // open.
  void KeyToEdit(UINT vk) {
    HWND hEdit = reinterpret_cast<HWND>(tree.SendMessage(TVM_GETEDITCONTROL));
    ASSERT_NE(nullptr, hEdit);
    ::PostMessageA(hEdit, WM_KEYDOWN, vk, 0);
    PumpMessages();
  }
  // Replaces the whole text of the open edit without ending it; KeyToEdit must follow to accept or
  // cancel.
  void TypeIntoEdit(const char* utf8) {
    HWND hEdit = reinterpret_cast<HWND>(tree.SendMessage(TVM_GETEDITCONTROL));
    ASSERT_NE(nullptr, hEdit);
    ::SetWindowTextA(hEdit, Sjis(utf8));
  }

  // The path must be in the list, since the index found is used without a check.
  int Order(const char* path) const { return list.GetAt(FindEntry(list, path)).Order; }

  CSiteArrayRev2 list;
  CRecordingSiteTreeCtrl tree;
  CTreeHostDialog host{tree};
  CImageList treeImages, menuImages;
};

TEST_F(SiteTreeCtrlTest, FavouritesFillShowsFoldersEntriesAndColoursWithoutNewArrivals) {
  Open(0);
  // The top nodes stand in the order in which the list first mentions them. 音楽 and 特選ブログ情報 appear
  // although no folder entry names them, and the new arrivals are left out in this mode.
  EXPECT_EQ((Texts{S("ニュース"), S("音楽"), S("天気"), "foo.bar", S("特選ブログ情報")}), ChildTexts(tree, NULL));
  HTREEITEM hNews = Node("ニュース\\");
  ASSERT_NE(nullptr, hNews);
  EXPECT_EQ((Texts{S("技術"), S("ソフト"), S("能力")}), ChildTexts(tree, hNews));
  // Colour 2 plus 3 gives image 5.
  EXPECT_EQ(5, tree.GetNodeImage(hNews)) << "colour 2";
  EXPECT_EQ(3, tree.GetNodeImage(Node("ニュース\\技術\\"))) << "colour 0";
  EXPECT_EQ(2, tree.GetNodeImage(Node("音楽\\")));
  EXPECT_EQ(SITE_IMAGE_KEYWORD, tree.GetNodeImage(Node("ニュース\\ソフト.keyword")));
  EXPECT_EQ(SITE_IMAGE_FEED, tree.GetNodeImage(Node("ニュース\\能力.rssitem")));
  EXPECT_EQ(nullptr, Node("新着情報\\映画.rssitem"));
  EXPECT_EQ(nullptr, Node("ニュース\\ソフト.rssitem")) << "the keyword entry is not a feed entry";

  // Every entry shown is found by its path, and the node found gives that path back.
  for (int i = 0; i < list.GetCount(); ++i) {
    const CSiteItemRev2 item = list.GetAt(i);
    // Mode 0 does not show these entries, so there is no node to look up.
    if (IsUnderNewArrivals(item.Path))
      continue;
    HTREEITEM hNode = tree.FindItemByPath(item.Path);
    ASSERT_NE(nullptr, hNode) << item.Path;
    EXPECT_EQ(Str(item.Path), Str(tree.GetItemPath(hNode)));
    EXPECT_EQ(reinterpret_cast<DWORD_PTR>(hNode), tree.GetItemData(hNode)) << "item data is the node itself";
    int image, selected;
    tree.GetItemImage(hNode, image, selected);
    // Equal images keep the icon from changing when the node is selected.
    EXPECT_EQ(image, selected);
  }
  EXPECT_EQ("", Str(tree.GetItemPath(NULL)));
  EXPECT_EQ(nullptr, Node("ニュース\\技術\\表示.keyword"));
  // The start of a folder name must not be taken for the folder.
  EXPECT_EQ(nullptr, Node("ニュ"));
}

TEST_F(SiteTreeCtrlTest, NewArrivalsViewAndSiteListFills) {
  Open(1);
  EXPECT_EQ((Texts{S("新着情報")}), ChildTexts(tree, NULL));
  EXPECT_NE(nullptr, Node("新着情報\\映画.rssitem"));
  // The same tree object is attached to a new window below, so the old one has to go first.
  host.DestroyWindow();

  CSiteItemRev2 hidden = FeedEntry("特選ブログ情報\\商業\\隠れ.rssitem", "http://127.0.0.1/hidden.xml");
  hidden.Hidden = 1;
  list.Add(hidden);
  Open(2);
  // Mode 2 shows the five top nodes of mode 0 and the new arrivals folder as well.
  EXPECT_EQ(6u, ChildTexts(tree, NULL).size());
  EXPECT_NE(nullptr, Node("新着情報\\映画.rssitem"));
  EXPECT_EQ((Texts{S("ブログ")}), ChildTexts(tree, Node("特選ブログ情報\\商業\\"))) << "hidden entries add nothing";
}

TEST_F(SiteTreeCtrlTest, NewArrivalsViewIgnoresCommandsKeysAndDrops) {
  Open(1);
  HTREEITEM hFilm = Node("新着情報\\映画.rssitem");
  ASSERT_NE(nullptr, hFilm);
  tree.SelectItem(hFilm);
  tree.SendMessage(WM_KEYDOWN, VK_DELETE, 0);
  MenuAt(hFilm);
  Command(ID_SITETREE_DELETESITE);
  Command(ID_SITETREE_NEWFOLDER);
  SendBeginDrag(tree, hFilm);
  // The drag is refused at its start, so no later mouse message can turn into a drop.
  EXPECT_EQ(nullptr, tree.DragNode);
  EXPECT_EQ(10, list.GetCount());
  EXPECT_EQ(1u, ChildTexts(tree, NULL).size());
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(SiteTreeCtrlTest, DeletingEntriesAndFoldersInTheFavourites) {
  Open(0);
  // One of two entries: the folder gets its entry, once.
  list.RemoveAt(FindEntry(list, "ニュース\\"));
  MenuAt(Node("ニュース\\能力.rssitem"));
  Command(ID_SITETREE_DELETESITE);
  EXPECT_EQ(-1, FindEntry(list, "ニュース\\能力.rssitem"));
  EXPECT_EQ(nullptr, Node("ニュース\\能力.rssitem"));
  // The folder's own entry was removed above, so this one was created by the deletion.
  ASSERT_NE(-1, FindEntry(list, "ニュース\\"));
  MenuAt(Node("ニュース\\ソフト.keyword"));
  Command(ID_SITETREE_DELETESITE);
  int folderEntries = 0;
  // Counts the entries for the folder after a second deletion in it. An entry that exists must be
  // reused, so the count stays at 1.
  for (int i = 0; i < list.GetCount(); ++i)
    folderEntries += list.GetAt(i).Path == Sjis("ニュース\\");
  EXPECT_EQ(1, folderEntries) << "no second entry for the same folder";

  std::vector<RecordedMessage> status = host.Received(WM_SITETREE_STATUS);
  ASSERT_EQ(2u, status.size());
  EXPECT_EQ(S("『能力』"), status[0].text);
  // The control sends just the text; a copy of the deleted entry belongs to the window twin.
  EXPECT_FALSE(status[0].hasItem);

  // A folder takes its whole subtree along.
  MenuAt(Node("ニュース\\"));
  Command(ID_SITETREE_DELETEFOLDER);
  EXPECT_EQ(S("『ニュース』フォルダ"), host.Received(WM_SITETREE_STATUS).back().text);
  for (int i = 0; i < list.GetCount(); ++i)
    EXPECT_FALSE(PathStartsWith(list.GetAt(i).Path, Sjis("ニュース\\"))) << list.GetAt(i).Path;
  EXPECT_EQ(S("音楽"), Str(tree.GetItemText(tree.GetSelectedItem()))) << "the next sibling is selected";

  // The last entry of a folder leaves no folder entry behind.
  MenuAt(Node("音楽\\港町カフェ日記.rssitem"));
  Command(ID_SITETREE_DELETESITE);
  EXPECT_EQ(-1, FindEntry(list, "音楽\\"));
  EXPECT_NE(-1, FindEntry(list, "新着情報\\映画.rssitem")) << "the reserved entries stay";
}

TEST_F(SiteTreeCtrlTest, DeleteKeyDeletesTheSelectionButNotTheSampleFeed) {
  // This is the address of 天気.rssitem, so that feed is the protected one and the key must leave it
  // in place without a status message.
  tree.SampleFeedUrl = "http://127.0.0.1/tenki.xml";
  Open(0);
  tree.SendMessage(WM_KEYDOWN, VK_DELETE, 0);  // nothing selected
  EXPECT_EQ(10, list.GetCount());
  tree.SelectItem(Node("天気.rssitem"));
  tree.SendMessage(WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_NE(-1, FindEntry(list, "天気.rssitem"));
  EXPECT_TRUE(host.Received(WM_SITETREE_STATUS).empty());
  tree.SelectItem(Node("foo.bar.rssitem"));
  // The key acts on the selected node, whereas the menu commands use MenuNode and MenuPoint.
  tree.SendMessage(WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(-1, FindEntry(list, "foo.bar.rssitem"));
  ASSERT_EQ(1u, host.Received(WM_SITETREE_STATUS).size());
  EXPECT_EQ(S("『foo.bar』"), host.Received(WM_SITETREE_STATUS)[0].text);
}

// In mode 2 a featured site is marked hidden and stays in the list, while other sites are removed
// from it. The refill at the end shows that neither comes back into the tree.
TEST_F(SiteTreeCtrlTest, SiteListHidesFeaturedSitesAndRemovesOthers) {
  Open(2);
  HTREEITEM hBlog = Node("特選ブログ情報\\商業\\ブログ.rssitem");
  ASSERT_NE(nullptr, hBlog);
  MenuAt(hBlog);
  Command(ID_SITETREE_DELETESITE);
  const int index = FindEntry(list, "特選ブログ情報\\商業\\ブログ.rssitem");
  ASSERT_NE(-1, index) << "kept, hidden";
  EXPECT_EQ(1, list.GetAt(index).Hidden);
  MenuAt(Node("天気.rssitem"));
  Command(ID_SITETREE_DELETESITE);
  EXPECT_EQ(-1, FindEntry(list, "天気.rssitem"));
  Refill();
  EXPECT_EQ(nullptr, Node("特選ブログ情報\\商業\\ブログ.rssitem"));
  EXPECT_EQ(nullptr, Node("天気.rssitem"));
}

TEST_F(SiteTreeCtrlTest, NewFolderEndedByEnterKeepsTheTypedNameAndByEscIsRemoved) {
  Open(0);
  HTREEITEM hNews = Node("ニュース\\");
  MenuAt(Node("ニュース\\能力.rssitem"));  // an entry: the folder is its parent
  Command(ID_SITETREE_NEWFOLDER);
  // The new node exists in the tree while its label is edited, but its entry is looked for in the
  // list after Enter.
  ASSERT_NE(nullptr, tree.NewFolderNode);
  EXPECT_EQ(4, tree.EditMode);
  EXPECT_EQ(S("新しいフォルダ"), Str(tree.GetItemText(tree.NewFolderNode)));
  EXPECT_EQ(hNews, tree.GetParentItem(tree.NewFolderNode));
  TypeIntoEdit("経済");
  KeyToEdit(VK_RETURN);
  EXPECT_EQ(0, tree.SendMessage(TVM_GETEDITCONTROL)) << "Enter ends the edit";
  EXPECT_EQ(nullptr, tree.NewFolderNode) << "the node is forgotten once its edit ends";
  const int index = FindEntry(list, "ニュース\\経済\\");
  ASSERT_NE(-1, index);
  EXPECT_EQ(SITE_KIND_FOLDER, list.GetAt(index).Kind);
  EXPECT_EQ(S("経済"), Str(list.GetAt(index).Name));
  EXPECT_EQ(-1, list.GetAt(index).FolderColor);

  // Enter and Esc reach the dialog again once no edit is open.
  MSG enter = {tree.m_hWnd, WM_KEYDOWN, VK_RETURN, 0};
  // The key must be passed on when no edit is open, or Enter would stop working in the dialog
  // around the tree.
  EXPECT_FALSE(tree.PreTranslateMessage(&enter));

  const int count = list.GetCount();
  MenuAt(Node("ニュース\\"));
  Command(ID_SITETREE_NEWFOLDER);
  EXPECT_EQ(S("新しいフォルダ"), Str(tree.GetItemText(tree.NewFolderNode)));
  MenuAt(Node("ニュース\\"));
  KeyToEdit(VK_ESCAPE);
  // If Esc had left the first node behind, this folder would have been named "新しいフォルダ (2)".
  Command(ID_SITETREE_NEWFOLDER);  // a second one while nothing is open: named after its siblings
  HTREEITEM hSecond = tree.NewFolderNode;
  ASSERT_NE(nullptr, hSecond);
  EXPECT_EQ(S("新しいフォルダ"), Str(tree.GetItemText(hSecond))) << "the cancelled folder was removed";
  KeyToEdit(VK_ESCAPE);
  // Two cancelled folders must leave no entry in the list, and the tree shows just 経済 as an
  // addition.
  EXPECT_EQ(count, list.GetCount());
  EXPECT_EQ((Texts{S("技術"), S("ソフト"), S("能力"), S("経済")}), ChildTexts(tree, hNews));
  EXPECT_FALSE(tree.PreTranslateMessage(&enter));

  // Names among siblings, at the top when nothing is hit.
  MenuAt(NULL);
  Command(ID_SITETREE_NEWFOLDER);
  TypeIntoEdit("新しいフォルダ");
  KeyToEdit(VK_RETURN);
  MenuAt(NULL);
  Command(ID_SITETREE_NEWFOLDER);
  // The plain name was accepted just before at the same level, so the next proposal takes number
  // 2.
  EXPECT_EQ(S("新しいフォルダ (2)"), Str(tree.GetItemText(tree.NewFolderNode)));
  EXPECT_EQ(nullptr, tree.GetParentItem(tree.NewFolderNode));
  // Enter without typing accepts the proposed name.
  KeyToEdit(VK_RETURN);
  EXPECT_NE(-1, FindEntry(list, "新しいフォルダ (2)\\"));
}

TEST_F(SiteTreeCtrlTest, RenamingAFolderRewritesEveryPathUnderItAndItsColourEntry) {
  TestTempFolder base;
  CSiteArrayRev2 onDisk(base.Path().c_str());
  AddFixtureSites(onDisk);
  // This feed carries the old folder's name but lives elsewhere, so the rename must not touch it.
  onDisk.Add(FeedEntry("音楽\\ニュース.rssitem", "http://127.0.0.1/c.xml"));
  // A real directory with the folder's name lets the test see that a rename moves it on disk too.
  ASSERT_TRUE(::CreateDirectoryA((base.Path() + Str(Sjis("ニュース"))).c_str(), NULL));
  Open(0);
  // Open filled the tree from the fixture's list; from here on it works on the list with a folder
  // on disk.
  tree.DeleteAllItems();
  tree.Fill(&onDisk);
  ExpandAll(tree);

  MenuAt(Node("ニュース\\"));
  Command(ID_SITETREE_RENAMEFOLDER);
  EXPECT_EQ(5, tree.EditMode);
  // The path before the edit is kept, because it is the prefix that has to be replaced once the
  // new name is known.
  EXPECT_EQ(S("ニュース\\"), Str(tree.OldPath));
  TypeIntoEdit("話題");
  KeyToEdit(VK_RETURN);
  const struct {
    const char* path;
    bool present;
  } expected[] = {
      {"話題\\", true}, {"話題\\技術\\", true}, {"話題\\技術\\表示.rssitem", true}, {"話題\\ソフト.keyword", true},
      {"話題\\能力.rssitem", true}, {"音楽\\ニュース.rssitem", true}, {"ニュース\\", false},
      {"ニュース\\技術\\表示.rssitem", false},
  };
  for (const auto& e : expected)
    EXPECT_EQ(e.present, FindEntry(onDisk, e.path) != -1) << e.path;
  EXPECT_EQ(2, onDisk.GetAt(FindEntry(onDisk, "話題\\")).FolderColor);
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA((base.Path() + Str(Sjis("話題"))).c_str()))
      << "the folder on disk moved along";

  tree.DeleteAllItems();
  tree.Fill(&onDisk);
  EXPECT_EQ(nullptr, tree.FindItemByPath(Sjis("ニュース\\"))) << "nothing reappears at the old place";
  EXPECT_EQ(5, tree.GetNodeImage(tree.FindItemByPath(Sjis("話題\\"))));
  ::RemoveDirectoryA((base.Path() + Str(Sjis("話題"))).c_str());
}

TEST_F(SiteTreeCtrlTest, RenamesThatAreNotPlainNamesOrTakeTheNewArrivalsNameAreRefused) {
  Open(0);
  // The first three are not plain names. The last two begin with the name of the new arrivals
  // folder, and a longer name such as "新着情報2" is refused as well.
  const char* refused[] = {"..", "a\\b", "C:", "新着情報", "新着情報2"};
  for (const char* name : refused) {
    MenuAt(Node("音楽\\"));
    Command(ID_SITETREE_RENAMEFOLDER);
    TypeIntoEdit(name);
    KeyToEdit(VK_RETURN);
    // The folder must still be found at its old path in the tree, and its entry in the list, after
    // each attempt.
    EXPECT_NE(nullptr, Node("音楽\\")) << name;
    EXPECT_NE(-1, FindEntry(list, "音楽\\港町カフェ日記.rssitem")) << name;
  }
  EXPECT_EQ(10, list.GetCount());
  // Reserved folders are not edited in place at all.
  HWND hEdit = reinterpret_cast<HWND>(tree.SendMessage(TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(Node("特選ブログ情報\\"))));
  EXPECT_NE(nullptr, hEdit) << "only mode 0's new arrivals are reserved here";
  // TRUE cancels the edit, so the label stays as it was before the window is destroyed.
  tree.SendMessage(TVM_ENDEDITLABELNOW, TRUE);
  host.DestroyWindow();
  Open(2);
  hEdit = reinterpret_cast<HWND>(tree.SendMessage(TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(Node("特選ブログ情報\\"))));
  // In mode 2 the featured folder is reserved, so the tree refuses the edit and the control
  // returns no edit window.
  EXPECT_EQ(nullptr, hEdit);
  hEdit = reinterpret_cast<HWND>(tree.SendMessage(TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(Node("天気.rssitem"))));
  EXPECT_EQ(nullptr, hEdit) << "entries are not edited in place";
}

TEST_F(SiteTreeCtrlTest, EditCommandPostsEntriesAndRenamesFolders) {
  Open(0);
  HTREEITEM hCafe = Node("音楽\\港町カフェ日記.rssitem");
  MenuAt(hCafe);
  Command(ID_SITETREE_EDITSITE);
  ASSERT_EQ(1u, host.Received(WM_SITETREE_EDITSITE).size());
  // The dialog receives the node itself in wParam and can look up the entry from it.
  EXPECT_EQ(reinterpret_cast<WPARAM>(hCafe), host.Received(WM_SITETREE_EDITSITE)[0].wParam);
  Command(ID_SITETREE_FORWARD);
  EXPECT_EQ(1, tree.EditMode);
  EXPECT_EQ(1u, host.Received(WM_SITETREE_FORWARDCMD).size());
}

TEST_F(SiteTreeCtrlTest, FolderColoursApplyToFoldersOnlyAndMoveWithTheirFolder) {
  Open(0);
  MenuAt(Node("音楽\\"));
  // The first command means none and the n-th after it colour n - 1. Five further is colour 4,
  // shown as image 4 + 3 = 7.
  Command(ID_SITETREE_FOLDERCOLOR_FIRST + 5);  // colour 4
  EXPECT_EQ(7, tree.GetNodeImage(Node("音楽\\")));
  int index = FindEntry(list, "音楽\\");
  // 音楽 had no folder entry before; setting a colour has to create one to store it.
  ASSERT_NE(-1, index);
  EXPECT_EQ(4, list.GetAt(index).FolderColor);
  EXPECT_EQ(SITE_KIND_FOLDER, list.GetAt(index).Kind);
  MenuAt(Node("ニュース\\"));
  Command(ID_SITETREE_FOLDERCOLOR_FIRST);  // none
  EXPECT_EQ(2, tree.GetNodeImage(Node("ニュース\\")));
  // Taking the colour away keeps the folder entry and sets its colour to -1.
  EXPECT_EQ(-1, list.GetAt(FindEntry(list, "ニュース\\")).FolderColor);

  const int count = list.GetCount();
  MenuAt(Node("天気.rssitem"));
  Command(ID_SITETREE_FOLDERCOLOR_FIRST + 3);
  EXPECT_EQ(SITE_IMAGE_FEED, tree.GetNodeImage(Node("天気.rssitem"))) << "an entry stays an entry";
  EXPECT_EQ(count, list.GetCount());

  // The new colour entry moves with its folder.
  DragOnto(tree, Node("音楽\\"), Node("ニュース\\"));
  EXPECT_EQ(-1, FindEntry(list, "音楽\\"));
  // The colour entry's path is rewritten together with those of the sites below the folder; left
  // at the old path, it would bring back an empty 音楽 at the top after a refill.
  index = FindEntry(list, "ニュース\\音楽\\");
  ASSERT_NE(-1, index);
  EXPECT_EQ(4, list.GetAt(index).FolderColor);
  Refill();
  EXPECT_EQ(nullptr, Node("音楽\\"));
  EXPECT_EQ(7, tree.GetNodeImage(Node("ニュース\\音楽\\")));
}

TEST_F(SiteTreeCtrlTest, DropsMoveSubtreesAndTheirEntries) {
  Open(0);
  // Onto a folder: to its end.
  DragOnto(tree, Node("ニュース\\技術\\"), Node("音楽\\"));
  EXPECT_EQ(nullptr, Node("ニュース\\技術\\"));
  // A drop onto a folder appends, so 技術 comes after the entry that was there.
  EXPECT_EQ((Texts{S("港町カフェ日記"), S("技術")}), ChildTexts(tree, Node("音楽\\")));
  EXPECT_NE(-1, FindEntry(list, "音楽\\技術\\"));
  EXPECT_NE(-1, FindEntry(list, "音楽\\技術\\表示.rssitem"));
  EXPECT_EQ(-1, FindEntry(list, "ニュース\\技術\\表示.rssitem"));
  EXPECT_EQ(3, tree.GetNodeImage(Node("音楽\\技術\\"))) << "images travel with the nodes";

  // Onto an entry: after it, in its folder; an entry at the top gets the folder in front.
  DragOnto(tree, Node("天気.rssitem"), Node("ニュース\\能力.rssitem"));
  EXPECT_EQ((Texts{S("ソフト"), S("能力"), S("天気")}), ChildTexts(tree, Node("ニュース\\")));
  EXPECT_NE(-1, FindEntry(list, "ニュース\\天気.rssitem"));

  // Above a row: before it, at the top.
  HTREEITEM hNews = Node("ニュース\\");
  CRect row;
  tree.GetItemRect(hNews, &row, FALSE);
  // The offset aims two pixels below the top edge, in the band for "before". For a row from 100 to
  // 118 the centre is 109, the target 102 and the offset -7.
  DragOnto(tree, Node("foo.bar.rssitem"), hNews, row.top + 2 - RowCentre(tree, hNews).y);
  EXPECT_EQ("foo.bar", ChildTexts(tree, NULL).front());
  // The path stays the same because the entry was already at the top; only its place among the
  // nodes changes.
  EXPECT_NE(-1, FindEntry(list, "foo.bar.rssitem"));
}

TEST_F(SiteTreeCtrlTest, FolderIsNeverDroppedOntoItselfOrIntoItsOwnSubtree) {
  Open(0);
  const int count = list.GetCount();
  // The three drops aim at a child folder, at an entry deeper in the subtree and at the folder
  // itself. Each would put the folder below itself, so neither nodes nor entries may change.
  DragOnto(tree, Node("ニュース\\"), Node("ニュース\\技術\\"));
  DragOnto(tree, Node("ニュース\\"), Node("ニュース\\技術\\表示.rssitem"));
  DragOnto(tree, Node("ニュース\\"), Node("ニュース\\"));
  EXPECT_NE(nullptr, Node("ニュース\\技術\\表示.rssitem"));
  EXPECT_EQ((Texts{S("技術"), S("ソフト"), S("能力")}), ChildTexts(tree, Node("ニュース\\")));
  EXPECT_EQ(count, list.GetCount());
  for (int i = 0; i < list.GetCount(); ++i)
    EXPECT_EQ(nullptr, strstr(list.GetAt(i).Path, Sjis("ニュース\\ニュース"))) << list.GetAt(i).Path;
  // Nor into a reserved folder, nor the reserved folder itself.
  DragOnto(tree, Node("天気.rssitem"), Node("新着情報\\"));
  EXPECT_NE(-1, FindEntry(list, "天気.rssitem"));
}

// Numbers are given after the children: 表示 gets 0, its folder 技術 gets 1, and ニュース gets 4 once ソフト
// and 能力 have 2 and 3. The counter is passed by reference and runs on across the levels.
TEST_F(SiteTreeCtrlTest, RenumberingGivesChildrenSmallerNumbersThanTheirFolder) {
  Open(0);
  int counter = 0;
  tree.Renumber(NULL, counter);
  const char* order[] = {
      "ニュース\\技術\\表示.rssitem", "ニュース\\技術\\", "ニュース\\ソフト.keyword", "ニュース\\能力.rssitem",
      "ニュース\\", "音楽\\港町カフェ日記.rssitem", "天気.rssitem", "foo.bar.rssitem",
      "特選ブログ情報\\商業\\ブログ.rssitem",
  };
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(i, Order(order[i])) << order[i];
  // 音楽, 特選ブログ情報 and 商業 are nodes without an entry, and the new arrivals are not shown in mode 0,
  // which leaves nine entries to number.
  EXPECT_EQ(9, counter) << "folders without an entry use no number";
}

// Reads the item by position. The structure starts as zeros, so a failed call gives NULL.
const CMenuExItem* ItemDataAt(HMENU hMenu, int pos) {
  MENUITEMINFOA info = {};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_DATA;
  ::GetMenuItemInfoA(hMenu, pos, TRUE, &info);
  return reinterpret_cast<const CMenuExItem*>(info.dwItemData);
}

// The popup is the first submenu of the loaded menu. An id that is not in it gives -1, in which
// every flag is set, so an expected MF_GRAYED is also met by a missing item.
UINT MenuItemState(CMenuEx& menu, UINT id) {
  return ::GetMenuState(::GetSubMenu(menu, 0), id, MF_BYCOMMAND);
}

TEST_F(SiteTreeCtrlTest, ContextMenuByNodeWithColoursIconsAndChecks) {
  Open(0);
  {
    CMenuEx menu;
    tree.MenuPoint = RowCentre(tree, Node("ニュース\\"));
    ASSERT_TRUE(tree.BuildContextMenu(menu));
    // Building the menu finds the node from MenuPoint, so the test sets the point alone.
    EXPECT_EQ(Node("ニュース\\"), tree.MenuNode);
    HMENU hColours = ::GetSubMenu(::GetSubMenu(menu, 0), 6);
    ASSERT_NE(nullptr, hColours);
    // One item for no colour and seven for colours 0 to 6.
    ASSERT_EQ(8, ::GetMenuItemCount(hColours));
    const CMenuExItem* last = ItemDataAt(hColours, 7);
    ASSERT_NE(nullptr, last);
    EXPECT_EQ(S("フォルダカラー008"), Str(last->strText));
    EXPECT_EQ(32017u, last->nID);
    EXPECT_EQ(10, last->nIcon);
    // The checked command follows the node's image: 5 + 32008 = 32013.
    EXPECT_TRUE(::GetMenuState(hColours, 32013, MF_BYCOMMAND) & MF_CHECKED) << "image 5 checks 32013";
    EXPECT_FALSE(::GetMenuState(hColours, 32010, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(MenuItemState(menu, ID_SITETREE_EDITSITE) & MF_GRAYED);
    EXPECT_FALSE(MenuItemState(menu, ID_SITETREE_RENAMEFOLDER) & MF_GRAYED);
    EXPECT_FALSE(MenuItemState(menu, ID_SITETREE_NEWFOLDER) & MF_GRAYED);
  }
  {
    CMenuEx menu;
    tree.MenuPoint = RowCentre(tree, Node("天気.rssitem"));
    ASSERT_TRUE(tree.BuildContextMenu(menu));
    EXPECT_FALSE(MenuItemState(menu, ID_SITETREE_DELETESITE) & MF_GRAYED);
    EXPECT_TRUE(MenuItemState(menu, ID_SITETREE_DELETEFOLDER) & MF_GRAYED);
  }
  {
    CMenuEx menu;
    tree.MenuPoint = BelowTheLastRow();  // the first top node, nothing hit
    ASSERT_TRUE(tree.BuildContextMenu(menu));
    EXPECT_EQ(tree.GetRootItem(), tree.MenuNode);
    EXPECT_TRUE(MenuItemState(menu, ID_SITETREE_RENAMEFOLDER) & MF_GRAYED);
    EXPECT_FALSE(MenuItemState(menu, ID_SITETREE_NEWFOLDER) & MF_GRAYED);
  }
  host.DestroyWindow();
  Open(2);
  {
    CMenuEx menu;
    tree.MenuPoint = RowCentre(tree, Node("特選ブログ情報\\"));
    EXPECT_FALSE(tree.BuildContextMenu(menu)) << "no menu over a reserved folder";
  }
  // Three images: no colour submenu.
  CImageList three;
  // Three images hold the two entry icons and the plain folder, so no colour could be shown.
  ASSERT_TRUE(three.Create(16, 16, ILC_COLOR24 | ILC_MASK, 3, 0));
  for (int i = 0; i < 3; ++i)
    three.Add(treeImages.ExtractIcon(i));
  tree.SetImageList(&three, TVSIL_NORMAL);
  CMenuEx menu;
  tree.MenuPoint = RowCentre(tree, Node("天気.rssitem"));
  ASSERT_TRUE(tree.BuildContextMenu(menu));
  // Six items remain; the submenu would have been the seventh, at position 6.
  EXPECT_EQ(6, ::GetMenuItemCount(::GetSubMenu(menu, 0)));
  // The tree gets its old image list back before the local one is destroyed at the end of the
  // test.
  tree.SetImageList(&treeImages, TVSIL_NORMAL);
}

// The real menu over the filled tree, opened beside it with its colour submenu, captured while
// it is open.
bool g_bCaptured = false;
// The timer procedures below get no pointer to the test, so the tree's window and the result pass
// through globals.
HWND g_hTree = NULL;
// Runs inside the menu's own loop. EndMenu closes the menu after the capture, which lets the
// notification that opened it return.
void CALLBACK CaptureOpenMenu(HWND, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(NULL, id);
  g_bCaptured = SaveScreen("sitetree_menu.bmp");
  ::EndMenu();
}
// An open menu takes its keys from the thread's queue, so they are posted. Up from no selection
// goes to the last item and Right opens its submenu, which has 400 ms to appear before the
// capture.
void CALLBACK OpenColourSubmenu(HWND, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(NULL, id);
  ::PostMessageA(g_hTree, WM_KEYDOWN, VK_UP, 0);  // the last item: the colour submenu
  ::PostMessageA(g_hTree, WM_KEYDOWN, VK_RIGHT, 0);
  ::SetTimer(NULL, 0, 400, CaptureOpenMenu);
}

TEST_F(SiteTreeCtrlTest, ScreenshotOfTheFilledTreeAndItsOpenMenu) {
  Open(0);
  tree.SelectItem(Node("ニュース\\技術\\表示.rssitem"));
  CRect client;
  tree.GetClientRect(&client);
  // The point lies near the right edge, so the menu opens beside the labels, while its height
  // still picks the row of ニュース.
  CPoint point(client.right - 8, RowCentre(tree, Node("ニュース\\")).y);
  tree.ClientToScreen(&point);
  ::SetCursorPos(point.x, point.y);
  PumpMessages();
  g_hTree = tree.m_hWnd;
  ::SetTimer(NULL, 0, 400, OpenColourSubmenu);
  // This call does not return until the menu closes, so the timer that leads to the capture has to
  // be running before it.
  SendNotify(tree, NM_RCLICK);
  EXPECT_TRUE(g_bCaptured) << "the menu's loop ran the capture";
  EXPECT_EQ(Node("ニュース\\"), tree.MenuNode);
}

}  // namespace
