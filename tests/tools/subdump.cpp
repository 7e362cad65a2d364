// subdump <subtitle file>: loads the file with the reader that its extension and content select
// and prints each entry as one JSON object per line, in UTF-8: start and end (milliseconds, or
// frames for MicroDVD), the style name and the text. Exit code 0 when the file was read, 1 when
// it was refused (with the reason on stderr when it is one of the library's bounds).
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "jsontext.h"
#include "subtitles/subtitleloader.h"

namespace {

std::string Utf8Of(const CStringW& text) {
  int length = WideCharToMultiByte(CP_UTF8, 0, text, text.GetLength(), NULL, 0, NULL, NULL);
  std::string utf8(static_cast<size_t>(length > 0 ? length : 0), '\0');
  if (length > 0)
    WideCharToMultiByte(CP_UTF8, 0, text, text.GetLength(), &utf8[0], length, NULL, NULL);
  return utf8;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: subdump FILE\n");
    return 2;
  }
  CTextSubtitles subs;
  LoadedSubtitleFile loaded;
  if (!LoadSubtitleFile(argv[1], subs, DEFAULT_CHARSET, &loaded)) {
    if (loaded.Result == SubtitleTooManyOverlaps)
      fprintf(stderr, "refused: its entries overlap more than %d times in all\n",
              static_cast<int>(CTextSubtitles::kMaxSegmentIndexes));
    return 1;
  }
  const UINT ansiCodePage = CodePageOfCharset(DEFAULT_CHARSET);
  std::string out;
  for (INT_PTR i = 0; i < subs.Entries.GetSize(); ++i) {
    const CSubtitleEntry& entry = subs.Entries[i];
    const CStringW text = entry.IsUnicode ? entry.Text : DecodeWidenedChars(entry.Text, ansiCodePage);
    out += "{\"start\": " + std::to_string(entry.Start) + ", \"end\": " + std::to_string(entry.End) +
           ", \"style\": ";
    AppendJsonString(out, Utf8Of(CStringW(entry.StyleName)));
    out += ", \"text\": ";
    AppendJsonString(out, Utf8Of(text));
    out += "}\n";
  }
  _setmode(_fileno(stdout), _O_BINARY);
  fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
