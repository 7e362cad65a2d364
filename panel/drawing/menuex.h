// Owner-drawn popup menus in the program's light-blue style: a tinted icon column, a framed
// selection, framed check boxes, optional 16 x 16 icons from an image list, thin separators.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "classlib/controls.h"
#include "classlib/dc.h"
#include "classlib/menu.h"
#include "classlib/strings.h"

// The item data of one owner-drawn item.
struct CMenuExItem {
  UINT nID = 0;
  UINT fType = 0;  // MFT_* flags the item had before it became owner-drawn
  int nIcon = -1;  // index in the image list, -1 for none
  CString strText;
};

class CMenuEx : public CMenu {
public:
  CMenuEx() = default;
  // Frees the item records and the sub-menu objects; CMenu destroys the menu.
  ~CMenuEx() override;

  // Makes every item of the attached menu owner-drawn, sub-menus included (recursively).
  void MakeOwnerDraw();

  // On the menu (this one or a sub-menu, depth first) that holds the id; false when none does.
  bool CheckItem(UINT nID, UINT nCheck);
  bool EnableItem(UINT nID, UINT nEnable);
  // The icon of the item with that id; false when no item has it.
  bool SetItemData(UINT nID, int nIcon);

  // Not owned; shared with the sub-menus.
  void SetImageList(CImageList* pImageList);
  CImageList* GetImageList() const { return m_pImageList; }

  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
  void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;

protected:
  virtual void DrawIconColumn(CDC* pDC, const CRect& rc);
  virtual void DrawTextBackground(CDC* pDC, const CRect& rc);
  virtual void DrawSelection(CDC* pDC, const CRect& rc);
  virtual void DrawCheckMark(CDC* pDC, const CRect& rc);
  virtual void DrawIcon(CDC* pDC, const CRect& rc, UINT nState, int nIcon);
  virtual void DrawItemText(CDC* pDC, const CRect& rc, UINT nState, const CString& strText);
  virtual void DrawSeparator(CDC* pDC, const CRect& rc);

private:
  // The menu among this one and its sub-menus (depth first) with an item of that id.
  CMenuEx* FindMenuHolding(UINT nID);
  CMenuExItem* FindItem(UINT nID);

  CImageList* m_pImageList = NULL;
  std::vector<std::unique_ptr<CMenuExItem>> m_items;
  std::vector<std::unique_ptr<CMenuEx>> m_subMenus;
  int m_nIconWidth = 22;
  int m_nTextGap = 4;
  COLORREF m_crIconColumn = 0xDEEDEF;
  COLORREF m_crTextBack = 0xFFFFFF;
  COLORREF m_crText = 0x000000;
  COLORREF m_crDisabledText = 0xB8C2C5;
  COLORREF m_crSelectionFrame = 0xC56A31;
  COLORREF m_crSelectionFill = 0xEED2C1;
  COLORREF m_crCheckMark = 0x000000;
  COLORREF m_crCheckFrame = 0xC56A31;
  COLORREF m_crCheckFill = 0xE8E1E6;
  COLORREF m_crSeparator = 0xB8C2C5;
  int m_nWidest = 0;
};
