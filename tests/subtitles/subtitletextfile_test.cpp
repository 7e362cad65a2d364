// The subtitle text file: encoding detection, line ends and the four encodings.
#include <gtest/gtest.h>

#include <vector>

#include "tests/subtitles/subtitletest_support.h"

namespace {

// Checks how a subtitle file's bytes become lines of wide characters. ReadAll writes the bytes to
// a temporary file, opens it, which settles the encoding, and collects lines until ReadLine fails;
// the table test compares the result with the expected encoding and lines. The other tests cover
// refused files, rewinding, and the helpers that carry ANSI bytes in wide characters until a code
// page decodes them.
struct Opened {
  bool ok = false;
  int encoding = -1;
  std::vector<std::wstring> lines;
};

Opened ReadAll(SubtitleFiles& files, const std::string& bytes) {
  Opened result;
  CSubtitleTextFile file;
  result.ok = file.OpenText(files.Write("lines.txt", bytes).c_str());
  if (!result.ok) return result;
  result.encoding = file.Encoding;
  CStringW line;
  while (file.ReadLine(line)) result.lines.push_back(std::wstring(line, line.GetLength()));
  // The read that fails at the end of the file also empties the line, so a caller never sees the
  // previous one again, and a further read fails in the same way.
  EXPECT_TRUE(line.IsEmpty());
  EXPECT_FALSE(file.ReadLine(line));
  return result;
}

}  // namespace

TEST(SubtitleTextFile, EncodingsAndLinesTable) {
  struct Case {
    const char* what;
    // Bytes that contain NUL are built with an explicit length, as a plain literal would stop at
    // the first one. The UTF-16 LE row has 10: two for the mark and two for each of four
    // characters.
    std::string bytes;
    int encoding;
    std::vector<std::wstring> lines;
  };
  const Case cases[] = {
      {"ASCII, LF", "a\nb", CSubtitleTextFile::ANSI, {L"a", L"b"}},
      {"ASCII, CRLF and an empty line", "a\r\n\r\nb\r\n", CSubtitleTextFile::ANSI, {L"a", L"", L"b"}},
      {"CR alone ends a line", "a\rb\r\rc", CSubtitleTextFile::ANSI, {L"a", L"b", L"", L"c"}},
      {"Shift-JIS bytes, one per character", "\x82\xa0|", CSubtitleTextFile::ANSI,
       {L"\x82\xa0|"}},
      {"UTF-8 with BOM", "\xEF\xBB\xBF\xE3\x81\x82\n\xC3\xA9", CSubtitleTextFile::UTF8,
       {L"\x3042", L"\xE9"}},
      {"UTF-8 without BOM", "x\xE3\x81\x82", CSubtitleTextFile::UTF8, {L"x\x3042"}},
      {"UTF-8: a stray continuation byte", "\xEF\xBB\xBF" "a\x80" "b", CSubtitleTextFile::UTF8,
       {L"a?b"}},
      {"UTF-8: four bytes are a surrogate pair", "\xEF\xBB\xBF\xF0\x9F\x98\x80",
       CSubtitleTextFile::UTF8, {L"\xD83D\xDE00"}},
      {"UTF-8: a cut sequence keeps the line end", "\xEF\xBB\xBF" "a\xE3\x81\nb",
       CSubtitleTextFile::UTF8, {L"a?", L"b"}},
      {"UTF-8: cut at the end of the file", "\xEF\xBB\xBF" "a\xE3\x81", CSubtitleTextFile::UTF8,
       {L"a"}},
      {"UTF-16 LE", std::string("\xFF\xFE" "A\0\r\0\n\0B\0", 10), CSubtitleTextFile::UTF16LE,
       {L"A", L"B"}},
      {"UTF-16 BE", std::string("\xFE\xFF\0A\0\r\0\n", 8), CSubtitleTextFile::UTF16BE, {L"A"}},
      {"UTF-16: an odd last byte is dropped", std::string("\xFE\xFF\0A\0", 5),
       CSubtitleTextFile::UTF16BE, {L"A"}},
      {"empty file", "", CSubtitleTextFile::ANSI, {}},
  };
  SubtitleFiles files;
  for (const Case& c : cases) {
    Opened opened = ReadAll(files, c.bytes);
    ASSERT_TRUE(opened.ok) << c.what;
    EXPECT_EQ(c.encoding, opened.encoding) << c.what;
    EXPECT_EQ(c.lines, opened.lines) << c.what;
  }
}

TEST(SubtitleTextFile, RefusesUtf32AndMissingFiles) {
  SubtitleFiles files;
  // This mark begins with FF FE, which is also the UTF-16 LE mark, so the two zero bytes after it
  // must be looked at before UTF-16 is chosen.
  EXPECT_FALSE(ReadAll(files, std::string("\xFF\xFE\0\0" "A\0\0\0", 8)).ok);
  EXPECT_FALSE(ReadAll(files, std::string("\0\0\xFE\xFF\0\0\0A", 8)).ok);
  CSubtitleTextFile file;
  EXPECT_FALSE(file.OpenText(files.Folder().PathOf("missing.srt").c_str()));
}

TEST(SubtitleTextFile, RewindReturnsToTheFirstCharacterAfterTheMark) {
  SubtitleFiles files;
  CSubtitleTextFile file;
  ASSERT_TRUE(file.OpenText(files.Write("bom.txt", "\xEF\xBB\xBFone\r\ntwo").c_str()));
  CStringW line;
  ASSERT_TRUE(file.ReadLine(line));
  // Rewinding goes to offset 3, behind the UTF-8 mark. From offset 0 the mark would be read as
  // part of "one".
  file.Rewind();
  ASSERT_TRUE(file.ReadLine(line));
  EXPECT_STREQ(L"one", line);
  EXPECT_TRUE(file.IsUnicode());
}

TEST(SubtitleTextFile, WidenAndNarrowKeepEveryByte) {
  std::string bytes;
  // Zero is left out, which gives 255 characters with 0xFF at index 254. That byte must widen to
  // 0x00FF and not be sign-extended to 0xFFFF.
  for (int b = 1; b < 256; ++b) bytes += static_cast<char>(b);
  const CString narrow(bytes.data(), static_cast<int>(bytes.size()));
  const CStringW wide = WidenChars(narrow);
  ASSERT_EQ(255, wide.GetLength());
  EXPECT_EQ(L'\xFF', wide[254]);
  EXPECT_TRUE(NarrowChars(wide) == narrow);
  EXPECT_STREQ("\x41", NarrowChars(L"\x3041"));  // the low byte only
}

TEST(SubtitleTextFile, ShiftJisBytesDecodeThroughTheCodePage) {
  // The second bytes, 7C and 5C, are a bar and a backslash in ASCII, so the bytes have to be
  // decoded in pairs: 83 7C gives U+30DD and 95 5C gives U+8868.
  EXPECT_STREQ(L"\x30DD\x8868", DecodeWidenedChars(L"\x83\x7C\x95\x5C", 932));
  EXPECT_EQ(932u, CodePageOfCharset(SHIFTJIS_CHARSET));
  EXPECT_EQ(1252u, CodePageOfCharset(ANSI_CHARSET));
  EXPECT_EQ(GetACP(), CodePageOfCharset(DEFAULT_CHARSET));
}
