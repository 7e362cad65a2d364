/*
 * Answers the base tree's questions from Flags and Mode, and removes entries from the list
 * outright when their nodes are deleted. The delete handlers copy the entry before touching the
 * list or the tree, because the status message carries that entry to the dialog. A drag works in
 * two steps: the nodes are copied first, then the entries are moved in the list by their old path.
 * A rename is refused when a sibling folder already has the new name.
 */
#include "panel/dialogs/sitetreewnd.h"

#include <cstring>

#include "resources/resource.h"

BEGIN_MESSAGE_MAP(CSiteTreeWnd, CSiteTreeCore)
  ON_WM_LBUTTONDBLCLK()
  ON_NOTIFY_REFLECT(TVN_SETDISPINFOA, OnSetDispInfo)
END_MESSAGE_MAP()

bool CSiteTreeWnd::IsReservedPath(const CString& path) const {
  return IsUnderNewArrivals(path);
}

SiteTreeMenuState CSiteTreeWnd::MenuStateFor(bool folder, bool hit, bool reserved) const {
  return MenuStateFor(folder, hit, reserved, Mode);
}

SiteTreeMenuState CSiteTreeWnd::MenuStateFor(bool folder, bool hit, bool reserved, int mode) {
  if (folder)
    return SiteTreeMenuState{true, false, false, true, hit, hit};
  SiteTreeMenuState state{true, hit, hit, true, false, false};
  // A reserved entry with hit true gets neither command in mode 0, but keeps deleteSite in mode 1;
  // other modes leave the state as it was built.
  if (reserved && mode == 0)
    state.editSite = state.deleteSite = false;
  else if (reserved && mode == 1)
    state.editSite = false;
  return state;
}

bool CSiteTreeWnd::CanStartDrag(HTREEITEM hNode) const {
  // With Flags 4 the base class decides; with Flags 5 no drag starts, although the context menu
  // still shows.
  return (Flags & FLAG_MENU_AND_DRAG) != 0 && (Flags & FLAG_FOLDERS_ONLY) == 0 &&
         CSiteTreeCore::CanStartDrag(hNode);
}

void CSiteTreeWnd::EditNode(HTREEITEM hNode) {
  if (hNode == NULL)
    return;
  if (IsFolderNode(hNode))
    StartRename(hNode);
  else
    PostToParent(WM_SITETREE_EDITSITE, reinterpret_cast<WPARAM>(hNode), 0);
}

bool CSiteTreeWnd::HasSiblingFolder(HTREEITEM hNode, const CString& text) const {
  HTREEITEM hParent = GetParentItem(hNode);
  // A node at the top has no parent, so its siblings are walked from the root item. The comparison
  // is byte for byte, so names differing only in case count as different.
  for (HTREEITEM h = hParent != NULL ? GetChildItem(hParent) : GetRootItem(); h != NULL; h = GetNextSiblingItem(h))
    if (h != hNode && IsFolderNode(h) && strcmp(GetItemText(h), text) == 0)
      return true;
  return false;
}

bool CSiteTreeWnd::KeepsLabel(HTREEITEM hNode, const CString&, const CString& text) {
  if (!HasSiblingFolder(hNode, text))
    return true;
  // The user is told why before false rejects the new label.
  ShowStringTableMessage(IDS_SITETREE_DUPLICATE_FOLDER, IDS_SITETREE_DUPLICATE_FOLDER_CAPTION, MB_OK | MB_ICONINFORMATION);
  return false;
}

void CSiteTreeWnd::DropEntry(int index) {
  SiteArray->RemoveAt(index);
}

CSiteItemRev2 CSiteTreeWnd::EntryOf(HTREEITEM hNode) const {
  return SiteArray->GetAt(SiteArray->FindByPath(GetItemPath(hNode)));
}

void CSiteTreeWnd::OnDeleteNode() {
  HTREEITEM hNode = NodeAtMenuPoint();
  if (hNode == NULL)
    return;
  const CString path = GetItemPath(hNode);
  const int index = SiteArray->FindByPath(path);
  // A copy, since the notice at the end needs the name and kind after the entry has left the list.
  const CSiteItemRev2 deleted = SiteArray->GetAt(index);
  if (IsFolderNode(hNode)) {
    // Every entry under the folder, also when it shows no children: with folders only, its
    // entries are in the list but not in the tree, and would bring the folder back.
    SiteArray->RemoveWhere([&path](const CSiteItemRev2& item, int) { return PathStartsWith(item.Path, path); });
    // The entries are already out of the list, so only the tree item is left to remove.
    DeleteItem(hNode);
  } else {
    // The sample feed stays, and no notice is sent for it. The IsEmpty test keeps an unset sample
    // address from matching an entry without one.
    if (!SampleFeedUrl.IsEmpty() && deleted.Url == SampleFeedUrl)
      return;
    DeleteNode(hNode);
  }
  SendStatus(StatusText(deleted.IsFolderEntry(), deleted.Name), &deleted);
}

void CSiteTreeWnd::OnDeleteKey() {
  HTREEITEM hNode = GetSelectedItem();
  if (hNode == NULL)
    return;
  // Taken before DeleteNode, while the path still leads to the entry.
  const CSiteItemRev2 deleted = EntryOf(hNode);
  DeleteNode(hNode);
  SendStatus(StatusText(deleted.IsFolderEntry(), deleted.Name), &deleted);
}

HTREEITEM CSiteTreeWnd::CopySubtree(HTREEITEM hSource, HTREEITEM hParent, HTREEITEM hAfter) {
  // False leaves the entries alone; MoveSubtree moves them afterwards in one go.
  return CopyNodes(hSource, hParent, hAfter, false);
}

void CSiteTreeWnd::MoveSubtree(HTREEITEM hNode, HTREEITEM hParent, HTREEITEM hAfter) {
  // Read before anything moves, because the entries are still filed under this path and are found
  // by it.
  const CString oldPath = GetItemPath(hNode);
  CopySubtree(hNode, hParent, hAfter);
  MoveItemPath(hNode, hParent, oldPath);
}

void CSiteTreeWnd::MoveItemPath(HTREEITEM hNode, HTREEITEM hNewParent, const CString& oldPath) {
  MoveEntriesOf(hNode, oldPath, hNewParent);
}

void CSiteTreeWnd::OnLButtonDblClk(UINT nFlags, CPoint point) {
  // Only a double-click that hits no node asks the dialog to clear its form; the tree's own
  // handling follows in either case.
  if (HitTest(point) == NULL)
    PostToParent(WM_SITETREE_CLEAREDIT, 0, 0);
  Default();
}

void CSiteTreeWnd::OnSetDispInfo(NMHDR*, LRESULT* pResult) {
  *pResult = 0;
}
