#include "xml/iso2022jp.h"

namespace {

const BYTE kEscape = 0x1B;
const BYTE kSingleShift2 = 0x8E;  // EUC-JP's prefix of a half-width katakana

enum class Set { Ascii, JisRoman, JisX0208, Katakana };

// The set that the escape at bytes[i] selects; i moves past it. False for an escape that is cut
// or not one of ISO-2022-JP's (with the katakana set of the Japanese code pages).
bool ReadEscape(const BYTE* bytes, size_t size, size_t& i, Set& set) {
  if (i + 2 >= size)
    return false;
  const BYTE first = bytes[i + 1], second = bytes[i + 2];
  if (first == '(' && second == 'B')
    set = Set::Ascii;
  else if (first == '(' && second == 'J')
    set = Set::JisRoman;
  else if (first == '(' && second == 'I')
    set = Set::Katakana;
  else if (first == '$' && (second == '@' || second == 'B'))
    set = Set::JisX0208;
  else
    return false;
  i += 3;
  return true;
}

bool IsJisX0208Byte(BYTE ch) { return ch >= 0x21 && ch <= 0x7E; }
bool IsKatakanaByte(BYTE ch) { return ch >= 0x21 && ch <= 0x5F; }

// One character of the set in force at bytes[i], appended in EUC-JP; i moves past it.
bool ConvertCharacter(const BYTE* bytes, size_t size, size_t& i, Set set, std::string& eucJp) {
  const BYTE ch = bytes[i];
  switch (set) {
    case Set::Ascii:
    case Set::JisRoman:
      // JIS-Roman differs from ASCII only in the yen sign and the overline, which the feeds
      // that use it mean as backslash and tilde.
      if (ch >= 0x80)
        return false;
      eucJp += static_cast<char>(ch);
      ++i;
      return true;
    case Set::JisX0208:
      if (i + 1 >= size || !IsJisX0208Byte(ch) || !IsJisX0208Byte(bytes[i + 1]))
        return false;
      eucJp += static_cast<char>(ch | 0x80);
      eucJp += static_cast<char>(bytes[i + 1] | 0x80);
      i += 2;
      return true;
    case Set::Katakana:
      if (!IsKatakanaByte(ch))
        return false;
      eucJp += static_cast<char>(kSingleShift2);
      eucJp += static_cast<char>(ch | 0x80);
      ++i;
      return true;
  }
  return false;
}

}  // namespace

bool Iso2022JpToEucJp(const BYTE* bytes, size_t size, std::string& eucJp) {
  eucJp.clear();
  eucJp.reserve(size);
  Set set = Set::Ascii;
  size_t i = 0;
  while (i < size) {
    const bool bRead = bytes[i] == kEscape ? ReadEscape(bytes, size, i, set)
                                           : ConvertCharacter(bytes, size, i, set, eucJp);
    if (!bRead) {
      eucJp.clear();
      return false;
    }
  }
  return true;
}
