#include "feedcore/updatecheckthread.h"

#include "feedcore/rssutil.h"
#include "net/httpget.h"

#include "classlib/exceptions.h"
#include "comsupport/comscope.h"

namespace {

const char kRelayClassName[] = "TidelarkFetchRelay";

bool RegisterRelayClass(WNDPROC pfnWndProc) {
  static const bool registered = [pfnWndProc] {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = pfnWndProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = kRelayClassName;
    return RegisterClassA(&wc) != 0;
  }();
  return registered;
}

bool IsKeywordEntry(int nKind) { return nKind != SITE_KIND_RSS && (nKind & SITE_KIND_FOLDER) == 0; }

}  // namespace

CUpdateCheckThread::CUpdateCheckThread(const CServiceSettings& services) : m_services(services) {}

// The fetches of a pass notify this window of the worker thread, which hands the new articles to
// the shared list before the notice goes on to the UI thread. The object comes with WM_NCCREATE.
LRESULT CALLBACK CUpdateCheckThread::RelayWindowProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam) {
  if (nMessage == WM_NCCREATE) {
    CREATESTRUCTA* pCreate = reinterpret_cast<CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pCreate->lpCreateParams));
  } else if (nMessage == WM_FEED_FIRST_ITEMS) {
    auto* pThread = reinterpret_cast<CUpdateCheckThread*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
    if (pThread) pThread->OnFirstItems();
    return 0;
  }
  return DefWindowProcA(hWnd, nMessage, wParam, lParam);
}

// The pass must end before this object's own members go.
CUpdateCheckThread::~CUpdateCheckThread() { WaitForEnd(); }

void CUpdateCheckThread::SetPass(CSiteArrayRev2* pSiteList, CSiteArrayRev2* pSecondList,
                                 CFeedArray* pResults, BYTE bNewerOnly, int nCap) {
  WaitForEnd();
  m_pSiteList = pSiteList;
  m_pSecondList = pSecondList;
  m_pResults = pResults;
  m_bNewerOnly = bNewerOnly;
  m_nCap = nCap;
}

void CUpdateCheckThread::Run() {
  CComScope com;
  PostNotify(GetStartMessage());
  // The state stays as it is: a stop asked for since the start must not be lost.
  if (RegisterRelayClass(RelayWindowProc)) {
    m_hRelayWnd = CreateWindowExA(0, kRelayClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL,
                                  GetModuleHandleA(NULL), this);
  }
  if (m_hRelayWnd) {
    RunPassCatchingAll();
    DestroyWindow(m_hRelayWnd);
    m_hRelayWnd = NULL;
  }
  SetState(WTS_FINISHED);
}

// Whatever a site's reply or file does to the pass, the pass ends as a finished one and the
// program goes on: nothing thrown on this thread may end the process.
void CUpdateCheckThread::RunPassCatchingAll() {
  // After a stop request the pass sends no further request, so the next pass waits for at most
  // the one under way, which its deadline bounds.
  CHttpStopScope stopScope(GetStopEvent());
  try {
    RunPass();
  } catch (CException* e) {
    e->Delete();
  } catch (...) {
  }
  m_passResults.RemoveAll();
}

// A pass stopped before its run began ends finished as well, and so posts its end message: the
// panel's register button and the new-arrivals-then-favourites chain wait for it.
void CUpdateCheckThread::OnEnd() { SetState(WTS_FINISHED); }

void CUpdateCheckThread::RunPass() {
  if (!m_pSiteList || !m_pResults) return;
  CArray<CSiteItemRev2, const CSiteItemRev2&> sites;
  {
    CSharedListGuard guard(m_listLock);
    int nCount = m_pSiteList->GetCount();
    sites.SetSize(nCount);
    for (int i = 0; i < nCount; ++i) sites[i] = m_pSiteList->GetAt(i);
    m_passResults = *m_pResults;
    m_nPublished = m_passResults.GetSize();
  }
  CRssUtil rss(m_services);
  for (int i = 0; i < sites.GetSize(); ++i) {
    if (GetState() == WTS_STOP_REQUESTED) break;
    const CSiteItemRev2& site = sites[i];
    if (site.Kind == SITE_KIND_RSS) {
      UpdateFeedEntry(rss, site, i);
    } else if (IsKeywordEntry(site.Kind)) {
      SearchKeyword(site, &m_passResults);
      PublishArticles();
    }
  }
}

void CUpdateCheckThread::UpdateFeedEntry(CRssUtil& rss, CSiteItemRev2 site, int nIndex) {
  COleDateTime dtModified;  // 0: any date the server gives is taken
  rss.CheckModified(site.Url, dtModified);
  site.LastModified = dtModified;
  if (IsHiddenNewArrival(site)) return;
  bool bNewArrivalsPass = GetEndMessage() == WM_NEW_ARRIVALS_DONE;
  int nCap = bNewArrivalsPass ? -1 : (IsPathUnderFolder(site.Path, NewArrivalsFolder) ? 1 : m_nCap);
  BOOL bNotify = bNewArrivalsPass ? FALSE : TRUE;
  BOOL bNewerOnly = bNewArrivalsPass ? FALSE : m_bNewerOnly;
  rss.FetchSite(m_hRelayWnd, site.Url, &site, m_passResults, nCap, bNotify, bNewerOnly);
  PublishArticles();
  WriteBackDates(site, nIndex);
}

bool CUpdateCheckThread::IsHiddenNewArrival(const CSiteItemRev2& site) {
  if (!m_pSecondList || !IsPathUnderFolder(site.Path, NewArrivalsFolder)) return false;
  CSharedListGuard guard(m_listLock);
  int nFound = m_pSecondList->FindByNameAndUrl(site);
  return nFound >= 0 && m_pSecondList->GetAt(nFound).Hidden == 1;
}

// The entry may have moved, changed or gone while the site was fetched: only the dates of the
// entry that has the site's path and address now are updated.
void CUpdateCheckThread::WriteBackDates(const CSiteItemRev2& site, int nIndex) {
  CSharedListGuard guard(m_listLock);
  if (m_pSiteList->GetAt(nIndex).Path != site.Path) nIndex = m_pSiteList->FindByPath(site.Path);
  if (nIndex < 0) return;
  CSiteItemRev2 current = m_pSiteList->GetAt(nIndex);
  if (current.Url != site.Url) return;
  current.LastModified = site.LastModified;
  current.NewestItemDate = site.NewestItemDate;
  m_pSiteList->SetAt(nIndex, current);
}

void CUpdateCheckThread::PublishArticles() {
  CSharedListGuard guard(m_listLock);
  for (int i = m_nPublished; i < m_passResults.GetSize(); ++i) m_pResults->Add(m_passResults.GetAt(i));
  m_nPublished = m_passResults.GetSize();
}

void CUpdateCheckThread::OnFirstItems() {
  PublishArticles();
  if (GetNotifyWindow()) SendMessageA(GetNotifyWindow(), WM_FEED_FIRST_ITEMS, 0, 0);
}

HWND CUpdateCheckThread::GetFetchWindow() const { return m_hRelayWnd ? m_hRelayWnd : GetNotifyWindow(); }
