// SAMI: HTML-like files where the text between one "<SYNC START=" tag and the next is one entry.
#include <algorithm>
#include <climits>
#include <cwctype>

#include "subtitles/readersupport.h"
#include "subtitles/subtitlereaders.h"

namespace {

bool FileHasSamiLine(CSubtitleTextFile& file) {
  CStringW line;
  while (file.ReadLine(line)) {
    if (line.MakeUpper().Find(L"<SAMI>") >= 0) return true;
  }
  return false;
}

// The number after the tag's "=", digits gathered up to ">" or a unit such as "ms".
int SyncTime(const CStringW& upper, int from) {
  long long time = 0;
  for (int i = from; i < upper.GetLength() && upper[i] != L'>' && upper[i] != L'M'; ++i) {
    if (iswdigit(upper[i])) time = std::min<long long>(time * 10 + (upper[i] - L'0'), INT_MAX);
  }
  return static_cast<int>(time);
}

// "<font color=...>" as a colour block: the name from the colour map, else hexadecimal (0 is
// taken as white).
CStringW FontColourBlock(const CStringW& lowerTag) {
  CStringW attributes = lowerTag.Mid(6);
  attributes.Remove(L'"');
  attributes.Remove(L'#');
  attributes.Trim(L" >");
  CStringW block;
  for (int at = 0; at < attributes.GetLength();) {
    int end = at;
    while (end < attributes.GetLength() && wcschr(L" \t>", attributes[end]) == NULL) ++end;
    const CStringW attribute = attributes.Mid(at, end - at);
    at = end + 1;
    if (wcsncmp(attribute, L"color=", 6) != 0) continue;
    const CStringW value = attribute.Mid(6);
    DWORD rgb = 0;
    if (!LookupHtmlColor(NarrowChars(value), rgb)) {
      rgb = wcstoul(value, NULL, 16);
      if (rgb == 0) rgb = 0xFFFFFF;
    }
    CStringW digits;
    digits.Format(L"%02x%02x%02x", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
    block += L"{\\c&H" + digits + L"&}";
  }
  return block;
}

}  // namespace

void ReplaceNoCase(CStringW& text, const wchar_t* what, const wchar_t* by) {
  const int whatLength = static_cast<int>(wcslen(what));
  if (whatLength == 0) return;
  CStringW lower = text;
  lower.MakeLower();
  CStringW result;
  int at = 0;
  for (int match = lower.Find(what); match >= 0; match = lower.Find(what, at)) {
    result += text.Mid(at, match - at);
    result += by;
    at = match + whatLength;
  }
  if (at == 0) return;
  result += text.Mid(at);
  text = result;
}

CStringW SamiHtmlToOverrides(CStringW text) {
  ReplaceNoCase(text, L"&nbsp;", L" ");
  ReplaceNoCase(text, L"&quot;", L"\"");
  ReplaceNoCase(text, L"<br>", L"\\N");
  ReplaceNoCase(text, L"<i>", L"{\\i1}");
  ReplaceNoCase(text, L"</i>", L"{\\i}");
  ReplaceNoCase(text, L"<b>", L"{\\b1}");
  ReplaceNoCase(text, L"</b>", L"{\\b}");

  // The text between the tags, each tag replaced by its block (most by nothing).
  CStringW lower = text;
  lower.MakeLower();
  CStringW result;
  int at = 0;
  for (int open = lower.Find(L'<'); open >= 0; open = lower.Find(L'<', at)) {
    result += text.Mid(at, open - at);
    int close = lower.Find(L'>', open);
    at = close < 0 ? lower.GetLength() : close + 1;
    const CStringW tag = lower.Mid(open, at - open);
    if (wcsncmp(tag, L"<font ", 6) == 0) result += FontColourBlock(tag);
    else if (wcsncmp(tag, L"</font>", 7) == 0) result += L"{\\c}";
  }
  result += text.Mid(at);
  return result;
}

bool ReadSamiFile(CSubtitleTextFile& file, CTextSubtitles& subs, int charset) {
  const bool isUnicode = file.IsUnicode();
  const ULONGLONG textStart = file.GetPosition();
  if (!FileHasSamiLine(file)) return false;
  file.Seek(static_cast<LONGLONG>(textStart), CFile::begin);

  CStringW text;
  int pendingStart = 0;
  bool inHead = false;
  CStringW line;
  const auto addPending = [&](int end) {
    AddPlainEntry(subs, SamiHtmlToOverrides(text), isUnicode, pendingStart, end);
    text.Empty();
  };
  while (file.ReadLine(line)) {
    line.Trim();
    if (line.IsEmpty()) continue;
    CStringW upper = line;
    upper.MakeUpper();
    // The <SAMIParam> block holds settings, not text to show.
    if (upper.Find(L"<!--") >= 0 || upper.Find(L"<TITLE>") >= 0 || upper.Find(L"<SAMIPARAM") >= 0) {
      inHead = true;
    } else if (!inHead) {
      int sync = upper.Find(L"<SYNC START=");
      if (sync >= 0) {
        // The time right after the tag's "=", wherever the tag stands in the line.
        int time = SyncTime(upper, sync + 12);
        addPending(time);
        pendingStart = time;
      }
    }
    if (!inHead) text += line;
    if (upper.Find(L"-->") >= 0 || upper.Find(L"</TITLE>") >= 0 || upper.Find(L"</SAMIPARAM>") >= 0)
      inHead = false;
  }
  addPending(INT_MAX);
  return true;
}
