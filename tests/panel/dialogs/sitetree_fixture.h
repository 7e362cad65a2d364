// What the site-tree tests share: Shift-JIS from readable literals, a message pump that goes
// through the trees' PreTranslateMessage, a host dialog that records what the trees send it, and
// a list of about eight sites with Japanese names.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "classlib/dialog.h"
#include "feedcore/siteitem.h"
#include "panel/dialogs/sitetreecore.h"
#include "panel/picture.h"

// UTF-8 source text as Shift-JIS.
CString Sjis(const char* utf8);

// Dispatches what is queued for a while, through AfxPreTranslateMessage like the modal loops.
void PumpMessages(int rounds = 10);

CSiteItemRev2 FeedEntry(const char* path, const char* url);
CSiteItemRev2 KeywordEntry(const char* path);
CSiteItemRev2 FolderEntry(const char* path, int colour = -1);

// ニュース\ (colour 2), ニュース\技術\ (colour 0) with 表示, ニュース\ソフト (keyword),
// ニュース\能力, 音楽\港町カフェ日記, 天気, foo.bar at the top, 新着情報\映画 and
// 特選ブログ情報\商業\ブログ.
void AddFixtureSites(CSiteArrayRev2& list);

struct RecordedMessage {
  UINT message;
  WPARAM wParam;
  std::string text;      // the status text
  bool hasItem = false;  // the window twin's deleted entry
  CSiteItemRev2 item;
};

// The dialog that hosts the tree (control 1010), as the favourites page and the chooser do.
class CTreeHostDialog : public CDialog {
public:
  explicit CTreeHostDialog(CSiteTreeCore& tree) : m_tree(tree) {}
  bool Open();

  std::vector<RecordedMessage> messages;
  // The messages of one kind, in order.
  std::vector<RecordedMessage> Received(UINT message) const;

protected:
  BOOL OnInitDialog() override;
  afx_msg LRESULT OnTreeMessage(WPARAM wParam, LPARAM lParam);
  LRESULT OnForward(WPARAM, LPARAM) { return Record(WM_SITETREE_FORWARDCMD, 0, 0); }
  LRESULT OnEditSite(WPARAM w, LPARAM l) { return Record(WM_SITETREE_EDITSITE, w, l); }
  LRESULT OnStatus(WPARAM w, LPARAM l) { return Record(WM_SITETREE_STATUS, w, l); }
  LRESULT OnClearEdit(WPARAM w, LPARAM l) { return Record(WM_SITETREE_CLEAREDIT, w, l); }
  LRESULT Record(UINT message, WPARAM wParam, LPARAM lParam);
  void OnOK() override {}
  void OnCancel() override {}

  CSiteTreeCore& m_tree;

  DECLARE_MESSAGE_MAP()
};

// The message box seam of both trees, recorded.
struct RecordedBox {
  std::string text, caption;
  UINT type;
};

template <class Tree>
class CRecordingTree : public Tree {
public:
  std::vector<RecordedBox> boxes;

protected:
  int ShowMessage(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) override {
    boxes.push_back(RecordedBox{lpszText, lpszCaption, nType});
    return IDOK;
  }
};

inline std::string Str(const CString& s) { return static_cast<LPCSTR>(s); }
// Shift-JIS of a UTF-8 literal, as a std::string for comparisons.
inline std::string S(const char* utf8) { return Str(Sjis(utf8)); }

// Every field of every entry, in list order, dates included: what "restored exactly" compares.
std::string Describe(const CSiteArrayRev2& list);

void ExpandAll(CTreeCtrl& tree, HTREEITEM hParent = NULL);
// Sends what the control sends when a drag starts, then moves to the target row (dy pixels off
// its centre) and releases the button there.
void DragOnto(CTreeCtrl& tree, HTREEITEM hSource, HTREEITEM hTarget, int dy = 0);

// Screen rows: the client point at the middle of a node's row, and the row itself.
CPoint RowCentre(const CTreeCtrl& tree, HTREEITEM hNode);
// Sends what the control sends when a drag starts, through the parent as the control does.
void SendBeginDrag(CTreeCtrl& tree, HTREEITEM hNode);
void SendNotify(CTreeCtrl& tree, UINT code);
// The texts of the children of a node (the top nodes for NULL), in tree order.
std::vector<std::string> ChildTexts(const CTreeCtrl& tree, HTREEITEM hParent);
int FindEntry(const CSiteArrayRev2& list, const char* utf8Path);
// Runs a modal dialog and, once it is up, the script inside its modal loop (from a timer), as a
// user would act on it.
INT_PTR RunModalWithScript(const std::function<INT_PTR()>& doModal, std::function<void()> script);
// What the screen shows, and the same saved as a 24-bit BMP beside the test.
bool CaptureScreen(CPicture& picture);
bool SaveScreen(const char* fileName);
