/*
 * Plays the part of the user and of the hosting dialog for the tree tests. Entries are built from
 * UTF-8 literals turned into code page 932, so their paths and names can be compared byte for byte
 * with what the trees hold. The host dialog attaches the tree object to a real control when it is
 * created and then copies the trees' messages into a list that tests filter afterwards. Mouse and
 * notification helpers send messages directly, so the tree has handled them when the call returns,
 * and pumping delivers whatever was posted meanwhile. Modal dialogs are driven by a script held in
 * a global and started by a timer inside the dialog's own loop.
 */
#include "tests/panel/dialogs/sitetree_fixture.h"

#include <cstring>

#include "panel/picture.h"
#include "tests/panel/bitmap_file.h"
#include "tests/panel/dialogs/sitetree_test_resources.h"

// Goes through UTF-16. The length -1 makes the first call count the terminator, so the second one
// converts it too and the buffer ends properly. If the literal does not fit the first buffer, n is
// 0, the second call fails as well and the result is empty.
CString Sjis(const char* utf8) {
  wchar_t wide[1024];
  char sjis[2048];
  int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 1024);
  n = ::WideCharToMultiByte(932, 0, wide, n, sjis, sizeof(sjis), NULL, NULL);
  return n > 0 ? CString(sjis) : CString();
}

// Each round empties the queue and then waits 5 ms, so the default of 10 rounds gives short timers
// and posted follow-ups about 50 ms to arrive.
void PumpMessages(int rounds) {
  MSG msg;
  for (int i = 0; i < rounds; ++i) {
    while (::PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
      // A message taken here, such as Enter or Esc in a label edit, must not be dispatched as
      // well, or the edit window would handle the key a second time.
      if (AfxPreTranslateMessage(&msg))
        continue;
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
    ::Sleep(5);
  }
}

CSiteItemRev2 FeedEntry(const char* path, const char* url) {
  CSiteItemRev2 item;
  item.Kind = SITE_KIND_RSS;
  item.Path = Sjis(path);
  // The name comes from the path, so the path has to be set first: "ニュース\技術\表示.rssitem" gives
  // "表示".
  item.Name = EntryTextOf(LastComponentOf(item.Path));
  item.Url = url;
  return item;
}

CSiteItemRev2 KeywordEntry(const char* path) {
  CSiteItemRev2 item = FeedEntry(path, "");
  item.Kind = SITE_KIND_KEYWORD;
  // The address of a keyword entry is its name followed by " 0", so ソフト.keyword gets "ソフト 0".
  item.Url = item.Name + " 0";
  return item;
}

// The path must end in a backslash, as the name is taken from its last folder: "ニュース\技術\" gives
// "技術". The default colour -1 stands for none.
CSiteItemRev2 FolderEntry(const char* path, int colour) {
  CSiteItemRev2 item;
  item.Kind = SITE_KIND_FOLDER;
  item.Path = Sjis(path);
  item.Name = FolderTextOf(item.Path);
  item.FolderColor = colour;
  return item;
}

// Adds ten entries: eight sites and two folder entries. 音楽 and 特選ブログ情報 have no folder entry, so
// their nodes can come only from the paths below them. Tests rely on this order and on the count
// of ten.
void AddFixtureSites(CSiteArrayRev2& list) {
  list.Add(FolderEntry("ニュース\\", 2));
  list.Add(FolderEntry("ニュース\\技術\\", 0));
  list.Add(FeedEntry("ニュース\\技術\\表示.rssitem", "http://127.0.0.1/hyouji.xml"));
  list.Add(KeywordEntry("ニュース\\ソフト.keyword"));
  list.Add(FeedEntry("ニュース\\能力.rssitem", "http://127.0.0.1/nouryoku.xml"));
  list.Add(FeedEntry("音楽\\港町カフェ日記.rssitem", "http://127.0.0.1/cafe.xml"));
  list.Add(FeedEntry("天気.rssitem", "http://127.0.0.1/tenki.xml"));
  list.Add(FeedEntry("foo.bar.rssitem", "http://127.0.0.1/foobar.xml"));
  list.Add(FeedEntry("新着情報\\映画.rssitem", "http://127.0.0.1/eiga.xml"));
  list.Add(FeedEntry("特選ブログ情報\\商業\\ブログ.rssitem", "http://127.0.0.1/blog.xml"));
}

BEGIN_MESSAGE_MAP(CTreeHostDialog, CDialog)
  ON_MESSAGE(WM_SITETREE_FORWARDCMD, OnForward)
  ON_MESSAGE(WM_SITETREE_EDITSITE, OnEditSite)
  ON_MESSAGE(WM_SITETREE_STATUS, OnStatus)
  ON_MESSAGE(WM_SITETREE_CLEAREDIT, OnClearEdit)
END_MESSAGE_MAP()

bool CTreeHostDialog::Open() {
  // The dialog is modeless, so the test keeps control and pumps messages itself. The result also
  // tells whether the tree object was attached to its control.
  if (!Create(IDD_TEST_SITETREE, NULL))
    return false;
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, 40, 40, 0, 0, SWP_NOSIZE);
  PumpMessages(3);
  return m_tree.m_hWnd != NULL;
}

BOOL CTreeHostDialog::OnInitDialog() {
  // Attaches the test's tree object to the control made from the template. The dialog holds the
  // tree by reference, so the tree must outlive it.
  m_tree.SubclassDlgItem(IDC_TEST_SITETREE, this);
  return TRUE;
}

LRESULT CTreeHostDialog::Record(UINT message, WPARAM wParam, LPARAM lParam) {
  RecordedMessage record;
  record.message = message;
  record.wParam = wParam;
  // A status message carries pointers, to the text in wParam and, if lParam is not 0, to an entry.
  // Both are copied while the message is being handled, since the sender need not keep them
  // afterwards. The other kinds keep just their wParam.
  if (message == WM_SITETREE_STATUS) {
    record.text = reinterpret_cast<LPCSTR>(wParam);
    if (lParam != 0) {
      record.hasItem = true;
      record.item = *reinterpret_cast<const CSiteItemRev2*>(lParam);
    }
  }
  messages.push_back(record);
  return 0;
}

std::vector<RecordedMessage> CTreeHostDialog::Received(UINT message) const {
  std::vector<RecordedMessage> found;
  for (const RecordedMessage& m : messages)
    if (m.message == message)
      found.push_back(m);
  return found;
}

// Uses the rectangle of the label, so the point hits the item and not the empty space beside it.
// The node's parents must be expanded, because a tree gives no rectangle for a hidden item.
CPoint RowCentre(const CTreeCtrl& tree, HTREEITEM hNode) {
  CRect row;
  tree.GetItemRect(hNode, &row, TRUE);
  return CPoint((row.left + row.right) / 2, (row.top + row.bottom) / 2);
}

// A tree control reports a drag to its parent through WM_NOTIFY, and the same route is used here.
// The point is in the tree's client coordinates.
void SendBeginDrag(CTreeCtrl& tree, HTREEITEM hNode) {
  NMTREEVIEWA info = {};
  info.hdr.hwndFrom = tree.m_hWnd;
  info.hdr.idFrom = tree.GetDlgCtrlID();
  info.hdr.code = TVN_BEGINDRAGA;
  info.action = 0;
  info.itemNew.hItem = hNode;
  info.itemNew.mask = TVIF_HANDLE | TVIF_PARAM;
  info.itemNew.lParam = static_cast<LPARAM>(tree.GetItemData(hNode));
  info.ptDrag = RowCentre(tree, hNode);
  ::SendMessageA(::GetParent(tree.m_hWnd), WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
}

void DragOnto(CTreeCtrl& tree, HTREEITEM hSource, HTREEITEM hTarget, int dy) {
  SendBeginDrag(tree, hSource);
  CPoint target = RowCentre(tree, hTarget);
  // With dy 0 the point lies in the middle band of the row, a drop onto it. A larger offset
  // reaches the bands for before and after.
  target.y += dy;
  tree.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(target.x, target.y));
  tree.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(target.x, target.y));
  PumpMessages();
}

// A NULL parent starts at the top nodes. Expanding every level is what lets RowCentre find a
// rectangle for nested nodes.
void ExpandAll(CTreeCtrl& tree, HTREEITEM hParent) {
  for (HTREEITEM h = hParent != NULL ? tree.GetChildItem(hParent) : tree.GetRootItem(); h != NULL;
       h = tree.GetNextSiblingItem(h)) {
    tree.Expand(h, TVE_EXPAND);
    ExpandAll(tree, h);
  }
}

// Fills in the common header alone, which suits codes such as NM_RCLICK that bring no further
// data.
void SendNotify(CTreeCtrl& tree, UINT code) {
  NMHDR hdr = {};
  hdr.hwndFrom = tree.m_hWnd;
  hdr.idFrom = tree.GetDlgCtrlID();
  hdr.code = code;
  ::SendMessageA(::GetParent(tree.m_hWnd), WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
}

std::vector<std::string> ChildTexts(const CTreeCtrl& tree, HTREEITEM hParent) {
  std::vector<std::string> texts;
  for (HTREEITEM h = hParent != NULL ? tree.GetChildItem(hParent) : tree.GetRootItem(); h != NULL;
       h = tree.GetNextSiblingItem(h))
    texts.push_back(static_cast<LPCSTR>(tree.GetItemText(h)));
  return texts;
}

int FindEntry(const CSiteArrayRev2& list, const char* utf8Path) {
  return list.FindByPath(Sjis(utf8Path));
}

namespace {

// A timer procedure gets no pointer of its own, so the script waits here. There is room for one
// script at a time.
std::function<void()> g_modalScript;

void CALLBACK RunModalScript(HWND, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(NULL, id);
  // The timer is stopped before the script runs; a script that pumps messages would otherwise be
  // started again every 300 ms.
  g_modalScript();
}

}  // namespace

INT_PTR RunModalWithScript(const std::function<INT_PTR()>& doModal, std::function<void()> script) {
  // The script is stored before the timer starts. The timer fires once the dialog's loop
  // dispatches messages, and doModal returns after the script or the dialog itself has ended that
  // loop.
  g_modalScript = std::move(script);
  ::SetTimer(NULL, 0, 300, RunModalScript);
  return doModal();
}

bool CaptureScreen(CPicture& picture) {
  const int width = ::GetSystemMetrics(SM_CXSCREEN), height = ::GetSystemMetrics(SM_CYSCREEN);
  if (!picture.Create(width, height))
    return false;
  HDC hScreen = ::GetDC(NULL);
  HDC hDC = ::CreateCompatibleDC(hScreen);
  HGDIOBJ hOld = ::SelectObject(hDC, picture.GetBitmap());
  // Copies the primary screen. Afterwards the old bitmap goes back into the context before that is
  // deleted, and GdiFlush completes the batched drawing so that the picture's pixels can be read
  // directly.
  BOOL ok = ::BitBlt(hDC, 0, 0, width, height, hScreen, 0, 0, SRCCOPY);
  ::SelectObject(hDC, hOld);
  ::DeleteDC(hDC);
  ::ReleaseDC(NULL, hScreen);
  ::GdiFlush();
  return ok != FALSE;
}

bool SaveScreen(const char* fileName) {
  CPicture picture;
  if (!CaptureScreen(picture))
    return false;
  SaveBmp(picture, fileName);
  return true;
}

// Writes one line for each entry with its fields parted by "|", so two lists compare as strings
// and a failed test shows where they differ. The order of the entries counts.
std::string Describe(const CSiteArrayRev2& list) {
  std::string text;
  for (int i = 0; i < list.GetCount(); ++i) {
    const CSiteItemRev2 item = list.GetAt(i);
    text += std::to_string(item.Kind) + "|" + Str(item.Name) + "|" + Str(item.Url) + "|" + Str(item.Path) + "|" +
            Str(item.LastModified.Format("%Y-%m-%d %H:%M:%S")) + "|" +
            Str(item.NewestItemDate.Format("%Y-%m-%d %H:%M:%S")) + "|" + std::to_string(item.SiteColor) + "|" +
            std::to_string(item.Order) + "|" + std::to_string(item.SiteId) + "|" + std::to_string(item.Hidden) +
            "|" + std::to_string(item.SearchSite) + "\n";
  }
  return text;
}
