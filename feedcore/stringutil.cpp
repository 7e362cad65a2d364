#include "feedcore/stringutil.h"

#include <mbstring.h>
#include <objbase.h>
#include <shlobj.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "classlib/leadbyte.h"

namespace {

// The single-character searches walk by the one lead-byte rule; a lead byte just before the
// terminator stands alone, so the walk never passes the end.
// Half-width katakana (0xA1-0xDF) are characters of one byte: "ﾄ\\" is two characters.
int NextCharIndex(const char* text, int i) {
  const bool doubleByte = IsLeadByte(text[i]) && text[i + 1] != '\0';
  return i + (doubleByte ? 2 : 1);
}

bool IsWantedChar(char byte, char ch) {
  return static_cast<unsigned char>(byte) < 0x80 && byte == ch;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// Candidates are compared only where a character starts and only when that character is of the
// pattern's first byte's kind (lead byte or not); the walk moves by whole characters, so neither
// an ASCII pattern nor a double-byte one can match from a trail byte.
template <typename Equal>
int FindFrom(const CString& text, const CString& pattern, int start, Equal equal) {
  const int n = text.GetLength();
  const int m = pattern.GetLength();
  if (start < 0 || start >= n || n - start < m) return -1;
  if (m == 0) return start;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.GetString());
  const bool patternStartsWithLead = IsLeadByte(pattern[0]);
  for (int i = start; i + m <= n; i += IsLeadByte(bytes[i]) ? 2 : 1) {
    if (IsLeadByte(bytes[i]) == patternStartsWithLead && equal(text.GetString() + i, pattern, m))
      return i;
  }
  return -1;
}

bool BytesEqual(const char* at, const CString& pattern, int m) {
  return std::memcmp(at, pattern.GetString(), m) == 0;
}

// The C run time's multibyte comparison folds only what the multibyte code page calls letters,
// never a trail byte on its own.
bool BytesEqualNoCase(const char* at, const CString& pattern, int m) {
  return _mbsnbicmp(reinterpret_cast<const unsigned char*>(at),
                    reinterpret_cast<const unsigned char*>(pattern.GetString()), m) == 0;
}

void AppendByte(std::string& out, unsigned int byte) {
  out += static_cast<char>(byte & 0xFF);
}

// A result that would hold a 0 byte (only from bytes that are no Shift-JIS or JIS character) is
// written as '?', so the converted text is never cut short where it is used as a C string.
void AppendPairOrMark(std::string& out, unsigned int first, unsigned int second) {
  if ((first & 0xFF) == 0 || (second & 0xFF) == 0) {
    out += '?';
    return;
  }
  AppendByte(out, first);
  AppendByte(out, second);
}

// Shift-JIS pair to JIS X 0208 row and cell, each with 0x80 added (modulo 256 throughout).
void AppendEucOfSjisPair(std::string& out, unsigned int c1, unsigned int c2) {
  const unsigned int doubled = (2 * c1) & 0xFF;
  unsigned int first = doubled < 0x40 ? doubled - 0x80 : doubled;
  first += c2 > 0x9E ? 0x20 : 0x1F;
  const unsigned int second = c2 > 0x9E ? c2 + 2 : c2 + 0x60 + (c2 < 0x7F ? 1 : 0);
  AppendPairOrMark(out, first, second);
}

// JIS X 0208 code to Shift-JIS, 0 for a code outside rows and cells 0x21-0x7E (the C run time's
// conversion for code page 932, done here so it does not depend on the multibyte code page set).
unsigned int JisToSjis(unsigned int jis) {
  unsigned int high = (jis >> 8) & 0xFF;
  unsigned int low = jis & 0xFF;
  if (high < 0x21 || high > 0x7E || low < 0x21 || low > 0x7E) return 0;
  if (high & 1)
    low += low <= 0x5F ? 0x1F : 0x20;
  else
    low += 0x7E;
  high = ((high - 0x21) >> 1) + 0x81;
  if (high > 0x9F) high += 0x40;
  return (high << 8) | low;
}

void AppendSjisOfEucPair(std::string& out, unsigned int e1, unsigned int e2) {
  const unsigned int jis = (e1 - 0x80) * 256 + e2 - 0x80;
  const unsigned int sjis = JisToSjis(jis);
  AppendPairOrMark(out, sjis >> 8, sjis);
}

// Where MbMidCounted's piece from start ends; the walk gives up once the piece is longer than
// limit bytes, which no piece of limit bytes can then equal.
int CountedEnd(const CString& text, int start, int count, int limit) {
  const int n = text.GetLength();
  int taken = 0;
  int i = start;
  for (; i < n && taken < count && i - start <= limit; ++i) {
    if (static_cast<unsigned char>(text[i]) < 0x80) ++taken;
  }
  return i;
}

// The path plus one backslash, unless it already ends in a real one (not a 0x5C trail byte).
void AppendSeparator(CString& path) {
  if (path.IsEmpty() || MbReverseFindChar(path, '\\') != path.GetLength() - 1) path += '\\';
}

}  // namespace

int MbReverseFindChar(const char* text, char ch) {
  if (text == NULL) return -1;
  int found = -1;
  for (int i = 0; text[i] != '\0'; i = NextCharIndex(text, i)) {
    if (IsWantedChar(text[i], ch)) found = i;
  }
  return found;
}

int MbFindChar(const char* text, char ch, int start) {
  if (text == NULL || start < 0 || static_cast<size_t>(start) >= std::strlen(text)) return -1;
  for (int i = start; text[i] != '\0'; i = NextCharIndex(text, i)) {
    if (IsWantedChar(text[i], ch)) return i;
  }
  return -1;
}

int HexToInt(const char* text) {
  if (text == NULL) return 0;
  uint32_t value = 0;  // unsigned, so digits beyond eight shift out without overflow
  for (; *text != '\0'; ++text) value = (value << 4) | HexDigitValue(*text);
  return static_cast<int>(value);
}

bool CreatePointFontByName(CFont* font, const char* faceName, int pointTenths, int weight,
                           BYTE charSet) {
  // A longer name would not fit the face-name field with its terminator.
  if (font == NULL || faceName == NULL || std::strlen(faceName) >= LF_FACESIZE) return false;
  LOGFONT logFont;
  std::memset(&logFont, 0, sizeof(logFont));
  logFont.lfHeight = pointTenths;
  logFont.lfWeight = weight;
  logFont.lfCharSet = charSet;
  std::strcpy(logFont.lfFaceName, faceName);
  return font->CreatePointFontIndirect(&logFont) != FALSE;
}

int MbFind(const CString& text, const CString& pattern, int start) {
  return FindFrom(text, pattern, start, BytesEqual);
}

int MbFindNoCase(const CString& text, const CString& pattern, int start) {
  return FindFrom(text, pattern, start, BytesEqualNoCase);
}

int MbFindLast(const CString& text, const CString& pattern, int start) {
  int last = -1;
  for (int hit = MbFind(text, pattern, start); hit != -1;) {
    last = hit;
    // Go on from the next character, not from the trail byte of a double-byte hit.
    hit = MbFind(text, pattern, hit + (IsLeadByte(text[hit]) ? 2 : 1));
  }
  return last;
}

CString MbMidCounted(const CString& text, int start, int count) {
  const int n = text.GetLength();
  if (start < 0 || start > n || n - start < count) return CString();
  return text.Mid(start, CountedEnd(text, start, count, n) - start);
}

int MbFindCounted(const CString& text, const CString& pattern, int start) {
  const int n = text.GetLength();
  const int m = pattern.GetLength();
  if (start < 0) return -1;
  for (int i = start; n - i >= m; ++i) {
    if (CountedEnd(text, i, m, m) - i == m && std::memcmp(text.GetString() + i, pattern.GetString(), m) == 0)
      return i;
  }
  return -1;
}

bool SjisToEuc(CString& text) {
  const int n = text.GetLength();
  if (n == 0) return false;
  std::string euc;
  euc.reserve(2 * n);
  for (int i = 0; i < n; ++i) {
    const unsigned char c = text[i];
    if (c < 0x80) {
      euc += static_cast<char>(c);
    } else if (c >= 0xA1 && c <= 0xDF) {
      euc += '\x8E';  // half-width katakana
      euc += static_cast<char>(c);
    } else if (i + 1 < n) {
      AppendEucOfSjisPair(euc, c, static_cast<unsigned char>(text[++i]));
    }
    // else: a lead byte without its trail byte is dropped
  }
  text = euc.c_str();
  return true;
}

bool EucToSjis(CString& text) {
  const int n = text.GetLength();
  std::string sjis;
  sjis.reserve(n);
  for (int i = 0; i < n; ++i) {
    const unsigned char c = text[i];
    if (c == 0x8E) {
      if (i + 1 < n) sjis += text[++i];  // half-width katakana; a lone prefix at the end is dropped
    } else if (c >= 0xA1 && c <= 0xFE) {
      if (i + 1 < n) AppendSjisOfEucPair(sjis, c, static_cast<unsigned char>(text[++i]));
      // else: a first byte without its second is dropped
    } else {
      sjis += static_cast<char>(c);
    }
  }
  text = sjis.c_str();
  return true;
}

bool AnsiToUtf8(CString& text) {
  std::wstring wide;
  std::string utf8;
  if (!AnsiToUtf8(text, text.GetLength(), wide, utf8)) return false;
  text = utf8.c_str();
  return true;
}

// Each conversion is one call into buffers of the largest size it can need: a byte gives at most
// one UTF-16 unit, a unit at most three bytes of UTF-8.
bool AnsiToUtf8(const char* pText, int nLength, std::wstring& wide, std::string& utf8) {
  if (nLength <= 0 || nLength > INT_MAX / 3) return false;
  wide.resize(static_cast<size_t>(nLength));
  const int wideLength = MultiByteToWideChar(CP_ACP, 0, pText, nLength, &wide[0], nLength);
  if (wideLength == 0) return false;
  utf8.resize(static_cast<size_t>(wideLength) * 3);
  const int utf8Length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, &utf8[0],
                                             wideLength * 3, NULL, NULL);
  if (utf8Length == 0) return false;
  utf8.resize(static_cast<size_t>(utf8Length));
  return true;
}

CString DirectoryOfPath(const char* path) {
  return CString(path, MbReverseFindChar(path, '\\') + 1);
}

CString GetModuleDirectory() {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(NULL, path, MAX_PATH);
  return DirectoryOfPath(path);
}

bool GetSpecialFolderPath(int csidl, CString& path) {
  LPITEMIDLIST itemList = NULL;
  if (FAILED(SHGetSpecialFolderLocation(NULL, csidl, &itemList))) return false;
  char buffer[MAX_PATH];
  const BOOL found = SHGetPathFromIDListA(itemList, buffer);
  CoTaskMemFree(itemList);  // the shell's allocator is the COM task allocator
  if (!found) return false;
  path = buffer;
  AppendSeparator(path);
  return true;
}
