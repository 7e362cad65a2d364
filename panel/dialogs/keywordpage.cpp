/*
 * Runs keyword searches and article previews on background threads and shows their results on the
 * page's own thread. Each job is a shared work object holding its input, its output and a serial
 * number; the finished thread posts that serial, and OnWorkDone accepts it only if the page still
 * waits for it. Found feeds live in the result list alone, name in column 0 and address in column
 * 1, and both the preview and the adding of ticked feeds read them back from there. Rows changed
 * by the page are wrapped in a CFillScope so that the buttons are refreshed once, afterwards.
 */
#include "panel/dialogs/keywordpage.h"

#include <shellapi.h>

#include "feedcore/keywordsearch.h"
#include "feedcore/rssutil.h"
#include "net/address.h"
#include "classlib/backgroundwork.h"
#include "panel/dialogs/categorycombo.h"
#include "panel/dialogs/sitearraydlg.h"
#include "resources/fixedtexts.h"
#include "resources/resource.h"

namespace {

// A registered message has one id per name across the system, so it cannot collide with the
// WM_USER numbers that controls use.
const UINT WM_KEYWORDPAGE_WORKDONE = ::RegisterWindowMessageA("Tidelark.KeywordPage.WorkDone");
const COLORREF kStatusGrey = RGB(156, 154, 156);
const COLORREF kPreviewRow = RGB(255, 255, 255);
const COLORREF kPreviewSelectedRow = RGB(232, 232, 232);
const int kNameColumnPercent = 98;

CString LoadText(UINT nID) {
  CString strText;
  strText.LoadString(nID);
  return strText;
}

// The widest line of a text of several lines, in the window's font.
int WidestLineOf(CWnd& wnd, const CString& strText) {
  CClientDC dc(&wnd);
  CFont* pFont = wnd.GetFont();
  // A fresh DC has the system font, so measuring without this would give the width of another
  // font.
  HGDIOBJ hOld = pFont != NULL ? ::SelectObject(dc.m_hDC, pFont->m_hObject) : NULL;
  CRect rc;
  // DT_CALCRECT draws nothing and only sizes rc; without DT_SINGLELINE line breaks count and the
  // width is that of the longest line.
  dc.DrawText(strText, &rc, DT_CALCRECT | DT_NOPREFIX);
  if (hOld != NULL) ::SelectObject(dc.m_hDC, hOld);
  return rc.Width();
}

// Rows the page changes itself bring the buttons up to date once, at the end.
class CFillScope {
public:
  // The end of the scope sets the flag to false, not to its earlier value, so two scopes must not
  // be nested.
  explicit CFillScope(bool& bFilling) : m_bFilling(bFilling) { m_bFilling = true; }
  ~CFillScope() { m_bFilling = false; }
  CFillScope(const CFillScope&) = delete;
  CFillScope& operator=(const CFillScope&) = delete;

private:
  bool& m_bFilling;
};

}  // namespace

// A search on its own thread; the page reads it once the thread is done with it.
struct CKeywordPage::SearchWork {
  SearchWork(const CServiceSettings& services, const CString& keyword, int category, LPARAM serial)
      : search(services), strKeyword(keyword), nCategory(category), nSerial(serial) {}

  CKeywordSearch search;
  const CString strKeyword;
  const int nCategory;
  const LPARAM nSerial;
  // Stays FALSE when the thread could not be started, which makes ShowSearchResults report a
  // failed search and not an empty result.
  BOOL bAnswered = FALSE;
};

// A preview fetch on its own thread, likewise.
struct CKeywordPage::PreviewWork {
  PreviewWork(const CServiceSettings& services, HWND hWnd, const CString& name, const CString& address,
              LPARAM serial)
      : services(services), hPageWnd(hWnd), strName(name), strAddress(address), nSerial(serial) {}

  // Runs on the worker thread and touches only this object's members. The result of FetchSite is
  // not kept; the page shows whatever articles holds afterwards.
  void Run() {
    CRssUtil rss(services);
    CSiteItemRev2 site;
    site.Name = strName;
    // The first-items notice goes to the page, which has no use for it.
    rss.FetchSite(hPageWnd, strAddress, &site, articles, -1, TRUE, TRUE);
  }

  // A copy, because SetServices may replace the page's settings while the fetch runs.
  const CServiceSettings services;
  // A plain window handle and no pointer to the page, since the page object can be gone before the
  // fetch ends.
  const HWND hPageWnd;
  const CString strName;
  const CString strAddress;
  const LPARAM nSerial;
  CFeedArray articles;
};

BEGIN_MESSAGE_MAP(CKeywordPage, CPropertyPage)
  ON_BN_CLICKED(IDC_KEYWORD_SEARCH, OnSearch)
  ON_EN_CHANGE(IDC_KEYWORD_EDIT, OnKeywordChange)
  ON_BN_CLICKED(IDC_KEYWORD_SELECT_ALL, OnSelectAll)
  ON_BN_CLICKED(IDC_KEYWORD_SELECT_NONE, OnSelectNone)
  ON_BN_CLICKED(IDC_KEYWORD_ADD, OnAdd)
  ON_NOTIFY(NM_DBLCLK, IDC_KEYWORD_RESULTS, OnResultDblClk)
  ON_MESSAGE(WM_FEEDLIST_OPENITEM, OnOpenItem)
  ON_MESSAGE(WM_KEYWORDPAGE_WORKDONE, OnWorkDone)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CKeywordPage::CKeywordPage(const CServiceSettings& services) : CPropertyPage(IDD_KEYWORD_PAGE), m_services(services) {}

CKeywordPage::~CKeywordPage() = default;

void CKeywordPage::AttachSiteArrays(CSiteArrayRev2* pSiteList, CSiteArrayRev2* pFavorites, CImageList* pTreeImages,
                                    CImageList* pMenuImages) {
  Favorites = pFavorites;
  SiteList = pSiteList;
  m_pTreeImages = pTreeImages;
  m_pMenuImages = pMenuImages;
}

CString CKeywordPage::WithPlainBlanks(const CString& strKeyword) {
  // CString walks by characters: the 0x81 0x40 inside 0x81 0x81 0x40 is no full-width space.
  CString strPlain = strKeyword;
  strPlain.Replace(FullWidthSpace, " ");
  return strPlain;
}

CString CKeywordPage::MakeOpenAddress(const CString& strLink) {
  // The shell opens file paths and programs as readily as web addresses, so anything else in a
  // feed's link stops here as an empty string.
  if (!IsWebAddress(strLink)) return CString();
  return EncodeUnsafeUrlCharacters(strLink).c_str();
}

void CKeywordPage::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_KEYWORD_EDIT, m_keywordEdit);
  DDX_Control(pDX, IDC_KEYWORD_SEARCH, m_searchButton);
  DDX_Control(pDX, IDC_KEYWORD_RESULTS, m_resultList);
  DDX_Control(pDX, IDC_KEYWORD_CATEGORY, m_categoryCombo);
  DDX_Control(pDX, IDC_KEYWORD_PREVIEW, m_previewList);
}

BOOL CKeywordPage::OnInitDialog() {
  // The base call runs DoDataExchange, which binds the control members; they have no windows
  // before it.
  CPropertyPage::OnInitDialog();
  CreateToolTip();
  FillCategoryCombo(m_categoryCombo);
  m_categoryCombo.SetCurSel(0);
  m_resultList.InsertColumn(0, LoadText(IDS_KEYWORD_COLUMN_NAME));
  m_resultList.InsertColumn(1, LoadText(IDS_KEYWORD_COLUMN_ADDRESS));
  SetColumnWidths();
  m_resultList.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  // The keyword field starts empty; OnKeywordChange enables the button once there is text.
  m_searchButton.EnableWindow(FALSE);
  m_previewList.SetRowColor(kPreviewRow);
  m_previewList.SetSelectedRowColor(kPreviewSelectedRow);
  UpdateButtons(false);
  return TRUE;
}

void CKeywordPage::CreateToolTip() {
  CString strHint;
  GetDlgItemText(IDC_KEYWORD_HINT, strHint);
  // Without a tooltip window the page still works: PreTranslateMessage checks the handle before
  // relaying to it.
  if (!m_toolTip.Create(this, TTS_ALWAYSTIP | TTS_BALLOON)) return;
  m_toolTip.AddTool(&m_resultList, strHint);
  // Setting a maximum width is what lets a tooltip break lines at all. Four pixels more than the
  // widest line keeps the hint's own breaks as the only ones.
  m_toolTip.SetMaxTipWidth(WidestLineOf(m_toolTip, strHint) + 4);
}

void CKeywordPage::SetColumnWidths() {
  CRect rcClient;
  m_resultList.GetClientRect(&rcClient);
  // A client width of 400 gives a name column of 392. The address column gets width 0: unseen, yet
  // still readable by GetItemText for the preview and for adding.
  m_resultList.SetColumnWidth(0, rcClient.Width() * kNameColumnPercent / 100);
  m_resultList.SetColumnWidth(1, 0);
}

BOOL CKeywordPage::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->hwnd == m_keywordEdit.GetSafeHwnd()) {
    // Taken before the dialog handling sees it, because Enter would otherwise press the sheet's
    // default button.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) {
      OnSearch();
      return TRUE;
    }
  } else if (m_toolTip.GetSafeHwnd() != NULL) {
    m_toolTip.RelayEvent(pMsg);
  }
  return CPropertyPage::PreTranslateMessage(pMsg);
}

BOOL CKeywordPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  // HasTickedRow walks the list, so refreshing on every notification while the page itself fills
  // or ticks many rows would repeat that walk for each row.
  if (!m_bFilling) UpdateButtons(m_resultList.GetItemCount() > 0);
  return CPropertyPage::OnNotify(wParam, lParam, pResult);
}

void CKeywordPage::UpdateButtons(bool bHasRows) {
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_KEYWORD_SELECT_ALL), bHasRows);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_KEYWORD_SELECT_NONE), bHasRows);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_KEYWORD_ADD), HasTickedRow());
}

bool CKeywordPage::HasTickedRow() const {
  const int nRows = m_resultList.GetItemCount();
  for (int i = 0; i < nRows; ++i) {
    if (m_resultList.GetCheck(i)) return true;
  }
  return false;
}

void CKeywordPage::OnKeywordChange() {
  m_searchButton.EnableWindow(m_keywordEdit.GetWindowTextLength() > 0);
}

void CKeywordPage::OnSearch() {
  CString strKeyword;
  m_keywordEdit.GetWindowText(strKeyword);
  // Enter gets here even while the search button is disabled, so the empty keyword has to be
  // refused here too.
  if (strKeyword.IsEmpty()) return;
  strKeyword = WithPlainBlanks(strKeyword);
  {
    CFillScope filling(m_bFilling);
    m_resultList.DeleteAllItems();
  }
  UpdateButtons(false);
  m_resultList.ShowStatus(LoadText(IDS_KEYWORD_SEARCHING), kStatusGrey);

  // Searches and previews draw on one counter, so a serial names one job of either kind. After
  // search 1, preview 2 and search 3, a late message with 1 matches nothing and is dropped.
  auto work = std::make_shared<SearchWork>(m_services, strKeyword, SearchCategoryOf(m_categoryCombo), ++m_nLastWork);
  // Has to come before the assignment below, while m_search still points at the older search. That
  // search's thread keeps its own reference, so the object outlives the page's pointer.
  CancelSearch();
  // Set before the thread starts, so that OnWorkDone already knows the serial when the message
  // arrives.
  m_search = work;
  if (!RunInBackground([work] { work->bAnswered = work->search.Search(work->strKeyword, work->nCategory); },
                       m_hWnd, WM_KEYWORDPAGE_WORKDONE, work->nSerial)) {
    m_search.reset();
    ShowSearchResults(*work);  // not answered: the search failed
  }
}

LRESULT CKeywordPage::OnWorkDone(WPARAM, LPARAM lParam) {
  // Work that a newer search or preview replaced ends unseen.
  if (m_search && m_search->nSerial == lParam) {
    // Moving empties m_search, so the page counts as idle and a later CancelSearch finds nothing
    // to cancel; the local pointer keeps the results alive while they are shown.
    std::shared_ptr<SearchWork> work = std::move(m_search);
    ShowSearchResults(*work);
  } else if (m_preview && m_preview->nSerial == lParam) {
    std::shared_ptr<PreviewWork> work = std::move(m_preview);
    ShowPreview(*work);
  }
  return 0;
}

// A search nobody will see reads no further page.
void CKeywordPage::CancelSearch() {
  if (m_search) m_search->search.Cancel();
}

void CKeywordPage::OnDestroy() {
  // The page does not wait for its threads. Each thread's function holds a shared pointer to its
  // work, so a search or preview still running can finish after the window is gone.
  CancelSearch();
  CPropertyPage::OnDestroy();
}

void CKeywordPage::ShowSearchResults(const SearchWork& work) {
  const int nResults = work.search.GetResultCount();
  {
    CFillScope filling(m_bFilling);
    m_resultList.SetRedraw(FALSE);
    m_resultList.DeleteAllItems();
    for (int i = 0; i < nResults; ++i) {
      const CSiteItemRev2 site = work.search.GetResultAt(i);
      // The returned row is used for the address, since a list that sorts may place the item
      // elsewhere than at i.
      const int nRow = m_resultList.InsertItem(i, site.Name);
      m_resultList.SetItemText(nRow, 1, site.Url);
    }
    m_resultList.SetRedraw(TRUE);
  }
  // Without results the buttons stay as OnSearch left them, disabled.
  if (nResults > 0) {
    UpdateButtons(true);
    m_resultList.Invalidate();
  } else {
    m_resultList.ShowStatus(LoadText(work.bAnswered ? IDS_KEYWORD_NO_SITES : IDS_KEYWORD_SEARCH_FAILED),
                            kStatusGrey);
  }
  // Measured again because a vertical scroll bar that came or went with the rows changes the
  // client width.
  SetColumnWidths();
}

void CKeywordPage::OnResultDblClk(NMHDR*, LRESULT* pResult) {
  *pResult = 0;
  // Goes by the selected row, not by the mouse position; a double-click in the empty area with
  // nothing selected gives -1.
  const int nRow = m_resultList.GetNextItem(-1, LVNI_SELECTED);
  if (nRow < 0) return;
  auto work = std::make_shared<PreviewWork>(m_services, m_hWnd, m_resultList.GetItemText(nRow, 0),
                                            m_resultList.GetItemText(nRow, 1), ++m_nLastWork);
  // Replacing the pointer makes the page ignore an earlier preview when it finishes, though its
  // thread runs on to the end.
  m_preview = work;
  if (!RunInBackground([work] { work->Run(); }, m_hWnd, WM_KEYWORDPAGE_WORKDONE, work->nSerial)) {
    m_preview.reset();
    // The articles are still empty here, so this clears the preview of the feed shown before.
    ShowPreview(*work);  // nothing fetched
  }
}

void CKeywordPage::ShowPreview(const PreviewWork& work) {
  // Redrawing is off while the rows are replaced, to avoid a repaint for each one; the list is
  // then painted once.
  m_previewList.SetRedraw(FALSE);
  m_previewList.ResetContent();
  for (int i = 0; i < work.articles.GetSize(); ++i) m_previewList.AppendArticle(work.articles.GetAt(i));
  m_previewList.SetRedraw(TRUE);
  m_previewList.Invalidate();
}

LRESULT CKeywordPage::OnOpenItem(WPARAM, LPARAM) {
  CFeedItem item;
  // The item passed with the message is not used; the row is read again from the selection, and
  // with nothing selected GetCurSel is negative and GetRowItem refuses it.
  if (!m_previewList.GetRowItem(m_previewList.GetCurSel(), item) || item.Link.IsEmpty()) return 0;
  const CString strAddress = MakeOpenAddress(item.Link);
  if (!strAddress.IsEmpty()) OpenAddress(strAddress);
  return 0;
}

void CKeywordPage::OpenAddress(const CString& strAddress) {
  ::ShellExecuteA(NULL, "open", strAddress, NULL, NULL, SW_SHOWNORMAL);
}

void CKeywordPage::OnSelectAll() { TickAll(TRUE); }

void CKeywordPage::OnSelectNone() { TickAll(FALSE); }

void CKeywordPage::TickAll(BOOL bTicked) {
  {
    CFillScope filling(m_bFilling);
    const int nRows = m_resultList.GetItemCount();
    for (int i = 0; i < nRows; ++i) m_resultList.SetCheck(i, bTicked);
  }
  UpdateButtons(m_resultList.GetItemCount() > 0);
}

void CKeywordPage::OnAdd() {
  if (!HasTickedRow()) return;
  CSiteArrayDlg chooser(this, m_services);
  chooser.Favorites = Favorites;
  chooser.SiteList = SiteList;
  chooser.TreeImages = m_pTreeImages;
  chooser.MenuImages = m_pMenuImages;
  chooser.Flags = CSiteArrayDlg::FLAG_FOLDERS_ONLY | CSiteArrayDlg::FLAG_MENU_AND_DRAG;
  chooser.Caption = LoadText(IDS_KEYWORD_ADD_CAPTION);
  chooser.OkText = LoadText(IDS_KEYWORD_ADD_OK);
  if (chooser.DoModal() != IDOK) return;
  // The chooser's row 0 is the favourites when it was given them, row 1 the site list.
  CSiteArrayRev2* pTarget = Favorites != NULL && chooser.SelectIndex == 0 ? Favorites : SiteList;
  // With favourites attached, index 0 means them and any other row the site list; without them,
  // index 0 is the site list as well. The chosen list may be NULL, and then nothing is added.
  if (pTarget != NULL) AddTickedRows(*pTarget, chooser.GetSelectPath());
}

void CKeywordPage::AddTickedRows(CSiteArrayRev2& target, const CString& strFolder) {
  const int nRows = m_resultList.GetItemCount();
  for (int i = 0; i < nRows; ++i) {
    if (!m_resultList.GetCheck(i)) continue;
    CSiteItemRev2 site;
    site.Name = m_resultList.GetItemText(i, 0);
    site.Url = m_resultList.GetItemText(i, 1);
    site.Path.Format("%s%s.rssitem", strFolder, site.Name);
    target.Add(site);  // the list drops what its duplicate rules refuse
  }
}
