// The text calls of the Win32 stand-in: code-page conversion through iconv, the C runtime's
// formats over the C library's.
#include <iconv.h>

#include <windows.h>

#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>

namespace {

const char* IconvName(UINT codePage) {
  if (codePage == CP_ACP || codePage == 932) return "CP932";
  if (codePage == CP_UTF8) return "UTF-8";
  return nullptr;
}

// Converts all of `in` (an undecodable byte or character becomes `fallback`); false for a code
// page not offered.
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
    size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buffer, dst - buffer);
    if (r == size_t(-1) && errno != E2BIG) {  // a bad or cut sequence: one unit replaced
      out += fallback;
      const size_t skip = std::min(left, unit);
      src += skip;
      left -= skip;
    }
  }
  iconv_close(cd);
  return true;
}

}  // namespace

HMODULE GetModuleHandleA(LPCSTR) { return nullptr; }
HMODULE GetModuleHandleW(LPCWSTR) { return nullptr; }
int LoadStringA(HINSTANCE, UINT, LPSTR, int) { return 0; }
int LoadStringW(HINSTANCE, UINT, LPWSTR, int) { return 0; }

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR text, int length, LPWSTR wide, int wideLength) {
  const char* name = IconvName(codePage);
  if (!name) return 0;
  const size_t size = length < 0 ? std::char_traits<char>::length(text) + 1 : size_t(length);
  const wchar_t replacement = codePage == CP_UTF8 ? L'\xFFFD' : L'\x30FB';
  std::string out;
  if (!Convert("WCHAR_T", name, text, size, 1,
               std::string(reinterpret_cast<const char*>(&replacement), sizeof replacement), out))
    return 0;
  const int units = int(out.size() / sizeof(WCHAR));
  if (wideLength == 0) return units;
  if (units > wideLength) return 0;
  std::memcpy(wide, out.data(), out.size());
  return units;
}

int WideCharToMultiByte(UINT codePage, DWORD, const WCHAR* wide, int length, LPSTR text, int textLength, LPCSTR,
                        BOOL* usedDefault) {
  const char* name = IconvName(codePage);
  if (!name) return 0;
  const size_t units = length < 0 ? std::char_traits<WCHAR>::length(wide) + 1 : size_t(length);
  std::string out;
  if (!Convert(name, "WCHAR_T", reinterpret_cast<const char*>(wide), units * sizeof(WCHAR), sizeof(WCHAR), "?", out))
    return 0;
  if (usedDefault) *usedDefault = FALSE;
  if (textLength == 0) return int(out.size());
  if (int(out.size()) > textLength) return 0;
  std::memcpy(text, out.data(), out.size());
  return int(out.size());
}

int _vscprintf(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  return n;
}

int _vsnprintf(char* buffer, size_t size, const char* format, va_list args) {
  return std::vsnprintf(buffer, size, format, args);
}

int _vscwprintf(const WCHAR*, va_list) {
  std::fprintf(stderr, "wide formatting is not offered by the stand-in\n");
  std::abort();
}

int _vsnwprintf(WCHAR*, size_t, const WCHAR*, va_list) {
  std::fprintf(stderr, "wide formatting is not offered by the stand-in\n");
  std::abort();
}
