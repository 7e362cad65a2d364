// The site-list editor run modally, driven from a timer inside its own loop: adding with the
// duplicate-name and duplicate-address refusals, changing, Cancel restoring the list exactly, the
// renumbering on OK, and the all-sites import from a feed served on 127.0.0.1. Its message boxes
// are recorded with their texts, captions and flags. A screenshot: registdlg.bmp beside the test.
// The loopback server needs winsock2.h ahead of windows.h.
#include "tests/support/loopback_http_server.h"

#include "panel/dialogs/registdlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "panel/dialogs/siteform.h"
#include "resources/fixedtexts.h"
#include "resources/resource.h"
#include "tests/panel/dialogs/sitetree_fixture.h"
#include "tests/support/windowtext.h"

namespace {

// Each test lets the dialog edit a small list in place through pointers, so the same list can be
// checked inside the script and again after the dialog has closed. A script given to Run fills the
// edits, presses buttons by message and reads back the list, the tree and the recorded boxes. What
// OK or Cancel does to the list shows only once Run has returned. The import tests add a local
// server and must set up its feed before the script presses the import button. The folder rule is
// checked from a table without a window.
class CRecordingRegistDlg : public CRegistDlg {
public:
  std::vector<RecordedBox> boxes;

protected:
  int ShowMessage(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) override {
    boxes.push_back(RecordedBox{lpszText, lpszCaption, nType});
    return IDOK;
  }
};

// The items go in as raw XML. The dc prefix declared here is the one that FeedItem's subject
// element needs.
std::string AllSitesFeed(const std::string& items) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<rss version=\"2.0\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><channel>"
         "<title>all sites</title><link>http://127.0.0.1/</link><description>d</description>" +
         items + "</channel></rss>";
}

// Nothing is escaped, so the arguments must not hold "&" or "<". The import reads two numbers from
// the texts: the site id at the start of the description and the industry code at the end of the
// subject.
std::string FeedItem(const char* title, const char* link, const char* description, const char* subject) {
  return std::string("<item><title>") + title + "</title><link>" + link + "</link><description>" + description +
         "</description><dc:subject>" + subject + "</dc:subject><pubDate>Wed, 02 Dec 2026 10:00:00 GMT</pubDate></item>";
}

class RegistDlgTest : public ::testing::Test {
protected:
  // "B\\" is given no entry of its own; it exists only as part of Bar's path. The tree still shows
  // it as a folder that can be selected, and the numbering test counts on it having no entry.
  void SetUp() override {
    ASSERT_TRUE(LoadSiteImages(treeImages, IDB_SITETREE_IMAGES));
    ASSERT_TRUE(LoadSiteImages(menuImages, IDB_SITEMENU_IMAGES));
    siteList.Add(FolderEntry("A\\"));
    siteList.Add(FeedEntry("A\\Foo.rssitem", "http://127.0.0.1/foo.xml"));
    siteList.Add(FeedEntry("B\\Bar.rssitem", "http://127.0.0.1/bar.xml"));
    siteList.Add(FeedEntry("港町カフェ日記.rssitem", "http://127.0.0.1/cafe.xml"));
    // The dialog works on this very list, not on one of its own, so whatever a script adds or
    // changes is still there for the test after Run.
    dialog.SiteArray = &siteList;
    dialog.TreeImages = &treeImages;
    dialog.MenuImages = &menuImages;
  }

  // Returns what DoModal returned, and can be called again for the same dialog object, as the
  // failed-import test does. Boxes recorded in an earlier run stay until they are cleared.
  INT_PTR Run(const std::function<void(CRecordingRegistDlg&)>& script) {
    return RunModalWithScript([this] { return dialog.DoModal(); }, [this, &script] {
      // The first paint clears the tree's selection, so it has to be over before a script selects
      // a node.
      PumpMessages(5);
      // A failed ASSERT leaves only the script. Control comes back here, and the check below still
      // closes the dialog, so the modal loop cannot hang the test.
      script(dialog);
      // A dialog that has ended is hidden until its loop returns.
      if (::IsWindowVisible(dialog.m_hWnd))
        dialog.SendMessage(WM_COMMAND, IDCANCEL);
    });
  }

  // A folder's path ends in a backslash, an entry's in ".rssitem". The result is NULL when the
  // tree has no such node, which callers test for.
  static HTREEITEM Node(CRegistDlg& d, const char* path) {
    ExpandAll(d.Tree);
    return d.Tree.FindItemByPath(Sjis(path));
  }
  // The name is converted from the source's UTF-8 to Shift-JIS, while the address is passed as it
  // stands and so must be plain ASCII. The pumping lets the dialog react to the new text before a
  // test looks at its buttons.
  static void Type(CRegistDlg& d, const char* name, const char* url) {
    d.SetDlgItemText(IDC_REGIST_NAME, Sjis(name));
    d.SetDlgItemText(IDC_REGIST_URL, url);
    PumpMessages(2);
  }
  // The command goes straight to the dialog, so the handler runs even if the button is disabled. A
  // test that cares whether a user could press it must ask Enabled as well.
  static void Press(CRegistDlg& d, int nID) {
    d.SendMessage(WM_COMMAND, MAKEWPARAM(nID, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(d, nID)));
    PumpMessages(2);
  }
  static void Edit(CRegistDlg& d, const char* path) {
    d.SendMessage(WM_SITETREE_EDITSITE, reinterpret_cast<WPARAM>(Node(d, path)));
  }
  static bool Enabled(CRegistDlg& d, int nID) { return ::IsWindowEnabled(::GetDlgItem(d, nID)) != FALSE; }
  // IsWindowVisible also looks at the parents, so this holds only while the dialog itself is
  // shown.
  static bool Visible(CRegistDlg& d, int nID) { return ::IsWindowVisible(::GetDlgItem(d, nID)) != FALSE; }

  // Declared ahead of the dialog and so destroyed after it, since the dialog keeps pointers to all
  // three.
  CImageList treeImages, menuImages;
  CSiteArrayRev2 siteList;
  CRecordingRegistDlg dialog;
};

// The expected folders fit a grouping by thousands that rounds toward zero. 3012 falls in group 3,
// and -50 in group 0, the same as "x", which reads as 0. -1000 gives -1 and 12000 gives 12, both
// outside the table and so その他. Blanks around the subject do not count, and a subject without an
// inner blank is itself the folder name.
TEST(IndustryFolder, ComesFromTheCodeAfterTheLastBlankOrTheWholeSubject) {
  const struct {
    const char* subject;
    const char* folder;
  } cases[] = {
      {"食品 3012", "製造業"},   {"食品 12000", "その他"},   {"食品", "食品"},
      {"食品 -50", "水産・農林業"}, {"  食品 9999  ", "サービス業"}, {"a b 5000", "運輸・情報通信業"},
      {"食品 -1000", "その他"},  {"食品 x", "水産・農林業"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(S(c.folder), Str(IndustryFolderOf(Sjis(c.subject)))) << c.subject;
}

TEST_F(RegistDlgTest, OpensWithNothingEditedAndBothButtonsDisabled) {
  Run([](CRegistDlg& d) {
    EXPECT_EQ(S("サイト一覧"), WindowText(d));
    EXPECT_FALSE(Enabled(d, IDC_REGIST_ADD));
    EXPECT_FALSE(Enabled(d, IDC_REGIST_CHANGE));
    EXPECT_TRUE(Visible(d, IDC_EDITING_NONE));
    EXPECT_FALSE(Visible(d, IDC_EDITING_NAME));
    EXPECT_EQ(NULL, d.Tree.GetSelectedItem()) << "the first paint clears the selection";
    EXPECT_EQ(2, d.Tree.Mode);
    Type(d, "x", "");
    EXPECT_FALSE(Enabled(d, IDC_REGIST_ADD)) << "an address is needed too";
    Type(d, "x", "http://127.0.0.1/x.xml");
    EXPECT_TRUE(Enabled(d, IDC_REGIST_ADD));
    // Both edits are filled, but Change also needs an entry being edited.
    EXPECT_FALSE(Enabled(d, IDC_REGIST_CHANGE));
  });
}

TEST_F(RegistDlgTest, AddFilesTheEntryInTheSelectedFolderWithTheEditorsColour) {
  Run([](CRecordingRegistDlg& d) {
    // An entry is selected here, not a folder: the new one must land beside it, in "A\\".
    d.Tree.SelectItem(Node(d, "A\\Foo.rssitem"));
    Type(d, "新しい", "http://127.0.0.1/new.xml");
    Press(d, IDC_REGIST_ADD);
    EXPECT_TRUE(d.boxes.empty());
    const int index = FindEntry(*d.SiteArray, "A\\新しい.rssitem");
    // Stops here on a missing entry, since the index is about to be used for GetAt.
    ASSERT_GE(index, 0);
    const CSiteItemRev2 added = d.SiteArray->GetAt(index);
    EXPECT_EQ("http://127.0.0.1/new.xml", Str(added.Url));
    EXPECT_EQ(RGB(128, 128, 128), added.SiteColor);
    EXPECT_EQ(SITE_KIND_RSS, added.Kind);
    EXPECT_NE(nullptr, Node(d, "A\\新しい.rssitem")) << "a node at the end of the folder";
    EXPECT_EQ("", WindowText(::GetDlgItem(d, IDC_REGIST_NAME))) << "the edits are emptied";
    EXPECT_FALSE(Enabled(d, IDC_REGIST_ADD));
    // With a node still selected, the next entry would be filed in that node's folder.
    d.Tree.SelectItem(NULL);
    Type(d, "上", "http://127.0.0.1/top.xml");
    Press(d, IDC_REGIST_ADD);
    EXPECT_GE(FindEntry(*d.SiteArray, "上.rssitem"), 0) << "nothing selected: the top level";
  });
}

TEST_F(RegistDlgTest, DuplicateNameInTheReceivingFolderAndDuplicateAddressAnywhereAreRefused) {
  Run([](CRecordingRegistDlg& d) {
    const int before = d.SiteArray->GetCount();
    d.Tree.SelectItem(Node(d, "A\\"));
    Type(d, "Foo", "http://127.0.0.1/other.xml");
    Press(d, IDC_REGIST_ADD);
    ASSERT_EQ(1u, d.boxes.size());
    // The first comparison ties the box to its string resource, the second pins the wording of
    // that resource.
    EXPECT_EQ(Str(LoadText(IDS_REGIST_DUPLICATE_NAME)), d.boxes[0].text);
    EXPECT_EQ(S("すでに同じサイト名が登録されています。\nサイト名を変更または削除してから『追加』ボタン\nをクリックして登録して下さい"),
              d.boxes[0].text);
    EXPECT_EQ(S("同一サイト名エラー"), d.boxes[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_ICONEXCLAMATION), d.boxes[0].type);
    EXPECT_EQ("Foo", WindowText(::GetDlgItem(d, IDC_REGIST_NAME))) << "the edits keep their text";

    d.Tree.SelectItem(Node(d, "B\\"));
    // Nothing is typed again: the refusal left "Foo" and its address in the edits, so the same
    // values are now offered to the other folder.
    Press(d, IDC_REGIST_ADD);
    EXPECT_EQ(1u, d.boxes.size()) << "Foo of another folder does not block it";
    EXPECT_GE(FindEntry(*d.SiteArray, "B\\Foo.rssitem"), 0);

    d.Tree.SelectItem(NULL);
    // The name is new and the address belongs to an entry in "B\\", while the top level is to
    // receive it. Only the search of the whole list for the address can refuse this.
    Type(d, "Baz", "http://127.0.0.1/bar.xml");
    Press(d, IDC_REGIST_ADD);
    ASSERT_EQ(2u, d.boxes.size());
    EXPECT_EQ(S("他に同じアドレスで登録されているサイトがあります\nアドレスを変更してから、『追加』をクリックして下さい"),
              d.boxes[1].text);
    EXPECT_EQ(S("同一アドレスエラー"), d.boxes[1].caption);
    EXPECT_EQ(static_cast<UINT>(MB_ICONEXCLAMATION), d.boxes[1].type);
    // Three presses, one entry more: only "B\\Foo" went in.
    EXPECT_EQ(before + 1, d.SiteArray->GetCount());
  });
}

TEST_F(RegistDlgTest, ChangeAcceptsAnotherEntrysNameAndAddressAndKeepsTheEntryEdited) {
  Run([](CRecordingRegistDlg& d) {
    Edit(d, "B\\Bar.rssitem");
    PumpMessages(2);
    EXPECT_EQ("Bar", WindowText(::GetDlgItem(d, IDC_REGIST_NAME)));
    EXPECT_EQ("http://127.0.0.1/bar.xml", WindowText(::GetDlgItem(d, IDC_REGIST_URL)));
    EXPECT_TRUE(Visible(d, IDC_EDITING_NAME));
    EXPECT_FALSE(Visible(d, IDC_EDITING_NONE));
    EXPECT_EQ("Bar", WindowText(::GetDlgItem(d, IDC_EDITING_NAME)));
    EXPECT_TRUE(Enabled(d, IDC_REGIST_CHANGE));
    EXPECT_FALSE(Enabled(d, IDC_REGIST_ADD));
    // Both values already belong to "A\\Foo", and Add would refuse the address. Change takes them,
    // leaving two entries with one address.
    Type(d, "Foo", "http://127.0.0.1/foo.xml");
    Press(d, IDC_REGIST_CHANGE);
    EXPECT_TRUE(d.boxes.empty());
    // The path follows the new name within the same folder, so the old path must be gone as well.
    const int index = FindEntry(*d.SiteArray, "B\\Foo.rssitem");
    ASSERT_GE(index, 0);
    EXPECT_EQ("http://127.0.0.1/foo.xml", Str(d.SiteArray->GetAt(index).Url));
    EXPECT_LT(FindEntry(*d.SiteArray, "B\\Bar.rssitem"), 0);
    EXPECT_EQ("Foo", WindowText(::GetDlgItem(d, IDC_EDITING_NAME)));
    EXPECT_FALSE(Enabled(d, IDC_REGIST_CHANGE));
    Press(d, IDC_REGIST_CLEAR);
    EXPECT_EQ(NULL, d.EditNode);
    EXPECT_TRUE(Visible(d, IDC_EDITING_NONE));
    EXPECT_EQ("", WindowText(::GetDlgItem(d, IDC_REGIST_URL)));
  });
}

TEST_F(RegistDlgTest, CancelRestoresTheListExactly) {
  // Dates and an address shared by two entries must come back as they were.
  CSiteItemRev2 dated = siteList.GetAt(FindEntry(siteList, "B\\Bar.rssitem"));
  dated.LastModified = COleDateTime(2026, 3, 4, 5, 6, 7);
  dated.NewestItemDate = COleDateTime(2026, 3, 5, 6, 7, 8);
  siteList.SetAt(FindEntry(siteList, "B\\Bar.rssitem"), dated);
  CSiteItemRev2 twin = siteList.GetAt(FindEntry(siteList, "港町カフェ日記.rssitem"));
  // Two entries now share foo.xml. A restore that applied the duplicate-address refusal would lose
  // one of them.
  twin.Url = "http://127.0.0.1/foo.xml";
  siteList.SetAt(FindEntry(siteList, "港町カフェ日記.rssitem"), twin);
  // Taken after the SetAt calls, so that the dates and the shared address are part of the
  // comparison.
  const std::string before = Describe(siteList);
  EXPECT_EQ(IDCANCEL, Run([](CRegistDlg& d) {
              Type(d, "Added", "http://127.0.0.1/added.xml");
              Press(d, IDC_REGIST_ADD);
              Edit(d, "A\\Foo.rssitem");
              Type(d, "Renamed", "http://127.0.0.1/renamed.xml");
              Press(d, IDC_REGIST_CHANGE);
              d.SendMessage(WM_COMMAND, IDCANCEL);
            }));
  EXPECT_EQ(before, Describe(siteList));
}

TEST_F(RegistDlgTest, OkNumbersTheEntriesDepthFirstWithEachFoldersContentsFirst) {
  EXPECT_EQ(IDOK, Run([](CRegistDlg& d) { d.SendMessage(WM_COMMAND, IDOK); }));
  // Foo comes before its folder "A\\", giving 0 and 1. "B\\" has no entry and uses up no number,
  // so Bar gets 2 and the top-level entry 3.
  EXPECT_EQ(0, siteList.GetAt(FindEntry(siteList, "A\\Foo.rssitem")).Order);
  EXPECT_EQ(1, siteList.GetAt(FindEntry(siteList, "A\\")).Order);
  EXPECT_EQ(2, siteList.GetAt(FindEntry(siteList, "B\\Bar.rssitem")).Order);
  EXPECT_EQ(3, siteList.GetAt(FindEntry(siteList, "港町カフェ日記.rssitem")).Order);
}

class AllSitesImportTest : public RegistDlgTest {
protected:
  // Has to be called before the import button is pressed. Calling it again puts another body at
  // the same address.
  void Serve(const std::string& body) {
    LoopbackHttpServer::Response response;
    response.headers = "Content-Type: text/xml\r\n";
    response.body = body;
    server.Route("/allsites.xml", response);
    dialog.AllSitesUrl = server.Url("/allsites.xml").c_str();
  }
  LoopbackHttpServer server;
};

TEST_F(AllSitesImportTest, FilesEveryWebSiteUnderItsIndustryFolderAndReportsIt) {
  Serve(AllSitesFeed(FeedItem("工場日記", "http://127.0.0.1/kojo.xml", "4021 工場の話", "食品 3012") +
                     FeedItem("港の店", "https://127.0.0.1/minato.xml", "77", "小売 6100") +
                     FeedItem("遠い", "http://127.0.0.1/far.xml", "no id", "謎 12000") +
                     FeedItem("名前だけ", "http://127.0.0.1/plain.xml", "5", "食品") +
                     FeedItem("手元", "file:///C:/local.xml", "6", "食品 3000")));
  Run([](CRecordingRegistDlg& d) {
    // An edit is under way on purpose: the import rebuilds the tree, and a node handle kept from
    // before would no longer be valid.
    Edit(d, "A\\Foo.rssitem");
    PumpMessages(2);
    ASSERT_NE(nullptr, d.EditNode);
    Press(d, IDC_REGIST_ALLSITES);
    ASSERT_EQ(1u, d.boxes.size());
    EXPECT_EQ(S("登録サイトへの全サイト設定を完了しました"), d.boxes[0].text);
    EXPECT_EQ("info", d.boxes[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_ICONINFORMATION), d.boxes[0].type);
    EXPECT_EQ(NULL, d.EditNode) << "the edited node went with the old tree";
    Press(d, IDC_REGIST_CHANGE);  // must not touch a node of the old tree
    EXPECT_TRUE(Visible(d, IDC_EDITING_NONE));
    EXPECT_NE(nullptr, Node(d, "特選ブログ情報\\製造業\\工場日記.rssitem"));
    EXPECT_NE(nullptr, Node(d, "特選ブログ情報\\商業\\港の店.rssitem"));
    d.SendMessage(WM_COMMAND, IDOK);
  });
  EXPECT_LT(FindEntry(siteList, "A\\Foo.rssitem"), 0) << "the list was replaced";
  const int folder = FindEntry(siteList, "特選ブログ情報\\");
  ASSERT_GE(folder, 0);
  EXPECT_EQ(SITE_KIND_FOLDER, siteList.GetAt(folder).Kind);
  EXPECT_EQ(S("特選ブログ情報"), Str(siteList.GetAt(folder).Name));
  // The id is the number that opens the description: "4021 工場の話" gives 4021, and "no id" gives 0.
  // The subject without a code, "食品", becomes a folder of that name.
  const struct {
    const char* path;
    const char* url;
    int siteId;
  } expected[] = {
      {"特選ブログ情報\\製造業\\工場日記.rssitem", "http://127.0.0.1/kojo.xml", 4021},
      {"特選ブログ情報\\商業\\港の店.rssitem", "https://127.0.0.1/minato.xml", 77},
      {"特選ブログ情報\\その他\\遠い.rssitem", "http://127.0.0.1/far.xml", 0},
      {"特選ブログ情報\\食品\\名前だけ.rssitem", "http://127.0.0.1/plain.xml", 5},
  };
  for (const auto& e : expected) {
    const int index = FindEntry(siteList, e.path);
    ASSERT_GE(index, 0) << e.path;
    EXPECT_EQ(e.url, Str(siteList.GetAt(index).Url));
    EXPECT_EQ(e.siteId, siteList.GetAt(index).SiteId);
  }
  EXPECT_LT(siteList.FindByUrl("file:///C:/local.xml"), 0) << "a remote feed gives web addresses only";
  // The top folder and four sites. The industry folders exist only in the sites' paths, and the
  // file: item was left out.
  EXPECT_EQ(5, siteList.GetCount());
}

TEST_F(AllSitesImportTest, AFailedFetchOrAFeedWithoutSitesReportsFailureAndKeepsTheList) {
  const std::string before = Describe(siteList);
  const struct {
    const char* what;
    std::string body;
  } cases[] = {
      {"not a feed", "<html><body>gone</body></html>"},
      {"a feed without items", AllSitesFeed("")},
      {"only local addresses", AllSitesFeed(FeedItem("手元", "file:///C:/x.xml", "1", "食品 1"))},
  };
  for (const auto& c : cases) {
    Serve(c.body);
    // The dialog object is shared by all the cases, so without this the count of one box would
    // fail from the second case on.
    dialog.boxes.clear();
    Run([](CRecordingRegistDlg& d) {
      Press(d, IDC_REGIST_ALLSITES);
      EXPECT_NE(nullptr, Node(d, "A\\Foo.rssitem")) << "the tree is unchanged";
      // OK would change the order numbers, and Cancel could hide a list that the failed import had
      // altered. Ending this way leaves the list as the import left it for the comparison below.
      d.EndDialog(IDABORT);  // neither OK's numbering nor Cancel's restore
    });
    ASSERT_EQ(1u, dialog.boxes.size()) << c.what;
    EXPECT_EQ(S("登録サイトへの全サイト設定に失敗しました"), dialog.boxes[0].text) << c.what;
    EXPECT_EQ("info", dialog.boxes[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_ICONEXCLAMATION), dialog.boxes[0].type);
    EXPECT_EQ(before, Describe(siteList)) << c.what;
  }
}

TEST_F(AllSitesImportTest, CancelAfterAnImportGivesBackTheListAsItWas) {
  Serve(AllSitesFeed(FeedItem("工場日記", "http://127.0.0.1/kojo.xml", "1", "食品 3012")));
  const std::string before = Describe(siteList);
  Run([](CRecordingRegistDlg& d) {
    Press(d, IDC_REGIST_ALLSITES);
    // One folder and one site: the list has been replaced by now, so the comparison at the end
    // tests a real restore.
    EXPECT_EQ(2, d.SiteArray->GetCount());
    ExpandAll(d.Tree);
    PumpMessages(5);
    EXPECT_TRUE(SaveScreen("registdlg.bmp"));
    d.SendMessage(WM_COMMAND, IDCANCEL);
  });
  EXPECT_EQ(before, Describe(siteList));
}

}  // namespace
