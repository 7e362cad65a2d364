/*
 * Keeps a form, two trees and the favourites list in step. Both trees are filled from the same
 * list, and EditNode says whether the form describes a new entry (NULL) or an existing node, which
 * decides between Add and Change. BuildEntry turns the form into an entry and LoadEntry does the
 * reverse; UpdateButtons runs after edits and kind changes to match the buttons to the form. Edits
 * go straight into the list, so OnInitDialog takes a backup that OnCancel puts back and IsChanged
 * compares against. Node handles become invalid when a tree is refilled, so the edited node is
 * carried across by its path.
 */
#include "panel/dialogs/subscriptionpage.h"

#include <string>
#include <unordered_map>

#include "classlib/app.h"
#include "classlib/commondlg.h"
#include "feedcore/opmlimport.h"
#include "classlib/backgroundwork.h"
#include "panel/dialogs/categorycombo.h"
#include "panel/dialogs/registdlg.h"
#include "panel/dialogs/sitearraydlg.h"
#include "panel/dialogs/siteform.h"
#include "resources/fixedtexts.h"
#include "resources/resource.h"

namespace {

const COLORREF kDefaultSiteColour = RGB(104, 104, 183);
// Must match the number of consecutive search-site strings that start at IDS_SEARCHSITE_FIRST.
const int kSearchSiteRows = 7;
const DWORD kBalloonToolTip = TTS_ALWAYSTIP | TTS_BALLOON;

// The string IDs have to be consecutive: with 7 rows, nFirstID to nFirstID + 6 are loaded.
void FillCombo(CComboBox& combo, UINT nFirstID, int nRows) {
  combo.ResetContent();
  for (int i = 0; i < nRows; ++i)
    combo.AddString(LoadText(nFirstID + i));
}

}  // namespace

BEGIN_MESSAGE_MAP(CSubscriptionPage, CPropertyPage)
  ON_MESSAGE(WM_SITETREE_EDITSITE, OnEditSite)
  ON_MESSAGE(WM_SITETREE_STATUS, OnTreeStatus)
  ON_MESSAGE(WM_SITETREE_CLEAREDIT, OnClearEdit)
  ON_MESSAGE(WM_SITE_DROPPED, OnSiteDropped)
  ON_BN_CLICKED(IDC_FAVORITES_RSS_KIND, OnRssKind)
  ON_BN_CLICKED(IDC_FAVORITES_KEYWORD_KIND, OnKeywordKind)
  ON_BN_CLICKED(IDC_FAVORITES_ADD, OnAdd)
  ON_BN_CLICKED(IDC_FAVORITES_CHANGE, OnChange)
  ON_BN_CLICKED(IDC_FAVORITES_CLEAR, OnClear)
  ON_BN_CLICKED(IDC_FAVORITES_SITELIST, OnSiteListEditor)
  ON_BN_CLICKED(IDC_FAVORITES_BROWSE, OnBrowse)
  ON_BN_CLICKED(IDC_FAVORITES_OPML, OnOpmlImport)
  ON_EN_CHANGE(IDC_FAVORITES_NAME, OnEditChange)
  ON_EN_CHANGE(IDC_FAVORITES_URL, OnEditChange)
  ON_NOTIFY(NM_CLICK, IDC_FAVORITES_TREE, OnTreeClick)
  ON_COMMAND(ID_FAVORITES_NOTHING, OnNothing)
  ON_COMMAND(IDOK, OnPageOk)
  ON_COMMAND(IDCANCEL, OnPageCancel)
  ON_WM_PAINT()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CSubscriptionPage::CSubscriptionPage(const CServiceSettings& services)
    : CPropertyPage(IDD_FAVORITES_PAGE), FavoritesTree(services), NewArrivalsTree(services), m_services(services) {}

void CSubscriptionPage::AttachSiteArrays(CSiteArrayRev2* pSiteList, CSiteArrayRev2* pFavorites,
                                         CImageList* pTreeImages, CImageList* pMenuImages) {
  // Only the pointers are kept, so the lists and image lists have to outlive the page.
  SiteList = pSiteList;
  Favorites = pFavorites;
  TreeImages = pTreeImages;
  MenuImages = pMenuImages;
}

void CSubscriptionPage::DoDataExchange(CDataExchange* pDX) {
  DDX_Control(pDX, IDC_FAVORITES_TREE, FavoritesTree);
  DDX_Control(pDX, IDC_FAVORITES_NEWARRIVALS, NewArrivalsTree);
  DDX_Control(pDX, IDC_FAVORITES_SEARCHSITE, SearchSiteCombo);
  DDX_Control(pDX, IDC_FAVORITES_NAME, NameEdit);
  DDX_Control(pDX, IDC_FAVORITES_URL, UrlEdit);
  DDX_Control(pDX, IDC_FAVORITES_ADD, AddButton);
  DDX_Control(pDX, IDC_FAVORITES_CATEGORY, CategoryCombo);
}

BOOL CSubscriptionPage::PreTranslateMessage(MSG* pMsg) {
  // The tooltip sees mouse messages only if they are relayed, and this comes before the base call,
  // which may consume the message. The handle is NULL when the tooltip was not created.
  if (ToolTip.m_hWnd != NULL)
    ToolTip.RelayEvent(pMsg);
  return CPropertyPage::PreTranslateMessage(pMsg);
}

BOOL CSubscriptionPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  CreateToolTip();
  for (CSiteTreeCtrl* pTree : {&FavoritesTree, &NewArrivalsTree}) {
    pTree->SetImageList(TreeImages, TVSIL_NORMAL);
    pTree->TreeImages = TreeImages;
  }
  FavoritesTree.MenuImages = MenuImages;
  if (Favorites != NULL) {
    // Exactly, so that Cancel gives back dates and entries that share an address too.
    Backup.AssignExactly(*Favorites);
    // Mode has to be set before Fill, because it decides which entries the tree takes: from the
    // same list, mode 0 leaves out what lies in the new-arrivals folder and mode 1 takes only
    // that.
    FavoritesTree.Mode = 0;
    FavoritesTree.Fill(Favorites);
    NewArrivalsTree.Mode = 1;
    NewArrivalsTree.Fill(Favorites);
  }
  SiteColour.SetColour(kDefaultSiteColour);
  CategoryCombo.ResetContent();
  FillCategoryCombo(CategoryCombo);
  FillCombo(SearchSiteCombo, IDS_SEARCHSITE_FIRST, kSearchSiteRows);
  CategoryCombo.SetCurSel(0);
  SearchSiteCombo.SetCurSel(0);
  EnableControl(IDC_FAVORITES_CHANGE, EditNode != NULL);
  ShowEditing(NULL);
  DropTarget = new CDropTarget(m_hWnd);
  return TRUE;
}

void CSubscriptionPage::CreateToolTip() {
  // The page works without a tooltip; PreTranslateMessage checks for it.
  if (!ToolTip.Create(this, kBalloonToolTip))
    return;
  CString tip;
  tip.Format(LoadText(IDS_FAVORITES_TIP_FORMAT), LoadText(IDS_FAVORITES_WORD).GetString());
  ToolTip.AddTool(&FavoritesTree, tip);
  CClientDC dc(this);
  CFont* pFont = GetFont();
  int width;
  if (pFont != NULL) {
    // A fresh device context holds the system font, so the page's font is selected to measure the
    // text more nearly as it is drawn.
    CScopedSelect selected(dc, *pFont);
    width = dc.GetTextExtent(tip).cx;
  } else {
    width = dc.GetTextExtent(tip).cx;
  }
  // Leaves the tip just enough room for one line: a text 200 pixels wide gives a limit of 204.
  ToolTip.SetMaxTipWidth(width + 4);
}

void CSubscriptionPage::OnDestroy() {
  if (DropTarget != NULL) {
    // Revoked while the window still exists, then released instead of deleted, because a drop
    // target is reference counted.
    DropTarget->Revoke();
    DropTarget->Release();
    DropTarget = NULL;
  }
  Default();
}

BOOL CSubscriptionPage::OnSetActive() {
  // The keyword page may have added entries meanwhile.
  RefillFavoritesTree();
  return CPropertyPage::OnSetActive();
}

void CSubscriptionPage::OnPaint() {
  Default();
  // Clears the tree's initial selection once only; a selection the user makes later has to survive
  // repaints.
  if (FirstPaint) {
    FirstPaint = 0;
    FavoritesTree.SelectItem(NULL);
  }
}

// ---- the form ----

void CSubscriptionPage::EnableControl(int nID, BOOL bEnable) {
  if (CWnd* pControl = GetDlgItem(nID))
    pControl->EnableWindow(bEnable);
}

// Also enables the button, so a caller that wants it disabled has to do that afterwards, as
// SetRssMode and SetKeywordMode do for the other kind.
void CSubscriptionPage::SetRadio(int nID, BOOL bChecked) {
  CheckDlgButton(nID, bChecked ? BST_CHECKED : BST_UNCHECKED);
  EnableControl(nID, TRUE);
}

void CSubscriptionPage::SetNameLabel(UINT nTextID) { SetDlgItemText(IDC_FAVORITES_NAME_LABEL, LoadText(nTextID)); }

void CSubscriptionPage::SetRssMode() {
  SetRadio(IDC_FAVORITES_KEYWORD_KIND, FALSE);
  EnableControl(IDC_FAVORITES_KEYWORD_KIND, FALSE);
  SetRadio(IDC_FAVORITES_RSS_KIND, TRUE);
  CategoryCombo.EnableWindow(FALSE);
  SearchSiteCombo.EnableWindow(FALSE);
  UrlEdit.EnableWindow(TRUE);
  // Callers that offer Browse switch it on again after this call.
  EnableControl(IDC_FAVORITES_BROWSE, FALSE);
}

void CSubscriptionPage::SetKeywordMode() {
  SetRadio(IDC_FAVORITES_RSS_KIND, FALSE);
  EnableControl(IDC_FAVORITES_RSS_KIND, FALSE);
  SetRadio(IDC_FAVORITES_KEYWORD_KIND, TRUE);
  CategoryCombo.EnableWindow(TRUE);
  SearchSiteCombo.EnableWindow(TRUE);
  // A keyword entry has no address of its own to type; BuildEntry makes one from the name and the
  // category.
  UrlEdit.EnableWindow(FALSE);
}

void CSubscriptionPage::OnRssKind() {
  SetRssMode();
  SetNameLabel(IDS_SITE_NAME_LABEL);
  UpdateButtons();
  EnableControl(IDC_FAVORITES_BROWSE, TRUE);
}

void CSubscriptionPage::OnKeywordKind() {
  SetKeywordMode();
  SetNameLabel(IDS_KEYWORD_LABEL);
  EnableControl(IDC_FAVORITES_BROWSE, FALSE);
  UpdateButtons();
}

void CSubscriptionPage::ClearKind() {
  // SetRadio enables as well as unchecks, so both kinds can be chosen again after one mode had
  // locked the other.
  SetRadio(IDC_FAVORITES_RSS_KIND, FALSE);
  SetRadio(IDC_FAVORITES_KEYWORD_KIND, FALSE);
  NameEdit.SetWindowText("");
  UrlEdit.SetWindowText("");
  CategoryCombo.SetCurSel(0);
  UpdateButtons();
}

void CSubscriptionPage::UpdateButtons() {
  // Both go off first, and at most one comes back: Add when nothing is being edited, Change
  // otherwise. A keyword needs only a name, a feed needs a name and an address. With neither kind
  // checked both stay off, and Browse keeps its state.
  EnableControl(IDC_FAVORITES_ADD, FALSE);
  EnableControl(IDC_FAVORITES_CHANGE, FALSE);
  const bool bRss = IsDlgButtonChecked(IDC_FAVORITES_RSS_KIND) == BST_CHECKED;
  const bool bKeyword = IsDlgButtonChecked(IDC_FAVORITES_KEYWORD_KIND) == BST_CHECKED;
  if (bKeyword)
    EnableControl(IDC_FAVORITES_BROWSE, FALSE);
  else if (bRss)
    EnableControl(IDC_FAVORITES_BROWSE, TRUE);
  const bool bFilled = !EditText(NameEdit).IsEmpty() && (bKeyword || (bRss && !EditText(UrlEdit).IsEmpty()));
  if (bFilled)
    EnableControl(EditNode == NULL ? IDC_FAVORITES_ADD : IDC_FAVORITES_CHANGE, TRUE);
}

void CSubscriptionPage::OnEditChange() { UpdateButtons(); }

void CSubscriptionPage::LoadEntry(const CSiteItemRev2& item) {
  UrlEdit.SetWindowText(item.Url);
  NameEdit.SetWindowText(item.Name);
  SiteColour.SetColour(item.SiteColor);
  if (item.Kind & SITE_KIND_KEYWORD) {
    SetKeywordMode();
    // The category sits in the second byte of Kind, where BuildEntry puts it: category 3 is stored
    // as 3 * 256 plus the keyword kind, and the shift and mask give 3 back.
    const int category = (item.Kind >> 8) & 255;
    // Below kOtherCategory the number is the combo row itself; from there on it is not, so the row
    // is looked up by its text.
    CategoryCombo.SetCurSel(category > kOtherCategory - 1 ? CategoryCombo.FindStringExact(-1, OtherIndustryFolder)
                                                          : category);
    SearchSiteCombo.SetCurSel(item.SearchSite);
    SetNameLabel(IDS_KEYWORD_LABEL);
    EnableControl(IDC_FAVORITES_BROWSE, FALSE);
    return;
  }
  SetRssMode();
  SetNameLabel(IDS_SITE_NAME_LABEL);
  EnableControl(IDC_FAVORITES_BROWSE, TRUE);
  LockSampleFeed(item);
}

void CSubscriptionPage::LockSampleFeed(const CSiteItemRev2& item) {
  // With no sample address set, nothing is locked. For other feeds this also unlocks the two edits
  // after the sample feed was shown.
  const BOOL bEditable = FavoritesTree.SampleFeedUrl.IsEmpty() || item.Url != FavoritesTree.SampleFeedUrl;
  NameEdit.EnableWindow(bEditable);
  UrlEdit.EnableWindow(bEditable);
}

bool CSubscriptionPage::BuildEntry(const CString& folderPath, CSiteItemRev2& entry) const {
  const CString name = EditText(NameEdit);
  const CString url = EditText(UrlEdit);
  const bool bKeyword = IsDlgButtonChecked(IDC_FAVORITES_KEYWORD_KIND) == BST_CHECKED;
  // Checked before entry is written, so the caller's entry is untouched when false is returned.
  if (name.IsEmpty() || (!bKeyword && url.IsEmpty()))
    return false;
  entry = CSiteItemRev2(SiteColour.GetColour(false));
  entry.Name = name;
  if (bKeyword) {
    // With no row selected this is -1, and the category text stays empty.
    const int row = CategoryCombo.GetCurSel();
    CString category;
    if (row >= 0)
      CategoryCombo.GetLBText(row, category);
    entry.Kind = SearchCategoryOf(CategoryCombo) * 256 + SITE_KIND_KEYWORD;
    // The name "camera" with the category "Books" becomes the address "camera Books".
    entry.Url.Format("%s %s", name.GetString(), category.GetString());
    // folderPath goes directly before the name, so it has to end in its own separator: "News\" and
    // "camera" give "News\camera.keyword".
    entry.Path.Format("%s%s.keyword", folderPath.GetString(), name.GetString());
    // The row number is what is stored, and LoadEntry selects by it, so reordering the search-site
    // strings would change the meaning of saved entries.
    entry.SearchSite = SearchSiteCombo.GetCurSel();
  } else {
    entry.Kind = SITE_KIND_RSS;
    entry.Url = url;
    entry.Path.Format("%s%s.rssitem", folderPath.GetString(), name.GetString());
  }
  return true;
}

void CSubscriptionPage::ShowEditing(const CSiteItemRev2* pItem) {
  // With nothing edited, the swatch keeps its last colour.
  if (pItem != NULL)
    Swatch.Color = pItem->SiteColor;
  ShowEditingGroup(*this, pItem);
}

// ---- messages of the trees and the drop target ----

LRESULT CSubscriptionPage::OnEditSite(WPARAM wParam, LPARAM) {
  if (Favorites == NULL)
    return 0;
  HTREEITEM hNode = reinterpret_cast<HTREEITEM>(wParam);
  const CSiteItemRev2 item = Favorites->GetAt(Favorites->FindByPath(FavoritesTree.GetItemPath(hNode)));
  LoadEntry(item);
  // Set only after the form is loaded; from here on the button logic offers Change instead of Add.
  EditNode = hNode;
  ShowEditing(&item);
  // Kind is compared whole, so a keyword entry with a category other than 0 matches neither
  // branch; LoadEntry has already set up the form for it.
  if (item.Kind == SITE_KIND_RSS) {
    OnRssKind();
    LockSampleFeed(item);  // the feed form would open the address again
  } else if (item.Kind == SITE_KIND_KEYWORD) {
    OnKeywordKind();
  }
  // Covers the entries that took neither branch, for which UpdateButtons has not been called since
  // EditNode was set.
  EnableControl(IDC_FAVORITES_CHANGE, TRUE);
  return 0;
}

LRESULT CSubscriptionPage::OnTreeStatus(WPARAM wParam, LPARAM) {
  const LPCSTR lpszNotice = reinterpret_cast<LPCSTR>(wParam);
  // A missing or empty notice shows no message box.
  if (lpszNotice != NULL && *lpszNotice != '\0') {
    CString text;
    text.Format(LoadText(IDS_DELETED_FORMAT), lpszNotice);
    ShowMessage(text, LoadText(IDS_DELETED_CAPTION), MB_ICONINFORMATION);
  }
  return 0;
}

LRESULT CSubscriptionPage::OnClearEdit(WPARAM, LPARAM) {
  OnClear();
  return 0;
}

LRESULT CSubscriptionPage::OnSiteDropped(WPARAM wParam, LPARAM lParam) {
  const CString* pAddress = reinterpret_cast<const CString*>(wParam);
  const CString* pName = reinterpret_cast<const CString*>(lParam);
  // Ends any edit first, so that the dropped site is offered as a new entry and does not overwrite
  // the one being edited.
  OnClear();
  SetRssMode();
  SetNameLabel(IDS_SITE_NAME_LABEL);
  EnableControl(IDC_FAVORITES_BROWSE, TRUE);
  // Kept as it was dropped: the user chose this address.
  UrlEdit.SetWindowText(pAddress != NULL ? pAddress->GetString() : "");
  NameEdit.SetWindowText(pName != NULL ? pName->GetString() : "");
  return 0;
}

void CSubscriptionPage::OnTreeClick(NMHDR*, LRESULT* pResult) {
  HTREEITEM hSelected = FavoritesTree.GetSelectedItem();
  // While an entry is being edited, a selected node under new arrivals takes both buttons away,
  // since those entries are not changed from this form.
  if (EditNode != NULL && hSelected != NULL && IsUnderNewArrivals(FavoritesTree.GetItemPath(hSelected))) {
    EnableControl(IDC_FAVORITES_ADD, FALSE);
    EnableControl(IDC_FAVORITES_CHANGE, FALSE);
  }
  *pResult = 0;
}

// ---- buttons ----

void CSubscriptionPage::OnClear() {
  EditNode = NULL;  // first, so that the edits' change notices see nothing edited
  UrlEdit.SetWindowText("");
  NameEdit.SetWindowText("");
  // LockSampleFeed may have disabled the name, and choosing a kind enables only the address again.
  NameEdit.EnableWindow(TRUE);
  SiteColour.SetColour(kDefaultSiteColour);
  ClearKind();
  ShowEditing(NULL);
  EnableControl(IDC_FAVORITES_CHANGE, FALSE);
}

void CSubscriptionPage::OnAdd() {
  CSiteItemRev2 entry;
  // The path built here is provisional; it is replaced by the new node's own path once that
  // exists.
  if (Favorites == NULL || !BuildEntry(ReceivingFolderPath(FavoritesTree), entry))
    return;
  HTREEITEM hFolder = ReceivingFolderNode(FavoritesTree);
  const int image = EntryImage(entry.Kind);
  // Only an entry of the same kind has the same path; replacing one of the other kind would
  // leave its node with the wrong image.
  if (HTREEITEM hSameName = FindEntryNode(FavoritesTree, hFolder, entry.Name, image)) {
    if (Message(IDS_REPLACE_QUESTION, IDS_REPLACE_CAPTION, MB_OKCANCEL | MB_ICONINFORMATION) == IDOK) {
      // Replacing is done as an edit of the existing node: OnChange writes the form over that
      // node's entry.
      EditNode = hSameName;
      OnChange();
    } else {
      Message(IDS_RENAME_BEFORE_ADD, IDS_DUPLICATE_NAME_CAPTION, MB_ICONEXCLAMATION);
    }
    return;
  }
  // Only feeds are checked by address. One held outside new arrivals stops the add and leaves the
  // form filled in; one held under new arrivals is taken out, so the feed in effect moves into the
  // favourites.
  if (entry.IsFeedEntry() && Favorites->ContainsUrl(entry.Url)) {
    const int held = Favorites->FindByUrl(entry.Url);
    if (!IsUnderNewArrivals(Favorites->GetAt(held).Path)) {
      Message(IDS_DUPLICATE_URL, IDS_DUPLICATE_URL_CAPTION, MB_ICONEXCLAMATION);
      return;
    }
    Favorites->RemoveAt(held);
    // This view still shows the entry just removed.
    RefillNewArrivalsTree();
  }
  HTREEITEM hNode = FavoritesTree.InsertItem(entry.Name, image, image, hFolder != NULL ? hFolder : TVI_ROOT, TVI_LAST);
  // The node goes in first because the tree derives the path from its place there, and list and
  // tree have to agree on it for later lookups.
  entry.Path = FavoritesTree.GetItemPath(hNode);
  Favorites->Add(entry);
  // Looking the path up again is how a refused entry is noticed; its node must not stay behind
  // without an entry.
  if (!Favorites->ContainsPath(entry.Path))
    FavoritesTree.DeleteItem(hNode);  // the list refused it
  Favorites->SortNewArrivalsFirst();
  EditNode = NULL;
  ShowEditing(NULL);
  ClearKind();
}

void CSubscriptionPage::OnChange() {
  CSiteItemRev2 entry;
  // The path is built from the edited node's own parent, so a change never moves the entry to
  // another folder.
  if (EditNode == NULL || Favorites == NULL ||
      !BuildEntry(FavoritesTree.GetItemPath(FavoritesTree.GetParentItem(EditNode)), entry))
    return;
  // Comes before SetItemText: the old entry is found by the path made from the node's present
  // text, and after a rename that lookup would use the new name.
  Favorites->SetAt(Favorites->FindByPath(FavoritesTree.GetItemPath(EditNode)), entry);
  FavoritesTree.SetItemText(EditNode, entry.Name);
  ShowEditing(&entry);
  // The edit stays open, and the next change to the name or address enables the button again.
  EnableControl(IDC_FAVORITES_CHANGE, FALSE);
}

void CSubscriptionPage::OnSiteListEditor() {
  if (SiteList == NULL)
    return;
  CRegistDlg editor(this, m_services);
  // The editor works on the panel's own list, so its changes are not covered by this page's
  // backup.
  editor.SiteArray = SiteList;
  editor.TreeImages = TreeImages;
  editor.MenuImages = MenuImages;
  editor.DoModal();
}

void CSubscriptionPage::OnBrowse() {
  CSiteArrayDlg chooser(this, m_services);
  chooser.SiteList = SiteList;
  chooser.Flags = CSiteArrayDlg::FLAG_NO_LABEL_EDIT;
  chooser.TreeImages = TreeImages;
  chooser.MenuImages = MenuImages;
  chooser.Caption = LoadText(IDS_BROWSE_CAPTION);
  if (chooser.DoModal() != IDOK)
    return;
  // Feed mode comes first as the default and is kept when the chooser returns no named site.
  // EditNode is left alone, so browsing during an edit fills in the entry being edited.
  OnRssKind();
  const CSiteItemRev2 item = chooser.GetSelectItem();
  if (item.Name.IsEmpty())
    return;
  NameEdit.SetWindowText(item.Name);
  UrlEdit.SetWindowText(item.Url);
  SiteColour.SetColour(item.SiteColor);
  // Last, after the fields are filled, so that a keyword entry overrides the feed mode set above.
  if (item.Kind & SITE_KIND_KEYWORD)
    OnKeywordKind();
}

CString CSubscriptionPage::AskOpmlPath() {
  CFileDialog dialog(TRUE, "opml", "*.opml", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LoadText(IDS_OPML_FILTER), this);
  return dialog.DoModal() == IDOK ? dialog.GetPathName() : CString();
}

void CSubscriptionPage::OnOpmlImport() {
  const CString path = AskOpmlPath();
  if (!path.IsEmpty())
    ImportOpml(path);
}

void CSubscriptionPage::ImportOpml(const CString& path) {
  BOOL bImported = FALSE;
  if (Favorites != NULL) {
    // The favourites stay the UI thread's while the file is read: an exit meanwhile saves them
    // whole.
    CSiteArrayRev2 imported(Favorites->GetBaseDir());
    // The work captures locals by reference, so this call must not return before the work has
    // finished.
    RunWhilePumping(*this, [&bImported, &path, &imported] {
      COpmlImport import;
      bImported = import.Import(path, &imported);
    });
    // Nothing is merged from a failed import, so the favourites stay as they were.
    if (bImported) {
      MergeIntoFavorites(imported);
      RefillFavoritesTree();
    }
  }
  // bImported is still FALSE when there is no favourites list, so that case is reported as a
  // failure too.
  ShowMessage(LoadText(bImported ? IDS_OPML_DONE : IDS_OPML_FAILED), AfxGetAppName(), MB_OK);
}

void CSubscriptionPage::MergeIntoFavorites(const CSiteArrayRev2& imported) {
  if (ListLock == NULL) {
    Favorites->AddNew(imported);
    return;
  }
  // Held until the function returns, so it covers just the merge and not the slow reading of the
  // file.
  CSharedListGuard guard(*ListLock);
  Favorites->AddNew(imported);
}

// ---- trees ----

void CSubscriptionPage::RefillFavoritesTree() {
  // Has to be read before DeleteAllItems, while the handle is still valid.
  const CString editedPath = EditNode != NULL ? FavoritesTree.GetItemPath(EditNode) : CString();
  FavoritesTree.DeleteAllItems();
  FavoritesTree.Fill(Favorites);
  // A node handle does not outlive the fill.
  EditNode = editedPath.IsEmpty() ? NULL : FavoritesTree.FindItemByPath(editedPath);
  // The edited entry is no longer in the tree. The form keeps its text, and UpdateButtons now
  // offers it as a new entry.
  if (EditNode == NULL) {
    ShowEditing(NULL);
    UpdateButtons();
  }
}

void CSubscriptionPage::RefillNewArrivalsTree() {
  NewArrivalsTree.DeleteAllItems();
  NewArrivalsTree.Fill(Favorites);
}

// ---- OK and Cancel ----

bool CSubscriptionPage::IsChanged() const {
  if (Favorites == NULL)
    return false;
  // Each address's first entry in the backup, as FindByUrl finds it, for lists of any length.
  std::unordered_map<std::string, int> twins;
  // Runs backwards so that the lowest index wins: for an address at 2 and 5, 5 is stored first and
  // then overwritten by 2.
  for (int i = Backup.GetCount() - 1; i >= 0; --i)
    twins[Backup.GetAt(i).Url.GetString()] = i;
  for (int i = 0; i < Favorites->GetCount(); ++i) {
    const CSiteItemRev2 item = Favorites->GetAt(i);
    if (item.IsFolderEntry())
      continue;
    const auto twin = twins.find(item.Url.GetString());
    // An address unknown to the backup is an added entry or a changed address; a known one counts
    // as changed if the entries differ.
    if (twin == twins.end() || Backup.GetAt(twin->second) != item)
      return true;
  }
  return false;
}

void CSubscriptionPage::OnOK() {
  int counter = 0;
  // Comes before the comparison, so that whatever renumbering writes to the entries is seen by
  // IsChanged.
  FavoritesTree.Renumber(NULL, counter);
  Changed = IsChanged() ? 1 : 0;
}

void CSubscriptionPage::OnCancel() {
  if (Favorites != NULL)
    Favorites->AssignExactly(Backup);
}

void CSubscriptionPage::OnPageOk() { GetParent()->SendMessage(PSM_PRESSBUTTON, PSBTN_OK); }

void CSubscriptionPage::OnPageCancel() { GetParent()->SendMessage(PSM_PRESSBUTTON, PSBTN_CANCEL); }

int CSubscriptionPage::ShowMessage(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) {
  return MessageBox(lpszText, lpszCaption, nType);
}

int CSubscriptionPage::Message(UINT nTextID, UINT nCaptionID, UINT nType) {
  // Goes through ShowMessage, so an override of it receives these messages as well.
  return ShowMessage(LoadText(nTextID), LoadText(nCaptionID), nType);
}
