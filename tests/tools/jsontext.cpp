// The test drivers' JSON strings: the escapes, and the runs between them copied whole.
#include "jsontext.h"

#include <emmintrin.h>

#include <cstring>

namespace {

bool NeedsEscape(unsigned char ch) { return ch < 0x20 || ch == '"' || ch == '\\'; }

// The index of the first byte from start that needs an escape; length when none does. Sixteen
// bytes a step: a large dump has millions of bytes that need none.
size_t NextToEscape(const char* text, size_t length, size_t start) {
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i lastControl = _mm_set1_epi8(0x1F);
  size_t i = start;
  for (; i + 16 <= length; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, lastControl), bytes);
    const __m128i wanted = _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(bytes, quote),
                                                              _mm_cmpeq_epi8(bytes, backslash)));
    const int found = _mm_movemask_epi8(wanted);
    if (found != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(found)));
  }
  while (i < length && !NeedsEscape(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

char* WriteEscape(unsigned char ch, char* out) {
  static const char kHex[] = "0123456789abcdef";
  *out++ = '\\';
  switch (ch) {
    case '"':
    case '\\': *out++ = static_cast<char>(ch); break;
    case '\n': *out++ = 'n'; break;
    case '\r': *out++ = 'r'; break;
    case '\t': *out++ = 't'; break;
    default:
      *out++ = 'u';
      *out++ = '0';
      *out++ = '0';
      *out++ = kHex[ch >> 4];
      *out++ = kHex[ch & 0xF];
  }
  return out;
}

}  // namespace

char* WriteJsonEscaped(const char* text, size_t length, char* out) {
  for (size_t start = 0; start < length;) {
    const size_t at = NextToEscape(text, length, start);
    memcpy(out, text + start, at - start);
    out += at - start;
    if (at == length) break;
    out = WriteEscape(static_cast<unsigned char>(text[at]), out);
    start = at + 1;
  }
  return out;
}

void AppendJsonString(std::string& line, const std::string& text) {
  const size_t used = line.size();
  line.resize(used + 2 + kJsonEscapedMost * text.size());
  char* out = &line[used];
  *out++ = '"';
  out = WriteJsonEscaped(text.data(), text.size(), out);
  *out++ = '"';
  line.resize(static_cast<size_t>(out - line.data()));
}
