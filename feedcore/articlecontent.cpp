// Article content: a description's HTML becomes the notice display's text, and its first picture,
// video, Flash movie and sound file become the article's media fields.
#include "feedcore/rssutil.h"

#include <cstring>

#include "feedcore/stringutil.h"

namespace {

struct MediaType {
  const char* type;
  CString CFeedItem::*field;
};

// Compared byte for byte: a type written in upper case is no media type.
const MediaType kMediaTypes[] = {
    {"mpg", &CFeedItem::VideoUrl}, {"mpeg", &CFeedItem::VideoUrl}, {"m2v", &CFeedItem::VideoUrl},
    {"avi", &CFeedItem::VideoUrl}, {"m4v", &CFeedItem::VideoUrl},  {"mp4", &CFeedItem::VideoUrl},
    {"mov", &CFeedItem::VideoUrl}, {"wmv", &CFeedItem::VideoUrl},  {"swf", &CFeedItem::FlashUrl},
    {"mp3", &CFeedItem::AudioUrl}, {"wav", &CFeedItem::AudioUrl},  {"wma", &CFeedItem::AudioUrl},
};

// The text after the last "." of an address; "" when it has none.
CString FileTypeOf(const CString& strUrl) {
  int nDot = strUrl.ReverseFind('.');
  return nDot < 0 ? CString() : strUrl.Mid(nDot + 1);
}

CString CFeedItem::*MediaFieldOf(const CString& strType) {
  for (const MediaType& media : kMediaTypes) {
    if (strType == media.type) return media.field;
  }
  return nullptr;
}

bool BeginsWith(const CString& strText, LPCSTR lpszPrefix) {
  return strncmp(strText, lpszPrefix, strlen(lpszPrefix)) == 0;
}

// Every marker the clean-up looks for is plain ASCII that begins with "<", "/" or a line feed. None
// of these bytes can be the trail byte of a Shift-JIS character, so byte searches find only real
// characters, as MbFindNoCase would, without testing every byte of a long feed for a lead byte.
int FindByte(const CString& strText, char ch, int nStart) {
  const char* pText = strText.GetString();
  const char* pFound = strchr(pText + nStart, ch);
  return pFound ? static_cast<int>(pFound - pText) : -1;
}

int FindMarkerNoCase(const CString& strText, LPCSTR lpszMarker, int nStart) {
  size_t nLength = strlen(lpszMarker);
  for (int nAt = FindByte(strText, lpszMarker[0], nStart); nAt >= 0;
       nAt = FindByte(strText, lpszMarker[0], nAt + 1)) {
    if (_strnicmp(strText.GetString() + nAt, lpszMarker, nLength) == 0) return nAt;
  }
  return -1;
}

// Exact case, as the clean-up matches its paragraph and line-break markers.
void ReplaceMarker(CString& strText, LPCSTR lpszMarker, LPCSTR lpszWith) {
  const char* pText = strText.GetString();
  const char* pFound = strstr(pText, lpszMarker);
  if (!pFound) return;
  size_t nMarker = strlen(lpszMarker);
  CString strResult;
  for (; pFound; pFound = strstr(pText, lpszMarker)) {
    strResult += CString(pText, static_cast<int>(pFound - pText));
    strResult += lpszWith;
    pText = pFound + nMarker;
  }
  strResult += pText;
  strText = strResult;
}

// Takes every tag that begins with lpszOpening (any case) out of the text, through its ">" or the
// end of the text, and hands each one to onTag in document order.
template <class OnTag>
void TakeOutTags(CString& strText, LPCSTR lpszOpening, OnTag onTag) {
  CString strKept;
  int nPos = 0;
  for (;;) {
    int nStart = FindMarkerNoCase(strText, lpszOpening, nPos);
    if (nStart < 0) break;
    int nClose = FindByte(strText, '>', nStart);
    int nNext = nClose < 0 ? strText.GetLength() : nClose + 1;
    strKept += strText.Mid(nPos, nStart - nPos);
    onTag(strText.Mid(nStart, nNext - nStart));
    nPos = nNext;
  }
  if (nPos == 0) return;
  strKept += strText.Mid(nPos);
  strText = strKept;
}

}  // namespace

void CRssUtil::CleanDescription(CString& strText, CFeedItem& item) {
  ReplaceMarker(strText, "\n", "");
  ExtractImage(strText, item);
  ExtractMediaLinks(strText, item);
  ExtractEmbeds(strText, item);
  RemoveObjects(strText);
  ReplaceMarker(strText, "<p>", "");
  ReplaceMarker(strText, "</p>", "\n");
  ReplaceMarker(strText, "<br />", "\n");
  ReplaceMarker(strText, "<br>", "\n");
  ReplaceMarker(strText, "<br/>", "\n");
  StripTags(strText);
  item.Description = strText;
}

CString CRssUtil::GetTagAttribute(LPCSTR lpszName, const CString& strTag) {
  CString strOpening;
  strOpening.Format("%s=\"", lpszName);
  int nStart = MbFind(strTag, strOpening, 0);
  if (nStart < 0) return CString();
  nStart += strOpening.GetLength();
  int nEnd = strTag.Find('"', nStart);
  if (nEnd < 0) return CString();
  return strTag.Mid(nStart, nEnd - nStart);
}

CString CRssUtil::ResolveLink(const CString& strValue) const {
  CString strUrl = strValue;
  if (!BeginsWith(strValue, "http:") && !BeginsWith(strValue, "https:") &&
      !BeginsWith(strValue, "file:")) {
    // A root-relative link goes to the feed's folder too, as a document-relative one does.
    CString strRelative = strValue;
    if (BeginsWith(strRelative, "/") || BeginsWith(strRelative, "\\")) strRelative.Delete(0);
    strUrl = m_strBaseUrl + strRelative;
  }
  // A feed never makes the program open a local file, a share or another scheme.
  return ClassifyXmlAddress(strUrl) == XmlAddressKind::HttpUrl ? strUrl : CString();
}

void CRssUtil::ExtractImage(CString& strText, CFeedItem& item) {
  TakeOutTags(strText, "<img", [&](const CString& strTag) {
    if (!item.ImageUrl.IsEmpty() || MbFind(strTag, "src=\"", 0) < 0) return;
    CString strUrl = ResolveLink(GetTagAttribute("src", strTag));
    if (strUrl.IsEmpty()) return;
    item.ImageUrl = strUrl;
    item.ImageFile = GetCachePath(strUrl);
    CString strLastModified;
    DownloadFile(item.ImageUrl, item.ImageFile, strLastModified);
  });
}

void CRssUtil::ExtractMediaLinks(CString& strText, CFeedItem& item) {
  TakeOutTags(strText, "<a ", [&](const CString& strTag) {
    if (MbFind(strTag, "href=\"", 0) < 0) return;
    CString strUrl = ResolveLink(GetTagAttribute("href", strTag));
    CString CFeedItem::*field = MediaFieldOf(FileTypeOf(strUrl));
    if (field && (item.*field).IsEmpty()) item.*field = strUrl;
  });
  ReplaceMarker(strText, "</a>", "");
}

void CRssUtil::ExtractEmbeds(CString& strText, CFeedItem& item) {
  TakeOutTags(strText, "<embed", [&](const CString& strTag) {
    if (MbFind(strTag, "src=\"", 0) < 0) return;
    CString strUrl = ResolveLink(GetTagAttribute("src", strTag));
    if (FileTypeOf(strUrl) == "swf" && item.FlashUrl.IsEmpty()) item.FlashUrl = strUrl;
  });
}

void CRssUtil::RemoveObjects(CString& strText) {
  const char kClosing[] = "/object>";
  CString strKept;
  int nPos = 0;
  for (;;) {
    int nStart = FindMarkerNoCase(strText, "<object ", nPos);
    if (nStart < 0) break;
    int nClose = FindMarkerNoCase(strText, kClosing, nStart);
    strKept += strText.Mid(nPos, nStart - nPos);
    nPos = nClose < 0 ? strText.GetLength() : nClose + static_cast<int>(strlen(kClosing));
  }
  if (nPos == 0) return;
  strKept += strText.Mid(nPos);
  strText = strKept;
}

void CRssUtil::StripTags(CString& strText) {
  CString strKept;
  int nPos = 0;
  for (;;) {
    int nOpen = FindByte(strText, '<', nPos);
    if (nOpen < 0) break;
    int nClose = FindByte(strText, '>', nOpen);
    if (nClose < 0) break;  // a lone "<" keeps the rest of the text
    strKept += strText.Mid(nPos, nOpen - nPos);
    nPos = nClose + 1;
  }
  if (nPos == 0) return;
  strKept += strText.Mid(nPos);
  strText = strKept;
}
