// The site tree of the favourites page (mode 0), its read-only new-arrivals view (mode 1) and the
// site-list editor (mode 2): reserved folders by mode, hiding of featured sites in mode 2, entries
// moved node by node as a dragged subtree is copied.
#pragma once

#include "panel/dialogs/sitetreecore.h"

class CSiteTreeCtrl : public CSiteTreeCore {
public:
  using CSiteTreeCore::CSiteTreeCore;

  // Under "新着情報" in mode 0, under "特選ブログ情報" in mode 2; nothing in mode 1.
  bool IsReservedPath(const CString& path) const override;
  SiteTreeMenuState MenuStateFor(bool folder, bool hit, bool reserved) const override;
  static SiteTreeMenuState MenuStateFor(bool folder, bool hit, bool reserved, int mode);

  void EditNode(HTREEITEM hNode) override;
  // Copies the subtree under hParent (NULL: the top) after hAfter and moves each copied node's entry.
  HTREEITEM CopySubtree(HTREEITEM hSource, HTREEITEM hParent, HTREEITEM hAfter);
  // The node's entry follows it to the new parent (NULL: the top); a folder takes every entry of
  // its path along, its own and its colour entry included.
  void MoveItemPath(HTREEITEM hNode, HTREEITEM hNewParent);

protected:
  bool TakesEntry(const CSiteItemRev2& item) const override;
  bool AddsNodesFor(const CSiteItemRev2& item) const override { return item.Hidden != 1; }
  bool AddsLeafFor(const CSiteItemRev2&) const override { return true; }
  bool IsInactive() const override { return Mode == 1; }
  bool EditsOnDoubleClick(HTREEITEM hNode) const override { return !IsReservedPath(GetItemPath(hNode)); }
  bool AcceptsLabel(HTREEITEM hNode, const CString& text) override;
  void DropEntry(int index) override;
  void OnDeleteNode() override;
  void OnDeleteKey() override;
  void MoveSubtree(HTREEITEM hNode, HTREEITEM hParent, HTREEITEM hAfter) override;
  void MoveCopiedEntry(HTREEITEM hSource, HTREEITEM hNewParent) override { MoveItemPath(hSource, hNewParent); }

private:
  void DeleteWithStatus(HTREEITEM hNode);
};
