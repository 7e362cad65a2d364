// feeddump <file path or URL>: reads one feed as the program does (every item, no newer-only
// filter, a default site item) and prints each article as one JSON object per line, in UTF-8.
// Exit code 0 when the feed was read, 1 when not.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <emmintrin.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "feedcore/rssutil.h"
#include "feedcore/stringutil.h"
#include "jsontext.h"

namespace {

// One article as one line of JSON in UTF-8, written into one buffer that lives as long as the
// writer: a large feed has tens of thousands of articles. The buffer is made large enough for a
// text before it is written, so the fixed parts are copied in place and each run of plain bytes is
// one copy.
class ArticleLine {
public:
  void Write(const CFeedItem& item, FILE* pOut) {
    m_nUsed = 0;
    AddText("{\"SiteName\": \"", item.SiteName);
    AddText("\", \"Title\": \"", item.Title);
    AddText("\", \"Description\": \"", item.Description);
    AddText("\", \"Link\": \"", item.Link);
    AddText("\", \"Subject\": \"", item.Subject);
    AddText("\", \"Creator\": \"", item.Creator);
    AddDate("\", \"Date\": \"", item.Date);
    AddText("\", \"SiteUrl\": \"", item.SiteUrl);
    AddText("\", \"ImageUrl\": \"", item.ImageUrl);
    AddText("\", \"ImageFile\": \"", item.ImageFile);
    AddText("\", \"AudioUrl\": \"", item.AudioUrl);
    AddText("\", \"VideoUrl\": \"", item.VideoUrl);
    AddText("\", \"FlashUrl\": \"", item.FlashUrl);
    AddText("\", \"SitePath\": \"", item.SitePath);
    AddFixed("\", \"SiteId\": ");
    const std::string strId = std::to_string(item.SiteId);
    MakeRoom(strId.size());
    AddBytes(strId.data(), strId.size());
    AddFixed("}\n");
    fwrite(m_line.data(), 1, m_nUsed, pOut);
  }

private:
  // The longest fixed part.
  static const size_t kLongestFixed = 20;

  template <size_t N>
  void AddFixed(const char (&text)[N]) {
    static_assert(N - 1 <= kLongestFixed, "room is made for the longest fixed part");
    MakeRoom(N - 1);
    AddBytes(text, N - 1);
  }

  // Empty for no date (or 0); a valid date's stamp is written on the stack, with no string of its
  // own.
  template <size_t N>
  void AddDate(const char (&prefix)[N], const COleDateTime& date) {
    static const char kFormat[] = "%Y/%m/%d %H:%M:%S";
    if (date.GetStatus() != COleDateTime::valid || static_cast<DATE>(date) == 0) return AddText(prefix, CString());
    char stamp[2 * sizeof kFormat];
    const int nStamp = date.FormatNumbersInto(kFormat, stamp);
    if (nStamp < 0) return AddText(prefix, date.Format(kFormat));
    AddText(prefix, stamp, nStamp);
  }

  template <size_t N>
  void AddText(const char (&prefix)[N], const CString& strAnsi) {
    AddText(prefix, strAnsi.GetString(), strAnsi.GetLength());
  }

  // The conversion to UTF-8 goes through buffers kept for every field, and ASCII text, the same
  // bytes in both, is not converted.
  template <size_t N>
  void AddText(const char (&prefix)[N], const char* pText, int nLength) {
    static_assert(N - 1 <= kLongestFixed, "room is made for the longest fixed part");
    if (!IsAscii(pText, nLength) && AnsiToUtf8(pText, nLength, m_wide, m_utf8)) {
      pText = m_utf8.c_str();
      nLength = static_cast<int>(m_utf8.size());
    }
    MakeRoom(kLongestFixed + kJsonEscapedMost * static_cast<size_t>(nLength));
    AddBytes(prefix, N - 1);
    char* pLine = m_line.data();
    m_nUsed = static_cast<size_t>(WriteJsonEscaped(pText, static_cast<size_t>(nLength), pLine + m_nUsed) - pLine);
  }

  void MakeRoom(size_t nMore) {
    if (m_line.size() - m_nUsed < nMore) m_line.resize(std::max(2 * m_line.size(), m_nUsed + nMore));
  }

  void AddBytes(const char* pBytes, size_t nCount) {
    memcpy(m_line.data() + m_nUsed, pBytes, nCount);
    m_nUsed += nCount;
  }

  static bool IsAscii(const char* pText, int nLength) {
    int i = 0;
    for (; i + 16 <= nLength; i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pText + i));
      if (_mm_movemask_epi8(bytes) != 0) return false;
    }
    for (; i < nLength; ++i) {
      if (static_cast<BYTE>(pText[i]) >= 0x80) return false;
    }
    return true;
  }

  std::vector<char> m_line;
  size_t m_nUsed = 0;
  std::wstring m_wide;
  std::string m_utf8;
};

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    fprintf(stderr, "usage: feeddump <file path or URL>\n");
    return 1;
  }
  if (FAILED(CoInitialize(NULL))) return 1;
  // FetchSite wants a window; without the first-items notice nothing is ever sent to it.
  HWND hWnd = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
  CSiteItemRev2 site;
  CFeedArray articles;
  BOOL bRead;
  {
    CRssUtil reader;
    bRead = reader.FetchSite(hWnd, argv[1], &site, articles, -1, FALSE, FALSE);
  }
  _setmode(_fileno(stdout), _O_BINARY);
  // Wine's run time writes an unbuffered stream call by call; one article a call costs seconds.
  setvbuf(stdout, NULL, _IOFBF, 1 << 16);
  ArticleLine line;
  for (int i = 0; i < articles.GetSize(); ++i) line.Write(articles.GetAt(i), stdout);
  fflush(stdout);
  DestroyWindow(hWnd);
  CoUninitialize();
  return bRead ? 0 : 1;
}
