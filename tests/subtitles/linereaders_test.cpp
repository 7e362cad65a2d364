// SubRip, old SubRip, SubViewer and VPlayer, and the two text routines they share.
#include <gtest/gtest.h>

#include <string>

#include "tests/subtitles/subtitletest_support.h"

namespace {

// Times are in the unit the reader stores: milliseconds for most formats, frame numbers for
// MicroDVD, where "{1}{2}" gives 1 and 2.
struct Expected {
  int start, end;
  const char* text;  // UTF-8
};

// The flag and the entries are separate expectations. A reader may return false and still leave
// the entries it read before the line that stopped it, so a refused file can list entries here.
struct ReaderCase {
  const char* what;
  SubtitleReaderFunction reader;
  std::string file;
  bool recognised;
  std::vector<Expected> entries;
};

// Gives each case its own CTextSubtitles, so nothing carries over between files. The ASSERT leaves
// only this helper: a wrong entry count skips the rest of the table, while the calling test goes
// on.
void RunReaderCases(const std::vector<ReaderCase>& cases) {
  SubtitleFiles files;
  for (const ReaderCase& c : cases) {
    CTextSubtitles subs;
    EXPECT_EQ(c.recognised, files.ReadWith(c.reader, c.file, subs)) << c.what;
    // Fatal on purpose, because the loop below indexes subs.Entries by the expected count.
    ASSERT_EQ(c.entries.size(), static_cast<size_t>(subs.Entries.GetSize())) << c.what;
    for (size_t i = 0; i < c.entries.size(); ++i) {
      const CSubtitleEntry& entry = subs.Entries[static_cast<INT_PTR>(i)];
      EXPECT_EQ(c.entries[i].start, entry.Start) << c.what << " #" << i;
      EXPECT_EQ(c.entries[i].end, entry.End) << c.what << " #" << i;
      // EntryText yields UTF-8 both for entries held as Unicode and for those held as code page
      // bytes, so one expected string serves either kind.
      EXPECT_EQ(c.entries[i].text, EntryText(entry)) << c.what << " #" << i;
      // The style name is fixed for the whole table, so a file that names a style of its own needs
      // a separate test.
      EXPECT_STREQ("Default", entry.StyleName) << c.what;
    }
  }
}

}  // namespace

// The digits after the separator are added as a plain number: "1,5" is 1 * 1000 + 5 = 1005, not
// 1500. Blank lines inside a text survive as "\N" each, and the last text needs no line end.
TEST(SubRipReader, Table) {
  RunReaderCases({
      {"counter, time, text, blank, next counter", ReadSubRipFile,
       "1\n00:00:01,000 --> 00:00:04,000\nHello\n\n2\n00:00:05,000 --> 00:00:06,000\nBye\n", true,
       {{1000, 4000, "Hello"}, {5000, 6000, "Bye"}}},
      {"a bare number right under the time line is text", ReadSubRipFile,
       "1\n00:00:01,000 --> 00:00:02,000\n42\nmore\n", true, {{1000, 2000, "42\\Nmore"}}},
      {"fractions count milliseconds whatever their digits", ReadSubRipFile,
       "00:00:01,5 --> 00:00:02,25\nx\n", true, {{1005, 2025, "x"}}},
      {"any separator character", ReadSubRipFile, "0:0:1.000 --> 0:0:2.500\nx\n", true,
       {{1000, 2500, "x"}}},
      {"tags as override blocks", ReadSubRipFile,
       "1\n0:0:0,0 --> 0:0:1,0\n<i>a</i> <b>b</b> <u>c</u> <I>d</I> <s>e</s>\n", true,
       {{0, 1000, "{\\i1}a{\\i} {\\b1}b{\\b} {\\u1}c{\\u} <I>d</I> <s>e</s>"}}},
      {"a title line first is refused", ReadSubRipFile, "My film\n1\n00:00:01,000 --> 00:00:02,000\nx\n",
       false, {}},
      {"times without milliseconds are refused", ReadSubRipFile,
       "1\n00:00:01 --> 00:00:10\nx\n", false, {}},
      // A text ends only at a bare number after a blank line: without counters, later time lines
      // and texts are the first entry's text.
      {"no counter lines", ReadSubRipFile,
       "00:00:01,000 --> 00:00:02,000\na\n\n00:00:03,000 --> 00:00:04,000\nb\n", true,
       {{1000, 2000, "a\\N\\N00:00:03,000 --> 00:00:04,000\\Nb"}}},
      {"a time line inside a text is text", ReadSubRipFile,
       "1\n00:00:01,000 --> 00:00:02,000\na\n00:00:03,000 --> 00:00:04,000\nb\n\n2\n00:00:05,000 --> "
       "00:00:06,000\nc\n",
       true, {{1000, 2000, "a\\N00:00:03,000 --> 00:00:04,000\\Nb"}, {5000, 6000, "c"}}},
      {"an empty text is no entry", ReadSubRipFile,
       "1\n00:00:01,000 --> 00:00:02,000\n\n2\n00:00:03,000 --> 00:00:04,000\nb", true,
       {{3000, 4000, "b"}}},
      {"huge numbers saturate", ReadSubRipFile,
       "1\n99999999:0:0,0 --> 99999999:0:0,0\nx\n", true, {{INT_MAX, INT_MAX, "x"}}},
  });
}

// The time is hours, minutes and seconds without a fraction: 1:02:03 is 3600 + 120 + 3 = 3723
// seconds, so 3723000. A line that fits no pattern makes the result false, yet the entry before it
// stays and the one after it is not read. A file of blank lines alone is refused.
TEST(OldSubRipReader, Table) {
  RunReaderCases({
      {"bars break lines", ReadOldSubRipFile, "{0:0:1}{0:0:3}one|two\n", true,
       {{1000, 3000, "one\\Ntwo"}}},
      {"hours and minutes", ReadOldSubRipFile, "{1:02:03}{1:02:04}x\n", true,
       {{3723000, 3724000, "x"}}},
      {"a line it cannot place ends the reading", ReadOldSubRipFile,
       "{0:0:1}{0:0:3}one\nnot a time\n{0:0:4}{0:0:5}two\n", false, {{1000, 3000, "one"}}},
      {"no entries", ReadOldSubRipFile, "\n\n", false, {}},
  });
}

// Here the fraction counts hundredths, so "01.50" is 1000 + 50 * 10 = 1500. Header values act as
// state that the following entries take over: the italic prefix appears on A and on B, and goes
// once "[STYLE]no" is read. Only "[br]" in small letters turns into a break; "[BR]" goes on the
// text but stays in it as written, which is why "third" has two breaks before it and "second line"
// one.
TEST(SubViewerReader, Table) {
  RunReaderCases({
      {"hundredths", ReadSubViewerFile, "00:00:01.50,00:00:03.00\nHi[br]there\n", true,
       {{1500, 3000, "Hi\\Nthere"}}},
      {"header values that differ from the defaults prefix the text", ReadSubViewerFile,
       "[COLF]&H00FFFF,[SIZE]24,[FONT]Arial\n00:00:01.00,00:00:02.00\nA\n", true,
       {{1000, 2000, "{\\c&H00FFFF\\fs24}A"}}},
      {"default values add nothing", ReadSubViewerFile,
       "[COLF]&HFFFFFF,[SIZE]18,[FONT]arial,[STYLE]bd\n00:00:01.00,00:00:02.00\nA\n", true,
       {{1000, 2000, "A"}}},
      {"italic holds until a style with no", ReadSubViewerFile,
       "[STYLE]it\n00:00:01.00,00:00:02.00\nA\n\n00:00:03.00,00:00:04.00\nB\n[STYLE]no\n"
       "00:00:05.00,00:00:06.00\nC\n",
       true, {{1000, 2000, "{\\i1}A"}, {3000, 4000, "{\\i1}B"}, {5000, 6000, "C"}}},
      // Texts of two lines, with or without a blank line before the next time line.
      {"texts of several lines", ReadSubViewerFile,
       "00:00:01.00,00:00:02.00\nline one\nline two\n\n00:00:03.00,00:00:04.00\nthree\nfour\n"
       "00:00:05.00,00:00:06.00\nfive\n",
       true,
       {{1000, 2000, "line one\\Nline two"}, {3000, 4000, "three\\Nfour"}, {5000, 6000, "five"}}},
      // A line that starts with a break goes on the text, whatever the case of its letters.
      {"a line starting with a break", ReadSubViewerFile,
       "00:00:01.00,00:00:02.00\nfirst\n[BR]second line\n[br]third\n", true,
       {{1000, 2000, "first\\N[BR]second line\\N\\Nthird"}}},
      {"a stray line ends the reading", ReadSubViewerFile, "hello\n00:00:01.00,00:00:02.00\nA\n",
       false, {}},
  });
}

// The format has no end time, so it is start + 1000 + 50 for each character of the text. "Hi"
// gives 1000 + 1000 + 100 = 2100. The length is taken before bars become "\N": "a|b" counts 3,
// hence 61150, where the four characters of "a\Nb" would give 61200.
TEST(VPlayerReader, Table) {
  RunReaderCases({
      {"end from the text length", ReadVPlayerFile, "0:0:1:Hi\n", true, {{1000, 2100, "Hi"}}},
      {"bars break lines", ReadVPlayerFile, "0:01:00:a|b\n", true, {{60000, 61150, "a\\Nb"}}},
      {"colons inside the text stay", ReadVPlayerFile, "0:0:2:x: y\n", true,
       {{2000, 3200, "x: y"}}},
      {"a line it cannot place", ReadVPlayerFile, "0:0:1:Hi\nfoo\n", false, {{1000, 2100, "Hi"}}},
  });
}

// A bar or backslash byte may be the second half of a double-byte character, and splitting there
// would tear the character apart. The search therefore has to walk from lead byte to lead byte,
// under the charset in force at each place.
TEST(SubtitleTextRoutines, FindCharSkippingTrailBytesTable) {
  // Shift-JIS: 0x83 0x7C is "ポ" (its trail byte is "|"), 0x95 0x5C is "表" (trail byte "\").
  struct Case {
    // When isUnicode is false, each wchar_t holds one byte of the file, not a decoded character.
    const wchar_t* text;
    wchar_t ch;
    int start;
    // True turns the skipping off: the same text then gives index 1, the trail byte itself,
    // instead of 2.
    bool isUnicode;
    // The charset at the start of the text; an "\fe" override inside the text replaces it from
    // there on.
    int charset;
    // An index into the whole text, not counted from start; -1 when nothing is found, and also
    // when start is negative or past the end.
    int found;
  };
  // In "{\fe0}" the override takes indexes 0 to 5 and the byte 0x83 index 6, so the bar at 7 is
  // found. With "{\fe128}" the bar after 0x83 is a trail byte, although the call began with the
  // ANSI charset. A lead byte at the very end has nothing after it to skip.
  const Case cases[] = {
      {L"\x83\x7C|", L'|', 0, false, SHIFTJIS_CHARSET, 2},
      {L"\x83\x7C|", L'|', 0, true, SHIFTJIS_CHARSET, 1},
      {L"\x83\x7C|", L'|', 0, false, ANSI_CHARSET, 1},
      {L"{\\i1|}x", L'|', 0, false, SHIFTJIS_CHARSET, 4},
      {L"a|b|c", L'|', 2, false, SHIFTJIS_CHARSET, 3},
      {L"a|b", L'|', 5, true, SHIFTJIS_CHARSET, -1},
      {L"a|b", L'|', -1, true, SHIFTJIS_CHARSET, -1},
      {L"abc", L'|', 0, false, SHIFTJIS_CHARSET, -1},
      // "\fe0" switches to the ANSI code page: the byte after 0x83 counts again.
      {L"{\\fe0}\x83|", L'|', 0, false, SHIFTJIS_CHARSET, 7},
      {L"{\\fe128}\x83|x", L'|', 0, false, ANSI_CHARSET, -1},
      {L"\x83", L'|', 0, false, SHIFTJIS_CHARSET, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.found, FindCharSkippingTrailBytes(c.text, c.ch, c.start, c.isUnicode, c.charset))
        << ToUtf8(c.text);
  }
}

TEST(SubtitleTextRoutines, ShiftJisFilesReadIntoTheRightText) {
  // "ポ|表示" in Shift-JIS: the first bar is a trail byte, the second a line break.
  const std::string sjis = "\x83\x7C|\x95\x5C\x8E\xA6";
  // VPlayer counts the seven bytes of the line, not its four characters, so the end is 1000 + 1000
  // + 350. Both trail bytes must survive the reading: taking 0x7C for a bar would break the text
  // inside the first character.
  RunReaderCases({
      {"old SubRip", ReadOldSubRipFile, "{0:0:1}{0:0:2}" + sjis + "\n", true,
       {{1000, 2000, "ポ\\N表示"}}},
      {"VPlayer", ReadVPlayerFile, "0:0:1:" + sjis + "\n", true, {{1000, 1000 + 1000 + 50 * 7, "ポ\\N表示"}}},
      {"SubRip", ReadSubRipFile, "1\n0:0:1,0 --> 0:0:2,0\n\x93\xFA\x96\x7B\x8C\xEA\n", true,
       {{1000, 2000, "日本語"}}},
      {"MicroDVD", ReadMicroDvdFile, "{1}{2}" + sjis + "\n", true, {{1, 2, "ポ\\N表示"}}},
  });
}
