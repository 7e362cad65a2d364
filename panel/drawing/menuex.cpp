/*
 * Converts an attached menu tree to owner-drawn items, then measures and paints them.
 * MakeOwnerDraw has to come first: it saves each item's text and type in a record, gives the
 * system the record's address as item data and wraps each sub-menu in an object of its own. The
 * system hands that address back to MeasureItem and DrawItem, so the records are allocated singly
 * and stay in place while m_items grows. Check and enable requests act on the real menu, whereas
 * icons are set in the records.
 */
#include "panel/drawing/menuex.h"

#include <algorithm>
#include <new>

#include "classlib/app.h"
#include "classlib/wnd.h"
#include "feedcore/stringutil.h"
#include "resources/fixedtexts.h"

namespace {

const int kMaxItemText = 1024;
const int kItemHeight = 22;
const int kSeparatorHeight = 6;

// The tick inside the 7 x 7 cell of a check box.
const POINT kTick[] = {
    {0, 2}, {0, 3}, {0, 4}, {1, 3}, {1, 4}, {1, 5}, {2, 4}, {2, 5}, {2, 6}, {3, 3}, {3, 4},
    {3, 5}, {4, 2}, {4, 3}, {4, 4}, {5, 1}, {5, 2}, {5, 3}, {6, 0}, {6, 1}, {6, 2},
};

}  // namespace

CMenuEx::~CMenuEx() {
  // A sub-menu's handle belongs to this menu, which destroys it with itself.
  for (auto& subMenu : m_subMenus)
    subMenu->Detach();
}

void CMenuEx::MakeOwnerDraw() {
  int count = static_cast<int>(GetMenuItemCount());
  for (int pos = 0; pos < count; ++pos) {
    std::unique_ptr<CMenuExItem> item(new (std::nothrow) CMenuExItem);
    // Out of memory, the items not yet reached simply keep their ordinary look.
    if (!item)
      return;
    MENUITEMINFOA info = {};
    info.cbSize = sizeof(info);
    // Type and text are read before ModifyMenu, which puts the item data in place of the text.
    info.fMask = MIIM_TYPE;
    GetMenuItemInfo(pos, &info, TRUE);
    item->fType = info.fType;
    // For an item that opens a sub-menu this is -1.
    item->nID = GetMenuItemID(pos);
    GetMenuString(pos, item->strText.GetBuffer(kMaxItemText), kMaxItemText, MF_BYPOSITION);
    item->strText.ReleaseBuffer();

    HMENU hSubMenu = ::GetSubMenu(m_hMenu, pos);
    UINT nFlags = MF_BYPOSITION | MF_OWNERDRAW;
    UINT_PTR nIDNewItem = item->nID;
    if (hSubMenu != NULL) {
      // MF_POPUP keeps the sub-menu: modifying a popup item without it destroys the sub-menu.
      nFlags |= MF_POPUP;
      nIDNewItem = reinterpret_cast<UINT_PTR>(hSubMenu);
    }
    // With MF_OWNERDRAW the last argument is no string but the value that comes back as itemData,
    // here the record's address.
    ModifyMenu(pos, nFlags, nIDNewItem, reinterpret_cast<LPCSTR>(item.get()));
    m_items.push_back(std::move(item));

    if (hSubMenu != NULL) {
      std::unique_ptr<CMenuEx> subMenu(new (std::nothrow) CMenuEx);
      if (!subMenu)
        return;
      subMenu->Attach(hSubMenu);
      // Passed on before the recursion, so that deeper levels inherit the image list as well.
      subMenu->m_pImageList = m_pImageList;
      subMenu->MakeOwnerDraw();
      m_subMenus.push_back(std::move(subMenu));
    }
  }
}

void CMenuEx::SetImageList(CImageList* pImageList) {
  m_pImageList = pImageList;
  // Reaches the sub-menus known so far; those made later take the list over in MakeOwnerDraw.
  for (auto& subMenu : m_subMenus)
    subMenu->SetImageList(pImageList);
}

CMenuEx* CMenuEx::FindMenuHolding(UINT nID) {
  // Asks the menu itself, not the records, so an item left without a record is found too.
  int count = static_cast<int>(GetMenuItemCount());
  for (int pos = 0; pos < count; ++pos)
    if (GetMenuItemID(pos) == nID)
      return this;
  for (auto& subMenu : m_subMenus)
    if (CMenuEx* pMenu = subMenu->FindMenuHolding(nID))
      return pMenu;
  return NULL;
}

// Meant for command ids: items that open a sub-menu share the id -1, and the first match wins.
CMenuExItem* CMenuEx::FindItem(UINT nID) {
  for (auto& item : m_items)
    if (item->nID == nID)
      return item.get();
  for (auto& subMenu : m_subMenus)
    if (CMenuExItem* pItem = subMenu->FindItem(nID))
      return pItem;
  return NULL;
}

bool CMenuEx::CheckItem(UINT nID, UINT nCheck) {
  CMenuEx* pMenu = FindMenuHolding(nID);
  if (pMenu == NULL)
    return false;
  pMenu->CheckMenuItem(nID, nCheck);
  return true;
}

bool CMenuEx::EnableItem(UINT nID, UINT nEnable) {
  CMenuEx* pMenu = FindMenuHolding(nID);
  if (pMenu == NULL)
    return false;
  pMenu->EnableMenuItem(nID, nEnable);
  return true;
}

bool CMenuEx::SetItemData(UINT nID, int nIcon) {
  CMenuExItem* pItem = FindItem(nID);
  if (pItem == NULL)
    return false;
  pItem->nIcon = nIcon;
  return true;
}

// Every item of one menu object grows to the widest it has measured.
void CMenuEx::MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) {
  lpMeasureItemStruct->itemWidth = 150;
  const CMenuExItem* pItem = reinterpret_cast<const CMenuExItem*>(lpMeasureItemStruct->itemData);
  if (pItem == NULL) {
    lpMeasureItemStruct->itemHeight = kItemHeight;
    return;
  }
  // Measured in the main window's DC (the screen's while there is none), as its font has it.
  CWnd* pMainWnd = AfxGetMainWnd();
  HWND hWnd = pMainWnd != NULL ? pMainWnd->GetSafeHwnd() : NULL;
  HDC hDC = ::GetDC(hWnd);
  SIZE extent = {0, 0};
  ::GetTextExtentPoint32A(hDC, pItem->strText, pItem->strText.GetLength(), &extent);
  ::ReleaseDC(hWnd, hDC);
  // A text 100 pixels wide needs 4 + 100 + 22 = 126; if an earlier item needed 180, 180 is
  // reported. The value never shrinks.
  m_nWidest = std::max(m_nWidest, m_nTextGap + static_cast<int>(extent.cx) + m_nIconWidth);
  lpMeasureItemStruct->itemWidth = m_nWidest;
  // MF_SEPARATOR has the same value as MFT_SEPARATOR, so it can be tested in the saved type.
  lpMeasureItemStruct->itemHeight = (pItem->fType & MF_SEPARATOR) ? kSeparatorHeight : kItemHeight;
}

void CMenuEx::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
  const CMenuExItem* pItem = reinterpret_cast<const CMenuExItem*>(lpDrawItemStruct->itemData);
  if (pItem == NULL)
    return;
  CDC* pDC = CDC::FromHandle(lpDrawItemStruct->hDC);
  CRect rc(lpDrawItemStruct->rcItem);
  UINT action = lpDrawItemStruct->itemAction;
  UINT state = lpDrawItemStruct->itemState;
  UINT menuState = GetMenuState(lpDrawItemStruct->itemID, MF_BYCOMMAND);
  bool separator = (pItem->fType & MF_SEPARATOR) != 0;

  // The parts are painted from back to front: background, selection, tick, icon, and the text or
  // line last.
  if (action & ODA_DRAWENTIRE) {
    DrawIconColumn(pDC, rc);
    DrawTextBackground(pDC, rc);
  }
  if (!separator && !(state & ODS_DISABLED)) {
    // The selection is painted when the item gains it or is redrawn whole while selected. Losing
    // it repaints both background areas, which wipes out the frame. Disabled items and separators
    // skip this.
    if ((state & ODS_SELECTED) && (action & (ODA_SELECT | ODA_DRAWENTIRE))) {
      DrawSelection(pDC, rc);
    } else if (!(state & ODS_SELECTED) && (action & ODA_SELECT)) {
      DrawIconColumn(pDC, rc);
      DrawTextBackground(pDC, rc);
    }
  }
  // GetMenuState answers -1 for an unknown item, a value in which the MF_CHECKED bit is set too,
  // so it is ruled out before the bit counts. Items that open a sub-menu get no tick.
  if (menuState != static_cast<UINT>(-1) && (menuState & MF_CHECKED) &&
      pItem->nID != static_cast<UINT>(-1))
    DrawCheckMark(pDC, rc);
  if (pItem->nIcon != -1)
    DrawIcon(pDC, rc, state, pItem->nIcon);
  if (separator)
    DrawSeparator(pDC, rc);
  else
    DrawItemText(pDC, rc, state, pItem->strText);
}

void CMenuEx::DrawIconColumn(CDC* pDC, const CRect& rc) {
  pDC->FillSolidRect(rc.left, rc.top, m_nIconWidth, rc.Height(), m_crIconColumn);
}

void CMenuEx::DrawTextBackground(CDC* pDC, const CRect& rc) {
  pDC->FillSolidRect(rc.left + m_nIconWidth, rc.top, rc.Width() - m_nIconWidth, rc.Height(),
                     m_crTextBack);
}

void CMenuEx::DrawSelection(CDC* pDC, const CRect& rc) {
  pDC->FillSolidRect(&rc, m_crSelectionFill);
  CRect inset(rc);
  // The frame sits one pixel inside the row, with a border of the fill colour around it.
  inset.DeflateRect(1, 1);
  pDC->FillSolidRect(&inset, m_crSelectionFill);
  CBrush frame(m_crSelectionFrame);
  pDC->FrameRect(&inset, &frame);
}

void CMenuEx::DrawCheckMark(CDC* pDC, const CRect& rc) {
  CRect box(rc.left + 1, rc.top + 1, rc.left + m_nIconWidth - 1, rc.bottom - 1);
  pDC->FillSolidRect(&box, m_crCheckFill);
  CBrush frame(m_crCheckFrame);
  pDC->FrameRect(&box, &frame);
  // Centres the 7 x 7 cell: in a column 22 wide and a row 22 high it starts (22 - 7) / 2 = 7
  // pixels in from the left and the top.
  int x = rc.left + (m_nIconWidth - 7) / 2, y = rc.top + (rc.Height() - 7) / 2;
  for (POINT pt : kTick)
    pDC->SetPixelV(x + pt.x, y + pt.y, m_crCheckMark);
}

void CMenuEx::DrawIcon(CDC* pDC, const CRect& rc, UINT nState, int nIcon) {
  // An index outside the list draws nothing; SetItemData accepts any number without checking it.
  if (m_pImageList == NULL || nIcon < 0 || nIcon >= m_pImageList->GetImageCount())
    return;
  CPoint pt(rc.left + (m_nIconWidth - 16) / 2, rc.top + (rc.Height() - 16) / 2);
  if (nState & ODS_GRAYED) {
    // DrawState makes the disabled look from an icon handle. ExtractIcon creates a new icon that
    // the caller owns, hence the DestroyIcon afterwards.
    HICON hIcon = m_pImageList->ExtractIcon(nIcon);
    pDC->DrawState(pt, CSize(16, 16), hIcon, DSS_DISABLED);
    ::DestroyIcon(hIcon);
  } else {
    m_pImageList->Draw(pDC, nIcon, pt, ILD_TRANSPARENT);
  }
}

void CMenuEx::DrawItemText(CDC* pDC, const CRect& rc, UINT nState, const CString& strText) {
  pDC->SetBkMode(TRANSPARENT);
  CFont font;
  // The second face name is tried when the first fails; if neither gives a font, the text is left
  // out.
  if (!CreatePointFontByName(&font, "MS UI Gothic", 90, FW_NORMAL, SHIFTJIS_CHARSET) &&
      !CreatePointFontByName(&font, PGothicFace, 90, FW_NORMAL, SHIFTJIS_CHARSET))
    return;
  // Declared after the font and so destroyed before it: the font is out of the DC by the time it
  // is deleted.
  CScopedSelect selectFont(*pDC, font);
  pDC->SetTextColor((nState & (ODS_GRAYED | ODS_DISABLED)) ? m_crDisabledText : m_crText);
  CRect rcText(rc.left + m_nIconWidth + m_nTextGap, rc.top, rc.right, rc.bottom);
  // Without DT_NOPREFIX an "&" in the saved menu text underlines the access key, as in an ordinary
  // menu.
  pDC->DrawText(strText, &rcText, DT_SINGLELINE | DT_VCENTER);
}

void CMenuEx::DrawSeparator(CDC* pDC, const CRect& rc) {
  CPen pen(PS_SOLID, 1, m_crSeparator);
  CScopedSelect selectPen(*pDC, pen);
  // In a separator row 6 pixels high the line lies 3 below the top. It starts level with the item
  // texts and leaves the icon column clear.
  int middle = rc.top + rc.Height() / 2;
  pDC->MoveTo(rc.left + m_nIconWidth + m_nTextGap, middle);
  pDC->LineTo(rc.right, middle);
}
