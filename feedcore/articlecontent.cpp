// Article content: a description's HTML becomes the notice display's text, and its first picture,
// video, Flash movie and sound file become the article's media fields.
#include "feedcore/rssutil.h"

#include <emmintrin.h>

#include <cassert>
#include <cstring>
#include <utility>

#include "classlib/leadbyte.h"
#include "net/address.h"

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

// The first byte is compared before the run time is called: most types differ there.
CString CFeedItem::*MediaFieldOf(const CString& strType) {
  const char* pszType = strType.GetString();
  for (const MediaType& media : kMediaTypes) {
    if (pszType[0] == media.type[0] && strcmp(pszType, media.type) == 0) return media.field;
  }
  return nullptr;
}

bool BeginsWith(const CString& strText, LPCSTR lpszPrefix) {
  return strncmp(strText, lpszPrefix, strlen(lpszPrefix)) == 0;
}

// Every marker the clean-up looks for is plain ASCII that begins with "<", "/" or a line feed. None
// of these bytes can be the trail byte of a Shift-JIS character, so byte searches find only real
// characters, as MbFindNoCase would, without testing every byte of a long feed for a lead byte.
// A marker's first byte is looked for sixteen bytes a step: the run time's strstr and memchr look
// at them one by one, and the clean-up searches each description a dozen times.
int FindByte(const CString& strText, char ch, int nStart) {
  const char* pText = strText.GetString();
  const int nLength = strText.GetLength();
  const __m128i wanted = _mm_set1_epi8(ch);
  int i = nStart;
  for (; i + 16 <= nLength; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pText + i));
    const int nFound = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted));
    if (nFound != 0) return i + __builtin_ctz(static_cast<unsigned>(nFound));
  }
  for (; i < nLength; ++i) {
    if (pText[i] == ch) return i;
  }
  return -1;
}

// The first place from nStart where chFirst is followed by chSecond (by either case of it when
// bFold is set and it is a letter); -1 when there is none. Both bytes are tested sixteen places a
// step, so a search stops only where a marker may begin, not at each of a description's many "<".
int FindBytePair(const CString& strText, char chFirst, char chSecond, bool bFold, int nStart) {
  const char* pText = strText.GetString();
  const int nLength = strText.GetLength();
  const bool bLetter = (chSecond | 0x20) >= 'a' && (chSecond | 0x20) <= 'z';
  const char chFold = bFold && bLetter ? 0x20 : 0;
  const char chWanted = static_cast<char>(chSecond | chFold);
  const __m128i first = _mm_set1_epi8(chFirst);
  const __m128i second = _mm_set1_epi8(chWanted);
  const __m128i fold = _mm_set1_epi8(chFold);
  int i = nStart;
  // The second load reaches the terminator at most.
  for (; i + 16 <= nLength; i += 16) {
    const __m128i atFirst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pText + i));
    const __m128i atSecond = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pText + i + 1));
    const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(atFirst, first),
                                       _mm_cmpeq_epi8(_mm_or_si128(atSecond, fold), second));
    const int nFound = _mm_movemask_epi8(both);
    if (nFound != 0) return i + __builtin_ctz(static_cast<unsigned>(nFound));
  }
  for (; i < nLength; ++i) {
    if (pText[i] == chFirst && static_cast<char>(pText[i + 1] | chFold) == chWanted) return i;
  }
  return -1;
}

// The text goes on with the marker (the text's terminator ends the comparison).
bool BeginsWithMarker(const char* pText, LPCSTR lpszMarker) {
  for (; *lpszMarker; ++pText, ++lpszMarker) {
    if (*pText != *lpszMarker) return false;
  }
  return true;
}

// A marker of one byte is that byte; a longer one is looked for by its first two.
int FindMarkerCandidate(const CString& strText, LPCSTR lpszMarker, bool bFold, int nStart) {
  return lpszMarker[1] == '\0' ? FindByte(strText, lpszMarker[0], nStart)
                               : FindBytePair(strText, lpszMarker[0], lpszMarker[1], bFold, nStart);
}

int FindMarker(const CString& strText, LPCSTR lpszMarker, int nStart) {
  for (int nAt = FindMarkerCandidate(strText, lpszMarker, false, nStart); nAt >= 0;
       nAt = FindMarkerCandidate(strText, lpszMarker, false, nAt + 1)) {
    if (BeginsWithMarker(strText.GetString() + nAt, lpszMarker)) return nAt;
  }
  return -1;
}

// ASCII letters folded, as _strnicmp does in the "C" locale, without its locale look-up for each
// of the thousands of "<" in a feed.
char AsciiLower(char ch) {
  return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + ('a' - 'A')) : ch;
}

bool BeginsWithNoCase(const char* pText, LPCSTR lpszMarker) {
  for (; *lpszMarker; ++pText, ++lpszMarker) {
    if (AsciiLower(*pText) != AsciiLower(*lpszMarker)) return false;
  }
  return true;
}

int FindMarkerNoCase(const CString& strText, LPCSTR lpszMarker, int nStart) {
  for (int nAt = FindMarkerCandidate(strText, lpszMarker, true, nStart); nAt >= 0;
       nAt = FindMarkerCandidate(strText, lpszMarker, true, nAt + 1)) {
    if (BeginsWithNoCase(strText.GetString() + nAt, lpszMarker)) return nAt;
  }
  return -1;
}

// The kept pieces of a text moved down over the dropped ones in the text's own buffer, with no
// new string for each step of the clean-up. Every step drops text or puts a shorter text in its
// place, so the writing stays behind the reading and what is still to be searched is never
// written over.
class KeptText {
public:
  explicit KeptText(CString& strText) : m_strText(strText), m_pText(strText.GetBuffer()) {}
  ~KeptText() { m_strText.ReleaseBuffer(m_nKept); }
  KeptText(const KeptText&) = delete;
  KeptText& operator=(const KeptText&) = delete;

  // Until the first piece is dropped the kept text is already in place.
  void Keep(int nFrom, int nTo) {
    if (m_nKept != nFrom) memmove(m_pText + m_nKept, m_pText + nFrom, static_cast<size_t>(nTo - nFrom));
    m_nKept += nTo - nFrom;
  }
  // In place of at least as many bytes dropped just before.
  void Add(LPCSTR lpsz) {
    const int nLength = static_cast<int>(strlen(lpsz));
    memcpy(m_pText + m_nKept, lpsz, static_cast<size_t>(nLength));
    m_nKept += nLength;
  }

private:
  CString& m_strText;
  char* m_pText;
  int m_nKept = 0;
};

// Exact case, as the clean-up matches its paragraph and line-break markers. lpszWith is no longer
// than lpszMarker.
void ReplaceMarker(CString& strText, LPCSTR lpszMarker, LPCSTR lpszWith) {
  int nAt = FindMarker(strText, lpszMarker, 0);
  if (nAt < 0) return;
  int nMarker = static_cast<int>(strlen(lpszMarker));
  assert(strlen(lpszWith) <= static_cast<size_t>(nMarker));
  KeptText kept(strText);
  int nPos = 0;
  for (; nAt >= 0; nAt = FindMarker(strText, lpszMarker, nPos)) {
    kept.Keep(nPos, nAt);
    kept.Add(lpszWith);
    nPos = nAt + nMarker;
  }
  kept.Keep(nPos, strText.GetLength());
}

// A tag's bytes where they lie in a text.
struct TagBytes {
  const char* pBegin;
  int nLength;
};

// Takes every tag that begins with lpszOpening (any case) out of the text, through its ">" or the
// end of the text, and hands each one to onTag in document order. The tag is handed where it lies,
// with no copy: the kept text is written only behind it.
template <class OnTag>
void TakeOutTags(CString& strText, LPCSTR lpszOpening, OnTag onTag) {
  int nStart = FindMarkerNoCase(strText, lpszOpening, 0);
  if (nStart < 0) return;
  KeptText kept(strText);
  int nPos = 0;
  for (; nStart >= 0; nStart = FindMarkerNoCase(strText, lpszOpening, nPos)) {
    int nClose = FindByte(strText, '>', nStart);
    int nNext = nClose < 0 ? strText.GetLength() : nClose + 1;
    kept.Keep(nPos, nStart);
    onTag(TagBytes{strText.GetString() + nStart, nNext - nStart});
    nPos = nNext;
  }
  kept.Keep(nPos, strText.GetLength());
}

// False when the tag has no name="; the value is "" when its closing quote is missing. Both are
// looked for character by character, never from a trail byte.
bool FindTagAttribute(LPCSTR lpszName, TagBytes tag, CString& strValue) {
  const int nName = static_cast<int>(strlen(lpszName));
  const char* pEnd = tag.pBegin + tag.nLength;
  for (const char* p = tag.pBegin; pEnd - p >= nName + 2; p += IsLeadByte(*p) ? 2 : 1) {
    if (memcmp(p, lpszName, static_cast<size_t>(nName)) != 0 || p[nName] != '=' || p[nName + 1] != '"')
      continue;
    const char* pValue = p + nName + 2;
    const char* pQuote = pValue;
    while (pQuote < pEnd && *pQuote != '"') pQuote += IsLeadByte(*pQuote) && pQuote + 1 < pEnd ? 2 : 1;
    strValue = pQuote < pEnd ? CString(pValue, static_cast<int>(pQuote - pValue)) : CString();
    return true;
  }
  return false;
}

}  // namespace

void CRssUtil::CleanDescription(CString& strText, CFeedItem& item) {
  CleanDescriptionText(strText, item);
  item.Description = strText;
}

void CRssUtil::CleanDescriptionText(CString& strText, CFeedItem& item) {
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
}

CString CRssUtil::GetTagAttribute(LPCSTR lpszName, const CString& strTag) {
  CString strValue;
  FindTagAttribute(lpszName, TagBytes{strTag.GetString(), strTag.GetLength()}, strValue);
  return strValue;
}

CString CRssUtil::ResolveLink(CString strLink) const {
  if (!BeginsWith(strLink, "http:") && !BeginsWith(strLink, "https:") && !BeginsWith(strLink, "file:")) {
    // A root-relative link goes to the feed's folder too, as a document-relative one does.
    if (BeginsWith(strLink, "/") || BeginsWith(strLink, "\\")) strLink.Delete(0);
    strLink = m_strBaseUrl + strLink;
  }
  // A feed never makes the program open a local file, a share or another scheme.
  if (!IsWebAddress(strLink)) return CString();
  return strLink;
}

void CRssUtil::ExtractImage(CString& strText, CFeedItem& item) {
  TakeOutTags(strText, "<img", [&](TagBytes tag) {
    CString strSource;
    if (!item.ImageUrl.IsEmpty() || !FindTagAttribute("src", tag, strSource)) return;
    CString strUrl = ResolveLink(std::move(strSource));
    if (strUrl.IsEmpty()) return;
    item.ImageUrl = strUrl;
    item.ImageFile = GetCachePath(strUrl);
    CString strLastModified;
    DownloadFile(item.ImageUrl, item.ImageFile, strLastModified);
  });
}

void CRssUtil::ExtractMediaLinks(CString& strText, CFeedItem& item) {
  TakeOutTags(strText, "<a ", [&](TagBytes tag) {
    CString strTarget;
    if (!FindTagAttribute("href", tag, strTarget)) return;
    CString strUrl = ResolveLink(std::move(strTarget));
    CString CFeedItem::*field = MediaFieldOf(FileTypeOf(strUrl));
    if (field && (item.*field).IsEmpty()) item.*field = std::move(strUrl);
  });
  ReplaceMarker(strText, "</a>", "");
}

void CRssUtil::ExtractEmbeds(CString& strText, CFeedItem& item) {
  TakeOutTags(strText, "<embed", [&](TagBytes tag) {
    CString strSource;
    if (!FindTagAttribute("src", tag, strSource)) return;
    CString strUrl = ResolveLink(std::move(strSource));
    if (FileTypeOf(strUrl) == "swf" && item.FlashUrl.IsEmpty()) item.FlashUrl = strUrl;
  });
}

void CRssUtil::RemoveObjects(CString& strText) {
  const char kOpening[] = "<object ";
  const char kClosing[] = "/object>";
  int nStart = FindMarkerNoCase(strText, kOpening, 0);
  if (nStart < 0) return;
  KeptText kept(strText);
  int nPos = 0;
  for (; nStart >= 0; nStart = FindMarkerNoCase(strText, kOpening, nPos)) {
    int nClose = FindMarkerNoCase(strText, kClosing, nStart);
    kept.Keep(nPos, nStart);
    nPos = nClose < 0 ? strText.GetLength() : nClose + static_cast<int>(strlen(kClosing));
  }
  kept.Keep(nPos, strText.GetLength());
}

void CRssUtil::StripTags(CString& strText) {
  int nOpen = FindByte(strText, '<', 0);
  int nClose = nOpen < 0 ? -1 : FindByte(strText, '>', nOpen);
  if (nClose < 0) return;  // a lone "<" keeps the rest of the text
  KeptText kept(strText);
  int nPos = 0;
  for (; nClose >= 0; nClose = nOpen < 0 ? -1 : FindByte(strText, '>', nOpen)) {
    kept.Keep(nPos, nOpen);
    nPos = nClose + 1;
    nOpen = FindByte(strText, '<', nPos);
  }
  kept.Keep(nPos, strText.GetLength());
}
