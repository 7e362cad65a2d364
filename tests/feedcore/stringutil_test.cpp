// Shift-JIS text helpers. Shift-JIS and EUC-JP bytes are written as escapes, the character in a
// comment beside them.
#include "feedcore/stringutil.h"

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

#include "classlib/gdi.h"
#include "feedcore/sjistext.h"

namespace {

std::string Bytes(const CString& text) {
  return std::string(text.GetString(), text.GetLength());
}

// ---------------------------------------------------------------------------------------------
struct CharSearchCase {
  const char* name;
  const char* text;
  char ch;
  int start;  // MbFindChar only
  int expected;
};

const CharSearchCase kReverseFindCases[] = {
    // C:\表\a.txt: 表 is 0x95 0x5C
    {"SeparatorAfterTrail5C", "C:\\\x95\x5c\\a.txt", '\\', 0, 5},
    // C:\dir\表: the last 0x5C is a trail byte
    {"TrailByteAtEnd", "C:\\dir\\\x95\x5c", '\\', 0, 6},
    // ソ\ : ソ is 0x83 0x5C
    {"KatakanaSoThenSeparator", "\x83\x5c\\", '\\', 0, 2},
    {"OnlyTrailByte", "\x83\x5c", '\\', 0, -1},
    {"PlainPath", "a\\b\\c", '\\', 0, 3},
    {"NotFound", "abc", '\\', 0, -1},
    {"Empty", "", '\\', 0, -1},
    // A lead byte just before the terminator: the byte after the terminator is not read.
    {"LeadByteLastStopsAtEnd", "\x95\0\\", '\\', 0, -1},
    {"LeadByteLastAfterHit", "a\\\x95", '\\', 0, 1},
};

const CharSearchCase kFindCharCases[] = {
    // 表\x
    {"SkipsTrail5C", "\x95\x5c\\x", '\\', 0, 2},
    // ソ, backslash
    {"SkipsTrail5CofSo", "\x83\x5c\\", '\\', 0, 2},
    {"FirstAtStart", "a\\b\\c", '\\', 0, 1},
    {"FromStart", "a\\b\\c", '\\', 2, 3},
    {"StartOnHit", "a\\b\\c", '\\', 3, 3},
    {"NoneAfterStart", "a\\bc", '\\', 2, -1},
    {"StartAtLength", "abc", 'a', 3, -1},
    {"StartPastEnd", "abc", 'a', 4, -1},
    {"NegativeStart", "abc", 'a', -1, -1},
    {"LeadByteLastStopsAtEnd", "\x95\0\\", '\\', 0, -1},
    // Bytes of 0x80 and above are never compared.
    {"HighByteNotFound", "\x95\x5c", '\x95', 0, -1},
    // ﾄ\: a half-width katakana is one byte, the backslash after it a separator.
    {"AfterHalfWidthKatakana", "\xc4\\x", '\\', 0, 1},
};

class ReverseFindCharTest : public testing::TestWithParam<CharSearchCase> {};
class FindCharTest : public testing::TestWithParam<CharSearchCase> {};

TEST_P(ReverseFindCharTest, FindsLastRealCharacter) {
  const CharSearchCase& c = GetParam();
  EXPECT_EQ(c.expected, MbReverseFindChar(c.text, c.ch));
}

TEST_P(FindCharTest, FindsFirstRealCharacterFromStart) {
  const CharSearchCase& c = GetParam();
  EXPECT_EQ(c.expected, MbFindChar(c.text, c.ch, c.start));
}

std::string CaseName(const testing::TestParamInfo<CharSearchCase>& info) {
  return info.param.name;
}

void PrintTo(const CharSearchCase& c, std::ostream* os) {
  *os << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReverseFindCharTest, testing::ValuesIn(kReverseFindCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Cases, FindCharTest, testing::ValuesIn(kFindCharCases), CaseName);

TEST(CharSearch, NullTextIsNotFound) {
  EXPECT_EQ(-1, MbReverseFindChar(NULL, '\\'));
  EXPECT_EQ(-1, MbFindChar(NULL, '\\', 0));
}

// ---------------------------------------------------------------------------------------------
struct SubstringCase {
  const char* name;
  const char* text;
  const char* pattern;
  int start;
  int expected;
};

const SubstringCase kMbFindCases[] = {
    {"First", "abxab", "ab", 0, 0},
    {"FromStart", "abxab", "ab", 1, 3},
    {"PatternLongerThanRest", "abxab", "ab", 4, -1},
    {"PatternLongerThanText", "ab", "abc", 0, -1},
    {"StartAtLength", "abc", "c", 3, -1},
    {"StartPastEnd", "abc", "c", 9, -1},
    {"NegativeStart", "abc", "a", -1, -1},
    {"EmptyPatternAtStart", "abc", "", 1, 1},
    {"EmptyPatternAtEnd", "abc", "", 3, -1},
    {"EmptyText", "", "a", 0, -1},
    // ソ, backslash: the trail byte 0x5C of ソ is not a backslash
    {"AsciiNotInTrail5C", "\x83\x5c\\", "\\", 0, 2},
    // ア is 0x83 0x41: its trail byte is not an 'A'
    {"AsciiNotInTrailLetter", "\x83\x41", "A", 0, -1},
    {"AsciiAfterDoubleByte", "\x83\x41" "A", "A", 0, 2},
    // 日本語: 本 is 0x96 0x7B, and 0x7B alone is '{'
    {"DoubleByteInText", "\x93\xfa\x96\x7b\x8c\xea", "\x96\x7b", 0, 2},
    {"AsciiNotInTrailBrace", "\x93\xfa\x96\x7b\x8c\xea", "{", 0, -1},
    // xア
    {"DoubleByteAfterAscii", "x\x83\x41", "\x83\x41", 0, 1},
    // ＝@ is 0x81 0x81 0x40; the full-width space 0x81 0x40 is not in it
    {"DoubleByteNotFromTrailLead", "\x81\x81@", "\x81\x40", 0, -1},
    // ＝　
    {"DoubleByteAfterDoubleByte", "\x81\x81\x81\x40", "\x81\x40", 0, 2},
    // ｱｲ: half-width katakana are single bytes
    {"HalfWidthKatakana", "\xb1\xb2", "\xb2", 0, 1},
    {"CaseMatters", "Hello", "hello", 0, -1},
};

const SubstringCase kFindNoCaseCases[] = {
    {"FoldsAscii", "Hello World", "WORLD", 0, 6},
    {"FoldsPattern", "ABC", "abc", 0, 0},
    {"FromStart", "abAB", "ab", 1, 2},
    // ア (0x83 0x41) and ヂ (0x83 0x61) differ only by a trail byte that looks like A/a
    {"TrailBytesNotFolded", "\x83\x41", "\x83\x61", 0, -1},
    {"AsciiNotInTrailLetter", "\x83\x61", "A", 0, -1},
    {"AsciiAfterDoubleByte", "\x83\x61" "a", "A", 0, 2},
    // ＝@
    {"DoubleByteNotFromTrailLead", "\x81\x81@", "\x81\x40", 0, -1},
    {"StartPastEnd", "abc", "a", 3, -1},
};

const SubstringCase kFindLastCases[] = {
    {"LastOfTwo", "abxab", "ab", 0, 3},
    {"StartOnLastByte", "abxab", "ab", 4, -1},
    {"NoHit", "abxab", "zz", 0, -1},
    {"Overlapping", "aaa", "aa", 0, 1},
    // ＝　: after the hit at 0, the next search starts at the next character, not at its trail
    {"DoubleByteHitThenTrailLead", "\x81\x81\x81\x40", "\x81\x81", 0, 0},
    // 表表, backslash
    {"DoubleByteHits", "\x95\x5c\x95\x5c\\", "\x95\x5c", 0, 2},
};

// Bytes of 0x80 and above are neither counted nor skipped: the search looks at every byte, so an
// ASCII pattern is found in EUC-JP text right after a character whose second byte is a Shift-JIS
// lead byte.
const SubstringCase kFindCountedCases[] = {
    {"First", "abxab", "ab", 0, 0},
    {"FromStart", "abxab", "ab", 1, 3},
    {"PatternLongerThanRest", "abxab", "ab", 4, -1},
    {"NegativeStart", "abc", "a", -1, -1},
    {"EmptyPatternAtStart", "abc", "", 1, 1},
    {"Blank", "a\x93\x8c b", " ", 0, 3},
    // む<rdf:RDF in EUC-JP: む is 0xA4 0xE0, and 0xE0 is a Shift-JIS lead byte
    {"AsciiAfterEucPair", "\xa4\xe0<rdf:RDF", "<rdf:RDF", 0, 2},
    // A high byte inside the piece makes it longer than the pattern
    {"HighByteInsidePiece", "<r\xa4" "df", "<rdf", 0, -1},
    // The piece runs on to the end of the text when it holds fewer bytes below 0x80 than counted
    {"PatternWithHighByteAtTheEnd", "x\x81\x40", "\x81\x40", 0, 1},
    {"PatternWithHighByteInside", "\x81\x40x", "\x81\x40", 0, -1},
};

struct MidCountedCase {
  const char* name;
  const char* text;
  int start;
  int count;
  const char* expected;
};

const MidCountedCase kMidCountedCases[] = {
    {"Ascii", "abcdef", 1, 3, "bcd"},
    // 東京ab: the four high bytes go along, uncounted
    {"HighBytesTakenAlong", "\x93\x8c\x8b\x9e" "ab", 0, 1, "\x93\x8c\x8b\x9e" "a"},
    {"StopsAfterTheLastCounted", "a\x93\x8c", 0, 1, "a"},
    {"FewerBytesThanCount", "abc", 1, 3, ""},
    {"FewerLowBytesThanCount", "a\x93\x8c", 0, 2, "a\x93\x8c"},
    {"StartPastEnd", "abc", 4, 0, ""},
    {"CountZero", "abc", 0, 0, ""},
};

class MbFindCountedTest : public testing::TestWithParam<SubstringCase> {};
class MbMidCountedTest : public testing::TestWithParam<MidCountedCase> {};

TEST_P(MbFindCountedTest, FindsThePatternByBytes) {
  const SubstringCase& c = GetParam();
  EXPECT_EQ(c.expected, MbFindCounted(c.text, c.pattern, c.start));
}

TEST_P(MbMidCountedTest, TakesCountBytesBelow0x80) {
  const MidCountedCase& c = GetParam();
  EXPECT_EQ(CString(c.expected), MbMidCounted(c.text, c.start, c.count));
}

class MbFindTest : public testing::TestWithParam<SubstringCase> {};
class MbFindNoCaseTest : public testing::TestWithParam<SubstringCase> {};
class MbFindLastTest : public testing::TestWithParam<SubstringCase> {};

TEST_P(MbFindTest, FindsWholeCharactersOnly) {
  const SubstringCase& c = GetParam();
  EXPECT_EQ(c.expected, MbFind(c.text, c.pattern, c.start));
}

TEST_P(MbFindNoCaseTest, FindsWholeCharactersOnly) {
  const SubstringCase& c = GetParam();
  EXPECT_EQ(c.expected, MbFindNoCase(c.text, c.pattern, c.start));
}

TEST_P(MbFindLastTest, FindsLastHit) {
  const SubstringCase& c = GetParam();
  EXPECT_EQ(c.expected, MbFindLast(c.text, c.pattern, c.start));
}

std::string SubstringCaseName(const testing::TestParamInfo<SubstringCase>& info) {
  return info.param.name;
}

void PrintTo(const SubstringCase& c, std::ostream* os) {
  *os << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, MbFindTest, testing::ValuesIn(kMbFindCases), SubstringCaseName);
INSTANTIATE_TEST_SUITE_P(Cases, MbFindNoCaseTest, testing::ValuesIn(kFindNoCaseCases),
                         SubstringCaseName);
INSTANTIATE_TEST_SUITE_P(Cases, MbFindLastTest, testing::ValuesIn(kFindLastCases),
                         SubstringCaseName);
INSTANTIATE_TEST_SUITE_P(Cases, MbFindCountedTest, testing::ValuesIn(kFindCountedCases),
                         SubstringCaseName);
INSTANTIATE_TEST_SUITE_P(Cases, MbMidCountedTest, testing::ValuesIn(kMidCountedCases),
                         [](const testing::TestParamInfo<MidCountedCase>& info) { return std::string(info.param.name); });

void PrintTo(const MidCountedCase& c, std::ostream* os) {
  *os << c.name;
}

// ---------------------------------------------------------------------------------------------
TEST(HexToInt, Cases) {
  struct {
    const char* text;
    int expected;
  } const cases[] = {
      {"808080", 0x808080},
      {"ff00zz", 0xFF0000},  // each z is a zero digit
      {"AbC", 0xABC},
      {"FFFFFFFF", -1},
      {"123456789", 0x23456789},  // the ninth digit shifts the first out
      {"0x10", 0x10},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, HexToInt(c.text)) << c.text;
  EXPECT_EQ(0, HexToInt(NULL));
}

// ---------------------------------------------------------------------------------------------
struct ConversionCase {
  const char* name;
  std::string input;
  std::string expected;
};

const ConversionCase kSjisToEucCases[] = {
    {"Ascii", "abc", "abc"},
    {"FullWidthSpace", "\x81\x40", "\xa1\xa1"},           // 　
    {"Kanji", "\x93\xfa\x96\x7b\x8c\xea", "\xc6\xfc\xcb\xdc\xb8\xec"},  // 日本語
    {"Trail5C", "\x95\x5c\x83\x5c", "\xc9\xbd\xa5\xbd"},  // 表ソ
    {"HalfWidthKatakana", "\xb1\xb2", "\x8e\xb1\x8e\xb2"},  // ｱｲ
    {"LoneLeadDropped", "a\x95", "a"},
    // Bytes that are no character and would give a 0 byte become '?'.
    {"ZeroFirstByteMarked", std::string("\xf0\x9f" "a"), "?a"},
    {"ZeroSecondByteMarked", std::string("\x81\xfe" "a"), "?a"},
};

const ConversionCase kEucToSjisCases[] = {
    {"Ascii", "abc", "abc"},
    {"Empty", "", ""},
    {"FullWidthSpace", "\xa1\xa1", "\x81\x40"},
    {"Kanji", "\xc6\xfc\xcb\xdc\xb8\xec", "\x93\xfa\x96\x7b\x8c\xea"},
    {"HalfWidthKatakana", "\x8e\xb1\x8e\xb2", "\xb1\xb2"},
    // A first byte or a katakana prefix without its second byte is dropped.
    {"LoneFirstByteDropped", "a\xc6", "a"},
    {"LoneKatakanaPrefixDropped", "a\x8e", "a"},
    // No JIS code: one '?' for the pair, never a 0 byte inside the text.
    {"InvalidCodeMarked", "\xa1\xff" "b", "?b"},
    {"InvalidSecondByteMarked", "\xa1\x41" "b", "?b"},
};

class SjisToEucTest : public testing::TestWithParam<ConversionCase> {};
class EucToSjisTest : public testing::TestWithParam<ConversionCase> {};

TEST_P(SjisToEucTest, Converts) {
  CString text(GetParam().input.c_str());
  EXPECT_TRUE(SjisToEuc(text));
  EXPECT_EQ(GetParam().expected, Bytes(text));
}

TEST_P(EucToSjisTest, Converts) {
  CString text(GetParam().input.c_str());
  EXPECT_TRUE(EucToSjis(text));
  EXPECT_EQ(GetParam().expected, Bytes(text));
}

std::string ConversionCaseName(const testing::TestParamInfo<ConversionCase>& info) {
  return info.param.name;
}

void PrintTo(const ConversionCase& c, std::ostream* os) {
  *os << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, SjisToEucTest, testing::ValuesIn(kSjisToEucCases),
                         ConversionCaseName);
INSTANTIATE_TEST_SUITE_P(Cases, EucToSjisTest, testing::ValuesIn(kEucToSjisCases),
                         ConversionCaseName);

TEST(SjisToEuc, EmptyTextIsRefused) {
  CString text;
  EXPECT_FALSE(SjisToEuc(text));
  EXPECT_TRUE(text.IsEmpty());
}

// Every character of the ANSI code page 932 in JIS X 0208 rows 1-84, and the half-width katakana.
std::string ValidShiftJisCharacters() {
  std::string all;
  for (int lead = 0x81; lead <= 0xEA; ++lead) {
    if (lead > 0x9F && lead < 0xE0) continue;
    const int lastTrail = lead == 0xEA ? 0x9E : 0xFC;  // row 84 ends at 0xEA 0x9E
    for (int trail = 0x40; trail <= lastTrail; ++trail) {
      if (trail == 0x7F) continue;
      const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      wchar_t wide[2];
      if (MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, pair, 2, wide, 2) == 1)
        all.append(pair, 2);
    }
  }
  for (int c = 0xA1; c <= 0xDF; ++c) all += static_cast<char>(c);
  return all;
}

TEST(SjisEucRoundTrip, GivesBackEveryCharacter) {
  const std::string all = ValidShiftJisCharacters();
  ASSERT_GT(all.size(), 2u * 6900);
  CString text(("abc " + all + " xyz").c_str());
  ASSERT_TRUE(SjisToEuc(text));
  ASSERT_TRUE(EucToSjis(text));
  EXPECT_EQ("abc " + all + " xyz", Bytes(text));
}

// The system's EUC-JP code page (20932) over the rows that JIS X 0208 assigns (1-8, 16-84).
std::string SystemEuc(const std::string& sjis) {
  wchar_t wide[4];
  const int wideLength = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, sjis.data(),
                                             static_cast<int>(sjis.size()), wide, 4);
  char euc[8];
  BOOL usedDefault = FALSE;
  const int eucLength =
      WideCharToMultiByte(20932, 0, wide, wideLength, euc, sizeof(euc), NULL, &usedDefault);
  return usedDefault ? std::string() : std::string(euc, eucLength);
}

bool IsAssignedJisRow(unsigned char lead, unsigned char trail) {
  const int row = (lead <= 0x9F ? lead - 0x81 : lead - 0xC1) * 2 + (trail > 0x9E ? 2 : 1);
  return (row >= 1 && row <= 8) || (row >= 16 && row <= 84);
}

TEST(SjisToEuc, MatchesSystemConversion) {
  const std::string all = ValidShiftJisCharacters();
  int compared = 0;
  for (size_t i = 0; i < all.size();) {
    const unsigned char lead = all[i];
    const bool doubleByte = lead < 0xA1 || lead > 0xDF;
    const std::string sjis = all.substr(i, doubleByte ? 2 : 1);
    i += sjis.size();
    if (doubleByte && !IsAssignedJisRow(lead, sjis[1])) continue;
    const std::string expected = SystemEuc(sjis);
    if (expected.empty()) continue;  // no EUC-JP form in the system's table
    CString text(sjis.c_str());
    ASSERT_TRUE(SjisToEuc(text));
    EXPECT_EQ(expected, Bytes(text));
    ++compared;
  }
  EXPECT_GT(compared, 6800);
}

// ---------------------------------------------------------------------------------------------
TEST(AnsiToUtf8, ConvertsJapaneseText) {
  struct {
    const char* ansi;
    const char* utf8;
  } const cases[] = {
      {"abc", "abc"},
      {"\x93\xfa\x96\x7b\x8c\xea", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},  // 日本語
      {"\x95\x5c\\", "\xe8\xa1\xa8\\"},                                    // 表, backslash
      {"\xb1", "\xef\xbd\xb1"},                                           // ｱ
  };
  for (const auto& c : cases) {
    CString text(c.ansi);
    EXPECT_TRUE(AnsiToUtf8(text));
    EXPECT_EQ(c.utf8, Bytes(text));
  }
}

TEST(AnsiToUtf8, EmptyTextIsRefused) {
  CString text;
  EXPECT_FALSE(AnsiToUtf8(text));
  EXPECT_TRUE(text.IsEmpty());
}

// ---------------------------------------------------------------------------------------------
bool EndsInOneBackslash(const CString& path) {
  const int n = path.GetLength();
  return n >= 2 && path[n - 1] == '\\' && path[n - 2] != '\\';
}

TEST(GetModuleDirectory, IsTheExecutablesFolder) {
  const CString directory = GetModuleDirectory();
  char module[MAX_PATH];
  GetModuleFileNameA(NULL, module, MAX_PATH);
  EXPECT_TRUE(EndsInOneBackslash(directory)) << directory.GetString();
  EXPECT_EQ(0u, std::string(module).find(directory.GetString()));
  EXPECT_EQ(std::string::npos, std::string(module).find('\\', directory.GetLength()));
}

// The data folder of a program run from a folder named in half-width katakana (0xA1-0xDF are
// characters of one byte, never lead bytes) or in double-byte characters whose trail byte is 0x5C.
TEST(DirectoryOfPath, EndsAtTheLastRealBackslash) {
  struct Case {
    const char* path;
    const char* directory;
  } cases[] = {
      {"C:\\\xc3\xbd\xc4\\tidelark.exe", "C:\\\xc3\xbd\xc4\\"},          // C:\ﾃｽﾄ\tidelark.exe
      {"C:\\\xb1\\\xdf\\t.exe", "C:\\\xb1\\\xdf\\"},                     // C:\ｱ\ﾟ\t.exe
      {"C:\\\x83\x5c\x83\x74\x83\x67\\t.exe", "C:\\\x83\x5c\x83\x74\x83\x67\\"},  // C:\ソフト\t.exe
      {"C:\\\x95\x5c\\t.exe", "C:\\\x95\x5c\\"},                           // C:\表\t.exe
      {"C:\\t.exe", "C:\\"},
      {"t.exe", ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.directory, DirectoryOfPath(c.path)) << c.path;
}

TEST(GetSpecialFolderPath, EndsInOneBackslash) {
  for (int csidl : {CSIDL_LOCAL_APPDATA, CSIDL_COMMON_STARTUP, CSIDL_WINDOWS}) {
    CString path;
    ASSERT_TRUE(GetSpecialFolderPath(csidl, path)) << csidl;
    EXPECT_TRUE(EndsInOneBackslash(path)) << path.GetString();
  }
}

TEST(GetSpecialFolderPath, UnknownFolderLeavesPathUntouched) {
  CString path("unchanged");
  EXPECT_FALSE(GetSpecialFolderPath(0x7F, path));
  EXPECT_EQ(std::string("unchanged"), Bytes(path));
}

// ---------------------------------------------------------------------------------------------
// ＭＳ ゴシック
const char kGothic[] = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";

TEST(CreatePointFontByName, CreatesTheFontForTheScreen) {
  CFont font;
  ASSERT_TRUE(CreatePointFontByName(&font, kGothic, 90, FW_BOLD, SHIFTJIS_CHARSET));
  LOGFONT logFont;
  ASSERT_NE(0, font.GetLogFont(&logFont));
  HDC screen = GetDC(NULL);
  const int expectedHeight = -MulDiv(GetDeviceCaps(screen, LOGPIXELSY), 90, 720);
  HGDIOBJ old = SelectObject(screen, font);
  char face[LF_FACESIZE] = "";
  GetTextFaceA(screen, LF_FACESIZE, face);
  SelectObject(screen, old);
  ReleaseDC(NULL, screen);
  EXPECT_EQ(expectedHeight, logFont.lfHeight);
  EXPECT_EQ(FW_BOLD, logFont.lfWeight);
  EXPECT_EQ(SHIFTJIS_CHARSET, logFont.lfCharSet);
  EXPECT_STREQ(kGothic, logFont.lfFaceName);
  EXPECT_STREQ(kGothic, face);
}

TEST(CreatePointFontByName, RefusesMissingOrOverlongArguments) {
  CFont font;
  EXPECT_FALSE(CreatePointFontByName(NULL, kGothic, 90, FW_NORMAL, SHIFTJIS_CHARSET));
  EXPECT_FALSE(CreatePointFontByName(&font, NULL, 90, FW_NORMAL, SHIFTJIS_CHARSET));
  const std::string longest(LF_FACESIZE - 1, 'a');
  const std::string tooLong(LF_FACESIZE, 'a');
  EXPECT_FALSE(CreatePointFontByName(&font, tooLong.c_str(), 90, FW_NORMAL, ANSI_CHARSET));
  EXPECT_EQ(NULL, font.GetSafeHandle());
  EXPECT_TRUE(CreatePointFontByName(&font, longest.c_str(), 90, FW_NORMAL, ANSI_CHARSET));
}

}  // namespace
