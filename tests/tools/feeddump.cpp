// feeddump <file path or URL>: reads one feed as the program does (every item, no newer-only
// filter, a default site item) and prints each article as one JSON object per line, in UTF-8.
// Exit code 0 when the feed was read, 1 when not.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "feedcore/rssutil.h"
#include "feedcore/stringutil.h"

namespace {

// One article as one line of JSON in UTF-8. The buffers live as long as the writer: a large feed
// has tens of thousands of articles, and the texts of each go through two conversions.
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

  // Runs of bytes that need no escape are copied whole: a large feed has millions of them.
  void AppendString(const CString& strAnsi) {
    m_line += '"';
    const char* pRun = ToUtf8(strAnsi);
    for (const char* p = pRun;; ++p) {
      BYTE ch = static_cast<BYTE>(*p);
      if (ch >= 0x20 && ch != '"' && ch != '\\') continue;
      m_line.append(pRun, p);
      pRun = p + 1;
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

  // The text up to its first 0, in UTF-8 (as the ANSI text when it cannot be converted).
  const char* ToUtf8(const CString& strAnsi) {
    const char* pAnsi = strAnsi.GetString();
    int nAnsi = static_cast<int>(strlen(pAnsi));
    int nWide = nAnsi == 0 ? 0 : MultiByteToWideChar(CP_ACP, 0, pAnsi, nAnsi, NULL, 0);
    if (nWide == 0) return pAnsi;
    m_wide.resize(static_cast<size_t>(nWide));
    MultiByteToWideChar(CP_ACP, 0, pAnsi, nAnsi, &m_wide[0], nWide);
    int nUtf8 = WideCharToMultiByte(CP_UTF8, 0, m_wide.data(), nWide, NULL, 0, NULL, NULL);
    if (nUtf8 == 0) return pAnsi;
    m_utf8.resize(static_cast<size_t>(nUtf8));
    WideCharToMultiByte(CP_UTF8, 0, m_wide.data(), nWide, &m_utf8[0], nUtf8, NULL, NULL);
    return m_utf8.c_str();
  }

  std::wstring m_wide;
  std::string m_utf8;
  std::string m_line;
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
