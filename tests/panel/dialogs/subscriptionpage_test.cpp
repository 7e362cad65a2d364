// The favourites page in a property sheet run modally, driven from a timer inside its loop as a
// user would: feed and keyword entries, the replace question and the duplicate-address rules,
// Cancel restoring the favourites exactly, the change flag of OK, the sample feed, a dropped
// shortcut, the OPML import, the deletion notice, the site chooser's pick and the register/delete
// sheet itself. Message boxes are recorded with their texts, captions and flags. Screenshots:
// subscriptionpage.bmp and registsheet.bmp beside the test.
// The loopback server needs winsock2.h ahead of windows.h.
#include "tests/support/loopback_http_server.h"

#include "panel/dialogs/subscriptionpage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "panel/dialogs/registsheet.h"
#include "panel/dialogs/siteform.h"
#include "resources/resource.h"
#include "tests/panel/dialogs/shortcut_data_object.h"
#include "tests/panel/dialogs/sitetree_fixture.h"
#include "tests/support/tempfolder.h"
#include "tests/support/windowtext.h"

namespace {

// The page recognises the sample feed by its address, so the entry built from this constant is the
// one whose name and address fields get locked.
const char kSampleFeed[] = "http://www.lumelo.example/rss/sample.xml";

// Records each message box instead of showing it. A real box would run its own modal loop and stop
// the script until somebody clicked it.
class CRecordingPage : public CSubscriptionPage {
public:
  std::vector<RecordedBox> boxes;
  int answer = IDOK;  // to the replace question

protected:
  int ShowMessage(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) override {
    boxes.push_back(RecordedBox{lpszText, lpszCaption != NULL ? lpszCaption : "", nType});
    // MB_OKCANCEL is the single bit 1. The replace question has type 0x41, so the test gives back
    // its chosen answer; a notice with only MB_ICONEXCLAMATION, 0x30, lacks the bit and gets IDOK.
    return (nType & MB_OKCANCEL) ? answer : IDOK;
  }
};

// The tests edit through the page's controls and tree and then read the arrays, which the page
// holds by pointer. The same favorites array can therefore be examined inside the script through
// p.Favorites and after the sheet has closed.
class SubscriptionPageTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Registering the page's drop target needs OLE initialised on this thread; TearDown balances
    // the call.
    ASSERT_TRUE(SUCCEEDED(::OleInitialize(NULL)));
    ASSERT_TRUE(LoadSiteImages(treeImages, IDB_SITETREE_IMAGES));
    ASSERT_TRUE(LoadSiteImages(menuImages, IDB_SITEMENU_IMAGES));
    // The entries cover a folder with its own entry, a feed inside it, a feed at the root, a new
    // arrival under its reserved folder and the sample feed. Tests refer to them by these paths
    // and addresses.
    favorites.Add(FolderEntry("A\\"));
    favorites.Add(FeedEntry("A\\Foo.rssitem", "http://127.0.0.1/foo.xml"));
    favorites.Add(FeedEntry("天気.rssitem", "http://127.0.0.1/tenki.xml"));
    favorites.Add(FeedEntry("新着情報\\新しい店.rssitem", "http://127.0.0.1/new-shop.xml"));
    favorites.Add(FeedEntry("見本.rssitem", kSampleFeed));
    siteList.Add(FeedEntry("業界\\港町カフェ日記.rssitem", "http://127.0.0.1/cafe.xml"));
    Attach(page);
  }
  void TearDown() override { ::OleUninitialize(); }

  // A page lives for one run of its sheet, as in the program.
  void Attach(CRecordingPage& p) { p.AttachSiteArrays(&siteList, &favorites, &treeImages, &menuImages); }
  INT_PTR Run(const std::function<void(CRecordingPage&)>& script) { return Run(page, script); }
  // Blocks in DoModal while the script runs inside the sheet's message loop. The lambdas can
  // capture by reference because the sheet, the page and the script all outlive that call.
  INT_PTR Run(CRecordingPage& p, const std::function<void(CRecordingPage&)>& script) {
    CPropertySheet sheet(Sjis("登録／削除"));
    sheet.AddPage(&p);
    return RunModalWithScript([&sheet] { return sheet.DoModal(); }, [&p, &sheet, &script] {
      // Lets the page finish its first paint before the script starts. That paint clears the
      // tree's selection and would otherwise undo a selection made by the script.
      PumpMessages(5);
      script(p);
      // A script may have pressed OK or Cancel already; then the window is gone or reports no
      // current page, and no second press is sent. In the other cases Cancel ends DoModal, also
      // after a failed ASSERT, which returns from the script only.
      if (::IsWindow(sheet.m_hWnd) && ::SendMessageA(sheet.m_hWnd, PSM_GETCURRENTPAGEHWND, 0, 0) != 0)
        ::SendMessageA(sheet.m_hWnd, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    });
  }
  // The press is posted to the page's parent, the sheet, and takes effect in the pump below, so
  // the script gets control back before DoModal returns.
  static void PressSheet(CSubscriptionPage& p, int button) {
    ::PostMessageA(::GetParent(p.m_hWnd), PSM_PRESSBUTTON, button, 0);
    PumpMessages(5);
  }
  // Looks the node up afresh at each call, since a refill of the tree makes earlier handles stale.
  // NULL means the path is not shown.
  static HTREEITEM Node(CSubscriptionPage& p, const char* path) {
    ExpandAll(p.FavoritesTree);
    return p.FavoritesTree.FindItemByPath(Sjis(path));
  }
  // Sends the click notification straight to the page without going through the button. A disabled
  // button would not stop it, so tests that care about the state ask Enabled first.
  static void Press(CSubscriptionPage& p, int nID) {
    p.SendMessage(WM_COMMAND, MAKEWPARAM(nID, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(p, nID)));
    PumpMessages(2);
  }
  // Replaces both fields. A test that changes only one has to pass the other's present value
  // again.
  static void Type(CSubscriptionPage& p, const char* name, const char* url) {
    p.SetDlgItemText(IDC_FAVORITES_NAME, Sjis(name));
    p.SetDlgItemText(IDC_FAVORITES_URL, url);
    PumpMessages(2);
  }
  static void AddFeed(CSubscriptionPage& p, const char* name, const char* url) {
    Press(p, IDC_FAVORITES_RSS_KIND);
    Type(p, name, url);
    Press(p, IDC_FAVORITES_ADD);
  }
  // Sends the message the tree itself sends for a double-click, with the node in wParam, so the
  // page loads that entry into the form.
  static void Edit(CSubscriptionPage& p, const char* path) {
    p.SendMessage(WM_SITETREE_EDITSITE, reinterpret_cast<WPARAM>(Node(p, path)));
    PumpMessages(2);
  }
  static bool Enabled(CSubscriptionPage& p, int nID) { return ::IsWindowEnabled(::GetDlgItem(p, nID)) != FALSE; }
  static bool Checked(CSubscriptionPage& p, int nID) { return p.IsDlgButtonChecked(nID) == BST_CHECKED; }
  static int Row(CSubscriptionPage& p, int nID) {
    return static_cast<int>(::SendDlgItemMessageA(p, nID, CB_GETCURSEL, 0, 0));
  }
  // CB_SETCURSEL raises no CBN_SELCHANGE, so the page gets no notice of the new row and has to
  // read it from the control when the entry is added.
  static void SetRow(CSubscriptionPage& p, int nID, int row) { ::SendDlgItemMessageA(p, nID, CB_SETCURSEL, row, 0); }

  // Declared before the page, which keeps pointers to these lists and arrays, so they are still
  // alive when the page is destroyed.
  CImageList treeImages, menuImages;
  CSiteArrayRev2 favorites, siteList;
  CRecordingPage page;
};

TEST_F(SubscriptionPageTest, OpensWithTheTreesFilledAndNoKindChosen) {
  Run([](CRecordingPage& p) {
    EXPECT_NE(nullptr, Node(p, "A\\Foo.rssitem"));
    // The same array fills both trees; the new arrival must be missing from one and present in the
    // other.
    EXPECT_EQ(nullptr, Node(p, "新着情報\\新しい店.rssitem")) << "the favourites tree leaves new arrivals out";
    ExpandAll(p.NewArrivalsTree);
    EXPECT_NE(nullptr, p.NewArrivalsTree.FindItemByPath(Sjis("新着情報\\新しい店.rssitem")));
    EXPECT_EQ(1, p.NewArrivalsTree.Mode);
    EXPECT_EQ(NULL, p.FavoritesTree.GetSelectedItem()) << "the first paint clears the selection";
    EXPECT_FALSE(Checked(p, IDC_FAVORITES_RSS_KIND));
    EXPECT_FALSE(Checked(p, IDC_FAVORITES_KEYWORD_KIND));
    EXPECT_FALSE(Enabled(p, IDC_FAVORITES_CATEGORY));
    EXPECT_FALSE(Enabled(p, IDC_FAVORITES_ADD));
    EXPECT_FALSE(Enabled(p, IDC_FAVORITES_CHANGE));
    EXPECT_EQ(0, Row(p, IDC_FAVORITES_CATEGORY));
    EXPECT_EQ(S("すべてのカテゴリ"), WindowText(::GetDlgItem(p, IDC_FAVORITES_CATEGORY)));
    EXPECT_EQ(S("Lumelo"), WindowText(::GetDlgItem(p, IDC_FAVORITES_SEARCHSITE)));
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(p, IDC_EDITING_NONE)));
    EXPECT_TRUE(p.DropTarget != NULL && p.DropTarget->IsRegistered());
    Press(p, IDC_FAVORITES_RSS_KIND);
    EXPECT_FALSE(Enabled(p, IDC_FAVORITES_KEYWORD_KIND)) << "choosing one kind disables the other";
    EXPECT_EQ(S("サイト名"), WindowText(::GetDlgItem(p, IDC_FAVORITES_NAME_LABEL)));
    EXPECT_TRUE(Enabled(p, IDC_FAVORITES_BROWSE));
    // Gives the controls time to repaint after the kind was chosen, so the screenshot shows the
    // new state.
    PumpMessages(5);
    EXPECT_TRUE(SaveScreen("subscriptionpage.bmp"));
  });
}

TEST_F(SubscriptionPageTest, KeywordEntriesStoreTheirCategoryAndSearchServiceAndLoadBack) {
  const struct {
    int category;
    int searchSite;
    int kind;
    const char* url;
  } cases[] = {
      {4, 1, 0x402, "ニュース スポーツ"},
      {17, 6, 0x6302, "ニュース その他"},
      {0, 0, 0x002, "ニュース すべてのカテゴリ"},
  };
  for (const auto& c : cases) {
    // Starts each case without favourites; the keyword left by the case before has the same path
    // and would raise the replace question.
    favorites.AssignExactly(CSiteArrayRev2());
    CRecordingPage fresh;
    Attach(fresh);
    Run(fresh, [&c](CRecordingPage& p) {
      // Without a selected folder the keyword is stored at the root, where the lookup below
      // expects it.
      p.FavoritesTree.SelectItem(NULL);
      Press(p, IDC_FAVORITES_KEYWORD_KIND);
      EXPECT_EQ(S("キーワード"), WindowText(::GetDlgItem(p, IDC_FAVORITES_NAME_LABEL)));
      EXPECT_FALSE(Enabled(p, IDC_FAVORITES_URL));
      EXPECT_FALSE(Enabled(p, IDC_FAVORITES_BROWSE));
      Type(p, "ニュース", "");
      SetRow(p, IDC_FAVORITES_CATEGORY, c.category);
      SetRow(p, IDC_FAVORITES_SEARCHSITE, c.searchSite);
      EXPECT_TRUE(Enabled(p, IDC_FAVORITES_ADD)) << "a keyword needs no address";
      Press(p, IDC_FAVORITES_ADD);
      const int index = FindEntry(*p.Favorites, "ニュース.keyword");
      ASSERT_GE(index, 0) << c.kind;
      const CSiteItemRev2 added = p.Favorites->GetAt(index);
      EXPECT_EQ(c.kind, added.Kind);
      // No address was typed: Url is made up of the keyword, a space and the category's text.
      EXPECT_EQ(S(c.url), Str(added.Url));
      EXPECT_EQ(c.searchSite, added.SearchSite);
      EXPECT_EQ(RGB(104, 104, 183), added.SiteColor);
      EXPECT_EQ(0, Row(p, IDC_FAVORITES_CATEGORY)) << "the form is cleared";
      EXPECT_FALSE(Checked(p, IDC_FAVORITES_KEYWORD_KIND));
      // Loading has to turn the stored code back into a row, for example 0x6302 into row 17.
      Edit(p, "ニュース.keyword");
      EXPECT_EQ(c.category, Row(p, IDC_FAVORITES_CATEGORY));
      EXPECT_EQ(c.searchSite, Row(p, IDC_FAVORITES_SEARCHSITE));
      EXPECT_TRUE(Checked(p, IDC_FAVORITES_KEYWORD_KIND));
      EXPECT_TRUE(Enabled(p, IDC_FAVORITES_CHANGE));
    });
  }
}

TEST_F(SubscriptionPageTest, ASameNameOfTheSameKindAsksToReplaceAndCancelRefuses) {
  Run([](CRecordingPage& p) {
    p.FavoritesTree.SelectItem(Node(p, "A\\"));
    p.answer = IDCANCEL;
    AddFeed(p, "Foo", "http://127.0.0.1/foo2.xml");
    // Refusing yields two boxes: the question, answered with Cancel, and then the advice to change
    // the name.
    ASSERT_EQ(2u, p.boxes.size());
    EXPECT_EQ(S("すでに同じサイト名が登録されています。\n置き換えしてもよろしいですか？"), p.boxes[0].text);
    EXPECT_EQ(S("上書き保存確認"), p.boxes[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_OKCANCEL | MB_ICONINFORMATION), p.boxes[0].type);
    EXPECT_EQ(S("サイト名を変更してから『追加』ボタンをクリックして下さい"), p.boxes[1].text);
    EXPECT_EQ(S("同一サイト名エラー"), p.boxes[1].caption);
    EXPECT_EQ(static_cast<UINT>(MB_ICONEXCLAMATION), p.boxes[1].type);
    EXPECT_EQ("http://127.0.0.1/foo.xml", Str(p.Favorites->GetAt(FindEntry(*p.Favorites, "A\\Foo.rssitem")).Url));
    EXPECT_EQ("Foo", WindowText(::GetDlgItem(p, IDC_FAVORITES_NAME))) << "the form keeps its content";

    p.boxes.clear();
    p.answer = IDOK;
    // The refused form still holds the kind, name and address, so pressing Add again is enough to
    // repeat the attempt.
    Press(p, IDC_FAVORITES_ADD);
    ASSERT_EQ(1u, p.boxes.size()) << "only the question";
    EXPECT_EQ("http://127.0.0.1/foo2.xml", Str(p.Favorites->GetAt(FindEntry(*p.Favorites, "A\\Foo.rssitem")).Url));
    EXPECT_EQ(1u, ChildTexts(p.FavoritesTree, Node(p, "A\\")).size()) << "replaced, not added";

    // A keyword named Foo has a path of its own: no question.
    p.boxes.clear();
    Press(p, IDC_FAVORITES_CLEAR);
    // Selected again so that the keyword lands beside the feed; the two paths then differ only in
    // their extension.
    p.FavoritesTree.SelectItem(Node(p, "A\\"));
    Press(p, IDC_FAVORITES_KEYWORD_KIND);
    Type(p, "Foo", "");
    Press(p, IDC_FAVORITES_ADD);
    EXPECT_TRUE(p.boxes.empty());
    EXPECT_GE(FindEntry(*p.Favorites, "A\\Foo.keyword"), 0);
    EXPECT_GE(FindEntry(*p.Favorites, "A\\Foo.rssitem"), 0);
    ExpandAll(p.FavoritesTree);
    EXPECT_EQ(SITE_IMAGE_KEYWORD, p.FavoritesTree.GetNodeImage(p.FavoritesTree.FindItemByPath(Sjis("A\\Foo.keyword"))));
  });
}

TEST_F(SubscriptionPageTest, AnAddressHeldByANewArrivalIsTakenOverAndByAnyOtherFavouriteRefused) {
  Run([](CRecordingPage& p) {
    p.FavoritesTree.SelectItem(NULL);
    // The address belongs to the new arrival, so adding it as a favourite removes that arrival
    // without any question.
    AddFeed(p, "店", "http://127.0.0.1/new-shop.xml");
    EXPECT_TRUE(p.boxes.empty());
    EXPECT_LT(FindEntry(*p.Favorites, "新着情報\\新しい店.rssitem"), 0);
    EXPECT_GE(FindEntry(*p.Favorites, "店.rssitem"), 0);
    // It was the only new arrival, so a refilled view has no root node left.
    EXPECT_EQ(NULL, p.NewArrivalsTree.GetRootItem()) << "the new-arrivals view is filled again";

    // This address belongs to an ordinary favourite, so the new name does not help and nothing is
    // added.
    AddFeed(p, "別名", "http://127.0.0.1/tenki.xml");
    ASSERT_EQ(1u, p.boxes.size());
    EXPECT_EQ(S("他に同じアドレスで登録されているサイトがあります\nアドレスを変更してから、『追加』をクリックして下さい"),
              p.boxes[0].text);
    EXPECT_EQ(S("同一アドレスエラー"), p.boxes[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_ICONEXCLAMATION), p.boxes[0].type);
    EXPECT_LT(FindEntry(*p.Favorites, "別名.rssitem"), 0);
  });
}

TEST_F(SubscriptionPageTest, CancelRestoresTheFavouritesExactly) {
  // Dates and a repeated address are details that a restore could lose if it merged or rebuilt
  // entries, for example by running them through the duplicate-address rule. Describe turns the
  // array into text for the comparison.
  CSiteItemRev2 dated = favorites.GetAt(FindEntry(favorites, "天気.rssitem"));
  dated.LastModified = COleDateTime(2026, 3, 4, 5, 6, 7);
  dated.NewestItemDate = COleDateTime(2026, 3, 5, 6, 7, 8);
  favorites.SetAt(FindEntry(favorites, "天気.rssitem"), dated);
  CSiteItemRev2 twin = favorites.GetAt(FindEntry(favorites, "A\\Foo.rssitem"));
  twin.Url = "http://127.0.0.1/tenki.xml";  // two entries share an address
  favorites.SetAt(FindEntry(favorites, "A\\Foo.rssitem"), twin);
  const std::string before = Describe(favorites);
  Run([&before](CRecordingPage& p) {
    AddFeed(p, "追加", "http://127.0.0.1/added.xml");
    Edit(p, "天気.rssitem");
    Type(p, "晴れ", "http://127.0.0.1/hare.xml");
    Press(p, IDC_FAVORITES_CHANGE);
    p.FavoritesTree.SelectItem(Node(p, "A\\Foo.rssitem"));
    p.FavoritesTree.SendMessage(WM_KEYDOWN, VK_DELETE, 0);
    PumpMessages(2);
    // Makes sure the add, the change and the delete did reach the array; otherwise the final
    // comparison would pass without any restoring.
    EXPECT_NE(before, Describe(*p.Favorites));
    PressSheet(p, PSBTN_CANCEL);
  });
  EXPECT_EQ(before, Describe(favorites));
}

// Each case edits the favourites in its own way and closes with OK. Removing an entry changes the
// array but must still leave the flag at 0.
TEST_F(SubscriptionPageTest, OkReportsAChangeOnlyForAddedOrChangedEntries) {
  const struct {
    const char* what;
    std::function<void(CRecordingPage&)> edit;
    BYTE changed;
  } cases[] = {
      {"nothing", [](CRecordingPage&) {}, 0},
      {"a removed favourite",
       [](CRecordingPage& p) {
         p.FavoritesTree.SelectItem(Node(p, "天気.rssitem"));
         p.FavoritesTree.SendMessage(WM_KEYDOWN, VK_DELETE, 0);
         PumpMessages(2);
         EXPECT_LT(FindEntry(*p.Favorites, "天気.rssitem"), 0);
       },
       0},
      {"an added favourite", [](CRecordingPage& p) { AddFeed(p, "追加", "http://127.0.0.1/added.xml"); }, 1},
      {"a changed favourite",
       [](CRecordingPage& p) {
         Edit(p, "天気.rssitem");
         Type(p, "天気", "http://127.0.0.1/tenki2.xml");
         Press(p, IDC_FAVORITES_CHANGE);
       },
       1},
  };
  for (const auto& c : cases) {
    // OK keeps the edits, so each case gets the same three entries anew instead of what the
    // previous one left.
    CSiteArrayRev2 fresh;
    fresh.Add(FolderEntry("A\\"));
    fresh.Add(FeedEntry("A\\Foo.rssitem", "http://127.0.0.1/foo.xml"));
    fresh.Add(FeedEntry("天気.rssitem", "http://127.0.0.1/tenki.xml"));
    favorites.AssignExactly(fresh);
    CRecordingPage run;
    Attach(run);
    // Neither 0 nor 1, so the test also fails if OK leaves the flag unwritten.
    run.Changed = 7;
    Run(run, [&c](CRecordingPage& p) {
      c.edit(p);
      // Presses OK before Run's closing step, which would otherwise cancel the sheet.
      PressSheet(p, PSBTN_OK);
    });
    EXPECT_EQ(c.changed, run.Changed) << c.what;
  }
}

TEST_F(SubscriptionPageTest, TheSampleFeedLoadsWithItsNameAndAddressLocked) {
  Run([](CRecordingPage& p) {
    Edit(p, "見本.rssitem");
    EXPECT_EQ(kSampleFeed, WindowText(::GetDlgItem(p, IDC_FAVORITES_URL)));
    EXPECT_FALSE(Enabled(p, IDC_FAVORITES_NAME));
    EXPECT_FALSE(Enabled(p, IDC_FAVORITES_URL));
    EXPECT_EQ(S("見本"), WindowText(::GetDlgItem(p, IDC_EDITING_NAME)));
    // Loading an ordinary feed afterwards must unlock both fields again, so the lock depends on
    // the entry being edited.
    Edit(p, "天気.rssitem");
    EXPECT_TRUE(Enabled(p, IDC_FAVORITES_NAME));
    EXPECT_TRUE(Enabled(p, IDC_FAVORITES_URL));
    EXPECT_TRUE(Checked(p, IDC_FAVORITES_RSS_KIND));
  });
}

TEST_F(SubscriptionPageTest, ActivationRefillsTheTreeAndKeepsTheEditedEntryByItsPath) {
  Run([](CRecordingPage& p) {
    Edit(p, "A\\Foo.rssitem");
    // Added straight to the array, without the tree knowing, as the keyword page of the same sheet
    // can do since it shares the favourites.
    p.Favorites->Add(FeedEntry("キーワード頁から.rssitem", "http://127.0.0.1/kw.xml"));
    p.OnSetActive();
    EXPECT_NE(nullptr, Node(p, "キーワード頁から.rssitem"));
    // The refill creates new nodes, so the handle from before is worthless; the page must have
    // found the edited entry again by its path.
    ASSERT_NE(nullptr, p.EditNode);
    EXPECT_EQ("A\\Foo.rssitem", Str(p.FavoritesTree.GetItemPath(p.EditNode)));
    // The address stays the same and only the name changes, which shows that the change goes
    // through the node that was found again.
    Type(p, "Foo2", "http://127.0.0.1/foo.xml");
    Press(p, IDC_FAVORITES_CHANGE);
    EXPECT_GE(FindEntry(*p.Favorites, "A\\Foo2.rssitem"), 0);
    EXPECT_NE(nullptr, Node(p, "A\\Foo2.rssitem"));
  });
}

TEST_F(SubscriptionPageTest, ADroppedFeedShortcutFillsTheForm) {
  LoopbackHttpServer server;
  LoopbackHttpServer::Response feed;
  feed.headers = "Content-Type: text/xml\r\n";
  feed.body =
      "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>t</title><link>http://127.0.0.1/</link>"
      "<description>d</description><item><title>a</title></item></channel></rss>";
  server.Route("/drop.xml", feed);
  const std::string address = server.Url("/drop.xml");
  Run([&address](CRecordingPage& p) {
    // Starts with an entry under edit, so that the later check for an empty EditNode proves that
    // the drop cleared the form.
    Edit(p, "天気.rssitem");
    CShortcutDataObject data;
    data.OfferUrl(address);
    // The form's name comes from the offered file name without its extension: Example.url becomes
    // Example.
    data.OfferFileName("Example.url");
    POINTL pt = {0, 0};
    DWORD effect = DROPEFFECT_COPY;
    ASSERT_TRUE(p.DropTarget != NULL);
    EXPECT_EQ(S_OK, p.DropTarget->Drop(&data, 0, pt, &effect));
    // The site is looked up once the drop has returned, from the page's thread.
    HWND hName = ::GetDlgItem(p, IDC_FAVORITES_NAME);
    // Keeps pumping because the lookup needs this thread's messages, and gives up after 30 seconds
    // so that a missing answer fails the checks below instead of hanging. The unsigned subtraction
    // stays right when the tick count wraps.
    for (DWORD start = GetTickCount(); WindowText(hName) != "Example" && GetTickCount() - start < 30000; Sleep(10))
      PumpMessages(1);
    EXPECT_EQ("Example", WindowText(hName));
    EXPECT_EQ(address, WindowText(::GetDlgItem(p, IDC_FAVORITES_URL)));
    EXPECT_EQ(NULL, p.EditNode) << "the form was cleared first";
    EXPECT_TRUE(Checked(p, IDC_FAVORITES_RSS_KIND));
    EXPECT_TRUE(Enabled(p, IDC_FAVORITES_ADD));
    Press(p, IDC_FAVORITES_ADD);
    EXPECT_GE(FindEntry(*p.Favorites, "Example.rssitem"), 0);
  });
}

TEST_F(SubscriptionPageTest, OpmlImportFillsTheTreeAgainAndReportsEitherWay) {
  TestTempFolder folder;
  folder.WriteBytes("subs.opml",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><opml version=\"1.0\"><head><title>s</title></head><body>"
                    "<outline text=\"Imported\" type=\"rss\" xmlUrl=\"http://127.0.0.1/imported.xml\"/></body></opml>");
  folder.WriteBytes("broken.opml", "<html>not opml</html>");
  const std::string good = folder.PathOf("subs.opml"), bad = folder.PathOf("broken.opml");
  Run([&good, &bad](CRecordingPage& p) {
    p.ImportOpml(good.c_str());
    EXPECT_GE(p.Favorites->FindByUrl("http://127.0.0.1/imported.xml"), 0);
    EXPECT_NE(nullptr, Node(p, "Imported.rssitem")) << "the tree is filled again";
    p.ImportOpml(bad.c_str());
    // One box for each import. The broken file is reported through the same call, only with the
    // failure text.
    ASSERT_EQ(2u, p.boxes.size());
    EXPECT_EQ(S("OPMLのインポートに成功しました"), p.boxes[0].text);
    EXPECT_EQ(S("OPMLのインポートに失敗しました"), p.boxes[1].text);
    EXPECT_EQ(static_cast<UINT>(MB_OK), p.boxes[1].type);
  });
}

TEST_F(SubscriptionPageTest, DeletingWithTheTreeShowsTheNotice) {
  Run([](CRecordingPage& p) {
    p.FavoritesTree.SelectItem(Node(p, "天気.rssitem"));
    p.FavoritesTree.SendMessage(WM_KEYDOWN, VK_DELETE, 0);
    PumpMessages(2);
    ASSERT_EQ(1u, p.boxes.size());
    // The notice shows the entry's name without the folder path and without .rssitem.
    EXPECT_EQ(S("『天気』をお気に入りから削除しました"), p.boxes[0].text);
    EXPECT_EQ(S("削除インフォメーション"), p.boxes[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_ICONINFORMATION), p.boxes[0].type);
  });
}

// Acts on the chooser once it is up inside the page's Browse.
void CALLBACK PickFromChooser(HWND, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(NULL, id);
  HWND hChooser = ::FindWindowA(NULL, Str(Sjis("サイト一覧の選択")).c_str());
  if (hChooser == NULL)
    return;
  // FromHandle gives back the chooser's own tree object, as this timer runs on the thread that
  // created the window.
  CTreeCtrl* pTree = static_cast<CTreeCtrl*>(CWnd::FromHandle(::GetDlgItem(hChooser, IDC_SITEARRAY_TREE)));
  ExpandAll(*pTree);
  // The root is the folder 業界, whose first child is the only site in the list; the child is
  // selected because a folder holds no feed to copy.
  HTREEITEM hFolder = pTree->GetRootItem();
  pTree->SelectItem(pTree->GetChildItem(hFolder));
  PumpMessages(2);
  ::SendMessageA(hChooser, WM_COMMAND, IDOK, 0);
}

TEST_F(SubscriptionPageTest, BrowseCopiesTheChosenSiteListEntryIntoTheForm) {
  CSiteItemRev2 cafe = siteList.GetAt(0);
  // An unusual colour, so that finding it in the form proves it came from the chosen entry. GetAt
  // gives a copy here, hence the SetAt.
  cafe.SiteColor = RGB(1, 2, 3);
  siteList.SetAt(0, cafe);
  Run([](CRecordingPage& p) {
    Press(p, IDC_FAVORITES_RSS_KIND);
    ::SetTimer(NULL, 0, 300, PickFromChooser);
    // Does not return until the chooser closes. The timer has to be set beforehand, since it fires
    // inside the chooser's loop and makes the pick.
    Press(p, IDC_FAVORITES_BROWSE);
    EXPECT_EQ(S("港町カフェ日記"), WindowText(::GetDlgItem(p, IDC_FAVORITES_NAME)));
    EXPECT_EQ("http://127.0.0.1/cafe.xml", WindowText(::GetDlgItem(p, IDC_FAVORITES_URL)));
    EXPECT_EQ(RGB(1, 2, 3), p.SiteColour.GetColour(false));
    EXPECT_TRUE(Checked(p, IDC_FAVORITES_RSS_KIND));
  });
}

// Uses no fixture, so it initialises OLE itself. The wiring of arrays, pages and image lists is
// checked before the sheet is shown, the captions while it is running.
TEST(RegistSheet, HoldsTheFavouritesPageThenTheKeywordPageWithTheSheetsImageLists) {
  ASSERT_TRUE(SUCCEEDED(::OleInitialize(NULL)));
  CSiteArrayRev2 favorites, siteList;
  favorites.Add(FolderEntry("A\\", 2));
  favorites.Add(FeedEntry("A\\Foo.rssitem", "http://127.0.0.1/foo.xml"));
  CRegistSheet sheet(LoadText(IDS_REGIST_CAPTION), NULL);
  EXPECT_EQ(10, sheet.TreeImages.GetImageCount());
  EXPECT_LT(3, sheet.MenuImages.GetImageCount());
  // Both arrays are set first, because AttachSiteArrays hands these pointers on to the two pages.
  sheet.Favorites = &favorites;
  sheet.SiteList = &siteList;
  sheet.AttachSiteArrays();
  ASSERT_EQ(2, sheet.GetPageCount());
  EXPECT_EQ(&sheet.GetSubscriptionPage(), sheet.GetPage(0));
  EXPECT_EQ(&sheet.GetKeywordPage(), sheet.GetPage(1));
  EXPECT_EQ(&favorites, sheet.GetKeywordPage().Favorites);
  EXPECT_EQ(&siteList, sheet.GetKeywordPage().SiteList);
  EXPECT_EQ(&favorites, sheet.GetSubscriptionPage().Favorites);
  EXPECT_EQ(&siteList, sheet.GetSubscriptionPage().SiteList);
  EXPECT_EQ(&sheet.TreeImages, sheet.GetSubscriptionPage().TreeImages);
  EXPECT_EQ(&sheet.MenuImages, sheet.GetSubscriptionPage().MenuImages);
  // Filled while the sheet is open and compared after it has closed, when its windows can no
  // longer be asked.
  std::string caption, tab, secondTab;
  RunModalWithScript([&sheet] { return sheet.DoModal(); }, [&] {
    PumpMessages(5);
    caption = WindowText(sheet.m_hWnd);
    HWND hTabs = reinterpret_cast<HWND>(::SendMessageA(sheet.m_hWnd, PSM_GETTABCONTROL, 0, 0));
    char text[64] = "";
    TCITEMA item = {};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    ::SendMessageA(hTabs, TCM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    // Copied out at once, because the second TCM_GETITEMA writes into the same buffer.
    tab = text;
    ::SendMessageA(hTabs, TCM_GETITEMA, 1, reinterpret_cast<LPARAM>(&item));
    secondTab = text;
    ExpandAll(sheet.GetSubscriptionPage().FavoritesTree);
    PumpMessages(5);
    EXPECT_TRUE(SaveScreen("registsheet.bmp"));
    ::SendMessageA(sheet.m_hWnd, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
  });
  EXPECT_EQ(S("登録／削除"), caption);
  EXPECT_EQ(S("お気に入り"), tab);
  EXPECT_EQ(S("キーワード検索"), secondTab);
  ::OleUninitialize();
}

}  // namespace
