// MicroDVD: frame-numbered lines "{start}{end}text" with style codes in braces.
#include <algorithm>
#include <cwchar>

#include "subtitles/readersupport.h"
#include "subtitles/subtitlereaders.h"
#include "subtitles/trailbytesearch.h"

namespace {

// The number after a code's "x:" prefix (or "x:$" for colours); false when no digit follows.
bool CodeNumber(const CStringW& code, int prefixLength, int base, unsigned long& value) {
  const wchar_t* digits = static_cast<const wchar_t*>(code) + prefixLength;
  wchar_t* end = NULL;
  value = wcstoul(digits, &end, base);
  return end != digits;
}

bool CodeReal(const CStringW& code, double& value) {
  const wchar_t* digits = static_cast<const wchar_t*>(code) + 3;
  wchar_t* end = NULL;
  value = wcstod(digits, &end);
  return end != digits;
}

bool StartsWith(const CStringW& text, const wchar_t* prefix) {
  return wcsncmp(text, prefix, wcslen(prefix)) == 0;
}

// Style name between the braces: DEFAULT and default both give "Default".
CString StyleNameOf(const CStringW& braced) {
  CString name(braced);  // to the system code page
  name.MakeLower();
  if (!name.IsEmpty()) {
    CString first = name.Left(1);
    name = first.MakeUpper() + name.Mid(1);
  }
  return name;
}

enum LineFlag { Colour, Face, Size, Charset, Bold, Italic, Underline, StrikeOut, FlagCount };

const wchar_t* const kClosingBlocks[FlagCount] = {L"{\\c}", L"{\\fn}", L"{\\fs}", L"{\\fe}",
                                                  L"{\\b}", L"{\\i}",  L"{\\u}",  L"{\\s}"};

// One code of a text piece as an override block; the flags it names go on for a lower-case code
// letter (the rest of the piece) and off for an upper-case one (the rest of the entry). False for
// a code it does not know.
bool AppendCodeAsOverride(const CStringW& code, bool flags[FlagCount], CStringW& result) {
  if (code.GetLength() < 3) return false;
  CStringW lower = code;
  lower.MakeLower();
  const bool on = iswlower(code[1]) != 0;
  unsigned long number = 0;
  double real = 0;
  CStringW block;
  if (StartsWith(lower, L"{c:$") && CodeNumber(code, 4, 16, number)) {
    block.Format(L"{\\c&H%x&}", static_cast<unsigned>(number));
    flags[Colour] = on;
  } else if (StartsWith(lower, L"{f:") && code.GetLength() > 3) {
    block.Format(L"{\\fn%s}", code.Mid(3));
    flags[Face] = on;
  } else if (StartsWith(lower, L"{s:") && CodeReal(code, real)) {
    block.Format(L"{\\fs%f}", real);
    flags[Size] = on;
  } else if (StartsWith(lower, L"{h:") && CodeNumber(code, 3, 10, number)) {
    block.Format(L"{\\fe%d}", static_cast<int>(number));
    flags[Charset] = on;
  } else if (StartsWith(lower, L"{y:")) {
    const CStringW letters = lower.Mid(3);
    static const struct { wchar_t letter; const wchar_t* tag; LineFlag flag; } kStyles[] = {
        {L'b', L"\\b1", Bold}, {L'i', L"\\i1", Italic}, {L'u', L"\\u1", Underline},
        {L's', L"\\s1", StrikeOut}};
    block = L"{";
    for (const auto& style : kStyles) {
      if (letters.Find(style.letter) < 0) continue;
      block += style.tag;
      flags[style.flag] = on;
    }
    block += L"}";
  } else if (StartsWith(lower, L"{o:")) {
    int x, y;
    wchar_t separator;
    if (swscanf(static_cast<const wchar_t*>(code) + 3, L"%d%c%d", &x, &separator, &y) != 3)
      return false;
    block.Format(L"{\\move(%d,%d,0,0,0,0)}", x, y);
  } else {
    return false;
  }
  result += block;
  return true;
}

}  // namespace

CSubtitleStyle* ParseMicroDvdStyleCodes(const CString& codes) {
  CSubtitleStyle* style = new CSubtitleStyle;
  for (int at = codes.Find('{'); at >= 0; at = codes.Find('{', at)) {
    int close = codes.Find('}', at);
    if (close < 0) close = codes.GetLength();
    CString code = codes.Mid(at, close - at);
    at = close;
    if (code.GetLength() > 2) code.SetAt(1, static_cast<char>(tolower(static_cast<BYTE>(code[1]))));
    const char* value = static_cast<const char*>(code) + 3;
    if (strncmp(code, "{c:$", 4) == 0) {
      style->Colours[0] = strtoul(value + 1, NULL, 16);
    } else if (strncmp(code, "{f:", 3) == 0) {
      style->FaceName = code.Mid(3);
    } else if (strncmp(code, "{s:", 3) == 0) {
      style->FaceSize = atof(value);
    } else if (strncmp(code, "{h:", 3) == 0) {
      style->CharacterSet = atoi(value);
    } else if (strncmp(code, "{y:", 3) == 0) {
      code.MakeLower();
      if (code.Find('b', 3) >= 0) style->Weight = FW_BOLD;
      if (code.Find('i', 3) >= 0) style->Italic = 1;
      if (code.Find('u', 3) >= 0) style->Underline = 1;
      if (code.Find('s', 3) >= 0) style->StrikeOut = 1;
    } else if (strncmp(code, "{p:", 3) == 0) {
      style->Alignment = atoi(value) != 0 ? 2 : 8;
    }
  }
  return style;
}

CStringW MicroDvdCodesToOverrides(const CStringW& text, bool isUnicode, int charset) {
  CStringW result;
  bool flags[FlagCount] = {};
  // Each piece is searched from its own start, as a text of its own; the searches go along each
  // text once.
  const CLeadByteTable lead = isUnicode ? CLeadByteTable() : CLeadByteTable(CodePageOfCharset(charset));
  CTrailByteSearch bars(text, isUnicode, charset, lead);
  int pieceStart = 0;
  for (;;) {
    int bar = bars.Find(L'|', pieceStart);
    const CStringW piece = text.Mid(pieceStart, (bar < 0 ? text.GetLength() : bar) - pieceStart);
    CTrailByteSearch braces(piece, isUnicode, charset, lead);
    for (int at = 0;;) {
      int open = braces.Find(L'{', at);
      result += piece.Mid(at, (open < 0 ? piece.GetLength() : open) - at);
      if (open < 0) break;
      int close = braces.Find(L'}', open);
      if (close < 0) close = piece.GetLength();
      const CStringW code = piece.Mid(open, close - open);
      // A code the format does not know stays in the text as written.
      if (!AppendCodeAsOverride(code, flags, result)) result += piece.Mid(open, close - open + 1);
      at = close + 1;
      if (at >= piece.GetLength()) break;
    }
    if (bar < 0) break;
    for (int flag = 0; flag < FlagCount; ++flag) {
      if (flags[flag]) result += kClosingBlocks[flag];
      flags[flag] = false;
    }
    result += L"\\N";
    pieceStart = bar + 1;
  }
  return result;
}

bool ReadMicroDvdFile(CSubtitleTextFile& file, CTextSubtitles& subs, int charset) {
  const bool isUnicode = file.IsUnicode();
  CString styleName = "Default";
  bool lastEndOpen = false;  // the last entry's end waits for the next timed line
  bool lineOpen = false;
  CStringW line;
  while (file.ReadLine(line)) {
    line.Trim();
    if (line.IsEmpty()) continue;
    long long startFrame = 0, endFrame = 0;
    int start = 0, end = 0;
    if (swscanf(line, L"{%lld}{%lld}", &startFrame, &endFrame) == 2) {
      start = ClampTime(startFrame);
      end = ClampTime(endFrame);
    } else {
      lineOpen = true;
      if (swscanf(line, L"{%lld}{}", &startFrame) == 1) {
        start = ClampTime(startFrame);
        end = ClampTime(start + 60LL);
      } else {
        int close = line.Find(L'}');
        if (line.Find(L'{') != 0 || close < 2) return false;
        CSubtitleStyle* style = ParseMicroDvdStyleCodes(NarrowChars(line.Mid(close + 1)));
        charset = style->CharacterSet;
        styleName = StyleNameOf(line.Mid(1, close - 1));
        subs.AddStyle(styleName, style);
        continue;
      }
    }
    if (lastEndOpen && subs.Entries.GetSize() > 0) {
      // Never below the entry's own start: a reversed span would be a broken entry.
      CSubtitleEntry& last = subs.Entries[subs.Entries.GetUpperBound()];
      last.End = std::max(last.Start, std::min(last.End, start));
      lastEndOpen = false;
    }
    AddPlainEntry(subs, MicroDvdCodesToOverrides(TextAfterSecondBrace(line), isUnicode, charset), isUnicode, start, end,
                  styleName);
    if (lineOpen) {
      lineOpen = false;
      lastEndOpen = true;
    }
  }
  return subs.Entries.GetSize() > 0;
}
