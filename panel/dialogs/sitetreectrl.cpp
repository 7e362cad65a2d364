/*
 * Supplies the decisions the base tree leaves open, mostly by switching on Mode: which entries are
 * taken from the list, which paths are protected, and what a delete does to the list. Both delete
 * handlers end in DeleteWithStatus, which removes the node and then sends a notice. A drag goes
 * through MoveSubtree into CopySubtree, where the entries move during the copying itself.
 */
#include "panel/dialogs/sitetreectrl.h"

#include <cstring>

#include "feedcore/sjistext.h"

namespace {

// Only as many bytes as the folder name has are compared, so a longer label that merely begins
// with that name matches too.
bool StartsWithNewArrivals(const CString& text) {
  return strncmp(text, NewArrivalsFolder, strlen(NewArrivalsFolder)) == 0;
}

}  // namespace

bool CSiteTreeCtrl::IsReservedPath(const CString& path) const {
  switch (Mode) {
    case 0: return IsUnderNewArrivals(path);
    case 2: return IsUnderFeaturedBlogs(path);
    default: return false;
  }
}

SiteTreeMenuState CSiteTreeCtrl::MenuStateFor(bool folder, bool hit, bool reserved) const {
  return MenuStateFor(folder, hit, reserved, Mode);
}

SiteTreeMenuState CSiteTreeCtrl::MenuStateFor(bool folder, bool hit, bool reserved, int mode) {
  if (folder) {
    if (reserved)
      return SiteTreeMenuState{false, false, false, false, false, false};
    return SiteTreeMenuState{true, false, false, true, hit, hit};
  }
  SiteTreeMenuState state{true, hit, hit, true, false, false};
  // The mode 2 case sets deleteSite outright, so it is on even when hit is false; in mode 0 both
  // commands go off whatever hit says.
  if (reserved && mode == 0)
    state.editSite = state.deleteSite = false;
  else if (reserved && mode == 2)
    state.editSite = false, state.deleteSite = true;
  return state;
}

bool CSiteTreeCtrl::TakesEntry(const CSiteItemRev2& item) const {
  // The backslash keeps a folder whose name only starts the same way from matching; the folder's
  // own entry, whose path has none, stays in mode 0.
  const CString newArrivals = CString(NewArrivalsFolder) + "\\";
  switch (Mode) {
    case 0: return MbFind(item.Path, newArrivals, 0) < 0;
    case 1: return IsUnderNewArrivals(item.Path);
    default: return true;
  }
}

void CSiteTreeCtrl::EditNode(HTREEITEM hNode) {
  if (hNode == NULL)
    return;
  // IsReservedPath answers false in mode 1, so the new-arrivals folder is tested directly for both
  // modes.
  if ((Mode == 0 || Mode == 1) && IsUnderNewArrivals(GetItemPath(hNode)))
    return;
  if (IsFolderNode(hNode))
    StartRename(hNode);
  else
    PostToParent(WM_SITETREE_EDITSITE, reinterpret_cast<WPARAM>(hNode), 0);
}

bool CSiteTreeCtrl::AcceptsLabel(HTREEITEM, const CString& text) {
  return !(Mode == 0 && StartsWithNewArrivals(text));
}

void CSiteTreeCtrl::DropEntry(int index) {
  if (index < 0)
    return;
  CSiteItemRev2 item = SiteArray->GetAt(index);
  if (Mode == 2 && !item.IsFolderEntry() && IsUnderFeaturedBlogs(item.Path)) {
    // The featured sites come back with every all-sites import; hidden, they stay away.
    item.Hidden = 1;
    // The item is a copy, so the hidden mark takes effect only once it is written back;
    // AddsNodesFor then skips the entry at the next fill.
    SiteArray->SetAt(index, item);
  } else {
    SiteArray->RemoveAt(index);
  }
}

void CSiteTreeCtrl::DeleteWithStatus(HTREEITEM hNode) {
  // The text is read first because the node is gone after DeleteNode.
  const CString text = StatusText(IsFolderNode(hNode), GetItemText(hNode));
  DeleteNode(hNode);
  SendStatus(text, NULL);
}

void CSiteTreeCtrl::OnDeleteNode() {
  if (HTREEITEM hNode = NodeAtMenuPoint())
    DeleteWithStatus(hNode);
}

void CSiteTreeCtrl::OnDeleteKey() {
  HTREEITEM hNode = GetSelectedItem();
  if (hNode == NULL)
    return;
  const CSiteItemRev2 item = SiteArray->GetAt(SiteArray->FindByPath(GetItemPath(hNode)));
  // The sample feed cannot be removed with the Delete key. Without the IsEmpty test, an unset
  // sample address would match entries that have no address.
  if (!SampleFeedUrl.IsEmpty() && item.Url == SampleFeedUrl)
    return;
  DeleteWithStatus(hNode);
}

HTREEITEM CSiteTreeCtrl::CopySubtree(HTREEITEM hSource, HTREEITEM hParent, HTREEITEM hAfter) {
  // The last argument has CopyNodes move each node's entry as well, through MoveCopiedEntry.
  return CopyNodes(hSource, hParent, hAfter, true);
}

void CSiteTreeCtrl::MoveSubtree(HTREEITEM hNode, HTREEITEM hParent, HTREEITEM hAfter) {
  CopySubtree(hNode, hParent, hAfter);
}

void CSiteTreeCtrl::MoveItemPath(HTREEITEM hNode, HTREEITEM hNewParent) {
  if (SiteArray != NULL)
    MoveEntriesOf(hNode, GetItemPath(hNode), hNewParent);
}
