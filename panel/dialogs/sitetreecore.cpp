/*
 * Keeps a tree control and a site list in step: Fill builds nodes from the list's paths, and
 * commands, label edits and drags then change both. The tie between them is the path that
 * GetItemPath composes from the node texts, so an entry must be looked up under its old path
 * before that path is lost. The list is edited in place through SiteArray. EditMode, OldPath,
 * NewFolderNode and EditCancelled carry a label edit from its start to OnEndLabelEdit; DragNode
 * and m_bDragging carry a drag from OnBeginDrag through OnMouseMove to OnLButtonUp.
 */
#include "panel/dialogs/sitetreecore.h"

#include <cstring>

#include "classlib/app.h"
#include "panel/drawing/menuex.h"
#include "resources/resource.h"

namespace {

// Reopens a refused label edit once the control has closed the one that ended.
const UINT WM_SITETREE_REOPENEDIT = WM_APP + 0x21;

const int kColourItemCount = 17;  // 32010 .. 32026 may carry icons

HTREEITEM InsertPosition(HTREEITEM hParent) { return hParent != NULL ? hParent : TVI_ROOT; }

CString StringTableText(UINT nID) {
  CString text;
  text.LoadString(nID);
  return text;
}

CString WithoutTrailingBackslash(const CString& path) {
  // FolderPartOf does the test because the last byte alone may be the second half of a double-byte
  // character.
  return FolderPartOf(path) == path && !path.IsEmpty() ? path.Left(path.GetLength() - 1) : path;
}

}  // namespace

// Returns -1, 0 or 1 for above, onto or below the node's row, and -2 where no drop position
// exists. The point is in screen coordinates, so the row is converted before the comparison.
int SiteTreeDropPosition(const CTreeCtrl& tree, HTREEITEM hNode, CPoint screenPoint) {
  CRect window;
  tree.GetWindowRect(&window);
  if (hNode == NULL || !window.PtInRect(screenPoint))
    return -2;
  CRect row;
  // FALSE asks for the whole row and not just the text, so a point beside the label counts too.
  if (!tree.GetItemRect(hNode, &row, FALSE))
    return -2;
  tree.ClientToScreen(&row);
  return DropPositionInRow(row, screenPoint);
}

bool LoadSiteImages(CImageList& imageList, UINT nBitmapID) {
  HIMAGELIST hList = ImageList_LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(nBitmapID), 16, 0,
                                          SITE_IMAGE_MASK, IMAGE_BITMAP, LR_CREATEDIBSECTION);
  // Attach hands the new list to imageList, which then owns it.
  return hList != NULL && imageList.Attach(hList);
}

BEGIN_MESSAGE_MAP(CSiteTreeCore, CTreeCtrl)
  ON_NOTIFY_REFLECT(TVN_BEGINDRAGA, OnBeginDrag)
  ON_NOTIFY_REFLECT(NM_RCLICK, OnRClick)
  ON_NOTIFY_REFLECT(NM_DBLCLK, OnDblClk)
  ON_NOTIFY_REFLECT(TVN_BEGINLABELEDITA, OnBeginLabelEdit)
  ON_NOTIFY_REFLECT(TVN_ENDLABELEDITA, OnEndLabelEdit)
  ON_NOTIFY_REFLECT(TVN_DELETEITEMA, OnDeleteItem)
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_WM_KEYDOWN()
  ON_MESSAGE(WM_SITETREE_REOPENEDIT, OnReopenEdit)
  ON_COMMAND(ID_SITETREE_FORWARD, OnForward)
  ON_COMMAND(ID_SITETREE_EDITSITE, OnEditSite)
  ON_COMMAND(ID_SITETREE_RENAMEFOLDER, OnEditSite)
  ON_COMMAND(ID_SITETREE_DELETESITE, OnDeleteCommand)
  ON_COMMAND(ID_SITETREE_DELETEFOLDER, OnDeleteCommand)
  ON_COMMAND(ID_SITETREE_NEWFOLDER, OnNewFolder)
  ON_COMMAND_RANGE(ID_SITETREE_FOLDERCOLOR_FIRST, ID_SITETREE_FOLDERCOLOR_LAST, OnFolderColor)
END_MESSAGE_MAP()

CSiteTreeCore::CSiteTreeCore(const CServiceSettings& services)
    : SampleFeedUrl(services.SampleFeedUrl),
      m_hNoDropCursor(::LoadCursor(NULL, IDC_NO)),
      m_hArrowCursor(::LoadCursor(NULL, IDC_ARROW)) {}

CSiteTreeCore::~CSiteTreeCore() {
  // Ends a drag that is still running when the tree goes away.
  if (m_bDragging)
    CImageList::EndDrag();
}

void CSiteTreeCore::PreSubclassWindow() {
  // The label texts and notifications are Shift-JIS: keep the control on its ANSI form.
  SendMessage(TVM_SETUNICODEFORMAT, FALSE);
}

// ---- nodes and paths ----

bool CSiteTreeCore::IsFolderNode(HTREEITEM hNode) const {
  // A NULL node has image -1, which is no folder image.
  return hNode != NULL && IsFolderImage(GetNodeImage(hNode));
}

int CSiteTreeCore::GetNodeImage(HTREEITEM hNode) const {
  int image = -1, selected = -1;
  if (hNode == NULL || !GetItemImage(hNode, image, selected))
    return -1;
  return image;
}

int CSiteTreeCore::FolderImage(int folderColor) const {
  CImageList* pImages = GetImageList(TVSIL_NORMAL);
  // Without an image list the count is 0 and any colour falls back to the plain folder, so the
  // images must be set before Fill.
  const int count = pImages != NULL && pImages->GetSafeHandle() != NULL ? pImages->GetImageCount() : 0;
  return ::FolderImage(folderColor, count);
}

HTREEITEM CSiteTreeCore::InsertNode(LPCSTR lpszText, int image, HTREEITEM hParent, HTREEITEM hAfter) {
  HTREEITEM hNode = InsertItem(lpszText, image, image, InsertPosition(hParent), hAfter);
  // The node's data is its own handle; CopyNodes has to keep this for copied nodes.
  if (hNode != NULL)
    SetItemData(hNode, reinterpret_cast<DWORD_PTR>(hNode));
  return hNode;
}

// Walks from the node up to the top and puts each folder's text in front. An entry "Site" in
// folder "A" starts as "Site.rssitem" and becomes "A\Site.rssitem"; a folder "B" in "A" gives
// "A\B\". NULL gives an empty path.
CString CSiteTreeCore::GetItemPath(HTREEITEM hNode) const {
  CString path;
  for (HTREEITEM h = hNode; h != NULL; h = GetParentItem(h)) {
    const int image = GetNodeImage(h);
    CString text = GetItemText(h);
    if (IsFolderImage(image)) {
      path = text + "\\" + path;
    } else {
      if (!text.IsEmpty() && text[0] == '\\')
        text = text.Mid(1);
      // This assigns instead of prepending: an entry is a leaf, so it can only be the first node
      // of the walk.
      path = text + EntryExtension(image);
    }
  }
  return path;
}

// Searches hStart and its later siblings, or the top level for NULL, and goes down only into nodes
// whose path is a prefix of the wanted one. For "A\B\x.rssitem" it enters "A\" and "A\B\" but
// skips the children of "C\".
HTREEITEM CSiteTreeCore::FindItemByPath(const CString& path, HTREEITEM hStart) const {
  for (HTREEITEM h = hStart != NULL ? hStart : GetRootItem(); h != NULL; h = GetNextSiblingItem(h)) {
    const CString nodePath = GetItemPath(h);
    if (strcmp(nodePath, path) == 0)
      return h;
    HTREEITEM hChild = GetChildItem(h);
    // The NULL test is needed: a NULL start means the top level, so recursing for a childless node
    // would start the whole search again without end.
    if (hChild != NULL && PathStartsWith(path, nodePath)) {
      if (HTREEITEM hFound = FindItemByPath(path, hChild))
        return hFound;
    }
  }
  return NULL;
}

CString CSiteTreeCore::MakeNewFolderName(HTREEITEM hParent) const {
  std::vector<CString> siblings;
  for (HTREEITEM h = hParent != NULL ? GetChildItem(hParent) : GetRootItem(); h != NULL; h = GetNextSiblingItem(h))
    siblings.push_back(GetItemText(h));
  return ChooseNewFolderName(siblings);
}

bool CSiteTreeCore::IsInSubtree(HTREEITEM hNode, HTREEITEM hRoot) const {
  // The node itself counts as part of its own subtree, which RefusesDrop relies on.
  for (HTREEITEM h = hNode; h != NULL; h = GetParentItem(h))
    if (h == hRoot)
      return true;
  return false;
}

// ---- filling ----

void CSiteTreeCore::Fill(CSiteArrayRev2* pSiteArray) {
  // The pointer is kept even when NULL, which turns off the commands that edit the list. Existing
  // nodes are not removed here; the caller empties the tree first.
  SiteArray = pSiteArray;
  if (SiteArray == NULL)
    return;
  // Only one window can be locked at a time, so the lock is released only if it was obtained here.
  const BOOL bLocked = LockWindowUpdate();
  for (int i = 0; i < SiteArray->GetCount(); ++i) {
    const CSiteItemRev2 item = SiteArray->GetAt(i);
    if (TakesEntry(item))
      InsertSiteNode(item);
  }
  if (bLocked)
    UnlockWindowUpdate();
  RedrawWindow(NULL, NULL, RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW);
}

int CSiteTreeCore::FolderColorOfPath(const CString& folderPath) const {
  // A folder may exist only as part of its entries' paths; it then has no entry of its own and no
  // colour.
  const int index = SiteArray != NULL ? SiteArray->FindByPath(folderPath) : -1;
  return index >= 0 ? SiteArray->GetAt(index).FolderColor : -1;
}

// Adds the nodes that one entry needs. "A\B\x.rssitem" finds or makes the folders "A" and "B" and
// then adds the leaf "x"; entries that share folders share their nodes because these are looked up
// by path first.
void CSiteTreeCore::InsertSiteNode(const CSiteItemRev2& item) {
  if (!AddsNodesFor(item))
    return;
  CString remainder;
  CString folderPath;
  HTREEITEM hFolder = NULL;
  for (const CString& component : SplitFolderComponents(item.Path, &remainder)) {
    folderPath += component + "\\";
    HTREEITEM hFound = FindItemByPath(folderPath);
    // The colour is looked up in the list, so it is right even if the folder's own entry comes
    // later. An empty component gets no node.
    if (hFound == NULL && !component.IsEmpty())
      hFound = InsertNode(component, FolderImage(FolderColorOfPath(folderPath)), hFolder);
    if (hFound != NULL)
      hFolder = hFound;
  }
  // A path that ends in a backslash names a folder, and the loop above has already made it.
  if (remainder.IsEmpty())
    return;
  // A folder entry stored without its last backslash leaves the folder's name as the remainder.
  if (item.IsFolderEntry()) {
    const int image = FolderImage(item.FolderColor);
    // An earlier entry may have made this folder already; it then gets the colour and no second
    // node.
    if (HTREEITEM hExisting = FindItemByPath(folderPath + remainder + "\\"))
      SetItemImage(hExisting, image, image);
    else
      InsertNode(remainder, image, hFolder);
    return;
  }
  const CString text = EntryTextOf(remainder);
  if (!text.IsEmpty() && AddsLeafFor(item))
    InsertNode(text, EntryImage(item.Kind), hFolder);
}

// ---- renumbering ----

void CSiteTreeCore::Renumber(HTREEITEM hStart, int& counter) {
  if (SiteArray == NULL)
    return;
  for (HTREEITEM h = hStart != NULL ? hStart : GetRootItem(); h != NULL; h = GetNextSiblingItem(h)) {
    if (HTREEITEM hChild = GetChildItem(h))
      Renumber(hChild, counter);
    const int index = SiteArray->FindByPath(GetItemPath(h));
    if (index >= 0) {
      CSiteItemRev2 item = SiteArray->GetAt(index);
      item.Order = counter++;
      SiteArray->SetAt(index, item);
    }
  }
}

// ---- context menu ----

HTREEITEM CSiteTreeCore::NodeAtMenuPoint() const {
  // Hit-tests the point saved at the right click, because the cursor has moved to a menu item by
  // the time a command runs.
  return HitTest(MenuPoint);
}

// Loads the menu, adds a colour item for each coloured folder image, picks the node the menu is
// for and sets the items' states. False means that no menu is to be shown. MenuPoint must be set
// before the call, in client coordinates.
bool CSiteTreeCore::BuildContextMenu(CMenuEx& menu) {
  if (!menu.LoadMenu(IDR_SITETREE_MENU))
    return false;
  CMenu* pPopup = menu.GetSubMenu(0);
  if (pPopup == NULL)
    return false;
  CImageList* pTreeImages = GetImageList(TVSIL_NORMAL);
  const int imageCount = pTreeImages != NULL && pTreeImages->GetSafeHandle() != NULL ? pTreeImages->GetImageCount() : 0;
  // Exactly three images means no coloured folders, so the colour submenu at position 6 is
  // dropped.
  if (imageCount == SITE_IMAGE_FIRST_COLOUR) {
    pPopup->DeleteMenu(6, MF_BYPOSITION);
  } else if (CMenu* pColours = pPopup->GetSubMenu(6)) {
    for (int k = 1; k <= imageCount - SITE_IMAGE_FIRST_COLOUR; ++k) {
      CString text;
      text.Format(StringTableText(IDS_SITETREE_COLOUR_ITEM), k + 1);
      // For k = 1 the command is one above the first, which stands for colour 0 and image 3, and
      // the text gets the number 2.
      pColours->AppendMenu(MF_STRING, ID_SITETREE_FOLDERCOLOR_FIRST + k, text);
    }
  }

  MenuNode = HitTest(MenuPoint);
  // Remembers whether the click really hit a node, since MenuNode falls back to the first node
  // next.
  m_bMenuHit = MenuNode != NULL;
  if (MenuNode == NULL)
    MenuNode = GetRootItem();
  const int image = GetNodeImage(MenuNode);

  menu.MakeOwnerDraw();
  menu.SetImageList(MenuImages);
  // The menu strip holds three command images first, so colour command i takes image i + 3.
  for (int i = 0; i < kColourItemCount; ++i)
    menu.SetItemData(ID_SITETREE_FOLDERCOLOR_FIRST + i, i + 3);
  menu.SetItemData(ID_SITETREE_EDITSITE, 1);
  menu.SetItemData(ID_SITETREE_DELETESITE, 2);
  menu.SetItemData(ID_SITETREE_NEWFOLDER, 3);
  menu.CheckItem(ColorCommandOfImage(image), MF_CHECKED);

  const SiteTreeMenuState state =
      MenuStateFor(IsFolderImage(image), m_bMenuHit, IsReservedPath(GetItemPath(MenuNode)));
  if (!state.shown)
    return false;
  const struct {
    UINT id;
    bool enabled;
  } items[] = {
      {ID_SITETREE_EDITSITE, state.editSite},         {ID_SITETREE_DELETESITE, state.deleteSite},
      {ID_SITETREE_NEWFOLDER, state.newFolder},       {ID_SITETREE_RENAMEFOLDER, state.renameFolder},
      {ID_SITETREE_DELETEFOLDER, state.deleteFolder},
  };
  for (const auto& item : items)
    menu.EnableItem(item.id, item.enabled ? MF_ENABLED : MF_GRAYED);
  return true;
}

void CSiteTreeCore::OnRClick(NMHDR*, LRESULT* pResult) {
  *pResult = 0;
  if (IsInactive() || !ShowsContextMenu())
    return;
  CPoint screen;
  ::GetCursorPos(&screen);
  MenuPoint = screen;
  // The menu opens at screen coordinates, while the hit tests need client coordinates, so both
  // points are kept.
  ScreenToClient(&MenuPoint);
  CMenuEx menu;
  if (!BuildContextMenu(menu))
    return;
  if (CMenu* pPopup = menu.GetSubMenu(0))
    pPopup->TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

// ---- commands ----

void CSiteTreeCore::OnForward() {
  if (IsInactive())
    return;
  EditMode = 1;
  CWnd* pParent = GetParent();
  if (pParent != NULL && pParent->m_hWnd != NULL)
    pParent->SendMessage(WM_SITETREE_FORWARDCMD, 0, 0);
}

void CSiteTreeCore::OnEditSite() {
  if (!IsInactive())
    EditNode(NodeAtMenuPoint());
}

void CSiteTreeCore::OnDeleteCommand() {
  if (!IsInactive() && SiteArray != NULL)
    OnDeleteNode();
}

void CSiteTreeCore::OnNewFolder() {
  if (!IsInactive() && SiteArray != NULL)
    NewFolder();
}

void CSiteTreeCore::NewFolder() {
  // An empty OldPath together with EditMode 4 marks the edit as a new folder; the end of the edit
  // tests both before it adds or deletes anything.
  EditCancelled = FALSE;
  EditMode = 4;
  OldPath.Empty();
  HTREEITEM hHit = NodeAtMenuPoint();
  // A click on an entry puts the folder beside it, and a click on no node puts it at the top
  // level.
  HTREEITEM hParent = hHit == NULL ? NULL : IsFolderNode(hHit) ? hHit : GetParentItem(hHit);
  if (hParent != NULL)
    Expand(hParent, TVE_EXPAND);
  HTREEITEM hNode = InsertNode(MakeNewFolderName(hParent), SITE_IMAGE_FOLDER, hParent);
  if (hNode == NULL)
    return;
  // A folder without children could not open before the insert; now it has one and can.
  if (hParent != NULL)
    Expand(hParent, TVE_EXPAND);
  // Stored before the edit starts: the control asks whether it may edit from inside EditLabel.
  NewFolderNode = hNode;
  EditLabel(hNode);
}

void CSiteTreeCore::OnFolderColor(UINT nID) {
  // A colour belongs to a folder; an entry node keeps its entry image.
  if (IsInactive() || SiteArray == NULL || !IsFolderNode(MenuNode))
    return;
  const int image = GetNodeImage(MenuNode);
  // The folder already has this colour, so the list is left alone.
  if (nID == ColorCommandOfImage(image))
    return;
  const int colour = FolderColorOfCommand(nID);
  const CString path = GetItemPath(MenuNode);
  // Folders made from other entries' paths may have no entry yet; a colour needs one to be stored
  // in.
  const int index = SiteArray->FindByPath(path);
  if (index >= 0) {
    CSiteItemRev2 item = SiteArray->GetAt(index);
    item.FolderColor = colour;
    SiteArray->SetAt(index, item);
  } else {
    // Named after the folder, so that a rename or a move can carry the entry along.
    CSiteItemRev2 item;
    item.Kind = SITE_KIND_FOLDER;
    item.Name = GetItemText(MenuNode);
    item.Path = path;
    item.FolderColor = colour;
    SiteArray->Add(item);
  }
  const int newImage = FolderImage(colour);
  SetItemImage(MenuNode, newImage, newImage);
}

// ---- editing ----

void CSiteTreeCore::StartRename(HTREEITEM hNode) {
  // The mode and the old path must be set before EditLabel, which calls OnBeginLabelEdit from
  // inside; that handler compares them to tell this rename from one no command started.
  EditMode = 5;
  EditCancelled = FALSE;
  OldPath = GetItemPath(hNode);
  EditLabel(hNode);
}

void CSiteTreeCore::OnDblClk(NMHDR*, LRESULT* pResult) {
  *pResult = 0;
  if (IsInactive())
    return;
  HTREEITEM hNode = GetSelectedItem();
  if (hNode != NULL && EditsOnDoubleClick(hNode))
    EditNode(hNode);
}

void CSiteTreeCore::OnBeginLabelEdit(NMHDR* pNMHDR, LRESULT* pResult) {
  const NMTVDISPINFOA* pInfo = reinterpret_cast<NMTVDISPINFOA*>(pNMHDR);
  HTREEITEM hNode = pInfo->item.hItem;
  // A result of 1 refuses the edit; entries and reserved folders keep their labels.
  if (IsInactive() || SiteArray == NULL || !IsFolderNode(hNode) || IsReservedPath(GetItemPath(hNode))) {
    *pResult = 1;
    return;
  }
  // An edit that no command started (a slow click on the label) is a rename: without this the
  // mode of the last new folder would add an entry and leave the folder's entries behind.
  if (hNode != NewFolderNode && !(EditMode == 5 && OldPath == GetItemPath(hNode))) {
    NewFolderNode = NULL;
    EditMode = 5;
    EditCancelled = FALSE;
    OldPath = GetItemPath(hNode);
  }
  CEdit* pEdit = GetEditControl();
  // While this handle is set, PreTranslateMessage takes Enter and Escape for the edit.
  m_hLabelEdit = pEdit != NULL ? pEdit->m_hWnd : NULL;
  *pResult = 0;
}

BOOL CSiteTreeCore::PreTranslateMessage(MSG* pMsg) {
  // Caught before the dialog's own key handling, which would take Enter and Escape as OK and
  // Cancel and close the dialog.
  if (m_hLabelEdit != NULL && pMsg->message == WM_KEYDOWN &&
      (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) {
    // Set before the focus moves, because losing the focus can end the edit within SetFocus and
    // OnEndLabelEdit reads the flag.
    if (pMsg->wParam == VK_ESCAPE)
      EditCancelled = TRUE;
    SetFocus();
    // The focus ends the edit on Windows; Wine's control keeps it open, so end it here (text kept).
    if (SendMessage(TVM_GETEDITCONTROL) != 0)
      SendMessage(TVM_ENDEDITLABELNOW, FALSE);
    return TRUE;
  }
  return CTreeCtrl::PreTranslateMessage(pMsg);
}

void CSiteTreeCore::OnEndLabelEdit(NMHDR* pNMHDR, LRESULT* pResult) {
  *pResult = 0;
  const NMTVDISPINFOA* pInfo = reinterpret_cast<NMTVDISPINFOA*>(pNMHDR);
  HTREEITEM hNode = pInfo->item.hItem;
  m_hLabelEdit = NULL;
  if (IsInactive() || SiteArray == NULL)
    return;
  bool bReopened = false;
  // No text means that the label was not changed; a new folder then keeps its suggested name and
  // still needs its entry.
  if (pInfo->item.pszText == NULL) {
    if (hNode == NewFolderNode && IsFolderNode(hNode))
      AddFolderEntry(hNode);
  } else if (!EditCancelled) {
    bReopened = EndLabelEditWithText(hNode, pInfo->item.pszText);
  } else if (OldPath.IsEmpty() && EditMode == 4 && hNode == NewFolderNode) {
    // Escape on a new folder takes the node away again; nothing was added to the list for it yet.
    DeleteItem(hNode);
  }
  // The edited node is forgotten, whichever way the edit ended (a reopened edit goes on).
  if (!bReopened)
    NewFolderNode = NULL;
}

void CSiteTreeCore::AddFolderEntry(HTREEITEM hFolder) {
  CSiteItemRev2 item;
  item.Kind = SITE_KIND_FOLDER;
  item.Name = GetItemText(hFolder);
  item.FolderColor = -1;
  item.Path = GetItemPath(hFolder);
  // A path is entered once, so calling this again for the same folder changes nothing.
  if (!SiteArray->ContainsPath(item.Path))
    SiteArray->Add(item);
}

// Checks the text, sets it on the node and then carries the change into the list and onto the
// disk. Returns true only when the edit will be reopened, so that OnEndLabelEdit keeps
// NewFolderNode for the next round.
bool CSiteTreeCore::EndLabelEditWithText(HTREEITEM hNode, const CString& text) {
  // Names become path components and, on a rename, folder names on disk.
  if (!AcceptsLabel(hNode, text) || !IsPlainFolderName(text)) {
    ::MessageBeep(MB_ICONEXCLAMATION);
    return false;
  }
  const CString oldText = GetItemText(hNode);
  // The notification is answered with 0, so the control does not take the text itself. KeepsLabel
  // then sees the node under its new name.
  SetItemText(hNode, text);
  if (!KeepsLabel(hNode, oldText, text)) {
    // The old text must be back before the edit reopens: OnBeginLabelEdit compares the node's path
    // with OldPath to recognise the same rename.
    SetItemText(hNode, oldText);
    m_strRetryText = text;
    // Posted and not sent, because the control is still closing the edit that ended.
    PostMessage(WM_SITETREE_REOPENEDIT, reinterpret_cast<WPARAM>(hNode), 0);
    return true;
  }
  const CString newPath = GetItemPath(hNode);
  if (OldPath.IsEmpty() && EditMode == 4) {
    AddFolderEntry(hNode);
  } else if (EditMode == 5 && strcmp(OldPath, newPath) != 0) {
    RewritePaths(OldPath, newPath);
    RenameOnDisk(OldPath, newPath);
  }
  return false;
}

LRESULT CSiteTreeCore::OnReopenEdit(WPARAM wParam, LPARAM) {
  HTREEITEM hNode = reinterpret_cast<HTREEITEM>(wParam);
  if (hNode != NULL && GetNodeImage(hNode) >= 0) {
    CEdit* pEdit = EditLabel(hNode);
    if (pEdit != NULL && pEdit->m_hWnd != NULL) {
      // The user gets the refused text back, selected, instead of the old label.
      pEdit->SetWindowText(m_strRetryText);
      pEdit->SetSel(0, -1);
    }
  }
  return 0;
}

void CSiteTreeCore::RewritePaths(const CString& oldPrefix, const CString& newPrefix) {
  for (int i = 0; i < SiteArray->GetCount(); ++i) {
    CSiteItemRev2 item = SiteArray->GetAt(i);
    // Folder prefixes end in a backslash, so renaming "A\" does not touch "AB\x.rssitem". The
    // folder's own entry "A\" matches as well and is rewritten with its contents.
    if (!PathStartsWith(item.Path, oldPrefix))
      continue;
    RepathItem(item, ReplacePathPrefix(item.Path, oldPrefix, newPrefix));
    SiteArray->SetAt(i, item);
  }
}

// Gives the list entries of a moved node their new paths; hNewParent NULL means the top level.
// Folder "A\B\" moved into "C\" turns the prefix "A\B\" into "C\B\", which takes its contents
// along.
void CSiteTreeCore::MoveEntriesOf(HTREEITEM hNode, const CString& oldPath, HTREEITEM hNewParent) {
  const CString newFolder = hNewParent != NULL ? GetItemPath(hNewParent) : CString();
  if (IsFolderNode(hNode)) {
    RewritePaths(oldPath, newFolder + GetItemText(hNode) + "\\");
    return;
  }
  const int index = SiteArray->FindByPath(oldPath);
  if (index < 0)
    return;
  CSiteItemRev2 item = SiteArray->GetAt(index);
  // An entry keeps its last component, extension included, and changes only its folder.
  RepathItem(item, newFolder + LastComponentOf(oldPath));
  SiteArray->SetAt(index, item);
}

void CSiteTreeCore::RenameOnDisk(const CString& oldPath, const CString& newPath) {
  // Both paths must stay inside the base folder: a loaded list may hold "..\" components.
  if (!IsPlainFolderPath(oldPath) || !IsPlainFolderPath(newPath))
    return;
  const CString base = SiteArray->GetBaseDir();
  const CString from = base + WithoutTrailingBackslash(oldPath);
  const CString to = base + WithoutTrailingBackslash(newPath);
  // A folder that has nothing on disk needs no move and gives no message.
  if (::GetFileAttributesA(from) == INVALID_FILE_ATTRIBUTES)
    return;
  if (!::MoveFileA(from, to))
    ShowStringTableMessage(IDS_SITETREE_RENAME_FAILED, IDS_SITETREE_RENAME_FAILED_CAPTION, MB_OK | MB_ICONEXCLAMATION);
}

int CSiteTreeCore::ShowMessage(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) {
  return MessageBox(lpszText, lpszCaption, nType);
}

int CSiteTreeCore::ShowStringTableMessage(UINT nTextID, UINT nCaptionID, UINT nType) {
  return ShowMessage(StringTableText(nTextID), StringTableText(nCaptionID), nType);
}

// ---- deleting ----

CString CSiteTreeCore::StatusText(bool folder, const CString& name) {
  CString text;
  text.Format(StringTableText(folder ? IDS_SITETREE_STATUS_FOLDER : IDS_SITETREE_STATUS_ENTRY), static_cast<LPCSTR>(name));
  return text;
}

void CSiteTreeCore::SendStatus(LPCSTR lpszText, const CSiteItemRev2* pItem) {
  CWnd* pParent = GetParent();
  // SendMessage returns after the parent has handled it, so the text and the item need to live
  // only for this call.
  if (pParent != NULL && pParent->m_hWnd != NULL)
    pParent->SendMessage(WM_SITETREE_STATUS, reinterpret_cast<WPARAM>(lpszText), reinterpret_cast<LPARAM>(pItem));
}

void CSiteTreeCore::PostToParent(UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* pParent = GetParent();
  // Posted messages arrive after this call has returned, so the parameters must not point to the
  // caller's locals.
  if (pParent != NULL && pParent->m_hWnd != NULL)
    pParent->PostMessage(message, wParam, lParam);
}

// Drops the entries below the node, deepest first, and leaves the nodes themselves. It has to run
// before DeleteItem, because the paths are composed from the nodes.
void CSiteTreeCore::RemoveChildEntries(HTREEITEM hNode) {
  for (HTREEITEM h = GetChildItem(hNode); h != NULL; h = GetNextSiblingItem(h)) {
    RemoveChildEntries(h);
    DropEntry(SiteArray->FindByPath(GetItemPath(h)));
  }
}

void CSiteTreeCore::DeleteNode(HTREEITEM hNode) {
  if (hNode == NULL || SiteArray == NULL)
    return;
  // The neighbours are read first, as the handle is no longer valid after DeleteItem.
  HTREEITEM hNext = GetNextSiblingItem(hNode);
  HTREEITEM hParent = GetParentItem(hNode);
  RemoveChildEntries(hNode);
  DropEntry(SiteArray->FindByPath(GetItemPath(hNode)));
  DeleteItem(hNode);
  if (hParent != NULL && GetChildItem(hParent) != NULL)
    AddFolderEntry(hParent);  // once: a folder already entered gets no second entry
  if (hNext != NULL)
    SelectItem(hNext);
}

void CSiteTreeCore::OnDeleteItem(NMHDR* pNMHDR, LRESULT* pResult) {
  // No handle of a deleted node is kept: the control may hand it out again.
  HTREEITEM hNode = reinterpret_cast<NMTREEVIEWA*>(pNMHDR)->itemOld.hItem;
  if (hNode == MenuNode)
    MenuNode = NULL;
  if (hNode == DragNode)
    DragNode = NULL;
  if (hNode == NewFolderNode)
    NewFolderNode = NULL;
  *pResult = 0;
}

void CSiteTreeCore::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  // Returning without Default swallows the key, so an inactive tree ignores the keyboard.
  if (IsInactive())
    return;
  if (nChar == VK_DELETE) {
    if (SiteArray != NULL)
      OnDeleteKey();
    return;
  }
  Default();
}

// ---- drag and drop ----

bool CSiteTreeCore::CanStartDrag(HTREEITEM hNode) const {
  return !IsReservedPath(GetItemPath(hNode));
}

// Starts a drag unless the tree is inactive, has no list or CanStartDrag refuses the node. The
// capture keeps mouse moves coming when the pointer leaves the window, which ScrollWhileOutside
// needs.
void CSiteTreeCore::OnBeginDrag(NMHDR* pNMHDR, LRESULT* pResult) {
  *pResult = 0;
  const NMTREEVIEWA* pTree = reinterpret_cast<NMTREEVIEWA*>(pNMHDR);
  HTREEITEM hNode = pTree->itemNew.hItem;
  if (IsInactive() || SiteArray == NULL || hNode == NULL || !CanStartDrag(hNode))
    return;
  DragNode = hNode;
  m_pDragImage.reset(CreateDragImage(hNode));
  CPoint screen = pTree->ptDrag;
  ClientToScreen(&screen);
  // With NULL the image is tied to the whole screen, hence the screen coordinates. If no image
  // could be made, the drag goes on without one.
  if (m_pDragImage != NULL && m_pDragImage->BeginDrag(0, CPoint(0, 0)))
    CImageList::DragEnter(NULL, screen);
  SelectItem(NULL);
  SetCapture();
  m_bDragging = TRUE;
}

void CSiteTreeCore::ScrollWhileOutside(CPoint screenPoint) {
  CRect window;
  GetWindowRect(&window);
  HTREEITEM hFirst = GetFirstVisibleItem();
  if (hFirst == NULL)
    return;
  // Stays NULL when the pointer is only to the left or right of the window, so nothing scrolls
  // then. Above the window the list moves up one row for each mouse move.
  HTREEITEM hRow = NULL;
  if (screenPoint.y < window.top) {
    hRow = GetPrevVisibleItem(hFirst);
  } else if (screenPoint.y >= window.bottom) {
    hRow = hFirst;
    for (UINT i = 0; hRow != NULL && i < GetVisibleCount() + 1; ++i)
      hRow = GetNextVisibleItem(hRow);
  }
  if (hRow != NULL)
    EnsureVisible(hRow);
}

void CSiteTreeCore::OnMouseMove(UINT nFlags, CPoint point) {
  if (IsInactive() || !TracksMouseMoves())
    return;
  if (m_bDragging) {
    CPoint screen = point;
    ClientToScreen(&screen);
    CImageList::DragMove(screen);
    CRect window;
    GetWindowRect(&window);
    // The drag image must be hidden while marks and highlights are redrawn, or the background it
    // saved would be put back over them. UpdateWindow finishes the painting before the image is
    // shown again.
    CImageList::DragShowNolock(FALSE);
    // The old mark and highlight go first, so at most one of them shows for the new position.
    SetInsertMark(NULL);
    SelectDropTarget(NULL);
    if (!window.PtInRect(screen)) {
      ScrollWhileOutside(screen);
      UpdateWindow();
      ::SetCursor(m_hNoDropCursor);
    } else {
      HTREEITEM hNode = HitTest(point);
      switch (hNode != NULL ? SiteTreeDropPosition(*this, hNode, screen) : -2) {
        case -1: SetInsertMark(hNode, FALSE); break;
        case 0: SelectDropTarget(hNode); break;
        case 1: SetInsertMark(hNode, TRUE); break;
        default: break;
      }
      UpdateWindow();
      CImageList::DragShowNolock(TRUE);
      ::SetCursor(m_hArrowCursor);
    }
  }
  Default();
}

// Undoes what OnBeginDrag and OnMouseMove set up: capture, image, flag, mark, cursor and
// highlight. DragNode is left set, because Drop reads it next.
void CSiteTreeCore::EndDrag() {
  ::ReleaseCapture();
  CImageList::DragLeave(NULL);
  CImageList::EndDrag();
  // The image is freed only after the drag that shows it has ended.
  m_pDragImage.reset();
  m_bDragging = FALSE;
  SetInsertMark(NULL);
  ::SetCursor(m_hArrowCursor);
  SelectDropTarget(NULL);
}

void CSiteTreeCore::OnLButtonUp(UINT nFlags, CPoint point) {
  if (IsInactive())
    return;
  if (m_bDragging) {
    EndDrag();
    HTREEITEM hTarget = HitTest(point);
    CPoint screen = point;
    ClientToScreen(&screen);
    Drop(hTarget, hTarget != NULL ? SiteTreeDropPosition(*this, hTarget, screen) : -2);
  } else if (HitTest(point) == NULL) {
    SelectItem(NULL);
  }
  UpdateWindow();
  Default();
}

// Turns a target and a position into the parent and the sibling to insert after. Above a node
// means after its previous sibling, or first if it has none; onto a folder means last inside it;
// onto an entry means right after that entry. False leaves both outputs unset, so they must not be
// read.
bool CSiteTreeCore::PlaceDrop(HTREEITEM hTarget, int position, HTREEITEM& hParent, HTREEITEM& hAfter) const {
  if (hTarget == NULL || position == -2)
    return false;
  hParent = GetParentItem(hTarget);
  hAfter = hTarget;
  if (position == -1) {
    HTREEITEM hPrevious = GetPrevSiblingItem(hTarget);
    hAfter = hPrevious != NULL ? hPrevious : TVI_FIRST;
  } else if (position == 0 && IsFolderNode(hTarget)) {
    hParent = hTarget;
    hAfter = TVI_LAST;
  }
  return true;
}

// True forbids the drop. Because a node lies in its own subtree, dropping it on itself is refused
// too.
bool CSiteTreeCore::RefusesDrop(HTREEITEM hDragged, HTREEITEM hTarget, int position) const {
  if (hTarget == NULL)
    return false;
  // Into its own subtree the copy would recurse into what it copies.
  if (IsReservedPath(GetItemPath(hTarget)) || IsInSubtree(hTarget, hDragged))
    return true;
  HTREEITEM hParent, hAfter;
  if (!PlaceDrop(hTarget, position, hParent, hAfter))
    return false;
  // A second node of the same path would share the first one's entry.
  const CString parentPath = hParent != NULL ? GetItemPath(hParent) : CString();
  const CString draggedPath = GetItemPath(hDragged);
  // Dragging "A\B\" into "C\" looks for "C\B\". The dragged node itself may be found when it only
  // changes its place within its folder, and that is allowed.
  HTREEITEM hSame = FindItemByPath(parentPath + LastComponentOf(WithoutTrailingBackslash(draggedPath)) +
                                   (IsFolderNode(hDragged) ? "\\" : ""));
  return hSame != NULL && hSame != hDragged;
}

// Moves the dragged subtree by copying it to the new place and then deleting the original.
// DragNode is read into a local first, since OnDeleteItem clears it.
void CSiteTreeCore::Drop(HTREEITEM hTarget, int position) {
  HTREEITEM hDragged = DragNode;
  if (hDragged == NULL || RefusesDrop(hDragged, hTarget, position))
    return;
  HTREEITEM hParent, hAfter;
  if (PlaceDrop(hTarget, position, hParent, hAfter)) {
    MoveSubtree(hDragged, hParent, hAfter);
    DeleteItem(hDragged);
  } else {
    // Dropped where there is no target: nothing moves, and the selection that OnBeginDrag cleared
    // comes back.
    SelectItem(hDragged);
  }
  // The whole tree is renumbered from 0, so the stored order follows the nodes' new places before
  // the list is sorted.
  int counter = 0;
  Renumber(NULL, counter);
  SiteArray->SortNewArrivalsFirst();
}

// Copies a node with its subtree and returns the new node, or NULL if the insert failed, in which
// case its children are skipped. The source stays as it is for the caller to delete. hParent must
// not lie inside hSource, or the copy would meet its own nodes.
HTREEITEM CSiteTreeCore::CopyNodes(HTREEITEM hSource, HTREEITEM hParent, HTREEITEM hAfter, bool moveEntries) {
  int image = 0, selected = 0;
  GetItemImage(hSource, image, selected);
  const UINT kCopiedStates = TVIS_EXPANDED | TVIS_BOLD | TVIS_CUT;
  HTREEITEM hNew = InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE | TVIF_PARAM,
                              GetItemText(hSource), image, selected, GetItemState(hSource, kCopiedStates),
                              kCopiedStates, static_cast<LPARAM>(GetItemData(hSource)), InsertPosition(hParent),
                              hAfter != NULL ? hAfter : TVI_LAST);
  if (hNew == NULL)
    return NULL;
  // The data copied from the source is the old node's handle, so it is replaced by the new one.
  SetItemData(hNew, reinterpret_cast<DWORD_PTR>(hNew));
  if (moveEntries)
    MoveCopiedEntry(hSource, hParent);
  // Children go in last, one after the other, which keeps their order.
  for (HTREEITEM hChild = GetChildItem(hSource); hChild != NULL; hChild = GetNextSiblingItem(hChild))
    CopyNodes(hChild, hNew, TVI_LAST, moveEntries);
  return hNew;
}
