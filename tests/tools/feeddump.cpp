// feeddump <file path or URL>: reads one feed as the program does (every item, no newer-only
// filter, a default site item) and prints each article as one JSON object per line, in UTF-8.
// Exit code 0 when the feed was read, 1 when not.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "feedcore/rssutil.h"
#include "feedcore/stringutil.h"

namespace {

// Runs of bytes that need no escape are copied whole: a large feed has millions of them.
CString JsonString(const CString& strAnsi) {
  CString strUtf8 = strAnsi;
  AnsiToUtf8(strUtf8);
  CString strJson = "\"";
  const char* pRun = strUtf8.GetString();
  for (const char* p = pRun;; ++p) {
    BYTE ch = static_cast<BYTE>(*p);
    if (ch >= 0x20 && ch != '"' && ch != '\\') continue;
    strJson += CString(pRun, static_cast<int>(p - pRun));
    pRun = p + 1;
    if (ch == 0) break;
    switch (ch) {
      case '"': strJson += "\\\""; break;
      case '\\': strJson += "\\\\"; break;
      case '\n': strJson += "\\n"; break;
      case '\r': strJson += "\\r"; break;
      case '\t': strJson += "\\t"; break;
      default: strJson.AppendFormat("\\u%04x", ch);
    }
  }
  return strJson + "\"";
}

CString DateText(const COleDateTime& date) {
  if (date.GetStatus() != COleDateTime::valid || static_cast<DATE>(date) == 0) return CString();
  return date.Format("%Y/%m/%d %H:%M:%S");
}

CString ArticleJson(const CFeedItem& item) {
  const struct {
    const char* key;
    CString value;
  } fields[] = {
      {"SiteName", item.SiteName}, {"Title", item.Title},       {"Description", item.Description},
      {"Link", item.Link},         {"Subject", item.Subject},   {"Creator", item.Creator},
      {"Date", DateText(item.Date)}, {"SiteUrl", item.SiteUrl}, {"ImageUrl", item.ImageUrl},
      {"ImageFile", item.ImageFile}, {"AudioUrl", item.AudioUrl}, {"VideoUrl", item.VideoUrl},
      {"FlashUrl", item.FlashUrl}, {"SitePath", item.SitePath},
  };
  CString strJson = "{";
  for (const auto& field : fields) {
    strJson.AppendFormat("\"%s\": %s, ", field.key, static_cast<LPCSTR>(JsonString(field.value)));
  }
  strJson.AppendFormat("\"SiteId\": %d}\n", item.SiteId);
  return strJson;
}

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
  for (int i = 0; i < articles.GetSize(); ++i) fputs(ArticleJson(articles.GetAt(i)), stdout);
  fflush(stdout);
  DestroyWindow(hWnd);
  CoUninitialize();
  return bRead ? 0 : 1;
}
