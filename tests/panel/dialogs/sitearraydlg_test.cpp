// The site chooser run modally, driven from a timer inside its own loop as a user would: the list
// rows, choosing folders and entries, a double-click that chooses and closes, Cancel restoring the
// lists exactly, and a screenshot of the dialog (sitearraydlg.bmp beside the test).
#include "panel/dialogs/sitearraydlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "resources/resource.h"
#include "tests/panel/dialogs/sitetree_fixture.h"
#include "tests/support/windowtext.h"

namespace {

// The script runs inside the dialog's modal loop; a script that forgot to close cancels.
INT_PTR RunChooser(CSiteArrayDlg& dialog, const std::function<void(CSiteArrayDlg&)>& script) {
  // Capturing by reference works because both lambdas are used only while this call is running.
  return RunModalWithScript([&dialog] { return dialog.DoModal(); }, [&dialog, &script] {
    script(dialog);
    if (::IsWindow(dialog.m_hWnd))
      dialog.SendMessage(WM_COMMAND, IDCANCEL);
  });
}

class SiteArrayDlgTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A failed ASSERT here keeps the test body from running with missing images.
    ASSERT_TRUE(LoadSiteImages(treeImages, IDB_SITETREE_IMAGES));
    ASSERT_TRUE(LoadSiteImages(menuImages, IDB_SITEMENU_IMAGES));
    // Cancel's test relies on this order: row 0 is the news feed and row 2 the café feed. The
    // folders A and C have no entry of their own and exist only through the paths of others.
    siteList.Add(FeedEntry("A\\news.rssitem", "http://127.0.0.1/news.xml"));
    siteList.Add(FolderEntry("A\\B\\", 3));
    siteList.Add(FeedEntry("A\\B\\港町カフェ日記.rssitem", "http://127.0.0.1/cafe.xml"));
    siteList.Add(KeywordEntry("C\\天気.keyword"));
    favorites.Add(FeedEntry("ニュース\\表示.rssitem", "http://127.0.0.1/hyouji.xml"));
    favorites.Add(FeedEntry("ニュース\\能力.rssitem", "http://127.0.0.1/nouryoku.xml"));
    dialog.TreeImages = &treeImages;
    dialog.MenuImages = &menuImages;
  }
  // Returns NULL when the tree has no such node, which the folders-only test counts on.
  static HTREEITEM Node(CSiteArrayDlg& d, const char* path) {
    ExpandAll(d.Tree);
    return d.Tree.FindItemByPath(Sjis(path));
  }
  static std::string PathText(CSiteArrayDlg& d) { return WindowText(::GetDlgItem(d, IDC_SITEARRAY_PATH)); }
  static bool OkEnabled(CSiteArrayDlg& d) { return ::IsWindowEnabled(::GetDlgItem(d, IDOK)) != FALSE; }

  CImageList treeImages, menuImages;
  CSiteArrayRev2 siteList, favorites;
  // Declared last, so it is destroyed first, while the lists and images it points to still exist.
  CSiteArrayDlg dialog;
};

TEST_F(SiteArrayDlgTest, OnlyTheSiteListGivenShowsOneDisabledRowAndAnswersRowZero) {
  dialog.SiteList = &siteList;
  dialog.OkText = Sjis("選択");
  std::string selected;
  INT_PTR result = RunChooser(dialog, [&selected](CSiteArrayDlg& d) {
    HWND hCombo = ::GetDlgItem(d, IDC_SITEARRAY_LIST);
    EXPECT_EQ(1, ::SendMessageA(hCombo, CB_GETCOUNT, 0, 0));
    // CB_GETLBTEXT is given no buffer size, so the array must be large enough for the whole row
    // text.
    char row[64] = "";
    ::SendMessageA(hCombo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(row));
    EXPECT_EQ(S("サイト一覧"), row);
    EXPECT_FALSE(::IsWindowEnabled(hCombo));
    EXPECT_EQ(S("RSSサイト選択ダイアログ"), WindowText(d));
    EXPECT_EQ(S("選択"), WindowText(::GetDlgItem(d, IDOK)));
    EXPECT_EQ(S("キャンセル"), WindowText(::GetDlgItem(d, IDCANCEL)));
    EXPECT_EQ(4, d.Tree.Flags & 4) << "the chooser's flags reach its tree";
    // Read while the dialog is open, since the tree's window is gone after it closes;
    // GetSelectPath must still give the same path then.
    selected = Str(d.Tree.GetItemPath(d.Tree.GetSelectedItem()));
    d.SendMessage(WM_COMMAND, IDOK);
  });
  EXPECT_EQ(IDOK, result);
  EXPECT_EQ(0, dialog.SelectIndex);
  // The control selects its first node when it takes the focus; without one the top is chosen.
  EXPECT_EQ(selected, Str(dialog.GetSelectPath()));
}

TEST_F(SiteArrayDlgTest, EntriesModeChoosesEntriesOnlyAndADoubleClickClosesWithIt) {
  dialog.SiteList = &siteList;
  dialog.Favorites = &favorites;
  // This replaces the default flags as a whole. The defaults show folders only, as the
  // folders-only test sees; with this value entries appear and only they can be chosen.
  dialog.Flags = CSiteArrayDlg::FLAG_NO_LABEL_EDIT;
  INT_PTR result = RunChooser(dialog, [](CSiteArrayDlg& d) {
    EXPECT_EQ(0u, d.Tree.GetStyle() & TVS_EDITLABELS);
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(d, IDC_SITEARRAY_LIST)));
    EXPECT_NE(nullptr, Node(d, "ニュース\\表示.rssitem")) << "row 0: the favourites";
    ::SendMessageA(::GetDlgItem(d, IDC_SITEARRAY_LIST), CB_SETCURSEL, 1, 0);
    // CB_SETCURSEL changes the row without notifying the parent, so the notification a user's
    // choice would cause is sent by hand. Row 1 is the site list, because the favourites take row
    // 0 when both lists are given.
    d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SITEARRAY_LIST, CBN_SELCHANGE),
                  reinterpret_cast<LPARAM>(::GetDlgItem(d, IDC_SITEARRAY_LIST)));
    EXPECT_EQ(1, d.SelectIndex);
    d.Tree.SelectItem(Node(d, "A\\news.rssitem"));
    // The path is shown without the entry's extension: "A\\news.rssitem" becomes "A\\news".
    EXPECT_EQ("A\\news", PathText(d));
    EXPECT_TRUE(OkEnabled(d));
    EXPECT_EQ("news", Str(d.GetSelectItem().Name));
    d.Tree.SelectItem(Node(d, "A\\B\\"));
    // A folder is no valid choice in this mode, so the path is emptied, OK is disabled and the
    // selected item is blank, although an entry was chosen just before.
    EXPECT_EQ("", PathText(d));
    EXPECT_FALSE(OkEnabled(d));
    EXPECT_EQ("", Str(d.GetSelectItem().Name));
    d.Tree.SelectItem(Node(d, "C\\天気.keyword"));
    EXPECT_EQ(S("C\\天気"), PathText(d));
    SendNotify(d.Tree, NM_DBLCLK);  // the tree posts its edit request; the chooser takes the entry
    // The posted request is handled here, and that closes the dialog with IDOK; the script sends
    // no OK of its own.
    PumpMessages();
  });
  EXPECT_EQ(IDOK, result);
  EXPECT_EQ(1, dialog.SelectIndex);
  EXPECT_EQ(S("C\\天気"), Str(dialog.GetSelectPath()));
  EXPECT_EQ(S("天気"), Str(dialog.GetSelectItem().Name));
}

TEST_F(SiteArrayDlgTest, FoldersOnlyModeAnswersTheFolderPath) {
  dialog.SiteList = &siteList;
  INT_PTR result = RunChooser(dialog, [](CSiteArrayDlg& d) {
    EXPECT_EQ(nullptr, Node(d, "A\\news.rssitem")) << "no entries in folders-only mode";
    d.Tree.SelectItem(Node(d, "A\\B\\"));
    // Unlike an entry's path, a folder's path is shown in full, with its closing backslash.
    EXPECT_EQ("A\\B\\", PathText(d));
    ::RedrawWindow(d, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpMessages();
    EXPECT_TRUE(SaveScreen("sitearraydlg.bmp"));
    d.SendMessage(WM_COMMAND, IDOK);
  });
  EXPECT_EQ(IDOK, result);
  EXPECT_EQ("A\\B\\", Str(dialog.GetSelectPath()));
  EXPECT_EQ("", Str(dialog.GetSelectItem().Name));
}

TEST_F(SiteArrayDlgTest, CancelRestoresBothListsExactly) {
  // Dates and two entries of one address: what a re-adding copy would lose.
  CSiteItemRev2 dated = siteList.GetAt(0);
  dated.LastModified = COleDateTime(2006, 5, 4, 3, 2, 1);
  siteList.SetAt(0, dated);
  CSiteItemRev2 sameAddress = siteList.GetAt(2);
  sameAddress.Url = dated.Url;
  siteList.SetAt(2, sameAddress);
  // Copies of the items, taken before the dialog opens, so changes to the list don't reach them.
  std::vector<CSiteItemRev2> before;
  for (int i = 0; i < siteList.GetCount(); ++i)
    before.push_back(siteList.GetAt(i));
  const int favouriteCount = favorites.GetCount();

  dialog.SiteList = &siteList;
  dialog.Favorites = &favorites;
  INT_PTR result = RunChooser(dialog, [](CSiteArrayDlg& d) {
    d.Tree.DeleteAllItems();
    d.Tree.Fill(d.Favorites);
    ExpandAll(d.Tree);
    // The delete command finds its folder by this point rather than by the selection, so it must
    // be set before the command is sent.
    d.Tree.MenuPoint = RowCentre(d.Tree, Node(d, "ニュース\\"));
    d.Tree.SendMessage(WM_COMMAND, ID_SITETREE_DELETEFOLDER);
    EXPECT_EQ(0, d.Favorites->GetCount()) << "folders only: the entries go with their folder";
    // Removed straight from the list, past the tree, so that both lists have changed by the time
    // Cancel comes.
    d.SiteList->RemoveAt(0);
    d.SendMessage(WM_COMMAND, IDCANCEL);
  });
  EXPECT_EQ(IDCANCEL, result);
  EXPECT_EQ(favouriteCount, favorites.GetCount());
  // An ASSERT, because the loop below uses the old size to index the list. Comparing position by
  // position also checks that the order came back.
  ASSERT_EQ(before.size(), static_cast<size_t>(siteList.GetCount()));
  for (size_t i = 0; i < before.size(); ++i)
    EXPECT_TRUE(before[i] == siteList.GetAt(static_cast<int>(i))) << i;
  EXPECT_TRUE(siteList.ContainsPath(Sjis("A\\B\\港町カフェ日記.rssitem")));
}

// Neither list pointer is set: the tree and the combo must stay empty, and OK must still close the
// dialog with IDOK.
TEST_F(SiteArrayDlgTest, WithoutAListTheTreeIsEmpty) {
  INT_PTR result = RunChooser(dialog, [](CSiteArrayDlg& d) {
    EXPECT_EQ(0u, d.Tree.GetCount());
    EXPECT_EQ(0, ::SendMessageA(::GetDlgItem(d, IDC_SITEARRAY_LIST), CB_GETCOUNT, 0, 0));
    d.SendMessage(WM_COMMAND, IDOK);
  });
  EXPECT_EQ(IDOK, result);
}

}  // namespace
