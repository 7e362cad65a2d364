// The panel's working half: the update passes and their chain, the article rotation through the
// notice display and the picture pane, the article commands, an opened XML source and shut-down.
#include "panel/tidelarkdemodlg.h"

#include <mmsystem.h>
#include <shlobj.h>

#include "feedcore/newarrivalsfiling.h"
#include "feedcore/servicesettings.h"
#include "feedcore/shortcut.h"
#include "panel/articlerotation.h"
#include "panel/dialogs/siteform.h"
#include "panel/dialogs/registsheet.h"
#include "panel/dialogs/settingsheet.h"
#include "panel/menuex.h"
#include "resources/resource.h"
#include "resources/fixedtexts.h"

namespace {

const char kOptionFile[] = "tidelark.option";
const char kFavoritesFile[] = "favorite.rsssite";
const char kSiteListFile[] = "regist.rsssite";
const char kStartupShortcut[] = "Tidelark";
const UINT kUpdateCheckPeriod = 20000;

CSiteItemRev2 MakeNewArrivalsSite() {
  CSiteItemRev2 site;
  site.Name = NewArrivalsSiteName;
  site.Url = CServiceSettings().NewArrivalsFeedUrl;
  site.Path.Format("%s.rssitem", site.Url.GetString());
  return site;
}

}  // namespace

void CTidelarkDemoDlg::LoadAll() {
  m_options.Load(kOptionFile);
  CSharedListGuard guard(m_worker.GetListLock());
  m_feeds.RemoveAll();
  m_favorites.Load(kFavoritesFile);
  m_siteList.Load(kSiteListFile);
  m_siteList.SortFeaturedFirst();
  // They are filed again from the new-arrivals feed of this run.
  RemoveNewArrivalFavorites(m_favorites);
}

void CTidelarkDemoDlg::SaveAll() {
  CSharedListGuard guard(m_worker.GetListLock());
  if (!m_bXmlSourceOpen)
    (m_pConfirmed ? m_pConfirmed->favorites : m_favorites).Save(kFavoritesFile);
  (m_pConfirmed ? m_pConfirmed->siteList : m_siteList).Save(kSiteListFile);
  (m_pConfirmed ? m_pConfirmed->options : m_options).Save(kOptionFile);
}

void CTidelarkDemoDlg::KeepConfirmedData() {
  auto pConfirmed = std::make_unique<ConfirmedData>(m_favorites.GetBaseDir());
  {
    CSharedListGuard guard(m_worker.GetListLock());
    pConfirmed->favorites.AssignExactly(m_favorites);
    pConfirmed->siteList.AssignExactly(m_siteList);
  }
  pConfirmed->options = m_options;
  m_pConfirmed = std::move(pConfirmed);
}

void CTidelarkDemoDlg::DropConfirmedData() {
  m_pConfirmed.reset();
}

void CTidelarkDemoDlg::StartUpdateChain() {
  m_newArrivals.Add(MakeNewArrivalsSite());
  m_nArticleIndex = 0;
  StartNewArrivalsCheck();
  ScheduleNextUpdate();
  SetTimer(IDT_UPDATE_CHECK, kUpdateCheckPeriod);
}

void CTidelarkDemoDlg::ScheduleNextUpdate() {
  m_dtNextUpdate = COleDateTime::GetCurrentTime() + COleDateTimeSpan(0, 0, m_options.Interval, 0);
}

bool CTidelarkDemoDlg::IsUpdateDue() const {
  return !(COleDateTime::GetCurrentTime() < m_dtNextUpdate) && m_worker.GetState() != WTS_RUNNING;
}

void CTidelarkDemoDlg::OnTimer(UINT_PTR nIDEvent) {
  if (m_options.Interval == 0)
    return;
  if (IsUpdateDue())
    StartNewArrivalsCheck();
  Default();
}

// Starting waits for the previous pass's thread to end, so the caller must not hold the list lock.
void CTidelarkDemoDlg::StartPass(CSiteArrayRev2* pSites, CSiteArrayRev2* pSecondList, CFeedArray* pResults,
                                 BYTE bNewerOnly, int nCap, UINT nEndMessage) {
  GetDlgItem(IDC_REGISTER)->EnableWindow(FALSE);
  m_worker.RequestStop();
  m_worker.SetPass(pSites, pSecondList, pResults, bNewerOnly, nCap);
  m_worker.SetEndMessage(nEndMessage);
  m_worker.Start(0, m_hWnd, FALSE);
}

void CTidelarkDemoDlg::StartNewArrivalsCheck() {
  // The end message makes it a new-arrivals pass, which takes every item of the feed.
  StartPass(&m_newArrivals, NULL, &m_newArrivalFeeds, 1, 0, WM_NEW_ARRIVALS_DONE);
  ScheduleNextUpdate();
}

void CTidelarkDemoDlg::StartFavoritesUpdate(BYTE bNewerOnly) {
  m_bDropNewArrivalArticles = 0;
  StartPass(&m_favorites, &m_siteList, &m_feeds, bNewerOnly, m_options.GetFeedNum, WM_FEED_UPDATE_DONE);
}

LRESULT CTidelarkDemoDlg::OnNewArrivalsDone(WPARAM wParam, LPARAM lParam) {
  if (m_bSheetOpen) {
    m_bNewArrivalsDonePending = TRUE;
    return 0;
  }
  {
    CSharedListGuard guard(m_worker.GetListLock());
    FileNewArrivals(m_newArrivalFeeds, m_favorites, m_siteList);
    PruneNewArrivalFavorites(m_favorites);
    if (m_bNotFirstUpdate)
      RemoveNewArrivalArticles(m_feeds);
    m_favorites.SortNewArrivalsFirst();
    m_siteList.SortFeaturedFirst();
    m_newArrivalFeeds.RemoveAll();
  }
  if (OpenPendingXmlSource())
    return 0;
  // The first pass after start-up takes the per-site count from every favourite, later passes
  // only what is newer.
  StartFavoritesUpdate(m_bNotFirstUpdate);
  m_bNotFirstUpdate = 1;
  return 0;
}

LRESULT CTidelarkDemoDlg::OnUpdateDone(WPARAM wParam, LPARAM lParam) {
  if (OpenPendingXmlSource())
    return 0;
  if (m_worker.GetState() != WTS_STOP_REQUESTED)
    m_bDropNewArrivalArticles = 1;
  if (!m_bRotating)
    ShowNextArticle();
  GetDlgItem(IDC_REGISTER)->EnableWindow(TRUE);
  return 0;
}

LRESULT CTidelarkDemoDlg::OnFirstArticles(WPARAM wParam, LPARAM lParam) {
  if (!m_bRotating)
    ShowNextArticle();
  return 0;
}

LRESULT CTidelarkDemoDlg::OnLedCycleDone(WPARAM wParam, LPARAM lParam) {
  ShowNextArticle();
  return 0;
}

void CTidelarkDemoDlg::ShowNextArticle() {
  m_led.StopAnimation();
  CFeedItem article;
  bool bTaken;
  {
    CSharedListGuard guard(m_worker.GetListLock());
    bTaken = TakeNextArticle(m_feeds, m_nArticleIndex, m_bDropNewArrivalArticles != 0, article);
  }
  if (!bTaken) {
    m_view.Clear();
    RedrawWindow();
    // Nothing will end a display cycle now: the next pass's articles start the rotation again.
    m_bRotating = FALSE;
    return;
  }
  m_led.SetItem(article);
  m_led.StartAnimation();
  ShowArticleMedia(article);
  RedrawWindow();
  m_bRotating = TRUE;
}

void CTidelarkDemoDlg::ShowArticleMedia(const CFeedItem& article) {
  CPaneMedia media = ChoosePaneMedia(article, CServiceSettings().LoopbackMediaAllowed);
  switch (media.Action) {
    case CPaneMedia::PLAY_VIDEO:
      m_view.PlayVideo(media.Target);
      break;
    case CPaneMedia::PLAY_FLASH:
      m_view.PlayFlash(media.Target);
      break;
    case CPaneMedia::PLAY_SOUND:
      m_view.PlaySound(media.Target);
      break;
    case CPaneMedia::SHOW_PICTURE:
      // A picture that is missing or does not load must not leave the previous article's.
      if (!m_view.ShowPicture(media.Target))
        m_view.Clear();
      break;
    case CPaneMedia::CLEAR:
      m_view.Clear();
      break;
    case CPaneMedia::KEEP:
      break;
  }
}

void CTidelarkDemoDlg::OnStopArticle() {
  if (!m_led.GetItem().Title.IsEmpty())
    m_led.Held = TRUE;
}

void CTidelarkDemoDlg::OnPauseArticle() {
  OnStopArticle();
}

// The display ends its cycle at one of its next ticks and its end-of-cycle message brings the
// next article; the UI thread does not wait for it.
void CTidelarkDemoDlg::OnNextArticle() {
  m_view.Stop();
  m_led.Held = FALSE;
  m_led.FinishCycle();
}

void CTidelarkDemoDlg::OnPreviousArticle() {
  {
    CSharedListGuard guard(m_worker.GetListLock());
    m_nArticleIndex = StepBackArticleIndex(m_nArticleIndex, m_feeds.GetSize());
  }
  OnNextArticle();
}

LRESULT CTidelarkDemoDlg::OnArticleMenu(WPARAM wParam, LPARAM lParam) {
  CMenuEx menu;
  if (!menu.LoadMenu(IDR_ARTICLE_MENU))
    return 0;
  menu.MakeOwnerDraw();
  CMenu* pPopup = menu.GetSubMenu(0);
  if (pPopup == NULL)
    return 0;
  int nCount;
  {
    CSharedListGuard guard(m_worker.GetListLock());
    nCount = m_feeds.GetSize();
  }
  if (m_nArticleIndex == 0)
    pPopup->RemoveMenu(ID_PREV_ARTICLE, MF_BYCOMMAND);
  if (m_nArticleIndex == nCount - 1)
    pPopup->RemoveMenu(ID_NEXT_ARTICLE, MF_BYCOMMAND);
  CPoint point;
  ::GetCursorPos(&point);
  pPopup->TrackPopupMenu(0, point.x, point.y, this);
  return 0;
}

// The stopped pass may still add its last site's articles to the lists: they are emptied only
// once it has ended, which its end message tells (the UI thread does not wait for it).
void CTidelarkDemoDlg::OpenXmlSource(LPCSTR lpszSource) {
  m_worker.RequestStop();
  m_view.Clear();
  m_view.StopAndClose();
  m_led.StopAnimation();
  m_strPendingXmlSource = lpszSource;
  m_bXmlSourcePending = TRUE;
  if (!IsPassUnderWay())
    OpenPendingXmlSource();
}

bool CTidelarkDemoDlg::IsPassUnderWay() const {
  const WorkThreadState state = m_worker.GetState();
  return state == WTS_RUNNING || state == WTS_SUSPENDED || state == WTS_STOP_REQUESTED;
}

bool CTidelarkDemoDlg::OpenPendingXmlSource() {
  if (!m_bXmlSourcePending || IsPassUnderWay())
    return false;
  m_bXmlSourcePending = FALSE;
  {
    CSharedListGuard guard(m_worker.GetListLock());
    m_feeds.RemoveAll();
    m_favorites = CSiteArrayRev2(m_favorites.GetBaseDir());
    CSiteItemRev2 site;
    site.Name = XmlSourceSiteName;
    site.Url = m_strPendingXmlSource;
    m_favorites.Add(site);
  }
  m_nArticleIndex = 0;
  m_bRotating = FALSE;
  m_bXmlSourceOpen = 1;
  // Emptied only now: the display's empty article asks for the next one as it is drawn.
  m_led.SetItem(CFeedItem());
  m_led.RedrawWindow();
  StartPass(&m_favorites, NULL, &m_feeds, 1, -1, WM_FEED_UPDATE_DONE);
  return true;
}

void CTidelarkDemoDlg::OnSettings() {
  CString strCaption;
  strCaption.LoadString(IDS_SETTINGS_CAPTION);
  CSettingSheet sheet(strCaption, this);
  sheet.AttachOptions(&m_options);
  const int nIntervalBefore = m_options.Interval;
  KeepConfirmedData();
  const INT_PTR nResult = sheet.DoModal();
  DropConfirmedData();
  if (nResult == IDOK)
    ApplySettings(nIntervalBefore);
  m_view.RedrawWindow();
}

void CTidelarkDemoDlg::OnRegisterDelete() {
  CRegistSheet sheet(LoadText(IDS_REGIST_CAPTION), this);
  sheet.Favorites = &m_favorites;
  sheet.SiteList = &m_siteList;
  sheet.ListLock = &m_worker.GetListLock();
  sheet.AttachSiteArrays();
  m_bSheetOpen = TRUE;
  KeepConfirmedData();
  const INT_PTR nResult = sheet.DoModal();
  DropConfirmedData();
  m_bSheetOpen = FALSE;
  if (nResult == IDOK) {
    if (m_worker.GetState() == WTS_RUNNING) {
      // The edits stay in the lists in memory.
      MessageBox(LoadText(IDS_PASS_RUNNING), LoadText(IDS_PASS_RUNNING_CAPTION), MB_ICONEXCLAMATION);
    } else if (sheet.GetSubscriptionPage().Changed) {
      SaveAll();
      m_favorites.SortNewArrivalsFirst();
      if (m_options.BootUpCheck)
        StartFavoritesUpdate(1);
    }
  }
  if (m_bNewArrivalsDonePending) {
    m_bNewArrivalsDonePending = FALSE;
    OnNewArrivalsDone(0, 0);
  }
  RedrawWindow();
}

void CTidelarkDemoDlg::ApplySettings(int nIntervalBefore) {
  SaveAll();
  m_led.FadeOut = m_options.FadeOut;
  ApplyColors();
  ColorButtons();
  for (int i = 0; i < kButtonCount; ++i)
    m_buttons[i].RedrawWindow();
  SetWindowPos(m_options.TopMost ? &wndTopMost : &wndNoTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // A new interval counts from now, not from a schedule made with the old one.
  if (m_options.Interval != nIntervalBefore)
    ScheduleNextUpdate();
  SetStartupShortcut(m_options.Startup != 0);
}

bool CTidelarkDemoDlg::HasStartupShortcut() {
  CShortcut shortcut;
  return shortcut.Exists(kStartupShortcut, CSIDL_COMMON_STARTUP) != FALSE;
}

void CTidelarkDemoDlg::SetStartupShortcut(bool bCreate) {
  CShortcut shortcut;
  if (!bCreate)
    shortcut.Delete(kStartupShortcut, CSIDL_COMMON_STARTUP);
  else if (!shortcut.Exists(kStartupShortcut, CSIDL_COMMON_STARTUP))
    shortcut.Create("_this", kStartupShortcut, CSIDL_COMMON_STARTUP, "", NULL, 0);
}

// The pass is only asked to stop, never waited for: a fetch may hang on a server until its
// deadline, and the worker never holds the list lock across one.
void CTidelarkDemoDlg::SaveAtEndOfSession() {
  m_worker.RequestStop();
  SaveAll();
}

// The process ends here: no destructor of the panel, the frame or the application runs, and the
// pass's thread ends with it wherever it is.
void CTidelarkDemoDlg::OnDestroy() {
  CDialog::OnDestroy();
  m_worker.RequestStop();
  m_view.Stop();
  m_view.StopAndClose();
  ::Sleep(10);
  ::CoUninitialize();
  SaveAll();
  ::mciSendStringA("stop MP3", NULL, 0, NULL);
  ::mciSendStringA("close MP3", NULL, 0, NULL);
  m_logoFont.DeleteObject();
  m_rgnNormal.DeleteObject();
  m_rgnEnlarged.DeleteObject();
  m_backBuffer.Destroy();
  ::ExitProcess(0);
}
