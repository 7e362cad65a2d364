// The text calls of the Win32 stand-in: code-page conversion through iconv, the C runtime's
// formats over the C library's.
#include <iconv.h>

#include <mbstring.h>
#include <windows.h>

#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cctype>
#include <string>

namespace {

// Converts text between Windows code pages and wide characters, compares Shift-JIS strings and
// rewrites printf formats. Both conversion calls turn the page number into an iconv name, let
// Convert gather the whole result in a string, and copy it out only if it fits the caller's
// buffer. The wide format calls first pass their format through CLibraryWideFormat. This constant
// is what CP_ACP resolves to, and the byte comparisons assume the same page. The module, font,
// string-table and message calls just return failure values.
const UINT kAnsiCodePage = 932;

// The gap between the two ranges, 0xA0 to 0xDF, holds single-byte characters, so those bytes must
// not take the next byte with them.
bool IsAnsiLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// iconv's name of a Windows code page; empty for one it has no table of.
std::string IconvName(UINT codePage) {
  if (codePage == CP_ACP) codePage = kAnsiCodePage;
  if (codePage == CP_UTF8) return "UTF-8";
  const std::string name = "CP" + std::to_string(codePage);
  // A trial open is how support is found out: iconv_open reports an unknown name as -1, not null,
  // and the descriptor is closed at once because Convert opens its own.
  iconv_t cd = iconv_open("WCHAR_T", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  iconv_close(cd);
  return name;
}

bool IsDoubleByteCodePage(UINT codePage) { return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950; }

// Converts all of `in` (an undecodable byte or character becomes `fallback`); false for a code
// page not offered, and with no fallback for an undecodable byte.
bool Convert(const char* to, const char* from, const char* in, size_t inSize, size_t unit, const std::string& fallback,
             std::string& out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.clear();
  char buffer[256];
  char* src = const_cast<char*>(in);
  size_t left = inSize;
  while (left > 0) {
    char* dst = buffer;
    size_t room = sizeof buffer;
    // iconv moves src, left and dst itself, so each round resumes where the last stopped. What was
    // converted before an error is already in buffer and has to be appended before the error is
    // looked at. E2BIG only means the 256 bytes are full.
    size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buffer, dst - buffer);
    if (r == size_t(-1) && errno != E2BIG) {  // a bad or cut sequence: one unit replaced
      if (fallback.empty()) {
        iconv_close(cd);
        return false;
      }
      out += fallback;
      // The unit is 1 for bytes and sizeof(WCHAR) for wide text, which keeps src on a character
      // boundary. For 932 bytes 41 81, the A converts, the cut 81 becomes one fallback, and left
      // reaches 0.
      const size_t skip = std::min(left, unit);
      src += skip;
      left -= skip;
    }
  }
  iconv_close(cd);
  return true;
}

}  // namespace

UINT GetACP() { return kAnsiCodePage; }

BOOL GetCPInfo(UINT codePage, CPINFO* info) {
  // Resolved here as well as in IconvName, since the tests below compare the number itself: CP_ACP
  // has to report two-byte characters and the 932 lead bytes.
  if (codePage == CP_ACP) codePage = kAnsiCodePage;
  if (codePage != CP_UTF8 && IconvName(codePage).empty()) return FALSE;
  *info = {};
  info->MaxCharSize = codePage == CP_UTF8 ? 4 : IsDoubleByteCodePage(codePage) ? 2 : 1;
  info->DefaultChar[0] = '?';
  if (codePage == 932) {
    // Pairs of first and last lead byte; the zeros left by clearing the structure end the list.
    const BYTE ranges[] = {0x81, 0x9F, 0xE0, 0xFC};
    std::memcpy(info->LeadByte, ranges, sizeof ranges);
  } else if (IsDoubleByteCodePage(codePage)) {
    info->LeadByte[0] = 0x81;
    info->LeadByte[1] = 0xFE;
  }
  return TRUE;
}

BOOL TranslateCharsetInfo(DWORD* source, CHARSETINFO* info, DWORD flags) {
  static const UINT kCharsetCodePages[][2] = {{0, 1252},   {128, 932},  {129, 949},  {130, 1361}, {134, 936},
                                              {136, 950},  {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255},
                                              {178, 1256}, {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}};
  if (flags != TCI_SRCCHARSET) return FALSE;
  // With TCI_SRCCHARSET the charset number travels in the pointer itself, which must not be
  // dereferenced. 128 gives 932; DEFAULT_CHARSET has no row and fails.
  const UINT charset = static_cast<UINT>(reinterpret_cast<uintptr_t>(source));
  for (const auto& row : kCharsetCodePages)
    if (row[0] == charset) {
      *info = {};
      info->ciCharset = charset;
      info->ciACP = row[1];
      return TRUE;
    }
  return FALSE;
}

int CompareStringA(DWORD, DWORD flags, LPCSTR a, int aLength, LPCSTR b, int bLength) {
  const std::string x(a, aLength < 0 ? std::strlen(a) : size_t(aLength));
  const std::string y(b, bLength < 0 ? std::strlen(b) : size_t(bLength));
  size_t i = 0;
  for (; i < x.size() && i < y.size(); ++i) {
    unsigned char c = x[i], d = y[i];
    const bool lead = IsAnsiLeadByte(c);
    if ((flags & NORM_IGNORECASE) && !lead) {
      c = static_cast<unsigned char>(std::tolower(c));
      d = static_cast<unsigned char>(std::tolower(d));
    }
    if (c != d) return c < d ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
    // The second byte is compared unfolded because it may look like an ASCII letter: 83 41 and 83
    // 61 are different characters even when case is ignored.
    if (lead && i + 1 < x.size() && i + 1 < y.size()) {
      ++i;
      if (x[i] != y[i]) return static_cast<unsigned char>(x[i]) < static_cast<unsigned char>(y[i]) ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
    }
  }
  // One text is a prefix of the other here, so the shorter sorts first: "ab" against "abc" stops
  // at i = 2 and is less.
  return x.size() == y.size() ? CSTR_EQUAL : i == x.size() ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
}

int _mbsnbicmp(const unsigned char* a, const unsigned char* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // The count is in bytes, so a pair is taken only if both halves lie within it. As the second
    // byte of a is not zero, a b that ends there differs and returns before anything past its end
    // is read.
    const bool lead = i + 1 < count && IsAnsiLeadByte(a[i]) && a[i + 1] != 0;
    const int c = lead ? a[i] : std::tolower(a[i]), d = lead ? b[i] : std::tolower(b[i]);
    if (c != d) return c - d;
    if (c == 0) return 0;
    if (!lead) continue;
    ++i;
    if (a[i] != b[i]) return a[i] - b[i];
  }
  return 0;
}

DWORD FormatMessageA(DWORD, const void*, DWORD, DWORD, LPSTR, DWORD, va_list*) { return 0; }

HMODULE LoadLibraryA(LPCSTR) { return nullptr; }
BOOL FreeLibrary(HMODULE) { return FALSE; }
FARPROC GetProcAddress(HMODULE, LPCSTR) { return nullptr; }
int AddFontResourceExA(LPCSTR, DWORD, PVOID) { return 0; }
BOOL RemoveFontResourceExA(LPCSTR, DWORD, PVOID) { return FALSE; }
BOOL RemoveFontMemResourceEx(HANDLE) { return FALSE; }

HMODULE GetModuleHandleA(LPCSTR) { return nullptr; }
HMODULE GetModuleHandleW(LPCWSTR) { return nullptr; }
int LoadStringA(HINSTANCE, UINT, LPSTR, int) { return 0; }
int LoadStringW(HINSTANCE, UINT, LPWSTR, int) { return 0; }

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR wide, int wideLength) {
  const std::string name = IconvName(codePage);
  if (name.empty()) return 0;
  // A negative length includes the terminator in the conversion and in the result: "A" with -1
  // gives 2.
  const size_t size = length < 0 ? std::char_traits<char>::length(text) + 1 : size_t(length);
  const wchar_t replacement = codePage == CP_UTF8 ? L'\xFFFD' : L'\x30FB';
  // Convert appends the fallback as raw output bytes, hence the bytes of one wchar_t. Leaving it
  // empty makes Convert fail at the first bad byte, and the call returns 0.
  const std::string fallback =
      flags & MB_ERR_INVALID_CHARS ? "" : std::string(reinterpret_cast<const char*>(&replacement), sizeof replacement);
  std::string out;
  if (!Convert("WCHAR_T", name.c_str(), text, size, 1, fallback, out))
    return 0;
  const int units = int(out.size() / sizeof(WCHAR));
  // Zero room is a size query and leaves wide untouched; too little room returns 0 with nothing
  // written.
  if (wideLength == 0) return units;
  if (units > wideLength) return 0;
  std::memcpy(wide, out.data(), out.size());
  return units;
}

int WideCharToMultiByte(UINT codePage, DWORD, const WCHAR* wide, int length, LPSTR text, int textLength, LPCSTR,
                        BOOL* usedDefault) {
  const std::string name = IconvName(codePage);
  if (name.empty()) return 0;
  const size_t units = length < 0 ? std::char_traits<WCHAR>::length(wide) + 1 : size_t(length);
  std::string out;
  if (!Convert(name.c_str(), "WCHAR_T", reinterpret_cast<const char*>(wide), units * sizeof(WCHAR), sizeof(WCHAR), "?", out))
    return 0;
  if (usedDefault) *usedDefault = FALSE;
  if (textLength == 0) return int(out.size());
  if (int(out.size()) > textLength) return 0;
  std::memcpy(text, out.data(), out.size());
  return int(out.size());
}

int _vscprintf(const char* format, va_list args) {
  va_list copy;
  // Formatting uses up a va_list, and the caller may still need args to print after counting.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  return n;
}

int _vsnprintf(char* buffer, size_t size, const char* format, va_list args) {
  return std::vsnprintf(buffer, size, format, args);
}

namespace {

// A wide format of the Windows runtime in the C library's terms: there %s and %c of a wide
// function take wide arguments and %S and %C narrow ones, %hs and %ls say so, and I64 is ll.
std::wstring CLibraryWideFormat(const WCHAR* format) {
  std::wstring out;
  for (const WCHAR* p = format; *p;) {
    out += *p;
    if (*p++ != L'%') continue;
    if (*p == L'%') {
      out += *p++;
      continue;
    }
    while (*p && std::wcschr(L"-+ #0123456789.*", *p)) out += *p++;
    char width = 0;  // 'h' narrow, 'l' wide, 0 as the function's
    std::wstring length;  // the length modifier in the C library's terms
    for (;;) {
      // An l followed by another l is left to the next branch, as it gives an integer size, not a
      // wide argument.
      if (*p == L'h' || *p == L'w' || (*p == L'l' && p[1] != L'l')) {
        width = *p == L'h' ? 'h' : 'l';
        if (*p != L'w') length += *p;
        ++p;
      } else if (p[0] == L'l' && p[1] == L'l') {
        length += L"ll";
        p += 2;
      } else if (p[0] == L'I' && p[1] == L'6' && p[2] == L'4') {
        length += L"ll";
        p += 3;
      } else if (p[0] == L'I' && p[1] == L'3' && p[2] == L'2') {
        p += 3;
      } else if (p[0] == L'I') {
        length += L"z";
        ++p;
      } else {
        break;
      }
    }
    if (!*p) break;
    const WCHAR conversion = *p++;
    if (conversion == L's' || conversion == L'c' || conversion == L'S' || conversion == L'C') {
      const bool upper = conversion == L'S' || conversion == L'C';
      const bool narrow = width == 'h' || (width == 0 && upper);
      // The collected length is dropped for text and rebuilt from width: %s becomes %ls, %S and
      // %hs become %s, while %I64d takes the other branch to %lld.
      if (!narrow) out += L'l';
      out += upper ? static_cast<WCHAR>(conversion + 32) : conversion;
    } else {
      out += length;
      out += conversion;
    }
  }
  return out;
}

}  // namespace

int _vscwprintf(const WCHAR* format, va_list args) {
  const std::wstring f = CLibraryWideFormat(format);
  // vswprintf cannot count without a buffer and returns a negative value when the text does not
  // fit. A 300-character text fails at 256 and returns 300 at 512. Other errors are negative too,
  // so the growth needs its limit.
  for (size_t room = 256;; room *= 2) {
    std::wstring buffer(room, L'\0');
    va_list copy;
    va_copy(copy, args);
    const int n = std::vswprintf(&buffer[0], room, f.c_str(), copy);
    va_end(copy);
    if (n >= 0) return n;
    if (room > (1u << 26)) return -1;
  }
}

int _vsnwprintf(WCHAR* buffer, size_t size, const WCHAR* format, va_list args) {
  // Text that does not fit with its terminator gives a negative result, not the length needed.
  return std::vswprintf(buffer, size, CLibraryWideFormat(format).c_str(), args);
}
