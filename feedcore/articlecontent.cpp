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

// Bytes of a text where they lie (a tag, an attribute's value, an address's type), with no copy.
struct TextBytes {
  const char* pBegin;
  int nLength;
};

TextBytes BytesOf(const CString& strText) { return TextBytes{strText.GetString(), strText.GetLength()}; }

CString TextOf(TextBytes bytes) { return CString(bytes.pBegin, bytes.nLength); }

// What follows the last "." of an address that is a character of its own, as CString::ReverseFind
// finds it; nothing when it has none.
TextBytes TypeOf(TextBytes address) {
  const char* pEnd = address.pBegin + address.nLength;
  const char* pType = pEnd;
  for (const char* p = address.pBegin; p < pEnd; p += CharacterLength(p, pEnd)) {
    if (*p == '.') pType = p + 1;
  }
  return TextBytes{pType, static_cast<int>(pEnd - pType)};
}

CString FileTypeOf(const CString& strUrl) { return TextOf(TypeOf(BytesOf(strUrl))); }

// The first byte is compared before the run time is called: most types differ there.
CString CFeedItem::*MediaFieldOf(const char* pszType) {
  for (const MediaType& media : kMediaTypes) {
    if (pszType[0] == media.type[0] && strcmp(pszType, media.type) == 0) return media.field;
  }
  return nullptr;
}

bool BeginsWith(const char* pText, int nLength, LPCSTR lpszPrefix) {
  const size_t nPrefix = strlen(lpszPrefix);
  return static_cast<size_t>(nLength) >= nPrefix && memcmp(pText, lpszPrefix, nPrefix) == 0;
}

bool BeginsWith(const CString& strText, LPCSTR lpszPrefix) {
  return BeginsWith(strText.GetString(), strText.GetLength(), lpszPrefix);
}

// A link that is an address of its own: the base address is not put in front of it.
bool IsAbsoluteLink(const char* pLink, int nLength) {
  return BeginsWith(pLink, nLength, "http:") || BeginsWith(pLink, nLength, "https:") ||
         BeginsWith(pLink, nLength, "file:");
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

// The fold of a byte that follows a marker's first: a letter is matched in either case when bFold
// is set, by setting the lower-case bit of both sides.
char FoldOf(char ch, bool bFold) {
  return bFold && (ch | 0x20) >= 'a' && (ch | 0x20) <= 'z' ? 0x20 : 0;
}

// The first place from nStart where the marker's first two bytes stand, and its third when it has
// one (each after the first in either case when bFold is set and it is a letter); -1 when there is
// none. The bytes are tested sixteen places a step, so a search stops only where a marker may
// begin, not at each of a description's many "<" or "</".
int FindLeadingBytes(const CString& strText, LPCSTR lpszMarker, bool bFold, int nStart) {
  const char* pText = strText.GetString();
  const int nLength = strText.GetLength();
  const bool bThird = lpszMarker[2] != '\0';
  const char chFold2 = FoldOf(lpszMarker[1], bFold);
  const char chFold3 = bThird ? FoldOf(lpszMarker[2], bFold) : 0;
  const char chWanted2 = static_cast<char>(lpszMarker[1] | chFold2);
  const char chWanted3 = static_cast<char>(lpszMarker[2] | chFold3);
  const __m128i first = _mm_set1_epi8(lpszMarker[0]);
  const __m128i second = _mm_set1_epi8(chWanted2);
  const __m128i third = _mm_set1_epi8(chWanted3);
  const __m128i fold2 = _mm_set1_epi8(chFold2);
  const __m128i fold3 = _mm_set1_epi8(chFold3);
  int i = nStart;
  // The last load reaches the terminator at most.
  for (; i + 16 + (bThird ? 1 : 0) <= nLength; i += 16) {
    const __m128i atFirst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pText + i));
    const __m128i atSecond = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pText + i + 1));
    __m128i all = _mm_and_si128(_mm_cmpeq_epi8(atFirst, first),
                                _mm_cmpeq_epi8(_mm_or_si128(atSecond, fold2), second));
    if (bThird) {
      const __m128i atThird = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pText + i + 2));
      all = _mm_and_si128(all, _mm_cmpeq_epi8(_mm_or_si128(atThird, fold3), third));
    }
    const int nFound = _mm_movemask_epi8(all);
    if (nFound != 0) return i + __builtin_ctz(static_cast<unsigned>(nFound));
  }
  // A byte is read only after the one before it matched, and a marker's bytes are never 0: the
  // terminator ends the comparison.
  for (; i < nLength; ++i) {
    if (pText[i] == lpszMarker[0] && static_cast<char>(pText[i + 1] | chFold2) == chWanted2 &&
        (!bThird || static_cast<char>(pText[i + 2] | chFold3) == chWanted3))
      return i;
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

// A marker of one byte is that byte; a longer one is looked for by its first bytes.
int FindMarkerCandidate(const CString& strText, LPCSTR lpszMarker, bool bFold, int nStart) {
  return lpszMarker[1] == '\0' ? FindByte(strText, lpszMarker[0], nStart)
                               : FindLeadingBytes(strText, lpszMarker, bFold, nStart);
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
    onTag(TextBytes{strText.GetString() + nStart, nNext - nStart});
    nPos = nNext;
  }
  kept.Keep(nPos, strText.GetLength());
}

// The value of the tag's name="...", where it lies: false when the tag has no name=", an empty
// value when its closing quote is missing. Both are looked for character by character, never from
// a trail byte.
bool FindTagAttribute(LPCSTR lpszName, TextBytes tag, TextBytes& value) {
  const int nName = static_cast<int>(strlen(lpszName));
  const char* pEnd = tag.pBegin + tag.nLength;
  for (const char* p = tag.pBegin; pEnd - p >= nName + 2; p += CharacterLength(p, pEnd)) {
    if (memcmp(p, lpszName, static_cast<size_t>(nName)) != 0 || p[nName] != '=' || p[nName + 1] != '"')
      continue;
    const char* pValue = p + nName + 2;
    const char* pQuote = pValue;
    while (pQuote < pEnd && *pQuote != '"') pQuote += CharacterLength(pQuote, pEnd);
    value = TextBytes{pValue, pQuote < pEnd ? static_cast<int>(pQuote - pValue) : 0};
    return true;
  }
  return false;
}

// Whether a link can name a media file, told before its address is made. An absolute link is its
// own address (or none), so its type is its own, compared up to a NUL as MediaFieldOf compares an
// address's type; any other link may take its type from the base.
bool MayNameMedia(TextBytes link) {
  if (!IsAbsoluteLink(link.pBegin, link.nLength)) return true;
  const TextBytes type = TypeOf(link);
  const void* pNul = memchr(type.pBegin, '\0', static_cast<size_t>(type.nLength));
  const size_t nType = pNul ? static_cast<size_t>(static_cast<const char*>(pNul) - type.pBegin)
                            : static_cast<size_t>(type.nLength);
  char text[8] = {};
  if (nType >= sizeof text) return false;  // longer than any media type
  memcpy(text, type.pBegin, nType);
  return MediaFieldOf(text) != nullptr;
}

// The line-break markers. Each is a tag of its own, "<" to ">" with neither inside, so no two
// overlap and the ">" of one closes no other tag.
const char* const kLineBreakTags[] = {"</p>", "<br />", "<br>", "<br/>"};

// The length of the line-break marker at pText (exact case), or 0.
int LineBreakTagAt(const char* pText) {
  for (const char* pszTag : kLineBreakTags) {
    if (BeginsWithMarker(pText, pszTag)) return static_cast<int>(strlen(pszTag));
  }
  return 0;
}

// The ">" that ends the tag opened at nOpen, -1 when none does: the first after it, passing over
// those that close line breaks when bBreakLines is set (they are line feeds by then).
int TagEnd(const CString& strText, int nOpen, bool bBreakLines) {
  int nClose = FindByte(strText, '>', nOpen + 1);
  if (!bBreakLines) return nClose;
  for (int nInner = FindByte(strText, '<', nOpen + 1); nClose >= 0 && nInner >= 0 && nInner < nClose;) {
    const int nBreak = LineBreakTagAt(strText.GetString() + nInner);
    if (nBreak > 0) nClose = FindByte(strText, '>', nInner + nBreak);
    nInner = FindByte(strText, '<', nInner + (nBreak > 0 ? nBreak : 1));
  }
  return nClose;
}

// With bBreakLines, each line-break marker becomes a line feed; then every tag, "<" through the
// next ">", is taken out, and a "<" with no ">" after it keeps the rest of the text. One pass does
// what those steps would one after the other: a line feed joins no bytes into a marker, and no
// marker overlaps another, so each break is made where the pass meets it.
void BreakLinesAndStripTags(CString& strText, bool bBreakLines) {
  int nOpen = FindByte(strText, '<', 0);
  if (nOpen < 0) return;
  KeptText kept(strText);
  int nPos = 0;
  bool bStripping = true;  // until a "<" with no ">" after it
  while (nOpen >= 0) {
    const int nBreak = bBreakLines ? LineBreakTagAt(strText.GetString() + nOpen) : 0;
    if (nBreak > 0) {
      kept.Keep(nPos, nOpen);
      kept.Add("\n");
      nPos = nOpen + nBreak;
      nOpen = FindByte(strText, '<', nPos);
      continue;
    }
    const int nClose = bStripping ? TagEnd(strText, nOpen, bBreakLines) : -1;
    if (nClose < 0) {
      bStripping = false;
      nOpen = FindByte(strText, '<', nOpen + 1);
      continue;
    }
    kept.Keep(nPos, nOpen);
    nPos = nClose + 1;
    nOpen = FindByte(strText, '<', nPos);
  }
  kept.Keep(nPos, strText.GetLength());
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
  BreakLinesAndStripTags(strText, true);
}

CString CRssUtil::GetTagAttribute(LPCSTR lpszName, const CString& strTag) {
  TextBytes value{nullptr, 0};
  FindTagAttribute(lpszName, BytesOf(strTag), value);
  return TextOf(value);
}

CString CRssUtil::ResolveLink(CString strLink) const {
  if (!IsAbsoluteLink(strLink.GetString(), strLink.GetLength())) {
    // A root-relative link goes to the feed's folder too, as a document-relative one does.
    if (BeginsWith(strLink, "/") || BeginsWith(strLink, "\\")) strLink.Delete(0);
    strLink = m_strBaseUrl + strLink;
  }
  // A feed never makes the program open a local file, a share or another scheme.
  if (!IsWebAddress(strLink)) return CString();
  return strLink;
}

void CRssUtil::ExtractImage(CString& strText, CFeedItem& item) {
  TakeOutTags(strText, "<img", [&](TextBytes tag) {
    TextBytes source;
    if (!item.ImageUrl.IsEmpty() || !FindTagAttribute("src", tag, source)) return;
    CString strUrl = ResolveLink(TextOf(source));
    if (strUrl.IsEmpty()) return;
    item.ImageUrl = strUrl;
    item.ImageFile = GetCachePath(strUrl);
    CString strLastModified;
    DownloadFile(item.ImageUrl, item.ImageFile, strLastModified);
  });
}

void CRssUtil::ExtractMediaLinks(CString& strText, CFeedItem& item) {
  TakeOutTags(strText, "<a ", [&](TextBytes tag) {
    // A page link, the most common, goes no further than a look at its bytes.
    TextBytes target;
    if (!FindTagAttribute("href", tag, target) || !MayNameMedia(target)) return;
    CString strUrl = ResolveLink(TextOf(target));
    CString CFeedItem::*field = MediaFieldOf(FileTypeOf(strUrl));
    if (field && (item.*field).IsEmpty()) item.*field = std::move(strUrl);
  });
  ReplaceMarker(strText, "</a>", "");
}

void CRssUtil::ExtractEmbeds(CString& strText, CFeedItem& item) {
  TakeOutTags(strText, "<embed", [&](TextBytes tag) {
    TextBytes source;
    if (!FindTagAttribute("src", tag, source)) return;
    CString strUrl = ResolveLink(TextOf(source));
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

void CRssUtil::StripTags(CString& strText) { BreakLinesAndStripTags(strText, false); }
