// The feed reader: loading and recognition, feed discovery in HTML pages, Last-Modified through
// HEAD requests, and the walk of a feed's items into articles.
#include "feedcore/rssutil.h"

#include <wininet.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "classlib/internet.h"
#include "comsupport/combstr.h"
#include "comsupport/comvariant.h"
#include "net/address.h"
#include "net/httpget.h"
#include "feedcore/feeddate.h"
#include "feedcore/servicesettings.h"
#include "feedcore/sjistext.h"
#include "feedcore/xmlnode.h"
#include "resources/fixedtexts.h"

namespace {

// The RSS 1.0 namespace without its version segment "1.0/".
const char kRss10NamespaceStem[] = "http://purl.org/rss/";
// The first address and the pages discovery may go through after it.
const int kMaxOpenedAddresses = 4;
const int kFirstItemsCount = 5;
// The most articles a reading makes room for at once: a document's count of nodes, whatever they
// are, never makes the list hold more room than this ahead of its articles.
const long kMostArticlesExpected = 1 << 14;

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

// The first letters are compared before the run time is called: most names differ there.
const ElementRule* RuleOf(const char* pszLowerName) {
  for (const ElementRule& rule : kElementRules) {
    if (pszLowerName[0] == rule.name[0] && strcmp(pszLowerName, rule.name) == 0) return &rule;
  }
  return nullptr;
}

// The rule of an element named bstrName, its ASCII letters in either case. An ASCII name is folded
// as it stands, with no conversion for each of a feed's elements; any other name is compared as
// its text in the code page, as every name was.
const ElementRule* RuleOfName(const CComBSTR& bstrName) {
  const size_t kLongestRule = 15;
  char lower[kLongestRule + 1];
  const UINT nLength = bstrName.Length();
  for (UINT i = 0; i < nLength; ++i) {
    const wchar_t ch = bstrName.m_str[i];
    if (ch >= 0x80) {
      CString strName(bstrName.m_str);
      strName.MakeLower();
      return RuleOf(strName);
    }
    if (i < kLongestRule) lower[i] = static_cast<char>(ch >= L'A' && ch <= L'Z' ? ch - L'A' + 'a' : ch);
  }
  if (nLength > kLongestRule) return nullptr;
  lower[nLength] = '\0';
  return RuleOf(lower);
}

bool IsItemName(const CComBSTR& bstrName) {
  const wchar_t* p = bstrName.m_str;
  return p != nullptr && p[0] == L'i' && wcscmp(p, L"item") == 0;
}

// The nodes beside an item, itself among them: no fewer than the items there (the white space
// between them counts too), and told by the DOM without a walk. 0 when it cannot tell.
long NodesBeside(IXMLDOMNode* pItem) {
  CComPtr<IXMLDOMNode> pParent;
  CComPtr<IXMLDOMNodeList> pSiblings;
  long nNodes = 0;
  if (FAILED(pItem->get_parentNode(&pParent)) || !pParent || FAILED(pParent->get_childNodes(&pSiblings)) ||
      !pSiblings || FAILED(pSiblings->get_length(&nNodes)))
    return 0;
  return nNodes;
}

// Where the walk goes below an element: its first child element (null when it has none), and
// its text node when that is its only child (null otherwise).
struct ElementChildren {
  CComPtr<IXMLDOMNode> pFirstElement;
  CComPtr<IXMLDOMNode> pOnlyText;
};

ElementChildren ChildrenOf(IXMLDOMNode* pNode) {
  ElementChildren children;
  CComPtr<IXMLDOMNode> pChild;
  pNode->get_firstChild(&pChild);
  for (bool bFirst = true; pChild; bFirst = false) {
    DOMNodeType type;
    if (FAILED(pChild->get_nodeType(&type))) type = NODE_INVALID;
    if (type == NODE_ELEMENT) {
      children.pFirstElement = std::move(pChild);
      break;
    }
    CComPtr<IXMLDOMNode> pNext;
    pChild->get_nextSibling(&pNext);
    if (bFirst && !pNext && (type == NODE_TEXT || type == NODE_CDATA_SECTION)) children.pOnlyText = std::move(pChild);
    pChild = std::move(pNext);
  }
  return children;
}

// The first element among pNode and the siblings after it; null when there is none.
CComPtr<IXMLDOMNode> FirstElementFrom(CComPtr<IXMLDOMNode> pNode) {
  while (pNode) {
    DOMNodeType type;
    if (SUCCEEDED(pNode->get_nodeType(&type)) && type == NODE_ELEMENT) return pNode;
    CComPtr<IXMLDOMNode> pNext;
    pNode->get_nextSibling(&pNext);
    pNode.Attach(pNext.Detach());
  }
  return pNode;
}

// Every element of the tree under pTop, pTop included, in document order and without recursion,
// so that no depth a document holds runs the worker's stack out: onEnter(node, name, only text
// child or null, depth) as the walk reaches an element (pTop at depth 1), onLeave(depth) once it
// is past its children. Either ends the walk by answering false. Nodes are handed on by moving
// their pointers: each reference counted is a call into the DOM.
template <class OnEnter, class OnLeave>
void WalkElements(IXMLDOMNode* pTop, OnEnter onEnter, OnLeave onLeave) {
  std::vector<CComPtr<IXMLDOMNode>> entered;
  CComPtr<IXMLDOMNode> pNode(pTop);
  for (;;) {
    CComBSTR bstrName;
    if (FAILED(pNode->get_nodeName(&bstrName))) bstrName.Empty();
    ElementChildren children = ChildrenOf(pNode);
    if (!onEnter(pNode.p, bstrName, children.pOnlyText.p, static_cast<int>(entered.size()) + 1)) return;
    entered.push_back(std::move(pNode));
    pNode = std::move(children.pFirstElement);
    while (!pNode) {
      CComPtr<IXMLDOMNode> pLeft = std::move(entered.back());
      entered.pop_back();
      if (!onLeave(static_cast<int>(entered.size()) + 1) || entered.empty()) return;
      CComPtr<IXMLDOMNode> pNext;
      pLeft->get_nextSibling(&pNext);
      pNode = FirstElementFrom(std::move(pNext));
    }
  }
}

// An article whose item the walk has entered: the item's depth in the document and whether the
// walk has left it. Made in its place in the reading's vector.
struct ItemInReading {
  explicit ItemInReading(int depth) : nDepth(depth) {}
  CFeedItem item;
  int nDepth;
  bool bLeft = false;
};

// The items entered and not yet taken, in document order. A nested item is done before the one
// around it, so an item left waits until those before it are taken; then the walk has left every
// item after it too, and the vector, kept for the feed's next items, is emptied: an item costs no
// allocation of its own.
class ItemsInReading {
public:
  bool IsEmpty() const { return m_nFirst == m_items.size(); }
  void Enter(int nDepth) { m_items.emplace_back(nDepth); }

  // Each item entered and not yet left.
  template <class OnOpen>
  void ForEachOpen(OnOpen onOpen) {
    for (size_t i = m_nFirst; i < m_items.size(); ++i) {
      if (!m_items[i].bLeft) onOpen(m_items[i]);
    }
  }

  // The walk leaves nDepth: the innermost item not yet left is left if it lies there.
  void Leave(int nDepth) {
    for (size_t i = m_items.size(); i > m_nFirst; --i) {
      ItemInReading& open = m_items[i - 1];
      if (open.bLeft) continue;
      if (open.nDepth == nDepth) open.bLeft = true;
      return;
    }
  }

  // The items left with none before them still open, in order.
  template <class Take>
  void TakeLeft(Take take) {
    while (!IsEmpty() && m_items[m_nFirst].bLeft) take(m_items[m_nFirst++].item);
    if (IsEmpty()) {
      m_items.clear();
      m_nFirst = 0;
    }
  }

private:
  std::vector<ItemInReading> m_items;
  size_t m_nFirst = 0;
};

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

// Blank, tab, LF, VT, FF and CR, as CString::Trim removes them, and NUL.
bool IsTrimmedSpace(wchar_t ch) { return ch == L' ' || (ch >= L'\t' && ch <= L'\r') || ch == L'\0'; }

// The text without white space at either end. Trimmed before the conversion: a long description
// is then walked once, not again byte by byte for its double-byte characters.
CString TrimmedText(const wchar_t* pBegin, const wchar_t* pEnd) {
  while (pBegin < pEnd && IsTrimmedSpace(*pBegin)) ++pBegin;
  while (pEnd > pBegin && IsTrimmedSpace(pEnd[-1])) --pEnd;
  return CString(pBegin, static_cast<int>(pEnd - pBegin));
}

// All descendant text, trimmed.
CString TrimmedNodeText(IXMLDOMNode* pNode) {
  CComBSTR bstrText;
  if (FAILED(pNode->get_text(&bstrText)) || !bstrText) return CString();
  return TrimmedText(bstrText.m_str, bstrText.m_str + bstrText.Length());
}

// A text or CDATA node's text, trimmed. Its character data is that text as it stands, and Wine's
// DOM gives it for less than the node's value or its text property, which a feed asks for every
// element's.
CString TrimmedTextNodeValue(IXMLDOMNode* pTextNode) {
  CComQIPtr<IXMLDOMCharacterData> pCharacters(pTextNode);
  CComBSTR bstrText;
  if (!pCharacters || FAILED(pCharacters->get_data(&bstrText)) || !bstrText) return CString();
  return TrimmedText(bstrText.m_str, bstrText.m_str + bstrText.Length());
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

  CComPtr<IXMLDOMElement> pRoot;
  if (FAILED(m_pDocument->get_documentElement(&pRoot)) || !pRoot) return FALSE;
  // -1 reads every item.
  const long nLimit = IsPathUnderFolder(pSite->Path, NewArrivalsFolder) ? 1 : nCap;

  COleDateTime dtNewest(1970, 1, 1, 0, 0, 0);
  // A date moved by its zone past this time keeps its own time; one reading serves the feed.
  const COleDateTime dtNow = COleDateTime::GetCurrentTime();
  // An article the list holds already is passed over; every other one counts for the newest
  // date, taken or not. Its key is made once: by Add, or for one that is not taken.
  auto takeArticle = [&](CFeedItem& item) {
    if (bNewerOnly && !IsLater(item.Date, pSite->NewestItemDate)) {
      if (!array.Contains(item) && IsLater(item.Date, dtNewest)) dtNewest = item.Date;
      return;
    }
    item.SiteName = pSite->Name;
    item.SiteUrl = pSite->Url;
    item.SitePath = pSite->Path;
    item.SiteId = pSite->SiteId;
    // The reading drops the article once it is offered: the list takes its texts as they are.
    const COleDateTime dtItem = item.Date;
    if (!array.Add(std::move(item))) return;
    if (IsLater(dtItem, dtNewest)) dtNewest = dtItem;
    if (bNotify && array.GetSize() == kFirstItemsCount) SendMessage(hWnd, WM_FEED_FIRST_ITEMS, 0, 0);
  };
  ItemsInReading reading;
  long nEntered = 0;
  auto moreToRead = [&] { return nLimit == -1 || nEntered < nLimit || !reading.IsEmpty(); };
  auto onEnter = [&](IXMLDOMNode* pNode, const CComBSTR& bstrName, IXMLDOMNode* pOnlyText, int nDepth) {
    if (IsItemName(bstrName) && (nLimit == -1 || nEntered < nLimit)) {
      // The first item's siblings tell the list how many articles may come.
      if (nEntered == 0) {
        long nExpected = std::min(NodesBeside(pNode), kMostArticlesExpected);
        if (nLimit != -1) nExpected = std::min(nExpected, nLimit);
        array.ExpectArticles(static_cast<int>(nExpected));
      }
      reading.Enter(nDepth);
      ++nEntered;
    }
    reading.ForEachOpen([&](ItemInReading& open) {
      if (nDepth - open.nDepth < kMaxItemDepth) MapElement(pNode, bstrName, pOnlyText, dtNow, open.item);
    });
    return moreToRead();
  };
  auto onLeave = [&](int nDepth) {
    reading.Leave(nDepth);
    reading.TakeLeft(takeArticle);
    return moreToRead();
  };
  WalkElements(pRoot, onEnter, onLeave);
  if (IsLater(dtNewest, pSite->NewestItemDate)) pSite->NewestItemDate = dtNewest;
  return TRUE;
}

void CRssUtil::MapElement(IXMLDOMNode* pNode, const CComBSTR& bstrName, IXMLDOMNode* pOnlyText,
                          const COleDateTime& dtNow, CFeedItem& item) {
  const ElementRule* pRule = RuleOfName(bstrName);
  if (!pRule) return;
  // The text of an element's only text node is the element's text, and the DOM gives it for less
  // than the element's, which it gathers child by child.
  CString strText = pOnlyText ? TrimmedTextNodeValue(pOnlyText) : TrimmedNodeText(pNode);
  if (strText.IsEmpty()) return;
  switch (pRule->field) {
    case ItemField::Title: item.Title = std::move(strText); break;
    case ItemField::Description:
      CleanDescriptionText(strText, item);
      item.Description = std::move(strText);
      break;
    case ItemField::Link: item.Link = std::move(strText); break;
    case ItemField::Date: ParseFeedDate(item.Date, strText, dtNow); break;
    case ItemField::Subject: item.Subject = std::move(strText); break;
    case ItemField::Creator: item.Creator = std::move(strText); break;
  }
}
