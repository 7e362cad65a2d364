// The program's 8-bit text to UTF-8 through the code page's table, against the system's own
// conversion of the whole text through UTF-16.
#include "feedcore/ansitoutf8table.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "feedcore/stringutil.h"

namespace {

std::string SystemUtf8(const std::string& ansi) {
  const int nAnsi = static_cast<int>(ansi.size());
  std::wstring wide(ansi.size(), L'\0');
  wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, ansi.data(), nAnsi, &wide[0], nAnsi)));
  std::string utf8(3 * wide.size() + 1, '\0');
  utf8.resize(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                                      &utf8[0], static_cast<int>(utf8.size()), NULL, NULL)));
  return utf8;
}

// The table's UTF-8, or "(the system's)" where it leaves the text to the system.
std::string TableUtf8(const char* pAnsi, size_t nLength) {
  std::string utf8(3 * nLength, '\0');
  const int nBytes = CAnsiToUtf8Table::OfThisProcess().Convert(pAnsi, static_cast<int>(nLength), &utf8[0]);
  if (nBytes < 0) return "(the system's)";
  utf8.resize(static_cast<size_t>(nBytes));
  return utf8;
}

std::string TableUtf8(const std::string& ansi) { return TableUtf8(ansi.data(), ansi.size()); }

bool IsOneCharacter(const std::string& ansi) {
  wchar_t units[2];
  return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), static_cast<int>(ansi.size()), units, 2) == 1;
}

}  // namespace

// Every byte and every pair of a lead byte and another: a character of the code page converts as
// the system converts it, alone and between stretches of ASCII long enough for the sixteen-byte
// copy; anything else is left to the system.
TEST(AnsiToUtf8Table, EveryCharacterOfTheCodePageAsTheSystemReadsIt) {
  const std::string kAscii = "0123456789 <p>abcdefghij";
  int nCharacters = 0;
  for (int first = 1; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      std::string ansi(1, static_cast<char>(first));
      if (second > 0) ansi += static_cast<char>(second);
      if (second > 0 && !IsDBCSLeadByte(static_cast<BYTE>(first))) continue;
      if (!IsOneCharacter(ansi)) {
        ASSERT_EQ("(the system's)", TableUtf8(ansi)) << first << " " << second;
        continue;
      }
      ++nCharacters;
      ASSERT_EQ(SystemUtf8(ansi), TableUtf8(ansi)) << first << " " << second;
      ASSERT_EQ(SystemUtf8(kAscii + ansi + kAscii), TableUtf8(kAscii + ansi + kAscii)) << first << " " << second;
    }
  }
  // Code page 932's characters: ASCII and half-width kana, and its double-byte characters.
  EXPECT_GT(nCharacters, 7000);
}

TEST(AnsiToUtf8Table, LeavesWhatIsNoCharacterToTheSystem) {
  struct {
    const char* text;
    size_t length;
  } const kCases[] = {
      {"abc\x88\x9f", 4},               // a lead byte at the end, before a byte outside the text
      {"\x81\x20z", 3},                 // a lead byte before a space
      {"abcdefghijklmnopq\x81\x40", 18},  // after a stretch of ASCII copied whole
  };
  for (const auto& c : kCases) EXPECT_EQ("(the system's)", TableUtf8(c.text, c.length)) << c.text;
}

// Shift-JIS text of mixed pieces, stray lead bytes and bytes of no character among them, in texts
// long and short, converts as the system converts it whole.
TEST(AnsiToUtf8, MixedTextConvertsAsTheSystemConvertsItWhole) {
  const char* const kPieces[] = {"a", "ab ", "abcdefg", "abcdefghijklmnop", "<p>update feed launch</p>",
                                 "\x95\x5c\x8e\xa6", "\x83\x5c", "\x82\x61", "\xb1", "\\",
                                 "\x81", "\xfd", "\xa0", "\x81\x40"};
  const size_t kFirstStray = 10;
  std::mt19937 random(52);
  int nThroughTheTable = 0;
  for (int n = 0; n < 3000; ++n) {
    // One text in two without the stray bytes, so that the table converts it.
    const size_t nPieceKinds = n % 2 == 0 ? kFirstStray : sizeof kPieces / sizeof kPieces[0];
    std::string ansi;
    for (int nPieces = 1 + static_cast<int>(random() % 120); nPieces > 0; --nPieces)
      ansi += kPieces[random() % nPieceKinds];
    std::wstring wide;
    std::string utf8;
    ASSERT_TRUE(AnsiToUtf8(ansi.data(), static_cast<int>(ansi.size()), wide, utf8)) << ansi;
    ASSERT_EQ(SystemUtf8(ansi), utf8) << ansi;
    if (TableUtf8(ansi) != "(the system's)") ++nThroughTheTable;
  }
  EXPECT_GE(nThroughTheTable, 1500);
}
