// The update pass: on a thread of its own, fetches every feed entry of a site list into a result
// article list, runs every keyword entry's blog search, and writes the fetched entries back.
#pragma once

#include <windows.h>

#include "feedcore/feeditem.h"
#include "feedcore/listlock.h"
#include "feedcore/servicesettings.h"
#include "feedcore/siteitem.h"
#include "feedcore/workthread.h"

class CRssUtil;

constexpr UINT WM_FEED_UPDATE_DONE = 0xC35;
constexpr UINT WM_NEW_ARRIVALS_DONE = 0xC36;

// The lists a pass uses are shared with the UI thread: whoever touches them while a pass may run
// holds GetListLock(). The pass walks a copy of its site list taken at its start and writes each
// fetched entry's two dates back into the entry that has its path then, so edits made meanwhile
// are kept; articles reach the result list in batches, always before WM_FEED_FIRST_ITEMS.
class CUpdateCheckThread : public CWorkThread {
public:
  explicit CUpdateCheckThread(const CServiceSettings& services = CServiceSettings());
  ~CUpdateCheckThread() override;

  // The fields of the next pass. Like the message setters, this first lets a previous thread end.
  void SetPass(CSiteArrayRev2* pSiteList, CSiteArrayRev2* pSecondList, CFeedArray* pResults,
               BYTE bNewerOnly, int nCap);
  CSharedListLock& GetListLock() { return m_listLock; }

  // A keyword entry's blog search, read as a feed into pResults; FALSE when nothing was searched.
  BOOL SearchKeyword(CSiteItemRev2 site, CFeedArray* pResults);
  // Every byte as "%" and its upper-case hexadecimal value without a leading zero.
  static CString EncodeKeyword(const CString& strText);
  // The address of a keyword entry's search; "" for a service outside 0-7.
  CString MakeSearchAddress(const CSiteItemRev2& site) const;
  // "<temporary folder>search.xml".
  static CString GetReplyPath();

protected:
  void Run() override;
  void OnEnd() override;

private:
  // The window the pass's fetches notify: a message-only window of the worker thread.
  static LRESULT CALLBACK RelayWindowProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam);
  void OnFirstItems();
  void RunPassCatchingAll();
  void RunPass();
  void UpdateFeedEntry(CRssUtil& rss, CSiteItemRev2 site, int nIndex);
  bool IsHiddenNewArrival(const CSiteItemRev2& site);
  void WriteBackDates(const CSiteItemRev2& site, int nIndex);
  void PublishArticles();
  HWND GetFetchWindow() const;

  CServiceSettings m_services;
  CSiteArrayRev2* m_pSiteList = NULL;
  CSiteArrayRev2* m_pSecondList = NULL;
  CFeedArray* m_pResults = NULL;
  BYTE m_bNewerOnly = 0;
  int m_nCap = 0;

  CSharedListLock m_listLock;
  // Worker thread only: the pass's own copy of the result list, which the fetches fill, and how
  // much of it the shared list has received.
  CFeedArray m_passResults;
  int m_nPublished = 0;
  HWND m_hRelayWnd = NULL;
};
