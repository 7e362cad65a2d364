// The keyword page's search of the feed-directory service: the feeds its result pages advertise,
// from the first page and each further result page it links.
#pragma once

#include "classlib/collections.h"
#include "classlib/handle.h"
#include "classlib/strings.h"
#include "feedcore/servicesettings.h"
#include "feedcore/siteitem.h"

// The further result pages read after the first, and the results kept: a directory that links
// thousands of pages or lists millions of feeds costs no more than these.
constexpr int KEYWORD_SEARCH_MAX_FURTHER_PAGES = 10;
constexpr int KEYWORD_SEARCH_MAX_RESULTS = 1000;

// One search per object, on the calling thread; the service answers in EUC-JP. Each page's lines
// are read once: the feed and page links are taken from them before the next page is fetched.
class CKeywordSearch {
public:
  explicit CKeywordSearch(const CServiceSettings& services = CServiceSettings());
  virtual ~CKeywordSearch() = default;

  // FALSE when the service did not answer the first page with a page (no connection, a time
  // limit, another status): the search failed, which no results alone can tell.
  BOOL Search(const CString& strKeyword, int nCategory);
  // An index at or beyond the count gives a new default item.
  // From any thread: the search reads no more of the page under way and fetches no further one.
  void Cancel();
  CSiteItemRev2 GetResultAt(int nIndex) const;
  int GetResultCount() const;

  BOOL FetchPage(const CString& strAddress, const CString& strKeyword);
  void CollectFeedLinks();
  void CollectPageLinks(const CString& strKeyword);

  // The pieces between ASCII blanks, each in EUC-JP and percent-encoded, joined by "+".
  static CString EncodeKeyword(const CString& strKeyword);
  // Every byte as "%" and its upper-case hexadecimal value without a leading zero.
  static CString PercentEncode(const CString& strText);
  // The double-quoted value after name=, or "".
  static CString GetAttribute(LPCSTR lpszName, const CString& strTag);

private:
  CString m_strSearchPage;  // "http://<directory host>/search.html"
  CSiteArrayRev2 m_results;
  CMapStringToString m_pages;    // address -> address of each further result page
  CString m_strFeedLines;        // the kept lines with an alternate link, joined
  CString m_strPageLines;        // the kept lines with the search's "kw=" query, joined
  bool m_bLastPageRead = false;  // the last FetchPage read a page answered with status 200
  CHandle m_hCancelled{::CreateEventA(NULL, TRUE, FALSE, NULL)};
};
