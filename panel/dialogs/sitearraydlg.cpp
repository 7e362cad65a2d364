/*
 * Shows one of up to two site lists in a tree and turns the tree's selection into the dialog's
 * answer. OnInitDialog backs the lists up before the tree can edit them, so the list pointers,
 * flags and texts must be set before the dialog opens. Selection changes and the tree's edit
 * message both run through Choose, which sets SelectPath and SelectItem together.
 */
#include "panel/dialogs/sitearraydlg.h"

#include "resources/resource.h"

namespace {

const char kFavoritesRow[] = "\x82\xa8\x8b\x43\x82\xc9\x93\xfc\x82\xe8";  // お気に入り
const char kSiteListRow[] = "\x83\x54\x83\x43\x83\x67\x88\xea\x97\x97";  // サイト一覧
// Choose cuts this many characters without looking at the extension, so both extensions must keep
// the same length.
const int kExtensionLength = 8;  // ".rssitem", ".keyword"

}  // namespace

BEGIN_MESSAGE_MAP(CSiteArrayDlg, CDialog)
  ON_CBN_SELCHANGE(IDC_SITEARRAY_LIST, OnListChange)
  ON_NOTIFY(TVN_SELCHANGEDA, IDC_SITEARRAY_TREE, OnSelChanged)
  ON_MESSAGE(WM_SITETREE_EDITSITE, OnEditSite)
END_MESSAGE_MAP()

CSiteArrayDlg::CSiteArrayDlg(CWnd* pParent, const CServiceSettings& services)
    : CDialog(IDD_SITEARRAYDLG, pParent), Tree(services) {}

void CSiteArrayDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Control(pDX, IDC_SITEARRAY_TREE, Tree);
  DDX_Control(pDX, IDC_SITEARRAY_PATH, PathEdit);
  DDX_Control(pDX, IDC_SITEARRAY_LIST, m_listCombo);
}

CSiteArrayRev2* CSiteArrayDlg::CurrentList() const {
  // The combo decides only when both lists are given. Row 1 is the site list because OnInitDialog
  // adds the favourites first; no selected row gives NULL.
  if (Favorites != NULL && SiteList != NULL)
    return m_listCombo.GetCurSel() == 1 ? SiteList : m_listCombo.GetCurSel() == 0 ? Favorites : NULL;
  return Favorites != NULL ? Favorites : SiteList;
}

BOOL CSiteArrayDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (Flags & FLAG_NO_LABEL_EDIT)
    Tree.ModifyStyle(TVS_EDITLABELS, 0);
  if (Favorites != NULL) {
    m_listCombo.AddString(kFavoritesRow);
    // Taken before FillTree hands the list to the tree, so that OnCancel finds the untouched
    // state.
    FavoritesBackup.AssignExactly(*Favorites);
  }
  if (SiteList != NULL) {
    m_listCombo.AddString(kSiteListRow);
    SiteListBackup.AssignExactly(*SiteList);
  }
  m_listCombo.EnableWindow(m_listCombo.GetCount() >= 2);
  if (m_listCombo.GetCount() >= 1) {
    m_listCombo.SetCurSel(0);
    SelectIndex = 0;
  }
  Tree.Flags = Flags;
  Tree.SetImageList(TreeImages, TVSIL_NORMAL);
  Tree.TreeImages = TreeImages;
  Tree.MenuImages = MenuImages;
  FillTree();
  if (!Caption.IsEmpty())
    SetWindowText(Caption);
  if (!OkText.IsEmpty())
    SetDlgItemText(IDOK, OkText);
  if (!CancelText.IsEmpty())
    SetDlgItemText(IDCANCEL, CancelText);
  return TRUE;
}

void CSiteArrayDlg::FillTree() {
  Tree.DeleteAllItems();
  // Without a list the tree stays empty.
  Tree.Fill(CurrentList());
  Tree.RedrawWindow();
}

void CSiteArrayDlg::OnListChange() {
  FillTree();
  SelectIndex = m_listCombo.GetCurSel();
}

bool CSiteArrayDlg::Choose() {
  HTREEITEM hNode = Tree.GetSelectedItem();
  CString chosen;
  bool valid;
  // Here a missing selection counts as a choice too, and its path is empty.
  if (Flags & FLAG_FOLDERS_ONLY) {
    chosen = Tree.GetItemPath(hNode);
    valid = true;
  } else {
    valid = hNode != NULL && !Tree.IsFolderNode(hNode);
    if (valid) {
      const CString path = Tree.GetItemPath(hNode);
      // "A\Site.rssitem" has 14 characters; the first 6 give "A\Site".
      chosen = path.Left(path.GetLength() - kExtensionLength);
    }
    if (CWnd* pOk = GetDlgItem(IDOK))
      pOk->EnableWindow(valid);
  }
  PathEdit.SetWindowText(chosen);
  SelectPath = chosen;
  UpdateSelectItem(hNode);
  return valid;
}

void CSiteArrayDlg::UpdateSelectItem(HTREEITEM hNode) {
  // Cleared first, so a folder or a missing entry does not leave the previous choice behind.
  SelectItem = CSiteItemRev2();
  CSiteArrayRev2* pList = CurrentList();
  if ((Flags & FLAG_FOLDERS_ONLY) || hNode == NULL || Tree.IsFolderNode(hNode) || pList == NULL)
    return;
  // The list's key includes the extension, so the lookup takes the node's full path and not
  // SelectPath.
  const int index = pList->FindByPath(Tree.GetItemPath(hNode));
  if (index >= 0)
    SelectItem = pList->GetAt(index);
}

void CSiteArrayDlg::OnSelChanged(NMHDR*, LRESULT* pResult) {
  Choose();
  *pResult = 0;
}

LRESULT CSiteArrayDlg::OnEditSite(WPARAM, LPARAM) {
  // A choice that OK would not take leaves the dialog open.
  if (Choose())
    SendMessage(WM_COMMAND, IDOK);
  return 0;
}

void CSiteArrayDlg::OnOK() {
  SelectIndex = m_listCombo.GetCurSel();
  EndDialog(IDOK);
}

void CSiteArrayDlg::OnCancel() {
  // The contents are put back into the caller's own list objects, so pointers to the lists stay
  // good.
  if (Favorites != NULL)
    Favorites->AssignExactly(FavoritesBackup);
  if (SiteList != NULL)
    SiteList->AssignExactly(SiteListBackup);
  EndDialog(IDCANCEL);
}
