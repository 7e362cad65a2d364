#include "feedcore/sjistext.h"

#include <mbstring.h>

#include <cstdint>
#include <cstring>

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

// The first bytes are compared before the run time is called: most places differ there.
bool BytesEqual(const char* at, const CString& pattern, int m) {
  const char* wanted = pattern.GetString();
  return at[0] == wanted[0] && std::memcmp(at, wanted, m) == 0;
}

// The C run time's multibyte comparison folds only what the multibyte code page calls letters,
// never a trail byte on its own.
bool BytesEqualNoCase(const char* at, const CString& pattern, int m) {
  return _mbsnbicmp(reinterpret_cast<const unsigned char*>(at),
                    reinterpret_cast<const unsigned char*>(pattern.GetString()), m) == 0;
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
