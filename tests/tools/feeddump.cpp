// feeddump <file path or URL>: reads one feed as the program does (every item, no newer-only
// filter, a default site item) and prints each article as one JSON object per line, in UTF-8.
// Exit code 0 when the feed was read, 1 when not.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <emmintrin.h>

#include <cstdio>
#include <string>

#include "feedcore/rssutil.h"
#include "feedcore/stringutil.h"

namespace {

// One article as one line of JSON in UTF-8, written into one buffer that lives as long as the
// writer: a large feed has tens of thousands of articles.
class ArticleLine {
public:
  const std::string& Write(const CFeedItem& item) {
    m_line = "{";
    AddField("SiteName", item.SiteName);
    AddField("Title", item.Title);
    AddField("Description", item.Description);
    AddField("Link", item.Link);
    AddField("Subject", item.Subject);
    AddField("Creator", item.Creator);
    AddField("Date", DateText(item.Date));
    AddField("SiteUrl", item.SiteUrl);
    AddField("ImageUrl", item.ImageUrl);
    AddField("ImageFile", item.ImageFile);
    AddField("AudioUrl", item.AudioUrl);
    AddField("VideoUrl", item.VideoUrl);
    AddField("FlashUrl", item.FlashUrl);
    AddField("SitePath", item.SitePath);
    m_line += "\"SiteId\": " + std::to_string(item.SiteId) + "}\n";
    return m_line;
  }

private:
  static CString DateText(const COleDateTime& date) {
    if (date.GetStatus() != COleDateTime::valid || static_cast<DATE>(date) == 0) return CString();
    return date.Format("%Y/%m/%d %H:%M:%S");
  }

  void AddField(const char* key, const CString& value) {
    m_line += '"';
    m_line += key;
    m_line += "\": ";
    AppendString(value);
    m_line += ", ";
  }

  // Runs of bytes that need no escape are copied whole: a large feed has millions of them. The
  // conversion to UTF-8 goes through buffers kept for every field, and ASCII text, the same bytes
  // in both, is not converted.
  void AppendString(const CString& strAnsi) {
    const char* pText = strAnsi.GetString();
    int nLength = strAnsi.GetLength();
    if (!IsAscii(pText, nLength) && AnsiToUtf8(pText, nLength, m_wide, m_utf8)) {
      pText = m_utf8.c_str();
      nLength = static_cast<int>(m_utf8.size());
    }
    m_line += '"';
    const char* pRun = pText;
    for (int i = NextToEscape(pText, nLength, 0);; i = NextToEscape(pText, nLength, i + 1)) {
      const BYTE ch = static_cast<BYTE>(pText[i]);
      m_line.append(pRun, pText + i);
      pRun = pText + i + 1;
      if (ch == 0) break;
      switch (ch) {
        case '"': m_line += "\\\""; break;
        case '\\': m_line += "\\\\"; break;
        case '\n': m_line += "\\n"; break;
        case '\r': m_line += "\\r"; break;
        case '\t': m_line += "\\t"; break;
        default: {
          char escape[8];
          snprintf(escape, sizeof(escape), "\\u%04x", ch);
          m_line += escape;
        }
      }
    }
    m_line += '"';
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

  // The index of the first byte from nStart that is a quote, a backslash or a control byte; the
  // terminator at nLength is one, so a text ends at its first NUL.
  static int NextToEscape(const char* pText, int nLength, int nStart) {
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i lastControl = _mm_set1_epi8(0x1F);
    int i = nStart;
    for (; i + 16 <= nLength; i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pText + i));
      const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, lastControl), bytes);
      const __m128i wanted = _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(bytes, quote),
                                                                _mm_cmpeq_epi8(bytes, backslash)));
      const int nFound = _mm_movemask_epi8(wanted);
      if (nFound != 0) return i + __builtin_ctz(static_cast<unsigned>(nFound));
    }
    for (;; ++i) {
      const BYTE ch = static_cast<BYTE>(pText[i]);
      if (ch < 0x20 || ch == '"' || ch == '\\') return i;
    }
  }

  std::string m_line;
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
  for (int i = 0; i < articles.GetSize(); ++i) {
    const std::string& text = line.Write(articles.GetAt(i));
    fwrite(text.data(), 1, text.size(), stdout);
  }
  fflush(stdout);
  DestroyWindow(hWnd);
  CoUninitialize();
  return bRead ? 0 : 1;
}
