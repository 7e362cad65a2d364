// The feed reader: loading and recognition, feed discovery in HTML pages, Last-Modified through
// HEAD requests, and the walk of a feed's items into articles.
#include "feedcore/rssutil.h"

#include <wininet.h>

#include <string>
#include <vector>

#include "classlib/internet.h"
#include "comsupport/combstr.h"
#include "net/address.h"
#include "net/httpget.h"
#include "feedcore/feeddate.h"
#include "feedcore/servicesettings.h"
#include "feedcore/stringutil.h"
#include "feedcore/xmlnode.h"
#include "resources/fixedtexts.h"

namespace {

// The RSS 1.0 namespace without its version segment "1.0/".
const char kRss10NamespaceStem[] = "http://purl.org/rss/";
// The first address and the pages discovery may go through after it.
const int kMaxOpenedAddresses = 4;
const int kFirstItemsCount = 5;
// What CString::Trim removes: blank, tab, CR, LF, VT, FF.
const wchar_t kWhiteSpace[] = L" \t\r\n\v\f";

enum class ItemField { Title, Description, Link, Date, Subject, Creator };

struct ElementRule {
  const char* name;  // lower case
  ItemField field;
};

const ElementRule kElementRules[] = {
    {"title", ItemField::Title},         {"description", ItemField::Description},
    {"content:encoded", ItemField::Description}, {"link", ItemField::Link},
    {"pubdate", ItemField::Date},        {"dc:date", ItemField::Date},
    {"dc:subject", ItemField::Subject},  {"category", ItemField::Subject},
    {"publisher", ItemField::Creator},   {"webmaster", ItemField::Creator},
    {"dc:creator", ItemField::Creator},
};

const ElementRule* RuleOf(const CString& strName) {
  for (const ElementRule& rule : kElementRules) {
    if (strName == rule.name) return &rule;
  }
  return nullptr;
}

bool BeginsWith(const CString& strText, LPCSTR lpszPrefix) {
  return strncmp(strText, lpszPrefix, strlen(lpszPrefix)) == 0;
}

bool IsValid(const COleDateTime& date) { return date.GetStatus() == COleDateTime::valid; }

bool IsLater(const COleDateTime& a, const COleDateTime& b) { return IsValid(a) && IsValid(b) && a > b; }

// Whole seconds; an invalid date copies as invalid.
void CopyWholeSeconds(COleDateTime& target, const COleDateTime& source) {
  if (!IsValid(source)) {
    target.SetStatus(COleDateTime::invalid);
    return;
  }
  target.SetDateTime(source.GetYear(), source.GetMonth(), source.GetDay(), source.GetHour(),
                     source.GetMinute(), source.GetSecond());
}

CString NodeName(IXMLDOMNode* pNode) {
  CString strName = XmlNodeName(pNode);
  strName.MakeLower();
  return strName;
}

// All descendant text without white space at either end. Trimmed before the conversion: a long
// description is then walked once, not again byte by byte for its double-byte characters.
CString TrimmedNodeText(IXMLDOMNode* pNode) {
  CComBSTR bstrText;
  if (FAILED(pNode->get_text(&bstrText)) || !bstrText) return CString();
  const wchar_t* pBegin = bstrText.m_str;
  const wchar_t* pEnd = pBegin + bstrText.Length();
  while (pBegin < pEnd && wcschr(kWhiteSpace, *pBegin)) ++pBegin;
  while (pEnd > pBegin && wcschr(kWhiteSpace, pEnd[-1])) --pEnd;
  return CString(pBegin, static_cast<int>(pEnd - pBegin));
}

// The page's text in the ANSI code page, decoded by the charset its server names.
CString PageText(const std::vector<BYTE>& body, const CString& strContentType) {
  const char* pBytes = reinterpret_cast<const char*>(body.data());
  int nSize = static_cast<int>(body.size());
  UINT nCodePage = CodePageOfEncoding(CharsetOfContentType(std::string(strContentType)));
  if (nCodePage == 0 || nCodePage == GetACP()) return CString(pBytes, nSize);
  int nWide = MultiByteToWideChar(nCodePage, 0, pBytes, nSize, NULL, 0);
  std::wstring wide(static_cast<size_t>(nWide), L'\0');
  MultiByteToWideChar(nCodePage, 0, pBytes, nSize, &wide[0], nWide);
  return CString(wide.c_str(), nWide);
}

// An alternate link whose title names RSS and that has an address.
bool IsRssAlternateLink(const CString& strTag) {
  if (CRssUtil::GetTagAttribute("rel", strTag) != "alternate") return false;
  if (MbFind(strTag, "title=\"", 0) < 0 || MbFind(strTag, "href=\"", 0) < 0) return false;
  CString strTitle = CRssUtil::GetTagAttribute("title", strTag);
  return MbFind(strTitle, "RSS", 0) >= 0 || MbFind(strTitle, "rss", 0) >= 0;
}

CString CombineUrl(LPCSTR lpszBase, LPCSTR lpszRelative) {
  char szUrl[INTERNET_MAX_URL_LENGTH];
  DWORD dwLength = sizeof(szUrl);
  if (!InternetCombineUrlA(lpszBase, lpszRelative, szUrl, &dwLength, ICU_NO_ENCODE)) return CString();
  return CString(szUrl);
}

bool IsTagSpace(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }

// The value of the xmlns="..." declaration among the attributes of the start tag that begins the
// text; "" when it has none.
CString DefaultNamespaceInStartTag(const CString& strXml) {
  const char* p = strXml;
  if (*p != '<') return CString();
  while (*p != '\0' && *p != '>' && *p != '/' && !IsTagSpace(*p)) ++p;
  for (;;) {
    while (IsTagSpace(*p)) ++p;
    const char* pName = p;
    while (*p != '\0' && *p != '=' && *p != '>' && *p != '/' && !IsTagSpace(*p)) ++p;
    const CString strName(pName, static_cast<int>(p - pName));
    while (IsTagSpace(*p)) ++p;
    if (strName.IsEmpty() || *p != '=') return CString();
    ++p;
    while (IsTagSpace(*p)) ++p;
    const char quote = *p;
    if (quote != '"' && quote != '\'') return CString();
    const char* pValue = ++p;
    while (*p != '\0' && *p != quote) ++p;
    if (*p == '\0') return CString();
    if (strName == "xmlns") return CString(pValue, static_cast<int>(p - pValue));
    ++p;
  }
}

// The absolute address of the first RSS alternate link of the page, or "" (also for a link that is
// not http or https).
CString AdvertisedFeedUrl(LPCSTR lpszPageUrl, const XmlUrlReply& page) {
  CString strPage = PageText(page.body, page.contentType.c_str());
  strPage.Remove('\r');
  strPage.Remove('\n');
  for (int nPos = 0;;) {
    int nStart = MbFind(strPage, "<link ", nPos);
    if (nStart < 0) return CString();
    int nClose = strPage.Find('>', nStart);
    nPos = nClose < 0 ? strPage.GetLength() : nClose + 1;
    CString strTag = strPage.Mid(nStart, nPos - nStart);
    if (!IsRssAlternateLink(strTag)) continue;
    CString strFeedUrl = CombineUrl(lpszPageUrl, CRssUtil::GetTagAttribute("href", strTag));
    return IsWebAddress(strFeedUrl) ? strFeedUrl : CString();
  }
}

bool Contains(const CStringArray& strings, const CString& str) {
  for (INT_PTR i = 0; i < strings.GetSize(); ++i) {
    if (strings[i] == str) return true;
  }
  return false;
}

}  // namespace

CRssUtil::CRssUtil(const CServiceSettings& services) : m_bLoopbackPictures(services.LoopbackMediaAllowed) {}

CRssUtil::~CRssUtil() = default;

BOOL CRssUtil::LoadDocument(BSTR bstrAddress) { return LoadAddress(CString(bstrAddress), NULL); }

BOOL CRssUtil::LoadAddress(const CString& strAddress, XmlUrlReply* pNotLoaded) {
  if (!m_pDocument && FAILED(CreateXmlDocument(&m_pDocument))) return FALSE;
  return LoadXmlDocument(m_pDocument, strAddress, FeedAgent, pNotLoaded) == S_OK;
}

BOOL CRssUtil::Open(BSTR bstrAddress) {
  CStringArray visited;
  return OpenFollowingPages(CString(bstrAddress), visited);
}

// A page that is no feed leads to the feed it advertises, through a few pages at most and never
// round a loop.
BOOL CRssUtil::OpenFollowingPages(const CString& strAddress, CStringArray& visited) {
  m_nFormat = 0;
  visited.Add(strAddress);
  // The page that did not load is read for its feed link as it came: it is not fetched again.
  XmlUrlReply page;
  if (LoadAddress(strAddress, &page)) return RecogniseDocument();
  if (visited.GetSize() >= kMaxOpenedAddresses || page.body.empty()) return FALSE;
  CString strFeedUrl = AdvertisedFeedUrl(strAddress, page);
  if (strFeedUrl.IsEmpty() || Contains(visited, strFeedUrl)) return FALSE;
  return OpenFollowingPages(strFeedUrl, visited);
}

// The root's own default namespace: its "xmlns" attribute where the DOM lists it. Wine's DOM does
// not list namespace declarations; a copy of the root without its children, written out, shows its
// start tag with them.
CString CRssUtil::DefaultNamespaceOf(IXMLDOMElement* pRoot) const {
  CString strNamespace = GetRootAttribute(pRoot, "xmlns");
  if (!strNamespace.IsEmpty()) return strNamespace;
  CComPtr<IXMLDOMNode> pCopy;
  CComBSTR bstrTag;
  if (FAILED(pRoot->cloneNode(VARIANT_FALSE, &pCopy)) || !pCopy || FAILED(pCopy->get_xml(&bstrTag)) || !bstrTag) {
    return CString();
  }
  return DefaultNamespaceInStartTag(CString(bstrTag.m_str));
}

BOOL CRssUtil::RecogniseDocument() {
  CComPtr<IXMLDOMElement> pRoot;
  if (FAILED(m_pDocument->get_documentElement(&pRoot)) || !pRoot) return FALSE;
  CString strName = NodeName(pRoot);
  if (strName == "rss") {
    m_nFormat = FEED_FORMAT_RSS;
  } else if (strName == "rdf:rdf" && BeginsWith(DefaultNamespaceOf(pRoot), kRss10NamespaceStem)) {
    m_nFormat = FEED_FORMAT_RDF;
  }
  return m_nFormat != 0;
}

CString CRssUtil::GetRootAttribute(IXMLDOMElement* pElement, LPCSTR lpszName) const {
  CComPtr<IXMLDOMNamedNodeMap> pAttributes;
  long nCount = 0;
  if (FAILED(pElement->get_attributes(&pAttributes)) || !pAttributes ||
      FAILED(pAttributes->get_length(&nCount))) {
    return CString();
  }
  for (long i = 0; i < nCount; ++i) {
    CComPtr<IXMLDOMNode> pAttribute;
    if (FAILED(pAttributes->get_item(i, &pAttribute)) || !pAttribute) continue;
    if (NodeName(pAttribute) == lpszName) return XmlNodeText(pAttribute);
  }
  return CString();
}

CString CRssUtil::DiscoverFeedUrl(LPCSTR lpszPageUrl) const {
  if (!IsWebAddress(lpszPageUrl)) return CString();
  CHttpGet get(FeedAgent, HTTP_DOCUMENT_CAP);
  XmlUrlReply page;
  if (get.Open(lpszPageUrl) != S_OK || get.GetStatus() != HTTP_STATUS_OK || FAILED(get.ReadBody(page.body))) {
    return CString();
  }
  page.contentType = get.GetHeader(HTTP_QUERY_CONTENT_TYPE);
  return AdvertisedFeedUrl(lpszPageUrl, page);
}

COleDateTime CRssUtil::GetLastModified(LPCSTR lpszUrl) const {
  COleDateTime dtModified;
  dtModified.SetStatus(COleDateTime::invalid);
  DWORD dwService = 0;
  CString strServer, strObject;
  INTERNET_PORT nPort = 0;
  if (!AfxParseURL(lpszUrl, dwService, strServer, strObject, nPort) ||
      dwService != AFX_INET_SERVICE_HTTP) {
    return dtModified;
  }
  CHttpGet head(FeedAgent, 0);
  SYSTEMTIME stModified;
  if (head.Open(lpszUrl, CHttpGet::VERB_HEAD) == S_OK && head.GetStatus() >= 200 && head.GetStatus() <= 299 &&
      head.GetHeaderTime(HTTP_QUERY_LAST_MODIFIED, stModified)) {
    dtModified = COleDateTime(stModified);
  }
  return dtModified;
}

BOOL CRssUtil::CheckModified(LPCSTR lpszUrl, COleDateTime& dtStored) const {
  COleDateTime dtServer = GetLastModified(lpszUrl);
  if (IsValid(dtStored) && IsValid(dtServer) && dtStored >= dtServer) return FALSE;
  dtStored = dtServer;
  return TRUE;
}

void CRssUtil::UpdateBaseUrl(const CString& strAddress) {
  if (BeginsWith(strAddress, "http:") || BeginsWith(strAddress, "https:")) {
    m_strBaseUrl = strAddress.Left(strAddress.ReverseFind('/') + 1);
    return;
  }
  int nSlash = MbReverseFindChar(strAddress, '\\');
  if (nSlash >= 0) m_strBaseUrl = strAddress.Left(nSlash + 1);
}

BOOL CRssUtil::FetchSite(HWND hWnd, LPCSTR lpszAddress, CSiteItemRev2* pSite, CFeedArray& array,
                         int nCap, BOOL bNotify, BOOL bNewerOnly) {
  if (!hWnd || !pSite) return FALSE;
  COleDateTime dtModified = pSite->LastModified;
  CheckModified(lpszAddress, dtModified);
  if (IsLater(dtModified, pSite->LastModified)) CopyWholeSeconds(pSite->LastModified, dtModified);
  if (!Open(CComBSTR(lpszAddress))) return FALSE;
  UpdateBaseUrl(lpszAddress);
  CopyWholeSeconds(pSite->LastModified, dtModified);

  CComPtr<IXMLDOMNodeList> pItems;
  long nCount = 0;
  if (FAILED(m_pDocument->getElementsByTagName(CComBSTR(L"item"), &pItems)) || !pItems ||
      FAILED(pItems->get_length(&nCount))) {
    return FALSE;
  }
  long nRead = nCount;
  if (IsPathUnderFolder(pSite->Path, NewArrivalsFolder)) {
    nRead = nCount < 1 ? nCount : 1;
  } else if (nCap != -1 && nCount >= nCap) {
    nRead = nCap;
  }

  COleDateTime dtNewest(1970, 1, 1, 0, 0, 0);
  for (long i = 0; i < nRead; ++i) {
    CComPtr<IXMLDOMNode> pNode;
    if (FAILED(pItems->get_item(i, &pNode)) || !pNode) break;
    CFeedItem item;
    WalkItem(pNode, item);
    if (array.Contains(item)) continue;
    if (IsLater(item.Date, dtNewest)) dtNewest = item.Date;
    item.SiteName = pSite->Name;
    item.SiteUrl = pSite->Url;
    item.SitePath = pSite->Path;
    item.SiteId = pSite->SiteId;
    if (bNewerOnly && !IsLater(item.Date, pSite->NewestItemDate)) continue;
    array.Add(item);
    if (bNotify && array.GetSize() == kFirstItemsCount) SendMessage(hWnd, WM_FEED_FIRST_ITEMS, 0, 0);
  }
  if (IsLater(dtNewest, pSite->NewestItemDate)) pSite->NewestItemDate = dtNewest;
  return TRUE;
}

void CRssUtil::WalkItem(IXMLDOMNode* pNode, CFeedItem& item) { WalkItemFrom(pNode, item, 1); }

// Real items nest a handful of levels; deeper elements of a hostile one are not read, so the
// recursion never runs the worker's stack out.
void CRssUtil::WalkItemFrom(IXMLDOMNode* pNode, CFeedItem& item, int nDepth) {
  MapElement(pNode, item);
  if (nDepth >= kMaxItemDepth) return;
  CComPtr<IXMLDOMNode> pChild;
  pNode->get_firstChild(&pChild);
  while (pChild) {
    DOMNodeType type;
    if (SUCCEEDED(pChild->get_nodeType(&type)) && type == NODE_ELEMENT) WalkItemFrom(pChild, item, nDepth + 1);
    CComPtr<IXMLDOMNode> pNext;
    pChild->get_nextSibling(&pNext);
    pChild.Attach(pNext.Detach());
  }
}

void CRssUtil::MapElement(IXMLDOMNode* pNode, CFeedItem& item) {
  const ElementRule* pRule = RuleOf(NodeName(pNode));
  if (!pRule) return;
  CString strText = TrimmedNodeText(pNode);
  if (strText.IsEmpty()) return;
  switch (pRule->field) {
    case ItemField::Title: item.Title = strText; break;
    case ItemField::Description: CleanDescription(strText, item); break;
    case ItemField::Link: item.Link = strText; break;
    case ItemField::Date: ParseFeedDate(item.Date, strText); break;
    case ItemField::Subject: item.Subject = strText; break;
    case ItemField::Creator: item.Creator = strText; break;
  }
}
