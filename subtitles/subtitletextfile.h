// The file that every text subtitle reader reads from: a CStdioFile that knows its text encoding
// and hands out one line at a time as a wide string. Beside it, the byte-for-character conversions
// between wide and narrow strings that the readers use in place of code-page conversions.
#pragma once

#include <windows.h>

#include <string>

#include "classlib/files.h"
#include "classlib/strings.h"

class CSubtitleTextFile : public CStdioFile {
public:
  enum { ANSI = 0, UTF8 = 1, UTF16LE = 2, UTF16BE = 3 };

  // Subtitle files are text of a few hundred kilobytes; anything past this is refused unread.
  static const ULONGLONG kMaxFileSize = 16 * 1024 * 1024;

  // Opens the file for reading, sets Encoding from its byte-order mark (EF BB BF, FF FE, FE FF) or,
  // without one, from its bytes (valid UTF-8 holding a multi-byte character is UTF-8, anything else
  // ANSI), and stands at the first character of text. False for a missing or oversized file and
  // for UTF-32 (FF FE 00 00 or 00 00 FE FF), which no reader reads.
  bool OpenText(LPCSTR path);
  // Back to the first character of text, for the next reader to try.
  void Rewind();

  bool IsUnicode() const { return Encoding >= UTF8 && Encoding <= UTF16BE; }

  // The next line without its end. A line ends at LF, CR LF or a lone CR (files from old Macs).
  // An ANSI line holds one byte per character. False at the end of the file.
  bool ReadLine(CStringW& line);

  ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;

  int Encoding = ANSI;

private:
  // The next unit of the encoding, -1 at the end; for UTF-8 one decoded character.
  int ReadUnit();
  int ReadUtf8Character(int lead);
  int ReadContinuation();
  ULONGLONG m_textStart = 0;
  bool m_skipLineFeed = false;  // the last line ended in CR: an LF right after it is that line's end
  // The units of the line being read, kept from line to line: growing a fresh buffer a unit at a
  // time cost several allocations a line, most of a large file's loading time under Wine.
  std::wstring m_lineUnits;
};

// One wide character per byte (0-255), and back keeping each character's low byte.
CStringW WidenChars(const CString& narrow);
CString NarrowChars(const CStringW& wide);

// Text of an ANSI entry (one byte per character) decoded with a code page into real UTF-16.
CStringW DecodeWidenedChars(const CStringW& widened, UINT codePage);
// The ANSI code page of a GDI character set; the process's ANSI code page when the system has none
// for it (DEFAULT_CHARSET among them).
UINT CodePageOfCharset(int charset);
