// The owner-drawn menus: conversion of loaded menus, the item lookups, and measuring and
// drawing items into a memory DC over a 32-bit picture (saved as menu_*.bmp beside the test).
#include "panel/drawing/menuex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/app.h"
#include "classlib/wnd.h"
#include "panel/picture.h"
#include "resources/resource.h"
#include "tests/panel/bitmap_file.h"

namespace {

// Swaps the red and blue bytes to turn a COLORREF into the picture's layout: kSelectionFill,
// 0xEED2C1, becomes 0x00C1D2EE. Green stays in the middle.
PIXEL Pixel(COLORREF colour) {
  return (colour & 0x00FF00) | ((colour & 0xFF) << 16) | ((colour >> 16) & 0xFF);
}

// These are COLORREF values, blue in the high byte, and must go through Pixel before they are
// compared with a picture.
const COLORREF kIconColumn = 0xDEEDEF, kSelectionFill = 0xEED2C1, kSelectionFrame = 0xC56A31,
               kCheckFill = 0xE8E1E6, kCheckFrame = 0xC56A31, kSeparator = 0xB8C2C5,
               kDisabledText = 0xB8C2C5;

// Reads the CMenuExItem pointer stored as the item's data, looking the item up by position. The
// checks are EXPECT because gtest's fatal assertions need a function returning void. If the query
// fails, the zeroed info yields NULL.
const CMenuExItem* ItemData(HMENU hMenu, int pos) {
  MENUITEMINFOA info = {};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_FTYPE | MIIM_DATA;
  EXPECT_TRUE(::GetMenuItemInfoA(hMenu, pos, TRUE, &info));
  EXPECT_TRUE(info.fType & MFT_OWNERDRAW) << pos;
  return reinterpret_cast<const CMenuExItem*>(info.dwItemData);
}

// Converting the loaded menu must keep the popup's handle reachable, register a CMenuEx for it,
// and store each item's text and id in its item data. The top-level entry, which only opens the
// popup, is converted as well.
TEST(MenuEx, TrayMenuBecomesOwnerDrawnWithItsTextsAndIds) {
  CMenuEx menu;
  ASSERT_TRUE(menu.LoadMenu(IDR_TRAY_MENU));
  menu.MakeOwnerDraw();
  HMENU hPopup = ::GetSubMenu(menu, 0);
  ASSERT_NE(nullptr, hPopup) << "the popup survives the conversion of its item";
  EXPECT_NE(nullptr, dynamic_cast<CMenuEx*>(CMenu::FromHandlePermanent(hPopup)));
  // コンテキストメニュー
  EXPECT_STREQ("\x83\x52\x83\x93\x83\x65\x83\x4c\x83\x58\x83\x67\x83\x81\x83\x6a\x83\x85\x81\x5b",
               ItemData(menu, 0)->strText);

  // One row per position in the popup. The separator has id 0 and an empty text, and is recognised
  // by its type flag.
  struct Expected {
    UINT id;
    const char* text;
    bool separator;
  } items[] = {
      {ID_OPEN_XML, "xml\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8a\x4a\x82\xad", false},  // xmlファイルを開く
      {ID_ALWAYS_ON_TOP, "\x8f\xed\x82\xc9\x8e\xe8\x91\x4f\x82\xc9\x95\x5c\x8e\xa6", false},  // 常に手前に表示
      {ID_SHOW_HELP, "\x83\x77\x83\x8b\x83\x76", false},                                     // ヘルプ
      {0, "", true},
      {ID_TRAY_EXIT, "\x8f\x49\x97\xb9(&X)", false},                                         // 終了(&X)
  };
  ASSERT_EQ(5, ::GetMenuItemCount(hPopup));
  for (int pos = 0; pos < 5; ++pos) {
    const CMenuExItem* item = ItemData(hPopup, pos);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(items[pos].id, item->nID);
    EXPECT_EQ(items[pos].id, ::GetMenuItemID(hPopup, pos));
    EXPECT_STREQ(items[pos].text, item->strText);
    EXPECT_EQ(items[pos].separator, (item->fType & MF_SEPARATOR) != 0);
    // No icon is assigned by the conversion itself. SetItemData does that later.
    EXPECT_EQ(-1, item->nIcon);
  }
}

// The calls are made on the top-level menu, yet the items sit one and two levels below it. An id
// that this menu does not contain makes all three lookups return false.
TEST(MenuEx, LookupsReachNestedSubMenus) {
  CMenuEx menu;
  ASSERT_TRUE(menu.LoadMenu(IDR_SITETREE_MENU));
  menu.MakeOwnerDraw();
  HMENU hColours = ::GetSubMenu(::GetSubMenu(menu, 0), 6);
  ASSERT_NE(nullptr, hColours);
  // フォルダカラー001
  EXPECT_STREQ("\x83\x74\x83\x48\x83\x8b\x83\x5f\x83\x4a\x83\x89\x81\x5b" "001", ItemData(hColours, 0)->strText);

  EXPECT_TRUE(menu.CheckItem(ID_SITETREE_FOLDERCOLOR_FIRST, MF_CHECKED));
  EXPECT_TRUE(::GetMenuState(hColours, ID_SITETREE_FOLDERCOLOR_FIRST, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_TRUE(menu.EnableItem(ID_SITETREE_EDITSITE, MF_GRAYED));
  EXPECT_TRUE(::GetMenuState(::GetSubMenu(menu, 0), ID_SITETREE_EDITSITE, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_TRUE(menu.SetItemData(ID_SITETREE_FOLDERCOLOR_FIRST, 3));
  EXPECT_EQ(3, ItemData(hColours, 0)->nIcon);

  EXPECT_FALSE(menu.CheckItem(ID_TRAY_EXIT, MF_CHECKED));
  EXPECT_FALSE(menu.EnableItem(ID_TRAY_EXIT, MF_GRAYED));
  EXPECT_FALSE(menu.SetItemData(ID_TRAY_EXIT, 1));
}

// Stands in for the WM_MEASUREITEM call a menu's owner gets. The item may be NULL, which stands
// for an entry without data. The struct comes back with the size that MeasureItem filled in.
MEASUREITEMSTRUCT Measure(CMenuEx& menu, const CMenuExItem* item) {
  MEASUREITEMSTRUCT mis = {};
  mis.CtlType = ODT_MENU;
  mis.itemID = item != NULL ? item->nID : 0;
  mis.itemData = reinterpret_cast<ULONG_PTR>(item);
  menu.MeasureItem(&mis);
  return mis;
}

TEST(MenuEx, ItemsWithoutDataMeasure150By22) {
  CMenuEx menu;
  MEASUREITEMSTRUCT mis = Measure(menu, NULL);
  EXPECT_EQ(150u, mis.itemWidth);
  EXPECT_EQ(22u, mis.itemHeight);
}

// The menu object remembers the greatest width so far, so the result depends on the order of the
// calls. The narrow item is measured before and after the wide one to show its width grow. The
// separator takes the same width but keeps its own height of 6.
TEST(MenuEx, EveryItemGrowsToTheWidestMeasuredSoFar) {
  CMenuEx menu;
  CMenuExItem wide, narrow, separator;
  wide.strText = "\x8f\xed\x82\xc9\x8e\xe8\x91\x4f\x82\xc9\x95\x5c\x8e\xa6\x82\xb7\x82\xe9";  // 常に手前に表示する
  narrow.strText = "x";
  separator.fType = MF_SEPARATOR;
  MEASUREITEMSTRUCT first = Measure(menu, &narrow);
  MEASUREITEMSTRUCT second = Measure(menu, &wide);
  MEASUREITEMSTRUCT third = Measure(menu, &narrow);
  MEASUREITEMSTRUCT fourth = Measure(menu, &separator);
  EXPECT_GT(first.itemWidth, 22u + 4u);  // icon column and gap around the text
  EXPECT_GT(second.itemWidth, first.itemWidth);
  EXPECT_EQ(second.itemWidth, third.itemWidth);
  EXPECT_EQ(second.itemWidth, fourth.itemWidth);
  EXPECT_EQ(22u, third.itemHeight);
  EXPECT_EQ(6u, fourth.itemHeight);
}

// A 32-bit picture with a memory DC over it, for the owner-drawn items to draw into.
class MenuCanvas : public ::testing::Test {
protected:
  void SetUp() override {
    // Exactly one item high, since each test draws a single item at the origin.
    ASSERT_TRUE(picture.Create(200, 22));
    picture.Fill(0x00FF0000);  // red: whatever the item leaves alone
    hDC = ::CreateCompatibleDC(NULL);
    hOld = ::SelectObject(hDC, picture.GetBitmap());
    ASSERT_TRUE(menu.LoadMenu(IDR_TRAY_MENU));
    menu.MakeOwnerDraw();
    // The permanent map returns the object that the conversion made for the popup. The fixture
    // only borrows this pointer and does not delete it.
    popup = dynamic_cast<CMenuEx*>(CMenu::FromHandlePermanent(::GetSubMenu(menu, 0)));
    ASSERT_NE(nullptr, popup);
  }
  void TearDown() override {
    ::SelectObject(hDC, hOld);
    ::DeleteDC(hDC);
  }
  // Builds the request a menu window would send for one item and flushes GDI so that At sees the
  // result. Separators need a height of 6 passed in. The check mark is not part of the state given
  // here: tests set it on the menu with CheckMenuItem.
  void Draw(int pos, UINT action, UINT state, int height = 22) {
    DRAWITEMSTRUCT dis = {};
    dis.CtlType = ODT_MENU;
    dis.itemID = ::GetMenuItemID(*popup, pos);
    dis.itemAction = action;
    dis.itemState = state;
    dis.hwndItem = reinterpret_cast<HWND>(popup->GetSafeHmenu());
    dis.hDC = hDC;
    dis.rcItem = RECT{0, 0, 200, height};
    dis.itemData = reinterpret_cast<ULONG_PTR>(ItemData(*popup, pos));
    popup->DrawItem(&dis);
    ::GdiFlush();
  }
  PIXEL At(int x, int y) const { return *picture.GetPixelPtr(x, y) & 0x00FFFFFF; }
  // Pixels of the text area that are neither the background nor the given colour's blend.
  int DarkTextPixels() const {
    // Text starts at x = 26, after the 22-pixel icon column and the 4-pixel gap. Only the low
    // byte, blue, is tested, which tells black text from white, grey and the selection colours.
    int dark = 0;
    for (int y = 0; y < 22; ++y)
      for (int x = 26; x < 200; ++x)
        dark += (At(x, y) & 0xFF) < 0x60;
    return dark;
  }

  CPicture picture;
  HDC hDC = NULL;
  HGDIOBJ hOld = NULL;
  CMenuEx menu;
  CMenuEx* popup = NULL;
};

// The column covers x 0 to 21, so 21 and 22 are the pixels on either side of its edge.
TEST_F(MenuCanvas, PlainItemHasTheIconColumnWhiteBackgroundAndBlackText) {
  Draw(2, ODA_DRAWENTIRE, 0);
  EXPECT_EQ(Pixel(kIconColumn), At(0, 0));
  EXPECT_EQ(Pixel(kIconColumn), At(21, 21));
  EXPECT_EQ(0x00FFFFFFu, At(22, 0));
  EXPECT_EQ(0x00FFFFFFu, At(199, 21));
  EXPECT_GT(DarkTextPixels(), 10);
  for (int y = 0; y < 22; ++y)
    for (int x = 22; x < 26; ++x)
      ASSERT_EQ(0x00FFFFFFu, At(x, y)) << "the text starts after the gap";
}

// The frame is inset by one pixel, running from (1, 1) to (198, 20) in a 200 by 22 item. The
// outermost pixels show the fill.
TEST_F(MenuCanvas, SelectedItemIsFilledAndFramed) {
  Draw(2, ODA_DRAWENTIRE, ODS_SELECTED);
  EXPECT_EQ(Pixel(kSelectionFill), At(0, 0));
  EXPECT_EQ(Pixel(kSelectionFrame), At(1, 1));
  EXPECT_EQ(Pixel(kSelectionFrame), At(198, 20));
  EXPECT_EQ(Pixel(kSelectionFill), At(5, 11));  // the icon column is covered too
  EXPECT_GT(DarkTextPixels(), 10);
}

// ODA_SELECT without ODS_SELECTED is the request for an item that has just lost the selection.
// Both points lie where a selected item has its frame.
TEST_F(MenuCanvas, DeselectingRepaintsTheNormalBackground) {
  Draw(2, ODA_SELECT, 0);
  EXPECT_EQ(Pixel(kIconColumn), At(1, 1));
  EXPECT_EQ(0x00FFFFFFu, At(150, 1));
}

TEST_F(MenuCanvas, DisabledTextIsGrey) {
  Draw(2, ODA_DRAWENTIRE, ODS_DISABLED | ODS_GRAYED);
  // Zero also shows that the text area was painted, because the red fill has a blue byte of 0 and
  // would be counted as dark.
  EXPECT_EQ(0, DarkTextPixels());
  int grey = 0;
  PIXEL disabled = Pixel(kDisabledText);
  // Smoothed glyph edges may give any blend of the grey and white, so each byte must be at least
  // the grey's. Some pixels must be exactly the grey, or no text was drawn.
  for (int y = 0; y < 22; ++y)
    for (int x = 26; x < 200; ++x) {
      PIXEL p = At(x, y);
      for (int shift = 0; shift < 24; shift += 8)  // between the grey and white
        ASSERT_GE((p >> shift) & 0xFF, (disabled >> shift) & 0xFF);
      grey += p == disabled;
    }
  EXPECT_GT(grey, 5);
}

// The item is drawn with state 0, so the tick has to come from the menu's own check state. The box
// spans 1 to 20 in both directions, inside the icon column, and 21 of the 49 pixels in the middle
// square are black.
TEST_F(MenuCanvas, CheckedItemGetsAFramedBoxWithATick) {
  popup->CheckMenuItem(ID_SHOW_HELP, MF_CHECKED);
  Draw(2, ODA_DRAWENTIRE, 0);
  EXPECT_EQ(Pixel(kCheckFrame), At(1, 1));
  EXPECT_EQ(Pixel(kCheckFrame), At(20, 20));
  EXPECT_EQ(Pixel(kCheckFill), At(3, 3));
  int tick = 0;
  for (int y = 7; y < 14; ++y)
    for (int x = 7; x < 14; ++x)
      tick += At(x, y) == 0;
  EXPECT_EQ(21, tick);
}

TEST_F(MenuCanvas, IconIsDrawnOverTheCheckBoxAndOnlyWhenTheListHasIt) {
  CImageList images;
  CBitmap bitmap;
  ASSERT_TRUE(images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 0, 54));
  ASSERT_TRUE(bitmap.LoadBitmap(IDB_SITEMENU_IMAGES));
  // Add returns the index of the first image added, so 0 means the numbering starts with this
  // bitmap. Pixels of the given colour become transparent.
  ASSERT_EQ(0, images.Add(&bitmap, RGB(252, 252, 252)));
  // The list is set on the top menu after the conversion, while the drawing is done by the popup,
  // so it must be passed down to sub menus.
  menu.SetImageList(&images);
  popup->CheckMenuItem(ID_SHOW_HELP, MF_CHECKED);

  ASSERT_TRUE(menu.SetItemData(ID_SHOW_HELP, 2));  // the red cross
  Draw(2, ODA_DRAWENTIRE, 0);
  EXPECT_EQ(Pixel(kCheckFrame), At(1, 1));         // the box around the icon
  // The icon is 16 pixels square with its corner at (3, 3), which puts its centre at (11, 11).
  PIXEL centre = At(3 + 8, 3 + 8);
  EXPECT_GT((centre >> 16) & 0xFF, 0xA0u);          // red
  EXPECT_LT(centre & 0xFF, 0x80u);

  // The image count is one past the last valid index, the smallest value that must draw no icon.
  ASSERT_TRUE(menu.SetItemData(ID_SHOW_HELP, images.GetImageCount()));
  // Wipes the icon of the first drawing, which would otherwise still be there if the item left
  // those pixels alone.
  picture.Fill(0x00FF0000);
  Draw(2, ODA_DRAWENTIRE, 0);
  // (11, 6) is inside the icon's square but above the rows 7 to 13 where the tick is looked for,
  // so plain box fill is expected.
  EXPECT_EQ(Pixel(kCheckFill), At(3 + 8, 3 + 3));  // no icon beyond the list
}

// In a height of 6 the line sits on row 3, with white on row 2. It starts at x = 26 like the text
// and leaves the icon column unbroken.
TEST_F(MenuCanvas, SeparatorIsAThinLineAfterTheGap) {
  Draw(3, ODA_DRAWENTIRE, 0, 6);
  EXPECT_EQ(Pixel(kSeparator), At(26, 3));
  EXPECT_EQ(Pixel(kSeparator), At(198, 3));
  EXPECT_EQ(0x00FFFFFFu, At(25, 3));
  EXPECT_EQ(0x00FFFFFFu, At(100, 2));
  EXPECT_EQ(Pixel(kIconColumn), At(10, 3));
}

// A whole popup drawn the way the menu window asks for it: measure each item, then draw the
// items one under the other with the given states.
void DrawPopup(CMenuEx& popup, const std::vector<UINT>& states, const char* path) {
  int count = ::GetMenuItemCount(popup);
  std::vector<MEASUREITEMSTRUCT> sizes;
  int height = 0;
  // All items are measured before any is drawn, because the picture needs the total height and the
  // final width is only known after the last one.
  for (int pos = 0; pos < count; ++pos) {
    sizes.push_back(Measure(popup, ItemData(popup, pos)));
    height += sizes.back().itemHeight;
  }
  // The last measurement is the widest, since widths only grow. This needs a menu with at least
  // one item.
  int width = sizes.back().itemWidth + 16;  // the menu window adds room for the arrow
  CPicture picture;
  // The two extra pixels leave a grey border of one pixel on every side, which is why the items
  // start at 1, 1.
  ASSERT_TRUE(picture.Create(width + 2, height + 2));
  picture.Fill(0x00808080);
  HDC hDC = ::CreateCompatibleDC(NULL);
  HGDIOBJ hOld = ::SelectObject(hDC, picture.GetBitmap());
  int top = 1;
  for (int pos = 0; pos < count; ++pos) {
    DRAWITEMSTRUCT dis = {};
    dis.CtlType = ODT_MENU;
    dis.itemID = ::GetMenuItemID(popup, pos);
    dis.itemAction = ODA_DRAWENTIRE;
    // States go by position, and items beyond the end of the list are drawn in the normal state.
    dis.itemState = pos < static_cast<int>(states.size()) ? states[pos] : 0;
    dis.hDC = hDC;
    dis.rcItem = RECT{1, top, 1 + width, top + static_cast<int>(sizes[pos].itemHeight)};
    dis.itemData = reinterpret_cast<ULONG_PTR>(ItemData(popup, pos));
    popup.DrawItem(&dis);
    top += sizes[pos].itemHeight;
  }
  ::SelectObject(hDC, hOld);
  ::DeleteDC(hDC);
  ::GdiFlush();
  SaveBmp(picture, path);
}

// Saves pictures for looking at and compares no pixels. It does fail if a menu or its bitmap
// cannot be loaded or a popup was not converted.
TEST(MenuExPicture, TrayAndSiteTreeMenusAreSaved) {
  CMenuEx tray;
  ASSERT_TRUE(tray.LoadMenu(IDR_TRAY_MENU));
  tray.MakeOwnerDraw();
  tray.CheckItem(ID_ALWAYS_ON_TOP, MF_CHECKED);
  CMenuEx* trayPopup = dynamic_cast<CMenuEx*>(CMenu::FromHandlePermanent(::GetSubMenu(tray, 0)));
  ASSERT_NE(nullptr, trayPopup);
  DrawPopup(*trayPopup, {ODS_SELECTED, 0, ODS_DISABLED | ODS_GRAYED}, "menu_tray.bmp");

  CImageList images;
  CBitmap bitmap;
  ASSERT_TRUE(images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 0, 54));
  ASSERT_TRUE(bitmap.LoadBitmap(IDB_SITEMENU_IMAGES));
  images.Add(&bitmap, RGB(252, 252, 252));
  CMenuEx tree;
  ASSERT_TRUE(tree.LoadMenu(IDR_SITETREE_MENU));
  tree.SetImageList(&images);
  tree.MakeOwnerDraw();
  // The icon index is the distance of an id from ID_SITETREE_FORWARD, so these ids must stay in
  // the same order as the images in the bitmap.
  for (UINT id = ID_SITETREE_EDITSITE; id <= ID_SITETREE_NEWFOLDER; ++id)
    tree.SetItemData(id, id - ID_SITETREE_FORWARD);
  CMenuEx* treePopup = dynamic_cast<CMenuEx*>(CMenu::FromHandlePermanent(::GetSubMenu(tree, 0)));
  ASSERT_NE(nullptr, treePopup);
  DrawPopup(*treePopup, {0, ODS_SELECTED, 0, 0, ODS_DISABLED | ODS_GRAYED}, "menu_sitetree.bmp");

  CMenuEx article;
  ASSERT_TRUE(article.LoadMenu(IDR_ARTICLE_MENU));
  article.MakeOwnerDraw();
  CMenuEx* articlePopup = dynamic_cast<CMenuEx*>(CMenu::FromHandlePermanent(::GetSubMenu(article, 0)));
  ASSERT_NE(nullptr, articlePopup);
  DrawPopup(*articlePopup, {}, "menu_article.bmp");

  CMenuEx player;
  ASSERT_TRUE(player.LoadMenu(IDR_PLAYER_MENU));
  player.MakeOwnerDraw();
  CMenuEx* playerPopup = dynamic_cast<CMenuEx*>(CMenu::FromHandlePermanent(::GetSubMenu(player, 0)));
  ASSERT_NE(nullptr, playerPopup);
  DrawPopup(*playerPopup, {0, ODS_SELECTED}, "menu_player.bmp");
}

// The same menu shown for real by TrackPopupMenu: the owner window's map hands WM_MEASUREITEM
// and WM_DRAWITEM to the popup's object. A timer inside the menu's loop photographs the menu
// window (menu_popup.bmp) and closes it.
class CCountingMenuEx : public CMenuEx {
public:
  // Both overrides count the call and pass it on unchanged, so the menu looks normal while the
  // counters show that the owner's messages reached this object.
  void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override {
    ++measured;
    CMenuEx::MeasureItem(lpMeasureItemStruct);
  }
  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override {
    ++drawn;
    CMenuEx::DrawItem(lpDrawItemStruct);
  }
  int measured = 0;
  int drawn = 0;
};

CPicture* g_pMenuShot = NULL;  // the timer callback has no context pointer

// This thread's visible menu window: other test processes on the display show menus too.
HWND ThisThreadsMenuWindow() {
  HWND hFound = NULL;
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND hWnd, LPARAM lParam) CALLBACK -> BOOL {
        char szClass[16] = "";
        ::GetClassNameA(hWnd, szClass, sizeof(szClass));
        // #32768 is the window class of system menus. A hidden menu window is passed over and the
        // search goes on.
        if (lstrcmpA(szClass, "#32768") != 0 || !::IsWindowVisible(hWnd))
          return TRUE;
        *reinterpret_cast<HWND*>(lParam) = hWnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&hFound));
  return hFound;
}

// Called from the message loop that TrackPopupMenu runs while the menu is up. EndMenu is called
// even when no window was found or the picture could not be created, as TrackPopupMenu would
// otherwise keep waiting. In that case the shot stays empty and the test reports it.
void CALLBACK PhotographAndCloseMenu(HWND, UINT, UINT_PTR, DWORD) {
  HWND hMenuWnd = ThisThreadsMenuWindow();
  RECT rc;
  if (hMenuWnd != NULL && ::GetWindowRect(hMenuWnd, &rc) &&
      g_pMenuShot->Create(rc.right - rc.left, rc.bottom - rc.top)) {
    // The window DC covers the borders too, matching the size taken from GetWindowRect. A client
    // DC would shift the picture.
    HDC hWindowDC = ::GetWindowDC(hMenuWnd);
    HDC hDC = ::CreateCompatibleDC(hWindowDC);
    HGDIOBJ hOld = ::SelectObject(hDC, g_pMenuShot->GetBitmap());
    ::BitBlt(hDC, 0, 0, g_pMenuShot->GetWidth(), g_pMenuShot->GetHeight(), hWindowDC, 0, 0, SRCCOPY);
    ::SelectObject(hDC, hOld);
    ::DeleteDC(hDC);
    ::ReleaseDC(hMenuWnd, hWindowDC);
    ::GdiFlush();
  }
  ::EndMenu();
}

TEST(MenuExPopup, TrackPopupMenuMeasuresAndDrawsThroughTheOwner) {
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 100, 100, 10, 10,
                             NULL, NULL));
  CMenu loaded;
  ASSERT_TRUE(loaded.LoadMenu(IDR_TRAY_MENU));
  // The handle is fetched before RemoveMenu, which detaches the popup without destroying it.
  // Without that step, destroying loaded would destroy the popup as well.
  HMENU hPopup = ::GetSubMenu(loaded, 0);
  ::RemoveMenu(loaded, 0, MF_BYPOSITION);  // the popup now belongs to the counting object
  CCountingMenuEx popup;
  ASSERT_TRUE(popup.Attach(hPopup));
  popup.MakeOwnerDraw();
  popup.CheckItem(ID_ALWAYS_ON_TOP, MF_CHECKED);

  CPicture shot;
  // Has to be set before the timer can fire. It is cleared again below, after the timer is killed,
  // because shot is a local variable.
  g_pMenuShot = &shot;
  ::SetForegroundWindow(owner);
  // Started first because TrackPopupMenu does not return until the menu closes. The half second
  // gives the menu time to appear and draw. The callback leaves the timer running, so it is killed
  // afterwards.
  UINT_PTR timer = ::SetTimer(NULL, 0, 500, PhotographAndCloseMenu);
  popup.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, 120, 120, &owner);
  ::KillTimer(NULL, timer);
  g_pMenuShot = NULL;

  // A lower bound, as the popup has five items and Windows may ask for the same one more than
  // once.
  EXPECT_GE(popup.measured, 5);
  EXPECT_GE(popup.drawn, 5);
  ASSERT_FALSE(shot.IsEmpty());
  SaveBmp(shot, "menu_popup.bmp");
  // Four text items of 22 and a separator of 6 make 94 pixels. The window's borders can only add
  // to that.
  EXPECT_GE(shot.GetHeight(), 4 * 22 + 6);
  owner.DestroyWindow();
}

}  // namespace
