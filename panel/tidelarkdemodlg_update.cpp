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
#include "panel/drawing/menuex.h"
#include "resources/resource.h"
#include "resources/fixedtexts.h"

namespace {

const char kOptionFile[] = "tidelark.option";
const char kFavoritesFile[] = "favorite.rsssite";
const char kSiteListFile[] = "regist.rsssite";
const char kStartupShortcut[] = "Tidelark";
const UINT kUpdateCheckPeriod = 20000;

CSiteItemRev2 MakeNewArrivalsSite(const CServiceSettings& services) {
  CSiteItemRev2 site;
  site.Name = NewArrivalsSiteName;
  site.Url = services.NewArrivalsFeedUrl;
  site.Path.Format("%s.rssitem", site.Url.GetString());
  return site;
}

}  // namespace

void CTidelarkDemoDlg::LoadAll() {
  m_options.Load(kOptionFile);
  CSharedListGuard guard(m_chain.GetListLock());
  m_feeds.RemoveAll();
  m_favorites.Load(kFavoritesFile);
  m_siteList.Load(kSiteListFile);
  m_siteList.SortFeaturedFirst();
  // They are filed again from the new-arrivals feed of this run.
  RemoveNewArrivalFavorites(m_favorites);
}

void CTidelarkDemoDlg::SaveAll() {
  CSharedListGuard guard(m_chain.GetListLock());
  if (!m_bXmlSourceOpen)
    (m_pConfirmed ? m_pConfirmed->favorites : m_favorites).Save(kFavoritesFile);
  (m_pConfirmed ? m_pConfirmed->siteList : m_siteList).Save(kSiteListFile);
  (m_pConfirmed ? m_pConfirmed->options : m_options).Save(kOptionFile);
}

// The copies keep what the live data knows of files it could not read, and the options' first
// run, so that a save meanwhile never writes over such a file.
void CTidelarkDemoDlg::KeepConfirmedData() {
  auto pConfirmed = std::make_unique<ConfirmedData>(m_favorites.GetBaseDir(), m_options);
  {
    CSharedListGuard guard(m_chain.GetListLock());
    pConfirmed->favorites.AssignExactly(m_favorites);
    pConfirmed->siteList.AssignExactly(m_siteList);
  }
  m_pConfirmed = std::move(pConfirmed);
}

void CTidelarkDemoDlg::DropConfirmedData() {
  m_pConfirmed.reset();
}

void CTidelarkDemoDlg::StartUpdateChain() {
  m_chain.SetNotifyWindow(m_hWnd);
  m_newArrivals.Add(MakeNewArrivalsSite(m_services));
  m_nArticleIndex = 0;
  StartNewArrivalsCheck();
  ScheduleNextUpdate();
  SetTimer(IDT_UPDATE_CHECK, kUpdateCheckPeriod);
}

void CTidelarkDemoDlg::ScheduleNextUpdate() {
  m_chain.ScheduleNextUpdate(m_options.Interval);
}

void CTidelarkDemoDlg::OnTimer(UINT_PTR nIDEvent) {
  if (m_options.Interval == 0)
    return;
  if (!m_bSheetOpen && m_chain.IsUpdateDue())
    StartNewArrivalsCheck();
  Default();
}

// Never waits: a pass under way is stopped, and this one starts when its end has come.
void CTidelarkDemoDlg::StartPass(CUpdateChain::Pass pass) {
  GetDlgItem(IDC_REGISTER)->EnableWindow(FALSE);
  m_chain.RequestPass(std::move(pass));
  if (!m_chain.IsPassUnderWay())
    GetDlgItem(IDC_REGISTER)->EnableWindow(TRUE);
}

void CTidelarkDemoDlg::StartNewArrivalsCheck() {
  // The end message makes it a new-arrivals pass, which takes every item of the feed.
  CUpdateChain::Pass pass;
  pass.Sites = &m_newArrivals;
  pass.Results = &m_newArrivalFeeds;
  pass.NewerOnly = 1;
  pass.EndMessage = WM_NEW_ARRIVALS_DONE;
  StartPass(std::move(pass));
  ScheduleNextUpdate();
}

void CTidelarkDemoDlg::StartFavoritesUpdate(BYTE bNewerOnly) {
  m_bDropNewArrivalArticles = 0;
  CUpdateChain::Pass pass;
  pass.Sites = &m_favorites;
  pass.SecondList = &m_siteList;
  pass.Results = &m_feeds;
  pass.NewerOnly = bNewerOnly;
  pass.Cap = m_options.GetFeedNum;
  StartPass(std::move(pass));
}

bool CTidelarkDemoDlg::TakeEndNow(UINT nMessage, WPARAM wParam, CUpdateChain::End& end) {
  end = m_chain.TakeEnd(wParam);
  if (end == CUpdateChain::End::Stale)
    return false;
  if (!m_bSheetOpen)
    return true;
  m_nDeferredEndMessage = nMessage;
  m_deferredEnd = end;
  return false;
}

LRESULT CTidelarkDemoDlg::OnNewArrivalsDone(WPARAM wParam, LPARAM lParam) {
  CUpdateChain::End end;
  if (TakeEndNow(WM_NEW_ARRIVALS_DONE, wParam, end))
    GoOnAfterNewArrivals();
  return 0;
}

void CTidelarkDemoDlg::GoOnAfterNewArrivals() {
  {
    CSharedListGuard guard(m_chain.GetListLock());
    FileNewArrivals(m_newArrivalFeeds, m_favorites, m_siteList);
    PruneNewArrivalFavorites(m_favorites);
    if (m_bNotFirstUpdate)
      RemoveNewArrivalArticles(m_feeds);
    m_favorites.SortNewArrivalsFirst();
    m_siteList.SortFeaturedFirst();
    m_newArrivalFeeds.RemoveAll();
  }
  if (m_chain.StartWaitingPass())
    return;
  // The first pass after start-up takes the per-site count from every favourite, later passes
  // only what is newer.
  StartFavoritesUpdate(m_bNotFirstUpdate);
  m_bNotFirstUpdate = 1;
}

LRESULT CTidelarkDemoDlg::OnUpdateDone(WPARAM wParam, LPARAM lParam) {
  CUpdateChain::End end;
  if (TakeEndNow(WM_FEED_UPDATE_DONE, wParam, end))
    GoOnAfterUpdate(end);
  return 0;
}

void CTidelarkDemoDlg::GoOnAfterUpdate(CUpdateChain::End end) {
  if (m_chain.StartWaitingPass())
    return;
  if (end == CUpdateChain::End::Finished)
    m_bDropNewArrivalArticles = 1;
  if (!m_bRotating)
    ShowNextArticle();
  GetDlgItem(IDC_REGISTER)->EnableWindow(!m_chain.IsPassUnderWay());
}

void CTidelarkDemoDlg::GoOnAfterDeferredEnd() {
  const UINT nMessage = m_nDeferredEndMessage;
  m_nDeferredEndMessage = 0;
  if (nMessage == WM_NEW_ARRIVALS_DONE)
    GoOnAfterNewArrivals();
  else if (nMessage == WM_FEED_UPDATE_DONE)
    GoOnAfterUpdate(m_deferredEnd);
}

// Sent by the worker, which waits meanwhile: the first article's media check pumps messages for
// a long time, so the rotation starts from a posted message once the worker has gone on.
LRESULT CTidelarkDemoDlg::OnFirstArticles(WPARAM wParam, LPARAM lParam) {
  PostMessage(WM_START_ROTATION);
  return 0;
}

LRESULT CTidelarkDemoDlg::OnStartRotation(WPARAM wParam, LPARAM lParam) {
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
    CSharedListGuard guard(m_chain.GetListLock());
    bTaken = TakeNextArticle(m_feeds, m_nArticleIndex, m_bDropNewArrivalArticles != 0, article);
  }
  if (!bTaken) {
    m_view.Clear();
    RedrawWindow();
    // Nothing will end a display cycle now: the next pass's articles start the rotation again.
    m_bRotating = FALSE;
    return;
  }
  // Set before the media, whose check pumps messages: an end or cycle message taken there finds
  // the rotation running and does not show a second article.
  m_bRotating = TRUE;
  m_led.SetItem(article);
  m_led.StartAnimation();
  ShowArticleMedia(article);
  RedrawWindow();
}

void CTidelarkDemoDlg::ShowArticleMedia(const CFeedItem& article) {
  CPaneMedia media = ChoosePaneMedia(article, m_services.LoopbackMediaAllowed);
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
    CSharedListGuard guard(m_chain.GetListLock());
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
    CSharedListGuard guard(m_chain.GetListLock());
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
// once it has ended, which its end message tells (the UI thread does not wait for it). A sheet
// may be editing the lists: the source waits until it has closed.
void CTidelarkDemoDlg::OpenXmlSource(LPCSTR lpszSource) {
  if (IsSheetOpen()) {
    m_strDeferredXmlSource = lpszSource;
    m_bXmlSourceDeferred = TRUE;
    return;
  }
  m_view.Clear();
  m_view.StopAndClose();
  m_led.StopAnimation();
  CUpdateChain::Pass pass;
  pass.Sites = &m_favorites;
  pass.Results = &m_feeds;
  pass.NewerOnly = 1;
  pass.Cap = -1;
  const CString strSource = lpszSource;
  pass.Prepare = [this, strSource] { ReplaceFavoritesWithSource(strSource); };
  StartPass(std::move(pass));
}

void CTidelarkDemoDlg::ReplaceFavoritesWithSource(const CString& strSource) {
  {
    CSharedListGuard guard(m_chain.GetListLock());
    m_feeds.RemoveAll();
    m_favorites = CSiteArrayRev2(m_favorites.GetBaseDir());
    CSiteItemRev2 site;
    site.Name = XmlSourceSiteName;
    site.Url = strSource;
    m_favorites.Add(site);
  }
  m_nArticleIndex = 0;
  m_bRotating = FALSE;
  m_bXmlSourceOpen = 1;
  // Emptied only now: the display's empty article asks for the next one as it is drawn.
  m_led.SetItem(CFeedItem());
  m_led.RedrawWindow();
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
  OpenDeferredXmlSource();
}

void CTidelarkDemoDlg::OpenDeferredXmlSource() {
  if (!m_bXmlSourceDeferred)
    return;
  m_bXmlSourceDeferred = FALSE;
  OpenXmlSource(m_strDeferredXmlSource);
}

void CTidelarkDemoDlg::OnRegisterDelete() {
  CRegistSheet sheet(LoadText(IDS_REGIST_CAPTION), this, m_services);
  sheet.Favorites = &m_favorites;
  sheet.SiteList = &m_siteList;
  sheet.ListLock = &m_chain.GetListLock();
  sheet.AttachSiteArrays();
  m_bSheetOpen = TRUE;
  KeepConfirmedData();
  const INT_PTR nResult = sheet.DoModal();
  DropConfirmedData();
  m_bSheetOpen = FALSE;
  bool bUpdateWanted = false;
  if (nResult == IDOK) {
    if (m_chain.IsPassUnderWay()) {
      // The edits stay in the lists in memory.
      MessageBox(LoadText(IDS_PASS_RUNNING), LoadText(IDS_PASS_RUNNING_CAPTION), MB_ICONEXCLAMATION);
    } else if (sheet.GetSubscriptionPage().Changed) {
      SaveAll();
      m_favorites.SortNewArrivalsFirst();
      bUpdateWanted = m_options.BootUpCheck != 0;
    }
  }
  // A pass that ended meanwhile is followed up first; it may have started the next pass.
  GoOnAfterDeferredEnd();
  if (bUpdateWanted && !m_chain.IsPassUnderWay())
    StartFavoritesUpdate(1);
  RedrawWindow();
  OpenDeferredXmlSource();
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
  m_chain.StopPass();
  SaveAll();
}

// The process ends here: no destructor of the panel, the frame or the application runs, and the
// pass's thread ends with it wherever it is.
void CTidelarkDemoDlg::OnDestroy() {
  CDialog::OnDestroy();
  m_chain.StopPass();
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
