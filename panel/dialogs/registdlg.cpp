/*
 * Edits the site list in place through a tree and a pair of name and address fields. EditNode
 * carries the state: NULL means the fields describe a new entry and Add applies, otherwise Change
 * applies to that node. Tree nodes and list entries are matched by path alone, so each operation
 * has to keep the node's text and the entry's path in step. Changes reach SiteArray at once, and
 * Cancel undoes them from the copy taken when the dialog opened. The import of all sites builds a
 * separate list first and replaces SiteArray only when it has something to offer.
 */
#include "panel/dialogs/registdlg.h"

#include <cstdlib>

#include "feedcore/rssutil.h"
#include "classlib/backgroundwork.h"
#include "panel/dialogs/siteform.h"
#include "platform/net/address.h"
#include "resources/fixedtexts.h"
#include "resources/resource.h"

namespace {

const COLORREF kDefaultSiteColour = RGB(128, 128, 128);
const int kIndustryCount = sizeof(IndustryFolders) / sizeof(IndustryFolders[0]);

}  // namespace

// Sorts a subject by the number after its last blank, one folder per thousand: "Foods 3250" gives
// 3250 / 1000 = 3 and so IndustryFolders[3]. A subject without a blank is itself the folder name,
// and a number beyond the table goes to the folder for the others.
CString IndustryFolderOf(const CString& subject) {
  CString trimmed = subject;
  trimmed.Trim();
  const int blank = trimmed.ReverseFind(' ');
  if (blank < 0)
    return trimmed;
  // atoi gives 0 for a last word that does not start with a number, so such a subject lands in the
  // first folder.
  const int quotient = std::atoi(trimmed.Mid(blank + 1)) / 1000;
  return quotient >= 0 && quotient < kIndustryCount ? CString(IndustryFolders[quotient]) : CString(OtherIndustryFolder);
}

CSiteItemRev2 FeaturedBlogEntry(const CFeedItem& article) {
  CSiteItemRev2 entry;
  // The name also becomes the last part of the path below, so the title from the feed goes through
  // SiteNameFromOutside before either use.
  entry.Name = SiteNameFromOutside(article.Title);
  entry.Url = article.Link;
  entry.LastModified = article.Date;
  entry.NewestItemDate = article.Date;
  // This feed carries the site's id as digits in the description; text without a leading number
  // gives 0.
  entry.SiteId = std::atoi(article.Description);
  entry.Path.Format("%s\\%s\\%s.rssitem", FeaturedBlogsFolder, IndustryFolderOf(article.Subject).GetString(),
                    entry.Name.GetString());
  return entry;
}

BEGIN_MESSAGE_MAP(CRegistDlg, CDialog)
  ON_MESSAGE(WM_SITETREE_EDITSITE, OnEditSite)
  ON_MESSAGE(WM_SITETREE_CLEAREDIT, OnClearEdit)
  ON_BN_CLICKED(IDC_REGIST_ADD, OnAdd)
  ON_BN_CLICKED(IDC_REGIST_CHANGE, OnChange)
  ON_BN_CLICKED(IDC_REGIST_CLEAR, OnClear)
  ON_BN_CLICKED(IDC_REGIST_ALLSITES, OnAllSites)
  ON_EN_CHANGE(IDC_REGIST_NAME, OnEditChange)
  ON_EN_CHANGE(IDC_REGIST_URL, OnEditChange)
  ON_WM_PAINT()
END_MESSAGE_MAP()

CRegistDlg::CRegistDlg(CWnd* pParent, const CServiceSettings& services)
    : CDialog(IDD_REGISTDLG, pParent), Tree(services), AllSitesUrl(services.AllSitesFeedUrl) {}

void CRegistDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Control(pDX, IDC_REGIST_TREE, Tree);
  DDX_Control(pDX, IDC_REGIST_NAME, NameEdit);
  DDX_Control(pDX, IDC_REGIST_URL, UrlEdit);
}

BOOL CRegistDlg::PreTranslateMessage(MSG* pMsg) {
  // Messages already arrive before the tooltip has a window.
  if (ToolTip.m_hWnd != NULL)
    ToolTip.RelayEvent(pMsg);
  return CDialog::PreTranslateMessage(pMsg);
}

BOOL CRegistDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (TreeImages != NULL) {
    Tree.SetImageList(TreeImages, TVSIL_NORMAL);
    Tree.TreeImages = TreeImages;
  }
  if (MenuImages != NULL)
    Tree.MenuImages = MenuImages;
  if (SiteArray != NULL) {
    // Exactly, so that Cancel gives back dates and entries that share an address too.
    Backup.AssignExactly(*SiteArray);
    Tree.Mode = 2;
    Tree.Fill(SiteArray);
  }
  SiteColour.SetColour(kDefaultSiteColour);
  // Add starts disabled because both fields are empty; typing in them brings UpdateButtons into
  // play.
  GetDlgItem(IDC_REGIST_CHANGE)->EnableWindow(EditNode != NULL);
  GetDlgItem(IDC_REGIST_ADD)->EnableWindow(FALSE);
  ShowEditing();
  return TRUE;
}

void CRegistDlg::OnPaint() {
  // The normal painting comes first. The selection is then cleared on the first paint only, so
  // later choices of the user stay.
  Default();
  if (FirstPaint) {
    // Cleared before SelectItem, so that a paint caused by the deselection does not come back in
    // here.
    FirstPaint = 0;
    Tree.SelectItem(NULL);
  }
}

int CRegistDlg::ShowMessage(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) {
  return MessageBox(lpszText, lpszCaption, nType);
}

int CRegistDlg::Message(UINT nTextID, UINT nCaptionID, UINT nType) {
  return ShowMessage(LoadText(nTextID), LoadText(nCaptionID), nType);
}

void CRegistDlg::UpdateButtons() {
  CWnd* pAdd = GetDlgItem(IDC_REGIST_ADD);
  CWnd* pChange = GetDlgItem(IDC_REGIST_CHANGE);
  // Both go off first and at most one comes back on, so Add and Change are never enabled together;
  // an empty name or address leaves both off.
  pAdd->EnableWindow(FALSE);
  pChange->EnableWindow(FALSE);
  if (EditText(NameEdit).IsEmpty() || EditText(UrlEdit).IsEmpty())
    return;
  (EditNode == NULL ? pAdd : pChange)->EnableWindow(TRUE);
}

void CRegistDlg::OnEditChange() { UpdateButtons(); }

void CRegistDlg::ShowEditing() {
  if (EditNode == NULL || SiteArray == NULL) {
    ShowEditingGroup(*this, NULL);
    return;
  }
  const CSiteItemRev2 item = SiteArray->GetAt(SiteArray->FindByPath(Tree.GetItemPath(EditNode)));
  SwatchColour = item.SiteColor;
  Swatch.Color = SwatchColour;
  ShowEditingGroup(*this, &item);
}

LRESULT CRegistDlg::OnEditSite(WPARAM wParam, LPARAM) {
  if (SiteArray == NULL)
    return 0;
  HTREEITEM hNode = reinterpret_cast<HTREEITEM>(wParam);
  const int index = SiteArray->FindByPath(Tree.GetItemPath(hNode));
  // A node without an entry of its own path changes nothing: the fields and EditNode stay with the
  // earlier entry.
  if (index < 0)
    return 0;
  const CSiteItemRev2 item = SiteArray->GetAt(index);
  NameEdit.SetWindowText(item.Name);
  UrlEdit.SetWindowText(item.Url);
  SiteColour.SetColour(item.SiteColor);
  EditNode = hNode;
  ShowEditing();
  // Setting the two texts above fired change notices while EditNode still had its old value, so
  // the buttons are put right here explicitly.
  GetDlgItem(IDC_REGIST_CHANGE)->EnableWindow(TRUE);
  GetDlgItem(IDC_REGIST_ADD)->EnableWindow(FALSE);
  return 0;
}

LRESULT CRegistDlg::OnClearEdit(WPARAM, LPARAM) {
  OnClear();
  return 0;
}

void CRegistDlg::OnClear() {
  EditNode = NULL;  // first, so that the edits' change notices see nothing edited
  NameEdit.SetWindowText("");
  UrlEdit.SetWindowText("");
  SiteColour.SetColour(0);
  ShowEditing();
  GetDlgItem(IDC_REGIST_CHANGE)->EnableWindow(FALSE);
  GetDlgItem(IDC_REGIST_ADD)->EnableWindow(FALSE);
}

void CRegistDlg::OnAdd() {
  const CString name = EditText(NameEdit);
  const CString url = EditText(UrlEdit);
  if (SiteArray == NULL || name.IsEmpty() || url.IsEmpty())
    return;
  CSiteItemRev2 entry(SiteColour.GetColour(false));
  entry.Name = name;
  entry.Url = url;
  // The folder path must bring its own trailing backslash, or be empty at the top level, since
  // none is inserted here.
  entry.Path.Format("%s%s.rssitem", ReceivingFolderPath(Tree).GetString(), name.GetString());
  HTREEITEM hFolder = ReceivingFolderNode(Tree);
  // Names need to differ only within one folder, because folder and name together form the path
  // that finds an entry. The address is checked next against the whole list. Both checks come
  // before Add, so a refusal leaves list and tree as they were.
  if (FindEntryNode(Tree, hFolder, name) != NULL) {
    Message(IDS_REGIST_DUPLICATE_NAME, IDS_DUPLICATE_NAME_CAPTION, MB_ICONEXCLAMATION);
    return;
  }
  if (SiteArray->ContainsUrl(url)) {
    Message(IDS_DUPLICATE_URL, IDS_DUPLICATE_URL_CAPTION, MB_ICONEXCLAMATION);
    return;
  }
  SiteArray->Add(entry);
  // One node is inserted in place of a refill, so the tree keeps its open folders and existing
  // node handles, EditNode's kind included.
  Tree.InsertItem(name, SITE_IMAGE_FEED, SITE_IMAGE_FEED, hFolder != NULL ? hFolder : TVI_ROOT, TVI_LAST);
  EditNode = NULL;
  ShowEditing();
  UpdateButtons();
  // The change notices from clearing the fields run UpdateButtons with EditNode NULL and an empty
  // field, which leaves Add disabled for the next entry.
  NameEdit.SetWindowText("");
  UrlEdit.SetWindowText("");
}

void CRegistDlg::OnChange() {
  const CString name = EditText(NameEdit);
  const CString url = EditText(UrlEdit);
  if (EditNode == NULL || SiteArray == NULL || name.IsEmpty() || url.IsEmpty())
    return;
  const int index = SiteArray->FindByPath(Tree.GetItemPath(EditNode));
  if (index < 0)
    return;
  CSiteItemRev2 item = SiteArray->GetAt(index);
  item.Name = name;
  item.Url = url;
  // A changed name changes the path as well. It is rebuilt from the parent node, so the entry
  // stays in its folder.
  item.Path.Format("%s%s.rssitem", Tree.GetItemPath(Tree.GetParentItem(EditNode)).GetString(), name.GetString());
  item.SiteColor = SiteColour.GetColour(false);
  SiteArray->SetAt(index, item);
  // The entry's new path and the node's new text must both be in place before ShowEditing, which
  // looks the entry up by the tree's path.
  Tree.SetItemText(EditNode, name);
  ShowEditing();
  GetDlgItem(IDC_REGIST_CHANGE)->EnableWindow(FALSE);
}

void CRegistDlg::OnOK() {
  int counter = 0;
  // The edits are already in SiteArray, so accepting them takes only the renumbering.
  Tree.Renumber(NULL, counter);
  EndDialog(IDOK);
}

void CRegistDlg::OnCancel() {
  // Puts back the whole list, which undoes an import of all sites too.
  if (SiteArray != NULL)
    SiteArray->AssignExactly(Backup);
  EndDialog(IDCANCEL);
}

void CRegistDlg::RefillTree() {
  // Read before the nodes are deleted, since EditNode's handle is worthless afterwards.
  const CString editedPath = EditNode != NULL ? Tree.GetItemPath(EditNode) : CString();
  Tree.DeleteAllItems();
  Tree.Fill(SiteArray);
  // If the new list lacks the edited path, EditNode becomes NULL; the fields keep their text, and
  // UpdateButtons then offers it to Add.
  EditNode = editedPath.IsEmpty() ? NULL : Tree.FindItemByPath(editedPath);
  ShowEditing();
  UpdateButtons();
}

bool CRegistDlg::ImportAllSites() {
  CFeedArray articles;
  BOOL bFetched = FALSE;
  // The work below uses these local copies and not the dialog's members, as the dialog goes on
  // handling messages meanwhile.
  const CString address = AllSitesUrl;
  const HWND hWnd = m_hWnd;
  RunWhilePumping(*this, [&] {
    CRssUtil reader;
    CSiteItemRev2 site;
    bFetched = reader.FetchSite(hWnd, address, &site, articles, -1, FALSE, TRUE);
  });
  if (!bFetched)
    return false;
  CSiteArrayRev2 imported(SiteArray->GetBaseDir());
  CSiteItemRev2 folder;
  folder.Kind = SITE_KIND_FOLDER;
  folder.Name = FeaturedBlogsFolder;
  folder.Path.Format("%s\\", FeaturedBlogsFolder);
  // The folder counts as one entry, so a total below 2 further down means that no article gave a
  // site.
  imported.Add(folder);
  for (int i = 0; i < articles.GetSize(); ++i) {
    const CFeedItem article = articles.GetAt(i);
    // Articles whose link is not a web address are skipped, as they would make entries that cannot
    // be fetched.
    if (IsWebAddress(article.Link))
      imported.Add(FeaturedBlogEntry(article));
  }
  // A feed that gave no site would leave the user with an empty list.
  if (imported.GetCount() < 2)
    return false;
  imported.SortFeaturedFirst();
  // Replaces everything, the user's own entries included. The tree still shows the old list until
  // RefillTree runs.
  SiteArray->AssignExactly(imported);
  return true;
}

void CRegistDlg::OnAllSites() {
  if (SiteArray == NULL)
    return;
  // On failure SiteArray has not been touched, so the tree needs no refill.
  if (!ImportAllSites()) {
    Message(IDS_ALLSITES_FAILED, IDS_ALLSITES_CAPTION, MB_ICONEXCLAMATION);
    return;
  }
  RefillTree();
  Message(IDS_ALLSITES_DONE, IDS_ALLSITES_CAPTION, MB_ICONINFORMATION);
}
