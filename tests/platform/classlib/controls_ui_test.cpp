// The control wrappers on real controls: texts of any length and in Shift-JIS come back whole,
// check boxes, spin ranges and tooltips answer as the class library's members do.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>

#include "classlib/app.h"
#include "classlib/controls.h"

namespace {

// "表示ソフト": trail bytes 0x5C.
const char kJapanese[] = "\x95\x5C\x8E\xA6\x83\x5C\x83\x74\x83\x67";

// Gives a test a popup parent that is never shown, on which real controls are created as children.
// The parent is destroyed in TearDown, after the test body has finished and its local control
// objects are gone.
class ControlsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Registers the common control classes, without which creating a tree, list or spin control
    // would fail.
    InitCommonControls();
    ASSERT_TRUE(m_parent.CreateEx(0, AfxRegisterWndClass(0), "parent", WS_POPUP, 0, 0, 300, 300, NULL, NULL));
  }
  void TearDown() override { m_parent.DestroyWindow(); }

  // The assertion needs a function returning void and leaves just this helper when it fails; the
  // test itself would carry on.
  template <class TControl>
  void Create(TControl& control, LPCSTR lpszClass, DWORD dwStyle, UINT nID) {
    ASSERT_TRUE(control.Create(lpszClass, "", dwStyle, CRect(0, 0, 200, 100), &m_parent, nID));
  }

  CWnd m_parent;
  // 600 filler bytes followed by 10 Japanese ones make 610. The Japanese text comes last, so a
  // reader with a short buffer would lose it or cut it.
  const std::string m_strLong = std::string(600, 'y') + kJapanese;
};

TEST_F(ControlsTest, TreeItemsKeepTextImagesAndData) {
  CTreeCtrl tree;
  Create(tree, WC_TREEVIEWA, 0, 1);
  HTREEITEM hFolder = tree.InsertItem("\x83\x74\x83\x48\x83\x8B\x83\x5F", 2, 2);  // フォルダ
  HTREEITEM hShort = tree.InsertItem(kJapanese, 1, 1, hFolder);
  HTREEITEM hLong = tree.InsertItem(m_strLong.c_str(), 0, 0, hFolder);
  // The item's own handle serves as data, a pointer-sized value that would show any narrowing on
  // the way.
  tree.SetItemData(hShort, reinterpret_cast<DWORD_PTR>(hShort));

  EXPECT_STREQ(kJapanese, tree.GetItemText(hShort));
  EXPECT_STREQ(m_strLong.c_str(), tree.GetItemText(hLong));
  // Starting at -1 shows that the call really filled both values in.
  int nImage = -1;
  int nSelected = -1;
  ASSERT_TRUE(tree.GetItemImage(hFolder, nImage, nSelected));
  EXPECT_EQ(2, nImage);
  EXPECT_EQ(2, nSelected);
  EXPECT_EQ(reinterpret_cast<DWORD_PTR>(hShort), tree.GetItemData(hShort));
  EXPECT_TRUE(tree.ItemHasChildren(hFolder));
  EXPECT_FALSE(tree.ItemHasChildren(hShort));
  EXPECT_EQ(hFolder, tree.GetParentItem(hShort));
  EXPECT_EQ(hLong, tree.GetNextSiblingItem(hShort));
  EXPECT_EQ(hFolder, tree.GetRootItem());

  // The tree gives no rectangle for an item hidden in a collapsed folder, so the folder is opened
  // before GetItemRect.
  tree.Expand(hFolder, TVE_EXPAND);
  CRect rect;
  // TRUE asks for the rectangle of the text alone, so its centre lies on the label and HitTest has
  // to find the item there.
  ASSERT_TRUE(tree.GetItemRect(hShort, &rect, TRUE));
  EXPECT_EQ(hShort, tree.HitTest(rect.CenterPoint()));
}

TEST_F(ControlsTest, ListRowsKeepTheirTextsAndCheckBoxes) {
  CListCtrl list;
  Create(list, WC_LISTVIEWA, LVS_REPORT, 2);
  list.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  EXPECT_EQ(static_cast<DWORD>(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT), list.GetExtendedStyle());
  EXPECT_EQ(0, list.InsertColumn(0, kJapanese, LVCFMT_LEFT, 100));
  EXPECT_EQ(1, list.InsertColumn(1, "address", LVCFMT_LEFT, 0));
  EXPECT_EQ(0, list.InsertItem(0, kJapanese));
  EXPECT_EQ(1, list.InsertItem(1, "second"));
  list.SetItemText(0, 1, m_strLong.c_str());

  EXPECT_EQ(2, list.GetItemCount());
  EXPECT_STREQ(kJapanese, list.GetItemText(0, 0));
  EXPECT_STREQ(m_strLong.c_str(), list.GetItemText(0, 1));
  // This cell was never set and must read as empty, not as left-over text from the long one read
  // just before.
  EXPECT_STREQ("", list.GetItemText(1, 1));

  EXPECT_FALSE(list.GetCheck(0));
  list.SetCheck(1);
  // Checking row 1 must not touch row 0.
  EXPECT_FALSE(list.GetCheck(0));
  EXPECT_TRUE(list.GetCheck(1));
  list.SetCheck(1, FALSE);
  EXPECT_FALSE(list.GetCheck(1));

  list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  // Starting at -1 searches from the first row on, so the answer 1 also shows that row 0 is not
  // selected.
  EXPECT_EQ(1, list.GetNextItem(-1, LVNI_SELECTED));
}

TEST_F(ControlsTest, ListAndComboTextsComeBackWhole) {
  CListBox listBox;
  Create(listBox, "LISTBOX", 0, 3);
  CComboBox combo;
  Create(combo, "COMBOBOX", CBS_DROPDOWNLIST, 4);
  // Neither control has a sorting style, so the rows keep this order and the index i can be used
  // for reading back.
  const char* const rows[] = {kJapanese, "", m_strLong.c_str()};
  for (const char* row : rows) {
    listBox.AddString(row);
    combo.AddString(row);
  }
  for (int i = 0; i < 3; ++i) {
    CString strList;
    listBox.GetText(i, strList);
    EXPECT_STREQ(rows[i], strList) << i;
    CString strCombo;
    combo.GetLBText(i, strCombo);
    EXPECT_STREQ(rows[i], strCombo) << i;
  }
  CString strPast;
  // Index 3 is one past the last row; the string must come back empty.
  combo.GetLBText(3, strPast);
  EXPECT_STREQ("", strPast);
  EXPECT_EQ(0, combo.FindStringExact(-1, kJapanese));
}

TEST_F(ControlsTest, SpinKeepsItsRangeAndPositionInItsBuddy) {
  CEdit edit;
  Create(edit, "EDIT", ES_NUMBER, 5);
  CSpinButtonCtrl spin;
  Create(spin, UPDOWN_CLASSA, UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 6);
  // The buddy is set before the position, because UDS_SETBUDDYINT makes the control write each new
  // position into the buddy's text.
  spin.SetBuddy(&edit);
  spin.SetRange(15, 99);
  spin.SetPos(15);
  int nLower = 0;
  int nUpper = 0;
  spin.GetRange(nLower, nUpper);
  EXPECT_EQ(15, nLower);
  EXPECT_EQ(99, nUpper);
  EXPECT_EQ(&edit, spin.GetBuddy());
  spin.SetPos(42);
  // The high word of the answer is an error flag, so the position is taken from the low word.
  EXPECT_EQ(42, LOWORD(spin.GetPos()));
  CString strText;
  edit.GetWindowText(strText);
  EXPECT_STREQ("42", strText);
}

TEST_F(ControlsTest, TooltipToolsAreTheWindowOrARectangle) {
  CButton button;
  Create(button, "BUTTON", BS_PUSHBUTTON, 7);
  CToolTipCtrl tip;
  ASSERT_TRUE(tip.Create(&m_parent, TTS_ALWAYSTIP | TTS_BALLOON));
  EXPECT_TRUE(tip.AddTool(&button, kJapanese));
  CRect cell(0, 0, 18, 18);
  // A rectangle tool is known by its number within the parent, whereas the button above is known
  // by its window handle.
  EXPECT_TRUE(tip.AddTool(&m_parent, "Black", &cell, 1));
  EXPECT_EQ(2, tip.SendMessage(TTM_GETTOOLCOUNT));

  TTTOOLINFOA info = {};
  info.cbSize = sizeof(info);
  char szText[80] = "";
  // The control copies the tool's text into this buffer, so it must be supplied before the message
  // is sent. The 10 bytes expected fit easily into 80.
  info.lpszText = szText;
  // Index 0 is the tool added first, the button. TTF_IDISHWND tells that uId holds a window handle
  // and not a number.
  ASSERT_TRUE(tip.SendMessage(TTM_ENUMTOOLSA, 0, reinterpret_cast<LPARAM>(&info)));
  EXPECT_EQ(static_cast<UINT>(TTF_IDISHWND), info.uFlags & TTF_IDISHWND);
  EXPECT_EQ(reinterpret_cast<UINT_PTR>(button.m_hWnd), info.uId);
  EXPECT_STREQ(kJapanese, szText);
}

}  // namespace
