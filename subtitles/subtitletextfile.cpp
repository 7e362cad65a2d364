// The subtitle text file: encoding detection and line reading in four encodings.
#include "subtitles/subtitletextfile.h"

#include <string>
#include <vector>

namespace {

// Turns the bytes of a subtitle file into lines of UTF-16 units. OpenText settles the encoding
// from the byte order mark or the content and leaves the position at the first byte of text;
// ReadLine then builds each line from ReadUnit, which hides the encoding. ANSI bytes are not
// decoded on the way: each becomes one unit of the same value, and DecodeWidenedChars later turns
// such units into real text with a code page, for instance one from CodePageOfCharset.
const int kEnd = -1;

// One reader reads one file on one thread: taking the stream's lock for every byte bought nothing
// and cost about a quarter of a large file's loading time.
int NextByte(FILE* stream) { return _getc_nolock(stream); }

// True when bytes are well-formed UTF-8 and hold at least one multi-byte character: such text is
// practically never meant as Shift-JIS or another ANSI code page.
bool LooksLikeUtf8(const std::vector<BYTE>& bytes) {
  // Stays false for pure ASCII, so such a file is opened as ANSI.
  bool multiByte = false;
  for (size_t i = 0; i < bytes.size();) {
    BYTE b = bytes[i];
    size_t length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3
                  : (b & 0xF8) == 0xF0 ? 4 : 0;
    // Length 0 means a stray continuation byte or an impossible lead byte. C0 and C1 are refused
    // because they could only encode values below 0x80, which UTF-8 writes as one byte.
    if (length == 0 || (length == 2 && b < 0xC2)) return false;
    if (i + length > bytes.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
    }
    multiByte |= length > 1;
    i += length;
  }
  return multiByte;
}

}  // namespace

bool CSubtitleTextFile::OpenText(LPCSTR path) {
  if (!Open(path, modeRead | shareDenyWrite | typeBinary)) return false;
  ULONGLONG length = GetLength();
  if (length > kMaxFileSize) {
    Abort();
    return false;
  }
  std::vector<BYTE> bytes(static_cast<size_t>(length));
  // Read may deliver less than the length asked for, and the detection must not look at bytes that
  // never came.
  if (!bytes.empty()) bytes.resize(Read(bytes.data(), static_cast<UINT>(bytes.size())));
  const auto startsWith = [&bytes](std::initializer_list<BYTE> mark) {
    return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
  };
  // UTF-32 is refused, and the test must precede the UTF-16 ones: FF FE 00 00 also begins with the
  // UTF-16LE mark FF FE.
  if (startsWith({0xFF, 0xFE, 0x00, 0x00}) || startsWith({0x00, 0x00, 0xFE, 0xFF})) {
    Abort();
    return false;
  }
  m_textStart = 0;
  if (startsWith({0xEF, 0xBB, 0xBF})) {
    Encoding = UTF8;
    m_textStart = 3;
  } else if (startsWith({0xFF, 0xFE})) {
    Encoding = UTF16LE;
    m_textStart = 2;
  } else if (startsWith({0xFE, 0xFF})) {
    Encoding = UTF16BE;
    m_textStart = 2;
  } else {
    Encoding = LooksLikeUtf8(bytes) ? UTF8 : ANSI;
  }
  Rewind();
  return true;
}

void CSubtitleTextFile::Rewind() { Seek(static_cast<LONGLONG>(m_textStart), begin); }

ULONGLONG CSubtitleTextFile::Seek(LONGLONG lOff, UINT nFrom) {
  // A line feed still owed from the old position must not be swallowed at the new one. Otherwise a
  // reader that stopped just after a carriage return would cost the next reader a leading empty
  // line.
  m_skipLineFeed = false;
  return CStdioFile::Seek(lOff, nFrom);
}

int CSubtitleTextFile::ReadContinuation() {
  int b = NextByte(m_pStream);
  if (b == EOF) return kEnd;
  if ((b & 0xC0) != 0x80) {
    // Not part of the character: left for the next read, so a cut sequence never eats a line end.
    ungetc(b, m_pStream);
    // Differs from kEnd so that ReadUtf8Character can tell a broken sequence, which yields '?',
    // from the end of the file, which yields kEnd.
    return -2;
  }
  return b & 0x3F;
}

int CSubtitleTextFile::ReadUtf8Character(int lead) {
  int length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
  if (length == 0) return '?';
  // Keeps the payload bits of the lead byte: 0x7F >> 3 is 0x0F for three bytes. E2 82 AC gives 2,
  // then 0x82, then 0x20AC.
  int value = lead & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    int bits = ReadContinuation();
    if (bits == kEnd) return kEnd;
    if (bits < 0) return '?';
    value = (value << 6) | bits;
  }
  return value > 0x10FFFF ? '?' : value;
}

int CSubtitleTextFile::ReadUnit() {
  switch (Encoding) {
    case ANSI: {
      int b = NextByte(m_pStream);
      return b == EOF ? kEnd : b;
    }
    case UTF8: {
      int b = NextByte(m_pStream);
      if (b == EOF) return kEnd;
      return b < 0x80 ? b : ReadUtf8Character(b);
    }
    default: {
      int first = NextByte(m_pStream);
      int second = first == EOF ? EOF : NextByte(m_pStream);
      if (second == EOF) return kEnd;  // an odd last byte is dropped
      return Encoding == UTF16LE ? (second << 8) | first : (first << 8) | second;
    }
  }
}

bool CSubtitleTextFile::ReadLine(CStringW& line) {
  line.Empty();
  if (Encoding < ANSI || Encoding > UTF16BE) return false;
  std::wstring& text = m_lineUnits;
  text.clear();
  bool readAny = false;
  for (;;) {
    int ch = ReadUnit();
    if (ch == kEnd) break;
    // The second half of a CR LF pair, met at the start of the next call. As readAny stays false,
    // a file ending in CR LF does not produce an extra empty line.
    if (ch == '\n' && m_skipLineFeed && !readAny) {
      m_skipLineFeed = false;
      continue;
    }
    m_skipLineFeed = false;
    readAny = true;
    if (ch == '\n') break;
    if (ch == '\r') {
      m_skipLineFeed = true;
      break;
    }
    // Splits a character beyond 16 bits into a surrogate pair: 0x1F600 leaves 0xF600, which gives
    // 0xD83D and 0xDE00.
    if (ch > 0xFFFF) {
      ch -= 0x10000;
      text += static_cast<wchar_t>(0xD800 + (ch >> 10));
      ch = 0xDC00 + (ch & 0x3FF);
    }
    text += static_cast<wchar_t>(ch);
  }
  // A read error looks like the end of the file to ReadUnit, so it is told apart here; TryReader
  // catches the exception.
  if (ferror(m_pStream)) CFileException::ThrowOsError(ERROR_READ_FAULT, m_strFileName);
  line = CStringW(text.data(), static_cast<int>(text.size()));
  return readAny;
}

CStringW WidenChars(const CString& narrow) {
  std::wstring wide(static_cast<size_t>(narrow.GetLength()), L'\0');
  // The cast to BYTE prevents sign extension: 0xE9 must become 0x00E9, not 0xFFE9.
  for (int i = 0; i < narrow.GetLength(); ++i) wide[i] = static_cast<BYTE>(narrow[i]);
  return CStringW(wide.data(), static_cast<int>(wide.size()));
}

CString NarrowChars(const CStringW& wide) {
  std::string narrow(static_cast<size_t>(wide.GetLength()), '\0');
  for (int i = 0; i < wide.GetLength(); ++i) narrow[i] = static_cast<char>(wide[i] & 0xFF);
  return CString(narrow.data(), static_cast<int>(narrow.size()));
}

// Expects units that each hold one byte, as ReadLine gives for ANSI text; higher bits are lost in
// NarrowChars. The first conversion call just measures. Empty input or a failed conversion gives
// an empty string.
CStringW DecodeWidenedChars(const CStringW& widened, UINT codePage) {
  const CString bytes = NarrowChars(widened);
  int length = MultiByteToWideChar(codePage, 0, bytes, bytes.GetLength(), NULL, 0);
  if (length <= 0) return CStringW();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(codePage, 0, bytes, bytes.GetLength(), &wide[0], length);
  return CStringW(wide.data(), length);
}

UINT CodePageOfCharset(int charset) {
  CHARSETINFO info = {};
  // With TCI_SRCCHARSET the function takes the character set number itself in the pointer
  // argument, hence the cast. SHIFTJIS_CHARSET (128) gives 932; a set it does not know falls back
  // to the system code page.
  if (charset != DEFAULT_CHARSET &&
      TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<UINT_PTR>(charset)), &info,
                           TCI_SRCCHARSET))
    return info.ciACP;
  return GetACP();
}
