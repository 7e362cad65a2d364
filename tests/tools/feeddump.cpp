// feeddump <file path or URL>: reads one feed as the program does (every item, no newer-only
// filter, a default site item) and prints each article as one JSON object per line, in UTF-8.
// Exit code 0 when the feed was read, 1 when not.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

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
  // conversion to UTF-8 goes through buffers kept for every field.
  void AppendString(const CString& strAnsi) {
    const char* pRun = strAnsi.GetString();
    if (AnsiToUtf8(pRun, strAnsi.GetLength(), m_wide, m_utf8)) pRun = m_utf8.c_str();
    m_line += '"';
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
