// The site chooser's tree on a real tree window: its flags (folders only, menu and drag), the
// double-clicks it forwards, the duplicate-folder refusal that reopens the edit, deleting without
// hiding, and drops that move entries by path.
#include "panel/dialogs/sitetreewnd.h"

#include <gtest/gtest.h>

#include <string>

#include "panel/drawing/menuex.h"
#include "resources/resource.h"
#include "tests/panel/dialogs/sitetree_fixture.h"

namespace {

using Texts = std::vector<std::string>;


using CRecordingSiteTreeWnd = CRecordingTree<CSiteTreeWnd>;

// Each test opens the tree with its own flags over the same seven entries, then compares the nodes
// shown, the paths left in the list and the messages the host recorded. The tree edits the list in
// place, so both sides can be checked after a command.
class SiteTreeWndTest : public ::testing::Test {
protected:
  void SetUp() override {
    list.Add(FeedEntry("A\\x.rssitem", "http://127.0.0.1/x.xml"));
    list.Add(FeedEntry("A\\B\\y.rssitem", "http://127.0.0.1/y.xml"));
    list.Add(FolderEntry("A\\B\\", 1));
    list.Add(FeedEntry("C\\A\\z.rssitem", "http://127.0.0.1/z.xml"));
    list.Add(KeywordEntry("C\\天気.keyword"));
    CSiteItemRev2 hidden = FeedEntry("特選ブログ情報\\商業\\隠れ.rssitem", "http://127.0.0.1/hidden.xml");
    hidden.Hidden = 1;
    list.Add(hidden);
    list.Add(FeedEntry("新着情報\\映画.rssitem", "http://127.0.0.1/eiga.xml"));
    ASSERT_TRUE(LoadSiteImages(treeImages, IDB_SITETREE_IMAGES));
    ASSERT_TRUE(LoadSiteImages(menuImages, IDB_SITEMENU_IMAGES));
  }
  void TearDown() override {
    // gtest runs TearDown even after a fatal failure in SetUp, when the host window has not been
    // created yet.
    if (host.m_hWnd != NULL)
      host.DestroyWindow();
  }
  // Flags and image lists are in place before Fill creates the nodes. A failing ASSERT here
  // returns from Open only, so the calling test would carry on with an unfilled tree.
  void Open(int flags) {
    tree.Flags = flags;
    ASSERT_TRUE(host.Open());
    tree.SetImageList(&treeImages, TVSIL_NORMAL);
    tree.TreeImages = &treeImages;
    tree.MenuImages = &menuImages;
    tree.Fill(&list);
    ExpandAll(tree);
  }
  HTREEITEM Node(const char* path) const { return tree.FindItemByPath(Sjis(path)); }
  // Sets the point and node that a right-click would leave behind, so that Command can run a menu
  // item without a menu loop blocking the test.
  void MenuAt(HTREEITEM hNode) {
    tree.MenuPoint = RowCentre(tree, hNode);
    tree.MenuNode = hNode;
  }
  void Command(UINT id) {
    tree.SendMessage(WM_COMMAND, id, 0);
    PumpMessages();
  }
  // NULL while no label is being edited, which is how the rename test tells an ended edit from an
  // open one.
  HWND Edit() const { return reinterpret_cast<HWND>(tree.SendMessage(TVM_GETEDITCONTROL)); }


  CSiteArrayRev2 list;
  // The host refers to the tree, so the tree is declared first: it is built before the host and
  // destroyed after it.
  CRecordingSiteTreeWnd tree;
  CTreeHostDialog host{tree};
  CImageList treeImages, menuImages;
};

TEST_F(SiteTreeWndTest, ShowsEveryEntryHiddenOnesAndNewArrivalsIncluded) {
  Open(CSiteTreeWnd::FLAG_MENU_AND_DRAG);
  // Pins the number behind the flag, because other tests open the tree with a plain 4.
  EXPECT_EQ(4, tree.Flags);
  EXPECT_EQ((Texts{"A", "C", S("特選ブログ情報"), S("新着情報")}), ChildTexts(tree, NULL));
  EXPECT_NE(nullptr, Node("特選ブログ情報\\商業\\隠れ.rssitem"));
  EXPECT_EQ(SITE_IMAGE_KEYWORD, tree.GetNodeImage(Node("C\\天気.keyword")));
  EXPECT_EQ(4, tree.GetNodeImage(Node("A\\B\\")));
}

TEST_F(SiteTreeWndTest, FoldersOnlyWithMenuButNoDrag) {
  Open(CSiteTreeWnd::FLAG_FOLDERS_ONLY | CSiteTreeWnd::FLAG_MENU_AND_DRAG);
  EXPECT_EQ((Texts{"B"}), ChildTexts(tree, Node("A\\")));
  EXPECT_EQ((Texts{"A"}), ChildTexts(tree, Node("C\\")));
  EXPECT_EQ(nullptr, Node("A\\x.rssitem"));
  CMenuEx menu;
  tree.MenuPoint = RowCentre(tree, Node("A\\"));
  EXPECT_TRUE(tree.BuildContextMenu(menu));
  // The menu-and-drag bit is set as well, yet folders-only wins: no DragNode is set and the mouse
  // is not captured.
  SendBeginDrag(tree, Node("A\\B\\"));
  EXPECT_EQ(nullptr, tree.DragNode);
  EXPECT_EQ(nullptr, ::GetCapture());
}

// A global, because a timer procedure receives no context pointer of its own. Nothing sets it back
// to false.
bool g_bMenuOpened = false;
// An open popup menu runs a message loop inside the call that opened it, and that loop dispatches
// this timer. Ending the menu there lets the test go on and report the failure instead of hanging.
void CALLBACK CloseAnyMenu(HWND, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(NULL, id);
  g_bMenuOpened = true;
  ::EndMenu();
}

TEST_F(SiteTreeWndTest, WithoutMenuFlagNoMenuNoDragAndDoubleClicksGoToTheChooser) {
  Open(2);
  HTREEITEM hX = Node("A\\x.rssitem");
  ASSERT_NE(nullptr, hX);
  UINT_PTR timer = ::SetTimer(NULL, 0, 300, CloseAnyMenu);
  // With no menu the call returns and the timer is killed before any loop dispatches it, so the
  // flag stays false.
  SendNotify(tree, NM_RCLICK);
  ::KillTimer(NULL, timer);
  EXPECT_FALSE(g_bMenuOpened);
  SendBeginDrag(tree, hX);
  EXPECT_EQ(nullptr, tree.DragNode);

  // The expected wParam is the selected node, so the selection has to come before the
  // notification.
  tree.SelectItem(hX);
  SendNotify(tree, NM_DBLCLK);
  PumpMessages();
  ASSERT_EQ(1u, host.Received(WM_SITETREE_EDITSITE).size());
  EXPECT_EQ(reinterpret_cast<WPARAM>(hX), host.Received(WM_SITETREE_EDITSITE)[0].wParam);

  tree.SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(5, 300));  // below every row
  PumpMessages();
  EXPECT_EQ(1u, host.Received(WM_SITETREE_CLEAREDIT).size());
  // Recorded messages add up over the test, so a double-click on a row must leave the count at 1.
  CPoint onRow = RowCentre(tree, hX);
  tree.SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(onRow.x, onRow.y));
  PumpMessages();
  EXPECT_EQ(1u, host.Received(WM_SITETREE_CLEAREDIT).size());
}

TEST_F(SiteTreeWndTest, RenameToASiblingFoldersNameIsRefusedAndTheEditReopens) {
  Open(4);
  MenuAt(Node("A\\"));
  Command(ID_SITETREE_RENAMEFOLDER);
  ASSERT_NE(nullptr, Edit());
  ::SetWindowTextA(Edit(), "C");
  ::PostMessageA(Edit(), WM_KEYDOWN, VK_RETURN, 0);
  // Return was posted, so it is handled in this pump: C is a sibling's name, the box is recorded
  // and the edit opens again.
  PumpMessages(20);
  ASSERT_EQ(1u, tree.boxes.size());
  EXPECT_EQ(S("すでに同じフォルダが登録されています"), tree.boxes[0].text);
  EXPECT_EQ(S("同一フォルダエラー"), tree.boxes[0].caption);
  EXPECT_TRUE(tree.boxes[0].type & MB_ICONINFORMATION);
  // Asked for again, since the earlier handle belongs to the edit that was refused.
  HWND hEdit = Edit();
  ASSERT_NE(nullptr, hEdit) << "the edit is open again";
  char typed[16] = "";
  ::GetWindowTextA(hEdit, typed, sizeof typed);
  EXPECT_STREQ("C", typed);
  EXPECT_EQ((Texts{"A", "C", S("特選ブログ情報"), S("新着情報")}), ChildTexts(tree, NULL));
  EXPECT_NE(-1, FindEntry(list, "A\\x.rssitem")) << "nothing rewritten";

  ::SetWindowTextA(hEdit, "D");
  ::PostMessageA(hEdit, WM_KEYDOWN, VK_RETURN, 0);
  PumpMessages();
  EXPECT_EQ(nullptr, Edit());
  EXPECT_NE(-1, FindEntry(list, "D\\x.rssitem"));
  EXPECT_NE(-1, FindEntry(list, "D\\B\\y.rssitem"));
  EXPECT_NE(-1, FindEntry(list, "D\\B\\"));
  EXPECT_NE(-1, FindEntry(list, "C\\A\\z.rssitem"));
}

TEST_F(SiteTreeWndTest, DeletingFolderRemovesItsPathsOnlyAndReportsTheEntry) {
  Open(4);
  MenuAt(Node("A\\"));
  Command(ID_SITETREE_DELETEFOLDER);
  EXPECT_EQ(-1, FindEntry(list, "A\\x.rssitem"));
  EXPECT_EQ(-1, FindEntry(list, "A\\B\\y.rssitem"));
  EXPECT_EQ(-1, FindEntry(list, "A\\B\\"));
  EXPECT_NE(-1, FindEntry(list, "C\\A\\z.rssitem"));
  EXPECT_EQ(nullptr, Node("A\\"));
  ASSERT_EQ(1u, host.Received(WM_SITETREE_STATUS).size());
  const RecordedMessage status = host.Received(WM_SITETREE_STATUS)[0];
  EXPECT_TRUE(status.hasItem);
  EXPECT_EQ("", Str(status.item.Name)) << "folder A had no entry of its own";
  EXPECT_EQ(S("『』"), status.text);

  // In the site list too, nothing is only hidden.
  MenuAt(Node("特選ブログ情報\\商業\\隠れ.rssitem"));
  tree.Mode = 2;
  Command(ID_SITETREE_DELETESITE);
  // The entry was already marked Hidden, so only its absence from the list proves a real deletion.
  EXPECT_EQ(-1, FindEntry(list, "特選ブログ情報\\商業\\隠れ.rssitem"));
  EXPECT_EQ(S("『隠れ』"), host.Received(WM_SITETREE_STATUS).back().text);
  EXPECT_EQ(S("隠れ"), Str(host.Received(WM_SITETREE_STATUS).back().item.Name));

  MenuAt(Node("C\\A\\"));
  Command(ID_SITETREE_DELETEFOLDER);
  EXPECT_EQ(-1, FindEntry(list, "C\\A\\z.rssitem"));
}

TEST_F(SiteTreeWndTest, FoldersOnlyDeletingAFolderTakesItsUnshownEntriesAlong) {
  Open(CSiteTreeWnd::FLAG_FOLDERS_ONLY | CSiteTreeWnd::FLAG_MENU_AND_DRAG);
  ASSERT_EQ(nullptr, tree.GetChildItem(Node("A\\B\\"))) << "its entry is not shown";
  MenuAt(Node("A\\B\\"));
  Command(ID_SITETREE_DELETEFOLDER);
  EXPECT_EQ(-1, FindEntry(list, "A\\B\\y.rssitem"));
  EXPECT_EQ(-1, FindEntry(list, "A\\B\\"));
  EXPECT_NE(-1, FindEntry(list, "A\\x.rssitem"));
  // Folder nodes also come from the paths of entries below them, so a leftover y.rssitem would
  // bring B back in this refill.
  tree.DeleteAllItems();
  tree.Fill(&list);
  EXPECT_EQ(nullptr, Node("A\\B\\")) << "the folder does not come back";
}

TEST_F(SiteTreeWndTest, SampleFeedIsNotDeletedByTheMenu) {
  // The same address as x.rssitem, which makes that entry the sample feed for the menu's check.
  tree.SampleFeedUrl = "http://127.0.0.1/x.xml";
  Open(4);
  MenuAt(Node("A\\x.rssitem"));
  Command(ID_SITETREE_DELETESITE);
  EXPECT_NE(-1, FindEntry(list, "A\\x.rssitem"));
  EXPECT_TRUE(host.Received(WM_SITETREE_STATUS).empty());
  // The Delete key has no such test in this tree.
  tree.SelectItem(Node("A\\x.rssitem"));
  tree.SendMessage(WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(-1, FindEntry(list, "A\\x.rssitem"));
  ASSERT_EQ(1u, host.Received(WM_SITETREE_STATUS).size());
  EXPECT_EQ("x", Str(host.Received(WM_SITETREE_STATUS)[0].item.Name));
}

TEST_F(SiteTreeWndTest, DropsMoveEntriesByPath) {
  Open(4);
  DragOnto(tree, Node("A\\x.rssitem"), Node("C\\"));
  EXPECT_NE(-1, FindEntry(list, "C\\x.rssitem"));
  EXPECT_EQ(-1, FindEntry(list, "A\\x.rssitem"));
  // Moving a folder carries along its own entry, with its colour 1, and the feed below it.
  DragOnto(tree, Node("A\\B\\"), Node("C\\"));
  EXPECT_NE(-1, FindEntry(list, "C\\B\\"));
  EXPECT_NE(-1, FindEntry(list, "C\\B\\y.rssitem"));
  EXPECT_EQ(1, list.GetAt(FindEntry(list, "C\\B\\")).FolderColor);
  EXPECT_NE(nullptr, Node("C\\B\\y.rssitem"));
  // Never into its own subtree; never a reserved node.
  DragOnto(tree, Node("C\\"), Node("C\\B\\"));
  EXPECT_NE(nullptr, Node("C\\B\\y.rssitem"));
  DragOnto(tree, Node("新着情報\\映画.rssitem"), Node("C\\"));
  EXPECT_NE(-1, FindEntry(list, "新着情報\\映画.rssitem"));
  // The feed inside B must get a lower Order than B's own entry.
  int order = list.GetAt(FindEntry(list, "C\\B\\y.rssitem")).Order;
  EXPECT_LT(order, list.GetAt(FindEntry(list, "C\\B\\")).Order) << "renumbered after the drop";
}

}  // namespace
