#include "feedcore/stringutil.h"

#include <objbase.h>
#include <shlobj.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "classlib/gdi.h"
#include "feedcore/ansitoutf8table.h"
#include "feedcore/sjistext.h"

namespace {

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

// The path plus one backslash, unless it already ends in a real one (not a 0x5C trail byte).
void AppendSeparator(CString& path) {
  if (path.IsEmpty() || MbReverseFindChar(path, '\\') != path.GetLength() - 1) path += '\\';
}

}  // namespace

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

// Through the code page's table, or where it leaves the text to the system, one call each way
// into buffers of the largest size it can need: a byte gives at most one UTF-16 unit, a unit at
// most three bytes of UTF-8.
bool AnsiToUtf8(const char* pText, int nLength, std::wstring& wide, std::string& utf8) {
  if (nLength <= 0 || nLength > INT_MAX / 3) return false;
  utf8.resize(static_cast<size_t>(nLength) * 3);
  const int nConverted = CAnsiToUtf8Table::OfThisProcess().Convert(pText, nLength, &utf8[0]);
  if (nConverted > 0) {
    utf8.resize(static_cast<size_t>(nConverted));
    return true;
  }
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
