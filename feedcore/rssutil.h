// The feed reader: loads one feed address into an MSXML document, recognises RSS 1.0 and RSS
// 0.9x/2.0, finds the feed an HTML page advertises, and turns items into articles with their text,
// media links and cached first picture.
#pragma once

#include <windows.h>
#include <msxml2.h>

#include "classlib/dates.h"
#include "classlib/strings.h"
#include "comsupport/combstr.h"
#include "comsupport/comptr.h"
#include "xml/domloader.h"
#include "feedcore/feeditem.h"
#include "feedcore/servicesettings.h"
#include "feedcore/siteitem.h"

constexpr int FEED_FORMAT_RDF = 256;  // RSS 1.0
constexpr int FEED_FORMAT_RSS = 512;  // RSS 0.9x/2.0

constexpr UINT WM_FEED_FIRST_ITEMS = 0xC34;

// One thread at a time, with COM initialised on it.
class CRssUtil {
public:
  // Pictures of loopback hosts are fetched only when the services allow loopback media.
  explicit CRssUtil(const CServiceSettings& services = CServiceSettings());
  virtual ~CRssUtil();
  CRssUtil(const CRssUtil&) = delete;
  CRssUtil& operator=(const CRssUtil&) = delete;

  BOOL LoadDocument(BSTR bstrAddress);
  BOOL Open(BSTR bstrAddress);
  int GetFormat() const { return m_nFormat; }

  CString GetRootAttribute(IXMLDOMElement* pElement, LPCSTR lpszName) const;
  static CString GetTagAttribute(LPCSTR lpszName, const CString& strTag);

  COleDateTime GetLastModified(LPCSTR lpszUrl) const;
  BOOL CheckModified(LPCSTR lpszUrl, COleDateTime& dtStored) const;
  // The advertised feed's absolute address, or "" (also for a link that is not http or https).
  CString DiscoverFeedUrl(LPCSTR lpszPageUrl) const;

  // nCap -1 reads every item. Sends WM_FEED_FIRST_ITEMS to hWnd when bNotify is set and the
  // array has just reached five articles.
  // The items are those getElementsByTagName("item") finds, nested ones too, in document order;
  // each one's elements are read to a depth of kMaxItemDepth (the item itself is depth 1).
  BOOL FetchSite(HWND hWnd, LPCSTR lpszAddress, CSiteItemRev2* pSite, CFeedArray& array, int nCap,
                 BOOL bNotify, BOOL bNewerOnly);
  static constexpr int kMaxItemDepth = 64;

  // Article content: the HTML of a description becomes display text; its first picture, video,
  // Flash movie and sound file go to the article.
  void CleanDescription(CString& strText, CFeedItem& item);
  void ExtractImage(CString& strText, CFeedItem& item);
  void ExtractMediaLinks(CString& strText, CFeedItem& item);
  void ExtractEmbeds(CString& strText, CFeedItem& item);
  static void RemoveObjects(CString& strText);
  static void StripTags(CString& strText);

  // Picture cache. The root is the local application-data folder's "Tidelark\" unless a root was
  // set; "" when neither is known.
  CString GetCacheRoot() const;
  void SetCacheRoot(const CString& strRoot) { m_strCacheRoot = strRoot; }
  // "" for an address that could name a file outside the root.
  CString GetCachePath(LPCSTR lpszUrl) const;
  static BOOL CreateDirectories(LPCSTR lpszPath);
  // Only from a public host (this machine too when loopback pictures are allowed), redirects
  // included.
  BOOL DownloadFile(LPCSTR lpszUrl, LPCSTR lpszPath, CString& strLastModified) const;
  // The profile's loopback media setting unless set here.
  void SetLoopbackPicturesAllowed(bool bAllowed) { m_bLoopbackPictures = bAllowed; }

  CString GetBaseUrl() const { return m_strBaseUrl; }
  void SetBaseUrl(const CString& strBaseUrl) { m_strBaseUrl = strBaseUrl; }

private:
  BOOL LoadAddress(const CString& strAddress, XmlUrlReply* pNotLoaded);
  BOOL OpenFollowingPages(const CString& strAddress, CStringArray& visited);
  BOOL RecogniseDocument();
  CString DefaultNamespaceOf(IXMLDOMElement* pRoot) const;
  void UpdateBaseUrl(const CString& strAddress);
  // bstrName is the element's name as the DOM gives it; pOnlyText its text node when that is its
  // only child, or null; dtNow the time a date's zone may not move it past.
  void MapElement(IXMLDOMNode* pNode, const CComBSTR& bstrName, IXMLDOMNode* pOnlyText,
                  const COleDateTime& dtNow, CFeedItem& item);
  // The description clean-up without its last step: the text is left where it is, for a caller
  // that has no more use for it to move into the article.
  void CleanDescriptionText(CString& strText, CFeedItem& item);
  // A link of a description made absolute against the base URL; "" unless it is http or https.
  // Taken by value: each caller is done with the link it hands in.
  CString ResolveLink(CString strLink) const;

  int m_nFormat = 0;
  CComPtr<IXMLDOMDocument> m_pDocument;
  CString m_strBaseUrl;
  CString m_strCacheRoot;
  bool m_bLoopbackPictures;
};
