// The site chooser's tree: the site tree with a flags word that turns entries, the context menu
// and drag and drop on or off, "新着情報" reserved in every mode, no hiding, a duplicate-folder
// check on renames, and entries moved by path prefix after a dragged subtree is copied.
#pragma once

#include "panel/dialogs/sitetreecore.h"

class CSiteTreeWnd : public CSiteTreeCore {
public:
  using CSiteTreeCore::CSiteTreeCore;

  enum {
    FLAG_FOLDERS_ONLY = 1,  // entries are not shown and no drag starts
    FLAG_MENU_AND_DRAG = 4,
  };

  bool IsReservedPath(const CString& path) const override;
  SiteTreeMenuState MenuStateFor(bool folder, bool hit, bool reserved) const override;
  static SiteTreeMenuState MenuStateFor(bool folder, bool hit, bool reserved, int mode);

  void EditNode(HTREEITEM hNode) override;
  // Another folder node under the node's parent has exactly this text.
  bool HasSiblingFolder(HTREEITEM hNode, const CString& text) const;
  // Copies the nodes only.
  HTREEITEM CopySubtree(HTREEITEM hSource, HTREEITEM hParent, HTREEITEM hAfter);
  // Moves the entries of the dragged node, known by its old path, under the new parent.
  void MoveItemPath(HTREEITEM hNode, HTREEITEM hNewParent, const CString& oldPath);

  int Flags = FLAG_MENU_AND_DRAG;

protected:
  bool TakesEntry(const CSiteItemRev2&) const override { return true; }
  bool AddsNodesFor(const CSiteItemRev2&) const override { return true; }
  bool AddsLeafFor(const CSiteItemRev2&) const override { return (Flags & FLAG_FOLDERS_ONLY) == 0; }
  bool ShowsContextMenu() const override { return (Flags & FLAG_MENU_AND_DRAG) != 0; }
  bool CanStartDrag(HTREEITEM hNode) const override;
  bool TracksMouseMoves() const override { return (Flags & FLAG_MENU_AND_DRAG) != 0; }
  bool KeepsLabel(HTREEITEM hNode, const CString& oldText, const CString& text) override;
  void DropEntry(int index) override;
  void OnDeleteNode() override;
  void OnDeleteKey() override;
  void MoveSubtree(HTREEITEM hNode, HTREEITEM hParent, HTREEITEM hAfter) override;

  afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
  afx_msg void OnSetDispInfo(NMHDR* pNMHDR, LRESULT* pResult);

  DECLARE_MESSAGE_MAP()

private:
  CSiteItemRev2 EntryOf(HTREEITEM hNode) const;
};
