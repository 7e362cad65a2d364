// The drop target: the effects it takes, the two data blocks read within their real sizes, and a
// drop of a hand-made shortcut on a window: a feed served on 127.0.0.1 reaches the window as
// WM_SITE_DROPPED, any other address gets the warning (recorded with its text, caption and flags).
// The loopback server needs winsock2.h ahead of windows.h.
#include "tests/support/loopback_http_server.h"

#include "panel/dialogs/droptarget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/dialog.h"
#include "panel/dialogs/sitetreemessages.h"
#include "tests/panel/dialogs/shortcut_data_object.h"
#include "tests/panel/dialogs/sitetree_fixture.h"
#include "tests/panel/dialogs/sitetree_test_resources.h"
#include "tests/support/shorthttptimeouts.h"

namespace {

const char kFeed[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>t</title>"
    "<link>http://127.0.0.1/</link><description>d</description><item><title>a</title></item></channel></rss>";

class CRecordingDropTarget : public CDropTarget {
public:
  explicit CRecordingDropTarget(HWND hWnd) : CDropTarget(hWnd) {}
  std::vector<RecordedBox> boxes;

protected:
  // Stores the warning instead of showing it: a message box would hold the test until somebody
  // answers.
  int ShowMessage(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) override {
    boxes.push_back(RecordedBox{lpszText, lpszCaption, nType});
    return IDOK;
  }
};

// Records what the drop target sends it.
class CDropHost : public CDialog {
public:
  CDropHost() : CDialog(IDD_TEST_SITETREE) {}
  std::vector<std::pair<std::string, std::string>> dropped;

protected:
  // Both parameters point to CString objects, the address first and the name second. The texts are
  // copied here, during the message, so the records do not depend on how long those objects live.
  LRESULT OnSiteDropped(WPARAM wParam, LPARAM lParam) {
    dropped.emplace_back(Str(*reinterpret_cast<CString*>(wParam)), Str(*reinterpret_cast<CString*>(lParam)));
    return 0;
  }
  void OnOK() override {}
  void OnCancel() override {}
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDropHost, CDialog)
  ON_MESSAGE(WM_SITE_DROPPED, OnSiteDropped)
END_MESSAGE_MAP()

std::string Bytes(const CString& s) { return Str(s); }

TEST(DropTargetBlocks, UrlTextEndsAtItsZeroOrAtTheBlocksEnd) {
  const struct {
    std::string block;
    std::string address;
  } cases[] = {
      {std::string("http://127.0.0.1/a.xml\0junk", 27), "http://127.0.0.1/a.xml"},
      {"http://127.0.0.1/no-zero", "http://127.0.0.1/no-zero"},  // never read past the block
      {std::string("\0", 1), ""},
      {"", ""},
  };
  // The first block needs its length given, 22 characters, a zero and 4 of junk, since a literal
  // alone would end at the zero. The size is the reader's other limit: without a zero the address
  // is the whole block, and an empty block gives an empty address.
  for (const auto& c : cases) {
    EXPECT_EQ(c.address, Bytes(AddressFromUrlBlock(reinterpret_cast<const BYTE*>(c.block.data()), c.block.size())))
        << c.block;
  }
}

TEST(DropTargetBlocks, FileNameIsReadWithinTheBlockAndTheNameFieldAndLosesItsLastUrl) {
  // Lays the block out by hand: the item count at offset 0 and the first name at offset 76, after
  // the 4 bytes of the count and 72 of other descriptor fields. The rest is filled with x, so
  // reading past the name field shows up in the result.
  auto block = [](UINT count, const std::string& name, size_t size) {
    std::string bytes(sizeof(FILEGROUPDESCRIPTORA) + 16, 'x');  // no zero after the name field
    std::memcpy(&bytes[0], &count, sizeof count);
    std::memcpy(&bytes[76], name.data(), name.size());
    // A name of MAX_PATH characters fills the field and gets no zero, so the reader has to stop at
    // the field's end.
    if (name.size() < MAX_PATH)
      bytes[76 + name.size()] = '\0';
    // Cutting comes last, so a short size can fall inside the name: 80 leaves 4 bytes after offset
    // 76, "Exam"; 60 ends before the name and gives nothing.
    bytes.resize(size);
    return bytes;
  };
  const size_t whole = sizeof(FILEGROUPDESCRIPTORA);
  const struct {
    const char* what;
    std::string block;
    std::string name;
  } cases[] = {
      {"a shortcut", block(1, "Example.url", whole), "Example"},
      {"the last .url only", block(1, "a.url.b.url", whole), "a.url.b"},
      {"a .url inside", block(1, "my.url.site", whole), "my.site"},
      {"no extension", block(1, "Plain", whole), "Plain"},
      {"no descriptor", block(0, "Example.url", whole), ""},
      {"cut inside the name", block(1, "Example.url", 80), "Exam"},
      {"cut before the name", block(1, "Example.url", 60), ""},
      {"a name filling its field", block(1, std::string(MAX_PATH, 'n'), whole + 16), std::string(MAX_PATH, 'n')},
  };
  // The last .url is taken out wherever it stands: "my.url.site" becomes "my.site", while
  // "a.url.b.url" keeps its first one. A count of 0 gives no name even though the bytes are there.
  for (const auto& c : cases) {
    EXPECT_EQ(c.name,
              Bytes(NameFromFileGroupBlock(reinterpret_cast<const BYTE*>(c.block.data()), c.block.size())))
        << c.what;
  }
}

class DropTargetTest : public ::testing::Test {
protected:
  // OLE has to be initialised on this thread before a drop target can be registered, and the
  // window has to exist before the target gets its handle.
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(::OleInitialize(NULL)));
    ASSERT_TRUE(host.Create(IDD_TEST_SITETREE));
    target = new CRecordingDropTarget(host.m_hWnd);
    LoopbackHttpServer::Response feed;
    feed.headers = "Content-Type: text/xml\r\n";
    feed.body = kFeed;
    server.Route("/feed.xml", feed);
    LoopbackHttpServer::Response page;
    page.headers = "Content-Type: text/html\r\n";
    page.body = "<html><head><title>p</title></head><body>no feed</body></html>";
    server.Route("/page.html", page);
  }
  // The target is taken off the window while the handle is still valid, then its reference is
  // given up, and OLE is closed last. The target is reference counted, so it is released and not
  // deleted.
  void TearDown() override {
    target->Revoke();
    target->Release();
    host.DestroyWindow();
    ::OleUninitialize();
  }
  DWORD DropWith(CShortcutDataObject& data, DWORD effect) {
    POINTL pt = {0, 0};
    EXPECT_EQ(S_OK, target->Drop(&data, 0, pt, &effect));
    return effect;
  }
  // The look-up runs once the drop has returned, from the window's thread: its messages are
  // handled until the window and the warning got that many answers more; false after 30 s.
  bool PumpUntilAnswered(size_t answers = 1) {
    // Both kinds of answer count together, and the total at entry is the base, so earlier answers
    // are not taken for new ones.
    const size_t before = host.dropped.size() + target->boxes.size();
    for (DWORD start = GetTickCount(); GetTickCount() - start < 30000;) {
      MSG msg;
      while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      if (host.dropped.size() + target->boxes.size() >= before + answers) return true;
      // Sleeps until a message arrives or 50 ms pass, so the loop does not spin and still checks
      // its time limit.
      MsgWaitForMultipleObjects(0, NULL, FALSE, 50, QS_ALLINPUT);
    }
    return false;
  }

  LoopbackHttpServer server;
  CDropHost host;
  CRecordingDropTarget* target = NULL;
};

TEST_F(DropTargetTest, RegistersOnTheWindowAndAnswersItsInterfaces) {
  EXPECT_TRUE(target->IsRegistered());
  IDropTarget* pTarget = NULL;
  EXPECT_EQ(S_OK, target->QueryInterface(IID_IDropTarget, reinterpret_cast<void**>(&pTarget)));
  EXPECT_EQ(static_cast<IDropTarget*>(target), pTarget);
  pTarget->Release();
  IUnknown* pOther = NULL;
  EXPECT_EQ(E_NOINTERFACE, target->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&pOther)));
  EXPECT_EQ(nullptr, pOther);
}

TEST_F(DropTargetTest, TakesCopyOrLinkAloneAndNothingElse) {
  const struct {
    DWORD offered, taken;
  } cases[] = {
      {DROPEFFECT_COPY, DROPEFFECT_COPY},
      {DROPEFFECT_LINK, DROPEFFECT_LINK},
      {DROPEFFECT_MOVE, DROPEFFECT_NONE},
      {DROPEFFECT_COPY | DROPEFFECT_LINK, DROPEFFECT_NONE},
      {DROPEFFECT_NONE, DROPEFFECT_NONE},
  };
  CShortcutDataObject data;
  POINTL pt = {0, 0};
  // The offer is compared as a whole, not bit by bit: copy and link together are refused although
  // each alone is taken. DragOver gets no data object, so it must reach the same answer from the
  // effect alone.
  for (const auto& c : cases) {
    DWORD enter = c.offered, over = c.offered;
    EXPECT_EQ(S_OK, target->DragEnter(&data, 0, pt, &enter));
    EXPECT_EQ(S_OK, target->DragOver(0, pt, &over));
    EXPECT_EQ(c.taken, enter) << c.offered;
    EXPECT_EQ(c.taken, over) << c.offered;
  }
  EXPECT_EQ(S_OK, target->DragLeave());
}

TEST_F(DropTargetTest, AFeedShortcutReachesTheWindowWithItsNameAndAddress) {
  CShortcutDataObject data;
  data.OfferFileName("Example.url");
  data.OfferUrl(server.Url("/feed.xml"));
  EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_LINK), DropWith(data, DROPEFFECT_LINK)) << "the effect stays";
  ASSERT_TRUE(PumpUntilAnswered());
  ASSERT_EQ(1u, host.dropped.size());
  EXPECT_EQ(server.Url("/feed.xml"), host.dropped[0].first);
  EXPECT_EQ("Example", host.dropped[0].second);
  EXPECT_TRUE(target->boxes.empty());
}

TEST_F(DropTargetTest, AnAddressThatIsNoFeedGetsTheWarningAndAnyOtherDropNothing) {
  CShortcutDataObject page;
  // A Japanese name in Shift-JIS bytes: the extension has to come off a multi-byte name too, as
  // the expected text shows.
  page.OfferFileName(Str(Sjis("ページ.url")));
  page.OfferUrl(server.Url("/page.html"));
  DropWith(page, DROPEFFECT_COPY);
  ASSERT_TRUE(PumpUntilAnswered());
  EXPECT_TRUE(host.dropped.empty());
  ASSERT_EQ(1u, target->boxes.size());
  EXPECT_EQ(S("ドラッグされたサイトはRSSサイトではありません\n\nサイト名：ページ\nアドレス ：") + server.Url("/page.html"),
            target->boxes[0].text);
  EXPECT_EQ(S("Velmoraワーニング情報"), target->boxes[0].caption);
  EXPECT_EQ(static_cast<UINT>(MB_ICONEXCLAMATION), target->boxes[0].type);

  // A name without an address gives nothing to look up, so neither a message nor a warning is
  // expected.
  CShortcutDataObject nameOnly;
  nameOnly.OfferFileName("Example.url");
  DropWith(nameOnly, DROPEFFECT_COPY);
  CShortcutDataObject moved;
  moved.OfferUrl(server.Url("/feed.xml"));
  DropWith(moved, DROPEFFECT_MOVE);
  EXPECT_EQ(0, moved.gets) << "a refused effect reads nothing";
  EXPECT_TRUE(host.dropped.empty());
  EXPECT_EQ(1u, target->boxes.size());
}

// The dragging program waits for Drop: a site whose server never answers is looked up only
// after Drop has returned, and two drops made before the look-up are both answered.
TEST_F(DropTargetTest, DropReturnsBeforeTheSiteIsLookedUp) {
  ShortHttpTimeouts timeouts;  // the silent server's requests give up within seconds
  LoopbackHttpServer::Response silent;
  silent.behaviour = LoopbackHttpServer::Behaviour::Silent;
  server.Route("/silent.xml", silent);
  CShortcutDataObject hung;
  hung.OfferFileName("Hung.url");
  hung.OfferUrl(server.Url("/silent.xml"));
  DropWith(hung, DROPEFFECT_COPY);
  // The server's list of requests is the proof: no messages have been run since Drop, so it must
  // still be empty.
  EXPECT_TRUE(server.Requests().empty()) << "Drop waited for the look-up";
  CShortcutDataObject feed;
  feed.OfferFileName("Example.url");
  feed.OfferUrl(server.Url("/feed.xml"));
  DropWith(feed, DROPEFFECT_COPY);
  EXPECT_TRUE(server.Requests().empty());
  // The hung site is refused once its request gives up; the feed then reaches the window.
  ASSERT_TRUE(PumpUntilAnswered(2));
  // One warning and one drop: the second site waiting must neither replace the first nor be lost
  // when that one fails.
  ASSERT_EQ(1u, target->boxes.size());
  ASSERT_EQ(1u, host.dropped.size());
  EXPECT_EQ(server.Url("/feed.xml"), host.dropped[0].first);
}

}  // namespace
