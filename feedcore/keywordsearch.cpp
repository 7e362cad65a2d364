/*
 * Searches a directory site over HTTP for a keyword and gathers the feeds its result pages
 * advertise. Search encodes the keyword, has FetchPage sort the useful lines of a page into two
 * string members, and then runs the two Collect methods, which empty those strings into the result
 * list and the page map. The further pages go through the same steps, so each fetch must be
 * followed by both collectors before the next. Text is Shift-JIS in memory and EUC-JP on the wire.
 */
#include "feedcore/keywordsearch.h"

#include <cstring>
#include <string>
#include <vector>

#include "feedcore/rssutil.h"
#include "feedcore/sjistext.h"
#include "feedcore/stringutil.h"
#include "net/address.h"
#include "net/httpget.h"
#include "resources/fixedtexts.h"

CKeywordSearch::CKeywordSearch(const CServiceSettings& services)
    : m_strSearchPage("http://" + services.DirectoryHost + "/search.html") {
  m_pages.InitHashTable(10);
}

CString CKeywordSearch::PercentEncode(const CString& strText) {
  return PercentEncodeEveryByte(std::string(strText.GetString(), strText.GetLength())).c_str();
}

// Runs of blanks leave empty pieces, which are skipped: "a  b" becomes "%61+%62". The "+" is put
// in after encoding, since PercentEncode would turn it into "%2B".
CString CKeywordSearch::EncodeKeyword(const CString& strKeyword) {
  CString strEncoded;
  for (int nStart = 0; nStart < strKeyword.GetLength();) {
    int nBlank = MbFindCounted(strKeyword, " ", nStart);
    int nEnd = nBlank < 0 ? strKeyword.GetLength() : nBlank;
    CString strPiece = strKeyword.Mid(nStart, nEnd - nStart);
    nStart = nEnd + 1;
    if (strPiece.IsEmpty()) continue;
    SjisToEuc(strPiece);
    if (!strEncoded.IsEmpty()) strEncoded += '+';
    strEncoded += PercentEncode(strPiece);
  }
  return strEncoded;
}

CString CKeywordSearch::GetAttribute(LPCSTR lpszName, const CString& strTag) {
  return CRssUtil::GetTagAttribute(lpszName, strTag);
}

void CKeywordSearch::Cancel() { ::SetEvent(m_hCancelled); }

// Only the line buffers are emptied here. Results, pages and a set cancel event stay as they are,
// so a second search needs a new object.
BOOL CKeywordSearch::Search(const CString& strKeyword, int nCategory) {
  const CHttpStopScope stopScope(m_hCancelled);
  m_strFeedLines.Empty();
  m_strPageLines.Empty();
  CString strEncoded = EncodeKeyword(strKeyword);
  CString strAddress;
  if (nCategory < 1) {
    strAddress.Format("%s?ct=&kw=%s", m_strSearchPage, strEncoded);
  } else {
    strAddress.Format("%s?ct=%d&kw=%s", m_strSearchPage, nCategory, strEncoded);
  }
  // FetchPage also returns TRUE for a status other than 200, hence the second test. The answer is
  // kept now because each later FetchPage overwrites m_bLastPageRead.
  const BOOL bAnswered = FetchPage(strAddress, strEncoded) && m_bLastPageRead;
  CollectFeedLinks();
  CollectPageLinks(strEncoded);

  // The pages are taken out of the map before any is read: reading one may add to the map.
  CStringArray pages;
  for (POSITION pos = m_pages.GetStartPosition(); pos != NULL;) {
    CString strKey, strPage;
    m_pages.GetNextAssoc(pos, strKey, strPage);
    pages.Add(strPage);
  }
  // The event is manual-reset, so this zero-length wait does not clear a cancellation. Pages that
  // enter the map during this loop are not fetched.
  for (INT_PTR i = 0; i < pages.GetSize() && ::WaitForSingleObject(m_hCancelled, 0) == WAIT_TIMEOUT; ++i) {
    FetchPage(pages[i], pages[i]);
    CollectFeedLinks();
    CollectPageLinks(pages[i]);
  }
  return bAnswered;
}

CSiteItemRev2 CKeywordSearch::GetResultAt(int nIndex) const { return m_results.GetAt(nIndex); }

int CKeywordSearch::GetResultCount() const { return m_results.GetCount(); }

BOOL CKeywordSearch::FetchPage(const CString& strAddress, const CString& strKeyword) {
  m_bLastPageRead = false;
  if (strAddress.IsEmpty() || strKeyword.IsEmpty()) return FALSE;
  CHttpGet get(DirectoryAgent, HTTP_DOCUMENT_CAP);
  if (get.Open(strAddress) != S_OK) return FALSE;
  if (get.GetStatus() != HTTP_STATUS_OK) return TRUE;
  std::vector<BYTE> page;
  if (FAILED(get.ReadBody(page))) return FALSE;
  m_bLastPageRead = true;
  CString strQuery = "kw=" + strKeyword;
  const char* pText = reinterpret_cast<const char*>(page.data());
  const char* pEnd = pText + page.size();
  // The body is not NUL-terminated, so lines are bounded by pEnd; a last line without a line feed
  // still counts.
  for (const char* pLine = pText; pLine < pEnd;) {
    const char* pFeed = static_cast<const char*>(memchr(pLine, '\n', static_cast<size_t>(pEnd - pLine)));
    const char* pLineEnd = pFeed != nullptr ? pFeed : pEnd;
    CString strLine(pLine, static_cast<int>(pLineEnd - pLine));
    pLine = pLineEnd + 1;
    strLine.TrimRight('\r');
    if (MbFindCounted(strLine, "<rdf:RDF", 0) >= 0) break;
    // A line that holds both an alternate link and the query is kept for its feeds only.
    if (MbFindCounted(strLine, "<link rel=\"alternate", 0) >= 0) {
      m_strFeedLines += strLine;
    } else if (MbFindCounted(strLine, strQuery, 0) >= 0) {
      m_strPageLines += strLine;
    }
  }
  return TRUE;
}

void CKeywordSearch::CollectFeedLinks() {
  CString strText = m_strFeedLines;
  m_strFeedLines.Empty();  // taken: the next page's lines are new
  EucToSjis(strText);
  for (int nStart = 0; m_results.GetCount() < KEYWORD_SEARCH_MAX_RESULTS;) {
    // '>' is 0x3E, below the Shift-JIS trail bytes, which start at 0x40, so a plain search cannot
    // cut a character in half. Text after the last '>' is dropped.
    int nClose = strText.Find('>', nStart);
    if (nClose < 0) break;
    CString strTag = strText.Mid(nStart, nClose + 1 - nStart);
    nStart = nClose + 1;
    CSiteItemRev2 site;
    site.Name = SiteNameFromOutside(GetAttribute("title", strTag));
    site.Url = GetAttribute("href", strTag);
    // A remote page's address becomes a favourite: never a local path, a share or another scheme.
    if (IsWebAddress(site.Url)) m_results.Add(site);
  }
}

// Each occurrence of the query gives the first href value from just after the occurrence before
// it on: the text is walked once, the next href found again only once the walk has passed it.
void CKeywordSearch::CollectPageLinks(const CString& strKeyword) {
  const CString strText = m_strPageLines;
  m_strPageLines.Empty();
  const CString strQuery = "kw=" + strKeyword;
  const CString strHrefOpening = "href=\"";
  int nHref = -2;  // not looked for yet
  for (int nFrom = 0; m_pages.GetCount() < KEYWORD_SEARCH_MAX_FURTHER_PAGES;) {
    const int nFound = MbFindCounted(strText, strQuery, nFrom);
    if (nFound < 0) break;
    // -1 means no href is left, so the text is not searched again. With nHref at 3 and nFrom at 11
    // the old href is behind the walk and the next is looked for from 11.
    if (nHref != -1 && nHref < nFrom) nHref = MbFind(strText, strHrefOpening, nFrom);
    CString strHref;
    if (nHref >= 0) {
      const int nValue = nHref + strHrefOpening.GetLength();
      const int nEnd = strText.Find('"', nValue);
      if (nEnd >= 0) strHref = strText.Mid(nValue, nEnd - nValue);
    }
    const CString strPage = m_strSearchPage + strHref;
    // Keyed by address, so a page linked twice takes one place under the limit.
    m_pages.SetAt(strPage, strPage);
    if (nHref < 0) break;  // every further occurrence gives this same page
    nFrom = nFound + 1;
  }
}
