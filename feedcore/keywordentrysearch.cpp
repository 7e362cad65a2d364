// The keyword entries' standing searches: the query sent to one of the eight blog-search services,
// the answer saved as "search.xml" in the temporary folder and read like a feed.
#include "feedcore/keywordsearch.h"
#include "feedcore/rssutil.h"
#include "feedcore/stringutil.h"
#include "feedcore/updatecheckthread.h"
#include "net/httpget.h"
#include "resources/fixedtexts.h"

namespace {

// Services 1 to 6, each with one %s for the keyword.
const char* const kBlogSearchQueries[] = {
    "/search/search.php?status=select&tg=all&st=time&dc=30&dp=all&bu=&ts=all&MT=%s&da=all&rss=1",
    "/search/so-net_search.php?status=select&MT=%s&tg=all&da=all&st=time&dp=all&ts=all&dc=30&bu=&rss=1",
    "/search/blogzine_search.php?status=select&MT=%s&tg=all&da=all&st=time&dp=all&ts=blogzine&dc=10&bu=&rss=1",
    "/search?os=rss&q=%s&sf=&start=0",
    "/app/search2.rdf?q=%s",
    "/search.cgi?text=%s&t=rss",
};

}  // namespace

CString CUpdateCheckThread::EncodeKeyword(const CString& strText) { return CKeywordSearch::PercentEncode(strText); }

CString CUpdateCheckThread::GetReplyPath() {
  char szTemp[MAX_PATH] = "";
  GetTempPathA(MAX_PATH, szTemp);
  CString strPath;
  strPath.Format("%ssearch.xml", szTemp);
  return strPath;
}

CString CUpdateCheckThread::MakeSearchAddress(const CSiteItemRev2& site) const {
  if (site.SearchSite < 0 || site.SearchSite >= BLOG_SEARCH_SERVICE_COUNT) return CString();
  CString strAddress = "http://" + m_services.BlogSearchHosts[site.SearchSite];
  CString strKeyword = site.Name;
  if (site.SearchSite == 7) {
    strKeyword.Replace(FullWidthSpace, " ");
    AnsiToUtf8(strKeyword);
    strKeyword = EncodeKeyword(strKeyword);
    strKeyword.Replace("%20", "+");
    return strAddress + "/results.aspx?q=" + strKeyword + "+site%3a" + m_services.RestrictedBlogHost +
           "&format=rss&FORM=RSRE";
  }
  SjisToEuc(strKeyword);
  strKeyword = EncodeKeyword(strKeyword);
  CString strQuery;
  if (site.SearchSite == 0) {
    int nCategory = (site.Kind >> 8) & 0xFF;
    if (nCategory == 0) {
      strQuery.Format("/rss/?k=srch_headline&n=30&kw=%s", strKeyword);
    } else {
      strQuery.Format("/rss/?k=srch_headline&c=%d&n=30&kw=%s", nCategory, strKeyword);
    }
  } else {
    strKeyword.Replace("%20", "+");
    strQuery.Format(kBlogSearchQueries[site.SearchSite - 1], strKeyword);
  }
  return strAddress + strQuery;
}

BOOL CUpdateCheckThread::SearchKeyword(CSiteItemRev2 site, CFeedArray* pResults) {
  if (site.Name.IsEmpty() || !pResults) return FALSE;
  CString strAddress = MakeSearchAddress(site);
  if (strAddress.IsEmpty()) return FALSE;
  CString strPath = GetReplyPath();
  CHttpGet get(BlogSearchAgent, HTTP_DOCUMENT_CAP);
  if (get.Open(strAddress) != S_OK || get.GetStatus() != HTTP_STATUS_OK) return FALSE;
  // A file left by an earlier search holds another keyword's answer: it is never read here.
  if (FAILED(get.SaveBody(strPath))) return FALSE;
  CRssUtil rss(m_services);
  rss.FetchSite(GetFetchWindow(), strPath, &site, *pResults, m_nCap, TRUE, TRUE);
  return TRUE;
}
