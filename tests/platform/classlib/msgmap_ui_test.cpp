// Message maps on real windows: commands, control notifications, reflected notifications,
// WM_CTLCOLOR and owner draw reach the members their entries name.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <vector>

#include "classlib/app.h"
#include "classlib/controls.h"
#include "classlib/dialog.h"
#include "classlib/menu.h"
#include "dialog_template.h"

namespace {

// The command ids all lie below 0x8000, and the range includes both of its ends. WM_TEST_TRAY lies
// between WM_USER and 0x7FFF, the numbers Windows leaves to window classes.
enum {
  IDC_REFLECT_EDIT = 101,
  IDC_PLAIN_EDIT = 102,
  IDC_REFLECT_TREE = 103,
  IDC_PLAIN_TREE = 104,
  IDC_LABEL = 105,
  IDC_OWNERDRAW = 106,
  ID_PLAIN_COMMAND = 200,
  ID_RANGE_FIRST = 300,
  ID_RANGE_LAST = 310,
  WM_TEST_TRAY = 0xCFC,
};

// Handles its own EN_CHANGE and colours itself: the parent never sees either.
class CReflectingEdit : public CEdit {
public:
  int m_nChanges = 0;
  // Zero would be a real kind, CTLCOLOR_MSGBOX, so the value for "not asked yet" is one that no
  // kind uses.
  UINT m_nCtlColor = ~0u;
  // A member rather than a local, because the system paints with the brush after CtlColor has
  // returned.
  CBrush m_brush{RGB(10, 20, 30)};

protected:
  afx_msg void OnChange() { ++m_nChanges; }
  afx_msg HBRUSH CtlColor(CDC* pDC, UINT nCtlColor) {
    m_nCtlColor = nCtlColor;
    return m_brush;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CReflectingEdit, CEdit)
  ON_CONTROL_REFLECT(EN_CHANGE, OnChange)
  ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

class CReflectingTree : public CTreeCtrl {
public:
  int m_nSelChanged = 0;

protected:
  // Runs in the tree itself, although Windows sends the notification to the parent; the library
  // passes it back to the control.
  afx_msg void OnSelChanged(NMHDR* pNMHDR, LRESULT* pResult) {
    ++m_nSelChanged;
    *pResult = 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CReflectingTree, CTreeCtrl)
  ON_NOTIFY_REFLECT(TVN_SELCHANGED, OnSelChanged)
END_MESSAGE_MAP()

class COwnerDrawButton : public CButton {
public:
  int m_nDrawn = 0;
  UINT m_nCtlID = 0;
  // Paints nothing: it counts the calls and keeps the id from the structure, which shows that the
  // system's data arrived with the call.
  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override {
    ++m_nDrawn;
    m_nCtlID = lpDrawItemStruct->CtlID;
  }
};

// Parent of all the controls, with one counter per route. It has handlers for the reflecting
// controls as well as the plain ones, so a counter that stays at 0 means the control kept the
// notification, not that the dialog had no entry for it.
class CRoutingDlg : public CDialog {
public:
  CReflectingEdit m_reflectEdit;
  CEdit m_plainEdit;
  CReflectingTree m_reflectTree;
  CTreeCtrl m_plainTree;
  CStatic m_label;
  COwnerDrawButton m_ownerDraw;
  CBrush m_labelBrush{RGB(200, 100, 50)};

  int m_nCommands = 0;
  UINT m_nRangeId = 0;
  int m_nParentReflectEditChanges = 0;
  int m_nPlainEditChanges = 0;
  int m_nParentReflectTreeSel = 0;
  int m_nPlainTreeSel = 0;
  int m_nLabelCtlColor = 0;
  UINT m_nLabelCtlColorKind = ~0u;
  WPARAM m_trayWParam = 0;
  LPARAM m_trayLParam = 0;
  std::vector<BOOL> m_endSessions;

protected:
  // Ties each control window to its member by id. The reflection tests depend on it: a control's
  // own message map is reached through its object.
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Control(pDX, IDC_REFLECT_EDIT, m_reflectEdit);
    DDX_Control(pDX, IDC_PLAIN_EDIT, m_plainEdit);
    DDX_Control(pDX, IDC_REFLECT_TREE, m_reflectTree);
    DDX_Control(pDX, IDC_PLAIN_TREE, m_plainTree);
    DDX_Control(pDX, IDC_LABEL, m_label);
    DDX_Control(pDX, IDC_OWNERDRAW, m_ownerDraw);
  }
  afx_msg void OnPlainCommand() { ++m_nCommands; }
  afx_msg void OnRange(UINT nID) { m_nRangeId = nID; }
  afx_msg void OnReflectEditChange() { ++m_nParentReflectEditChanges; }
  afx_msg void OnPlainEditChange() { ++m_nPlainEditChanges; }
  // Expected never to run, since the tree takes the notification first.
  afx_msg void OnReflectTreeSel(NMHDR*, LRESULT*) { ++m_nParentReflectTreeSel; }
  afx_msg void OnPlainTreeSel(NMHDR*, LRESULT* pResult) {
    ++m_nPlainTreeSel;
    *pResult = 0;
  }
  // The comparison works because the library passes the object attached to the window, not a
  // temporary one. For other controls the base class picks the brush.
  afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
    if (pWnd == &m_label) {
      ++m_nLabelCtlColor;
      m_nLabelCtlColorKind = nCtlColor;
      return m_labelBrush;
    }
    return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
  }
  // Keeps the values in order, so a test sees both how often it was called and with what.
  afx_msg void OnEndSession(BOOL bEnding) { m_endSessions.push_back(bEnding); }
  afx_msg LRESULT OnTray(WPARAM wParam, LPARAM lParam) {
    m_trayWParam = wParam;
    m_trayLParam = lParam;
    // Not zero, so the sender can tell this answer from that of an unhandled message.
    return 1;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CRoutingDlg, CDialog)
  ON_COMMAND(ID_PLAIN_COMMAND, OnPlainCommand)
  ON_COMMAND_RANGE(ID_RANGE_FIRST, ID_RANGE_LAST, OnRange)
  ON_EN_CHANGE(IDC_REFLECT_EDIT, OnReflectEditChange)
  ON_EN_CHANGE(IDC_PLAIN_EDIT, OnPlainEditChange)
  ON_NOTIFY(TVN_SELCHANGED, IDC_REFLECT_TREE, OnReflectTreeSel)
  ON_NOTIFY(TVN_SELCHANGED, IDC_PLAIN_TREE, OnPlainTreeSel)
  ON_WM_CTLCOLOR()
  ON_MESSAGE(WM_TEST_TRAY, OnTray)
  ON_WM_ENDSESSION()
END_MESSAGE_MAP()

DialogTemplate RoutingTemplate() {
  // The dialog has to be visible, or redrawing a control would paint nothing and the colour and
  // owner-draw tests would count no calls.
  DialogTemplate tmpl(WS_POPUP | WS_VISIBLE, 220, 160);
  tmpl.AddControl("EDIT", "", IDC_REFLECT_EDIT, WS_BORDER, 5, 5, 80, 12);
  tmpl.AddControl("EDIT", "", IDC_PLAIN_EDIT, WS_BORDER, 5, 20, 80, 12);
  tmpl.AddControl(WC_TREEVIEWA, "", IDC_REFLECT_TREE, WS_BORDER, 5, 35, 80, 50);
  tmpl.AddControl(WC_TREEVIEWA, "", IDC_PLAIN_TREE, WS_BORDER, 90, 35, 80, 50);
  tmpl.AddControl("STATIC", "\x83\x89\x83\x78\x83\x8B", IDC_LABEL, SS_LEFT, 5, 90, 80, 10);  // ラベル
  // BS_OWNERDRAW makes the button ask its parent to draw it; the library hands that request to the
  // button's DrawItem.
  tmpl.AddControl("BUTTON", "", IDC_OWNERDRAW, BS_OWNERDRAW, 5, 105, 40, 14);
  return tmpl;
}

// googletest builds a new fixture for each test, so the dialog's counters start from their initial
// values every time.
class MessageMapTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Registers the tree view class. Without it the template's tree controls could not be created,
    // and the dialog would fail with them.
    InitCommonControls();
    ASSERT_TRUE(m_dlg.CreateIndirect(m_template.Get()));
  }
  // Destroys the window while the dialog object and its control members still exist to receive the
  // last messages.
  void TearDown() override { m_dlg.DestroyWindow(); }

  DialogTemplate m_template = RoutingTemplate();
  CRoutingDlg m_dlg;
};

// The cases run in order on one dialog, and each row gives the state after its message. The plain
// command is sent once, so its count stays at 1, and id 311 leaves the 310 recorded by the row
// before.
TEST_F(MessageMapTest, CommandsReachTheirEntries) {
  struct Case {
    UINT nID;
    int nCommands;
    UINT nRangeId;
  };
  const Case cases[] = {
      {ID_PLAIN_COMMAND, 1, 0},
      {ID_RANGE_FIRST, 1, ID_RANGE_FIRST},
      {ID_RANGE_FIRST + 5, 1, ID_RANGE_FIRST + 5},
      {ID_RANGE_LAST, 1, ID_RANGE_LAST},
      {ID_RANGE_LAST + 1, 1, ID_RANGE_LAST},  // past the range: nothing
  };
  for (const Case& c : cases) {
    // A zero high word and a zero lParam are the form a menu command has, with no control behind
    // it.
    m_dlg.SendMessage(WM_COMMAND, MAKEWPARAM(c.nID, 0), 0);
    EXPECT_EQ(c.nCommands, m_dlg.m_nCommands) << c.nID;
    EXPECT_EQ(c.nRangeId, m_dlg.m_nRangeId) << c.nID;
  }
}

// Setting the text makes each edit send EN_CHANGE to the dialog. The dialog has an entry for both
// ids, but the reflecting edit's own entry ends the routing.
TEST_F(MessageMapTest, ReflectedCommandNotificationStaysWithTheControl) {
  m_dlg.m_reflectEdit.SetWindowText("a");
  m_dlg.m_plainEdit.SetWindowText("b");
  EXPECT_EQ(1, m_dlg.m_reflectEdit.m_nChanges);
  EXPECT_EQ(0, m_dlg.m_nParentReflectEditChanges);
  EXPECT_EQ(1, m_dlg.m_nPlainEditChanges);
}

TEST_F(MessageMapTest, ReflectedNotifyStaysWithTheControl) {
  HTREEITEM hReflectItem = m_dlg.m_reflectTree.InsertItem("one");
  HTREEITEM hPlainItem = m_dlg.m_plainTree.InsertItem("two");
  ASSERT_NE(nullptr, hReflectItem);
  // The tree sends TVN_SELCHANGED before SelectItem returns, so the counters can be read straight
  // away.
  m_dlg.m_reflectTree.SelectItem(hReflectItem);
  m_dlg.m_plainTree.SelectItem(hPlainItem);
  EXPECT_EQ(1, m_dlg.m_reflectTree.m_nSelChanged);
  EXPECT_EQ(0, m_dlg.m_nParentReflectTreeSel);
  EXPECT_EQ(1, m_dlg.m_nPlainTreeSel);
}

// Three outcomes are checked: the control's own brush, the parent's brush, and the system's when
// neither gives one.
TEST_F(MessageMapTest, CtlColorGoesToTheControlThatColoursItselfElseToTheParent) {
  // Supplies a valid device context for the messages sent by hand; the test itself draws nothing
  // on it.
  CClientDC dc(&m_dlg);
  const LRESULT editBrush = m_dlg.SendMessage(WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc.m_hDC),
                                              reinterpret_cast<LPARAM>(m_dlg.m_reflectEdit.m_hWnd));
  // The result of a WM_CTLCOLOR message is the brush handle, so the two can be compared directly.
  EXPECT_EQ(reinterpret_cast<LRESULT>(static_cast<HBRUSH>(m_dlg.m_reflectEdit.m_brush)), editBrush);
  EXPECT_EQ(static_cast<UINT>(CTLCOLOR_EDIT), m_dlg.m_reflectEdit.m_nCtlColor);

  // The static is painted for real: the system asks its parent for the colours.
  m_dlg.m_label.RedrawWindow();
  // The number of repaints is up to the system, so any count above zero passes.
  EXPECT_GT(m_dlg.m_nLabelCtlColor, 0);
  EXPECT_EQ(static_cast<UINT>(CTLCOLOR_STATIC), m_dlg.m_nLabelCtlColorKind);

  // Neither colours the plain edit: the system's brush comes back.
  const LRESULT plainBrush = m_dlg.SendMessage(WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc.m_hDC),
                                               reinterpret_cast<LPARAM>(m_dlg.m_plainEdit.m_hWnd));
  EXPECT_NE(0, plainBrush);
  EXPECT_NE(editBrush, plainBrush);
  EXPECT_NE(reinterpret_cast<LRESULT>(static_cast<HBRUSH>(m_dlg.m_labelBrush)), plainBrush);
}

TEST_F(MessageMapTest, OwnerDrawnButtonDrawsItself) {
  m_dlg.m_ownerDraw.RedrawWindow();
  EXPECT_GT(m_dlg.m_ownerDraw.m_nDrawn, 0);
  EXPECT_EQ(static_cast<UINT>(IDC_OWNERDRAW), m_dlg.m_ownerDraw.m_nCtlID);
}

TEST_F(MessageMapTest, MessageByNumberGetsItsArguments) {
  // The 1 comes from OnTray, so the handler's return value also has to travel back to the sender.
  EXPECT_EQ(1, m_dlg.SendMessage(WM_TEST_TRAY, 100, WM_RBUTTONUP));
  EXPECT_EQ(100u, m_dlg.m_trayWParam);
  EXPECT_EQ(WM_RBUTTONUP, m_dlg.m_trayLParam);
}

// Windows sends this message with FALSE too, when the session goes on after all. The handler must
// see both, in order, and since it returns nothing the sender gets 0.
TEST_F(MessageMapTest, EndSessionGetsWhetherTheSessionEnds) {
  EXPECT_EQ(0, m_dlg.SendMessage(WM_ENDSESSION, FALSE, 0));
  EXPECT_EQ(0, m_dlg.SendMessage(WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF));
  EXPECT_EQ((std::vector<BOOL>{FALSE, TRUE}), m_dlg.m_endSessions);
}

// ---- a dialog's unhandled commands go to its owner ----

class COwnerWnd : public CWnd {
public:
  int m_nExit = 0;
  int m_nLowId = 0;

protected:
  afx_msg void OnExit() { ++m_nExit; }
  afx_msg void OnLowId() { ++m_nLowId; }
  DECLARE_MESSAGE_MAP()
};

// The owner has entries for both ids, so a count of 0 for 1001 comes from the routing and not from
// a missing entry. The limit is 0x8000, or 32768: 32772 is above it, 1001 below.
BEGIN_MESSAGE_MAP(COwnerWnd, CWnd)
  ON_COMMAND(32772, OnExit)
  ON_COMMAND(1001, OnLowId)
END_MESSAGE_MAP()

TEST(DialogCommandRouting, MenuCommandsGoOnToTheOwnerControlIdsDoNot) {
  COwnerWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), "owner", WS_POPUP, 0, 0, 10, 10, NULL, NULL));
  DialogTemplate tmpl(WS_POPUP, 50, 30);
  CDialog dlg;
  // The plain dialog has no entries for these commands, and the second argument makes the owner
  // the next place to look.
  ASSERT_TRUE(dlg.CreateIndirect(tmpl.Get(), &owner));

  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(32772, 0), 0);
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(1001, 0), 0);  // below the command range: not routed
  EXPECT_EQ(1, owner.m_nExit);
  EXPECT_EQ(0, owner.m_nLowId);
  // The dialog goes first, since destroying the owner would take the dialog's window with it.
  dlg.DestroyWindow();
  owner.DestroyWindow();
}

// ---- owner-drawn menu items reach the menu's object ----

class CRecordingMenu : public CMenu {
public:
  int m_nMeasured = 0;
  int m_nDrawn = 0;
  // The system lays out the popup from this answer, so both sizes have to be filled in.
  void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override {
    ++m_nMeasured;
    lpMeasureItemStruct->itemWidth = 150;
    lpMeasureItemStruct->itemHeight = 22;
  }
  void DrawItem(LPDRAWITEMSTRUCT) override { ++m_nDrawn; }
};

class CMenuOwnerWnd : public CWnd {
protected:
  afx_msg void OnTimer(UINT_PTR nIDEvent) {
    // Stopping the timer first keeps it to one shot. Its message arrives inside the menu's own
    // message loop, and EndMenu is what lets TrackPopupMenu return.
    KillTimer(nIDEvent);
    ::EndMenu();
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CMenuOwnerWnd, CWnd)
  ON_WM_TIMER()
END_MESSAGE_MAP()

TEST(OwnerDrawMenu, TrackedPopupIsMeasuredAndDrawnByItsObject) {
  CMenuOwnerWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), "menu owner", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, NULL,
                             NULL));
  owner.SetForegroundWindow();
  CRecordingMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  // For an owner-drawn item the last argument is no text but a value that Windows hands back with
  // each measure and draw request.
  menu.AppendMenu(MF_OWNERDRAW, 40001, reinterpret_cast<LPCSTR>(&menu));
  menu.AppendMenu(MF_OWNERDRAW, 40002, reinterpret_cast<LPCSTR>(&menu));
  EXPECT_EQ(&menu, CMenu::FromHandlePermanent(menu.m_hMenu));

  // Has to be set before the menu opens, because TrackPopupMenu blocks until the menu closes. The
  // 300 ms leave time for the items to be measured and drawn.
  owner.SetTimer(1, 300);
  menu.TrackPopupMenu(TPM_LEFTALIGN, 20, 20, &owner);
  // Each of the two items is measured once, but may be drawn again, for instance when the
  // highlight moves; hence the looser check below.
  EXPECT_EQ(2, menu.m_nMeasured);
  EXPECT_GE(menu.m_nDrawn, 2);
  owner.DestroyWindow();
}

TEST(OwnerDrawMenu, SubMenuOfAnAttachedMenuIsFoundAgainAndADetachedOneIsNot) {
  CMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  HMENU hSub = ::CreatePopupMenu();
  menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(hSub), "sub");
  CMenu sub;
  ASSERT_TRUE(sub.Attach(hSub));
  EXPECT_EQ(&sub, menu.GetSubMenu(0));
  // The parent menu destroys its submenus along with itself, so sub has to let go of the handle
  // before it is destroyed.
  sub.Detach();
  // With no object attached any more, the library makes a temporary one around the same handle.
  CMenu* pTemporary = menu.GetSubMenu(0);
  EXPECT_NE(&sub, pTemporary);
  EXPECT_EQ(hSub, pTemporary->m_hMenu);
  EXPECT_EQ(nullptr, CMenu::FromHandlePermanent(hSub));
  // Frees the temporary objects, so pTemporary must not be used from here on.
  AfxDeleteTempObjects();
  EXPECT_TRUE(::IsMenu(hSub));  // the temporary object never owned it
}

}  // namespace
