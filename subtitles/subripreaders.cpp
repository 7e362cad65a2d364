// SubRip, old SubRip, SubViewer and VPlayer: the line-oriented formats with times in milliseconds.
#include <cwchar>
#include <cwctype>
#include <vector>

#include "subtitles/readersupport.h"
#include "subtitles/subtitlereaders.h"

namespace {

struct SubRipTimes {
  int start = 0;
  int end = 0;
};

// "%c" takes any single character, so any separator is accepted where the format has one.
bool ScanSubRipTimes(const CStringW& line, SubRipTimes& times) {
  long long h1, m1, s1, f1, h2, m2, s2, f2;
  wchar_t c[6];
  // All 14 conversions must succeed: eight numbers and six separators. The numbers are scanned as
  // long long so that TimeFromParts can saturate them; 00:01:02,500 gives 62500.
  if (swscanf(line, L"%lld%c%lld%c%lld%c%lld --> %lld%c%lld%c%lld%c%lld\n", &h1, &c[0], &m1, &c[1], &s1, &c[2],
              &f1, &h2, &c[3], &m2, &c[4], &s2, &c[5], &f2) != 14)
    return false;
  times.start = TimeFromParts(h1, m1, s1, f1, 1000, 1);
  times.end = TimeFromParts(h2, m2, s2, f2, 1000, 1);
  return true;
}

bool IsBareNumber(const CStringW& line) {
  int number;
  wchar_t after;
  // The second conversion has to fail: "12" answers 1, "12 men" 2 and "abc" 0. The line must be
  // trimmed first, or a blank after the number counts as more text.
  return swscanf(line, L"%d%c", &number, &after) == 1;
}

// Every "|" (not a trail byte of a double-byte character) becomes a line feed.
void BarsToLineFeeds(CStringW& line, bool isUnicode, int charset) {
  // Positions are collected first, so the search never runs over a text that is being changed. One
  // character replaces one, so they stay valid.
  std::vector<int> bars;
  CTrailByteSearch search(line, isUnicode, charset);
  for (int at = search.Find(L'|', 0); at >= 0; at = search.Find(L'|', at + 1)) bars.push_back(at);
  for (int at : bars) line.SetAt(at, L'\n');
}

}  // namespace

CLeadByteTable::CLeadByteTable() {
  for (bool& lead : m_lead) lead = false;
}

// LeadByte holds pairs of first and last lead byte, both included, ended by a zero. For an unknown
// code page the table stays empty and every character counts as a single one.
CLeadByteTable::CLeadByteTable(UINT codePage) : CLeadByteTable() {
  CPINFO info = {};
  if (!GetCPInfo(codePage, &info)) return;
  for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i]; i += 2)
    for (int b = info.LeadByte[i]; b <= info.LeadByte[i + 1]; ++b) m_lead[b] = true;
}

CTrailByteSearch::CTrailByteSearch(const CStringW& text, bool isUnicode, int charset)
    : m_text(text), m_isUnicode(isUnicode), m_charset(charset),
      m_initialLead(isUnicode ? CLeadByteTable() : CLeadByteTable(CodePageOfCharset(charset))),
      m_lead(m_initialLead) {}

// Takes a ready table instead of asking the system for one. It has to be that of the charset,
// since a "\fe" without digits builds the table from the charset again.
CTrailByteSearch::CTrailByteSearch(const CStringW& text, bool isUnicode, int charset,
                                   const CLeadByteTable& lead)
    : m_text(text), m_isUnicode(isUnicode), m_charset(charset), m_initialLead(lead), m_lead(lead) {}

// The scan goes on from where the last call stopped, with the open braces and the lead bytes in
// force there, so calls with a rising start share one pass. A match leaves m_pos on the found
// character; the next call steps over it and counts it if it is a brace.
int CTrailByteSearch::Find(wchar_t ch, int start) {
  const int length = m_text.GetLength();
  if (m_isUnicode) return start < 0 || start >= length ? -1 : m_text.Find(ch, start);
  // Going back restarts from the beginning, because the code page at a place depends on the "\fe"
  // tags before it.
  if (start < m_pos) {
    m_pos = m_openBlocks = 0;
    m_lead = m_initialLead;
  }
  const wchar_t* text = m_text;
  for (; m_pos < length; ++m_pos) {
    const wchar_t c = text[m_pos];
    if (m_lead.IsLead(c)) {
      // Together with the loop's own step this skips the trail byte, so one that equals "|" or "}"
      // is neither matched nor counted.
      ++m_pos;
      continue;
    }
    if (m_pos >= start && c == ch) return m_pos;
    if (c == L'{') {
      ++m_openBlocks;
    } else if (m_openBlocks > 0 && c == L'}') {
      // In "{\fe" the "e" stands at index 3, the earliest it can, and a character must follow it
      // for SwitchCodePage to look at. Outside braces "\fe" is plain text.
      --m_openBlocks;
    } else if (m_openBlocks > 0 && c == L'e' && m_pos >= 3 && m_pos < length - 1 && text[m_pos - 1] == L'f' &&
               text[m_pos - 2] == L'\\') {
      SwitchCodePage();
    }
  }
  return -1;
}

// At the "e" of "\fe": the decimal digits after it name the character set from here on, or,
// without digits, the starting one again.
void CTrailByteSearch::SwitchCodePage() {
  const wchar_t* digits = static_cast<const wchar_t*>(m_text) + m_pos + 1;
  int charset = m_charset;
  if (iswdigit(*digits)) {
    charset = 0;
    // Past 100000 further digits are dropped, so the number cannot overflow an int. "\fe128" gives
    // 128.
    for (; iswdigit(*digits); ++digits) charset = charset > 100000 ? charset : charset * 10 + (*digits - L'0');
  }
  m_lead = CLeadByteTable(CodePageOfCharset(charset));
}

int FindCharSkippingTrailBytes(const CStringW& text, wchar_t ch, int start, bool isUnicode,
                               int charset) {
  return CTrailByteSearch(text, isUnicode, charset).Find(ch, start);
}

CStringW SrtTagsToOverrides(CStringW text) {
  text.Replace(L"<i>", L"{\\i1}");
  text.Replace(L"</i>", L"{\\i}");
  text.Replace(L"<b>", L"{\\b1}");
  text.Replace(L"</b>", L"{\\b}");
  text.Replace(L"<u>", L"{\\u1}");
  text.Replace(L"</u>", L"{\\u}");
  return text;
}

// The outer loop looks for a time line; the inner one gathers text up to a bare number that comes
// after a blank line, which it takes as the next counter. So blank lines inside a text stay in it,
// and so does "1984" with no blank line before it. Only a line before the first time line or after
// a counter can refuse the file.
bool ReadSubRipFile(CSubtitleTextFile& file, CTextSubtitles& subs, int charset) {
  const bool isUnicode = file.IsUnicode();
  CStringW line;
  while (file.ReadLine(line)) {
    line.Trim();
    if (line.IsEmpty()) continue;
    SubRipTimes times;
    if (!ScanSubRipTimes(line, times)) {
      int number;
      wchar_t after;
      int fields = swscanf(line, L"%d%c", &number, &after);
      if (fields == 1 || fields == -1) continue;  // the entry counter
      return false;
    }
    CStringW text;
    bool blankSeen = false;
    while (file.ReadLine(line)) {
      line.Trim();
      if (line.IsEmpty()) blankSeen = true;
      else if (blankSeen && IsBareNumber(line)) break;
      text += line;
      text += L'\n';
    }
    AddPlainEntry(subs, SrtTagsToOverrides(text), isUnicode, times.start, times.end);
  }
  return subs.Entries.GetSize() > 0;
}

bool ReadOldSubRipFile(CSubtitleTextFile& file, CTextSubtitles& subs, int charset) {
  const bool isUnicode = file.IsUnicode();
  CStringW line;
  while (file.ReadLine(line)) {
    line.Trim();
    if (line.IsEmpty()) continue;
    BarsToLineFeeds(line, isUnicode, charset);
    long long h1, m1, s1, h2, m2, s2;
    // "{0:1:2}{0:1:5}Hi" runs from 62000 to 65000 milliseconds; the format has whole seconds only.
    int fields = swscanf(line, L"{%lld:%lld:%lld}{%lld:%lld:%lld}", &h1, &m1, &s1, &h2, &m2, &s2);
    if (fields == 6) {
      AddPlainEntry(subs, TextAfterSecondBrace(line), isUnicode, TimeFromParts(h1, m1, s1, 0, 1000, 1),
                    TimeFromParts(h2, m2, s2, 0, 1000, 1));
    } else if (fields != -1) {
      return false;
    }
  }
  return subs.Entries.GetSize() > 0;
}

namespace {

// The [FONT], [COLF], [SIZE] and [STYLE] settings of a SubViewer file, which hold until changed.
class SubViewerHeader {
public:
  // "[SIZE]18,[STYLE]bd" gives Apply "size" with "18", then "style" with "bd": a value runs to the
  // next "[" and loses the comma before it. A tag without "]" ends the line.
  void ReadLine(const CStringW& line) {
    int at = 0;
    while (at < line.GetLength() && line[at] == L'[') {
      int close = line.Find(L']', at);
      if (close < 0) return;
      CStringW tag = line.Mid(at + 1, close - at - 1);
      tag.Trim();
      tag.MakeLower();
      int next = line.Find(L'[', close + 1);
      if (next < 0) next = line.GetLength();
      CStringW value = line.Mid(close + 1, next - close - 1);
      value.Trim(L" \t,");
      Apply(tag, value);
      at = next;
    }
  }

  // The block that gives an entry the look these settings differ from the defaults in.
  CStringW Prefix() const {
    CStringW prefix;
    if (!m_font.IsEmpty()) prefix += L"\\fn" + m_font;
    if (!m_colour.IsEmpty()) prefix += L"\\c" + m_colour;
    if (!m_size.IsEmpty()) prefix += L"\\fs" + m_size;
    if (m_bold) prefix += L"\\b1";
    if (m_italic) prefix += L"\\i1";
    if (m_strikeOut) prefix += L"\\s1";
    if (m_underline) prefix += L"\\u1";
    return prefix.IsEmpty() ? prefix : L"{" + prefix + L"}";
  }

private:
  // A value equal to the default is stored as empty, so it also undoes an earlier setting, and
  // Prefix writes nothing for it.
  void Apply(const CStringW& tag, const CStringW& value) {
    if (tag == L"font") {
      m_font = NarrowChars(value).CompareNoCase(m_defaults.FaceName) == 0 ? CStringW() : value;
    } else if (tag == L"colf") {
      m_colour = wcstoul(value.Mid(2), NULL, 16) == m_defaults.Colours[0] ? CStringW() : value;
    } else if (tag == L"size") {
      m_size = _wtoi(value) == static_cast<int>(m_defaults.FaceSize) ? CStringW() : value;
    } else if (tag == L"style") {
      CStringW flags = value;
      flags.MakeLower();
      // Each style setting decides all four flags anew, so a flag it does not name is switched
      // off, and "no" switches off all.
      const bool none = flags.Find(L"no") >= 0;
      m_bold = !none && m_defaults.Weight < FW_BOLD && flags.Find(L"bd") >= 0;
      m_italic = !none && !m_defaults.Italic && flags.Find(L"it") >= 0;
      m_strikeOut = !none && !m_defaults.StrikeOut && flags.Find(L"st") >= 0;
      m_underline = !none && !m_defaults.Underline && flags.Find(L"ud") >= 0;
    }
  }

  const CSubtitleStyle m_defaults;
  CStringW m_font, m_colour, m_size;
  bool m_bold = false, m_italic = false, m_strikeOut = false, m_underline = false;
};

struct SubViewerTimes {
  int start = 0;
  int end = 0;
};

bool ScanSubViewerTimes(const CStringW& line, SubViewerTimes& times, int& fields) {
  long long h1, m1, s1, c1, h2, m2, s2, c2;
  wchar_t sep1, sep2;
  // The count goes back to the caller, which passes over a line that gives -1 and refuses the file
  // for any other mismatch. Eight numbers and two separators make 10; 00:01:02.50 gives 62500.
  fields = swscanf(line, L"%lld:%lld:%lld%c%lld,%lld:%lld:%lld%c%lld\n", &h1, &m1, &s1, &sep1, &c1, &h2, &m2,
                   &s2, &sep2, &c2);
  if (fields != 10) return false;
  times.start = TimeFromParts(h1, m1, s1, c1, 100, 10);
  times.end = TimeFromParts(h2, m2, s2, c2, 100, 10);
  return true;
}

// A time line or a header line after a text starts the next entry or header; an empty line ends
// the text and is passed over.
bool EndsSubViewerText(const CStringW& line) {
  CStringW trimmed = line;
  trimmed.Trim();
  if (trimmed.IsEmpty()) return true;
  SubViewerTimes times;
  int fields = 0;
  if (ScanSubViewerTimes(trimmed, times, fields)) return true;
  return trimmed[0] == L'[' && CStringW(trimmed.Left(4)).MakeLower() != L"[br]";
}

}  // namespace

bool ReadSubViewerFile(CSubtitleTextFile& file, CTextSubtitles& subs, int charset) {
  const bool isUnicode = file.IsUnicode();
  SubViewerHeader header;
  CStringW line;
  bool havePendingLine = false;  // a time line that ended the text before it
  // The flag is tested first, so that the line which ended the last text is handled here instead
  // of being overwritten by ReadLine.
  while (havePendingLine || file.ReadLine(line)) {
    havePendingLine = false;
    line.Trim();
    if (line.IsEmpty()) continue;
    if (line[0] == L'[') {
      header.ReadLine(line);
      continue;
    }
    SubViewerTimes times;
    int fields = 0;
    if (!ScanSubViewerTimes(line, times, fields)) {
      if (fields == -1) continue;
      return false;
    }
    // The text runs to the next empty line or time line; "[br]" breaks it too. A text of several
    // lines would otherwise be taken as its first line and a line that ends the reading.
    CStringW text;
    // The first line after the times is text whatever it holds; only later lines are tested for an
    // end.
    if (file.ReadLine(text)) {
      while (file.ReadLine(line)) {
        if (EndsSubViewerText(line)) {
          havePendingLine = true;
          break;
        }
        text += L'\n';
        text += line;
      }
    }
    text.Replace(L"[br]", L"\n");
    const CStringW prefix = header.Prefix();
    AddPlainEntry(subs, prefix + text, isUnicode, times.start, times.end);
  }
  return subs.Entries.GetSize() > 0;
}

bool ReadVPlayerFile(CSubtitleTextFile& file, CTextSubtitles& subs, int charset) {
  const bool isUnicode = file.IsUnicode();
  CStringW line;
  while (file.ReadLine(line)) {
    line.Trim();
    if (line.IsEmpty()) continue;
    BarsToLineFeeds(line, isUnicode, charset);
    long long h, m, s;
    int fields = swscanf(line, L"%lld:%lld:%lld:", &h, &m, &s);
    if (fields == 3) {
      int colon = line.Find(L':');
      // Moves on to the third ":", so colons in the text survive. A line with only two gives -1
      // and an empty text.
      for (int n = 1; n < 3 && colon >= 0; ++n) colon = line.Find(L':', colon + 1);
      CStringW text = colon < 0 ? CStringW() : line.Mid(colon + 1);
      int start = TimeFromParts(h, m, s, 0, 1000, 1);
      // The line has no end time: an entry lasts one second plus 50 ms a character, so 20
      // characters last 2000 ms. The sum is taken wide and saturates.
      AddPlainEntry(subs, text, isUnicode, start, ClampTime(start + 1000LL + 50LL * text.GetLength()));
    } else if (fields != -1) {
      return false;
    }
  }
  return subs.Entries.GetSize() > 0;
}
