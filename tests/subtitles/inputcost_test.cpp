// Hostile sizes of each subtitle family load (or are refused) in time that grows with the input,
// not with its square: long lines of bars and braces, a million tags, megabytes of blanks, a
// quarter of a million USF subtitles, entries that span thousands of others. Each prints its size
// and time; the bound asserted is far above what a linear reader needs, so that only a cost that
// grows faster than the input trips it. And times past the int range saturate in every family.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <functional>
#include <string>

#include "tests/subtitles/subtitletest_support.h"

namespace {

const double kGenerousSeconds = 15.0;

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  text.reserve(piece.size() * static_cast<size_t>(times));
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

int Count(const CStringW& text, const wchar_t* what) {
  int count = 0;
  const int length = static_cast<int>(wcslen(what));
  for (int at = text.Find(what); at >= 0; at = text.Find(what, at + length)) ++count;
  return count;
}

// The seconds the load took; prints them with the file's size.
double TimedLoad(const char* what, const std::string& name, const std::string& bytes, CTextSubtitles& subs,
                 bool expectRead, LoadedSubtitleFile* loaded = NULL) {
  SubtitleFiles files;
  const std::string path = files.Write(name, bytes);
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(expectRead, LoadSubtitleFile(path.c_str(), subs, DEFAULT_CHARSET, loaded)) << what;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  printf("%s: %.2f MB, %s in %.3f s\n", what, bytes.size() / 1e6, expectRead ? "read" : "refused", seconds);
  return seconds;
}

TEST(SubtitleInputCost, BarsAndBracesInOneLongLine) {
  // ANSI text, so that every search walks the lead bytes of the code page.
  const int kBars = 320000;
  // In the line-feed formats the last bar's line feed is trimmed off the entry; MicroDVD writes
  // its line break as text.
  struct Case {
    const char* what;
    const char* name;
    std::string bytes;
    int breaks;
  } const cases[] = {
      {"old SubRip, 320,000 bars", "bars.sub", "{0:0:1}{0:0:3}" + Repeat("a|", kBars) + "\n", kBars - 1},
      {"VPlayer, 320,000 bars", "bars.txt", "0:0:1:" + Repeat("a|", kBars) + "\n", kBars - 1},
      {"MicroDVD, 320,000 bars and braces", "bars.sub", "{0}{25}" + Repeat("{y:i}a|", kBars) + "\n", kBars},
  };
  for (const Case& c : cases) {
    CTextSubtitles subs;
    EXPECT_LT(TimedLoad(c.what, c.name, c.bytes, subs, true), kGenerousSeconds);
    ASSERT_EQ(1, subs.Entries.GetSize()) << c.what;
    EXPECT_EQ(c.breaks, Count(subs.Entries[0].Text, L"\\N")) << c.what;
  }
}

TEST(SubtitleInputCost, SamiWithAMillionTags) {
  const int kTags = 1000000;
  struct Case {
    const char* what;
    std::string block;
    const wchar_t* counted;
    int count;
  } const cases[] = {
      {"SAMI, a million <br>", Repeat("a<br>", kTags), L"\\N", kTags},
      {"SAMI, a million other tags", Repeat("a<p>", kTags), L"a", kTags},
      {"SAMI, a million blanks beside breaks", Repeat("a <br> ", kTags), L"a \\N", kTags},
  };
  for (const Case& c : cases) {
    CTextSubtitles subs;
    const std::string file = "<SAMI>\n<SYNC Start=1000>" + c.block + "x\n</SAMI>\n";
    EXPECT_LT(TimedLoad(c.what, "tags.smi", file, subs, true), kGenerousSeconds);
    ASSERT_EQ(1, subs.Entries.GetSize()) << c.what;
    EXPECT_EQ(c.count, Count(subs.Entries[0].Text, c.counted)) << c.what;
  }
}

std::string UsfDocument(const std::string& subtitles) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<USFSubtitles version=\"1.0\"><subtitles>\n" + subtitles +
         "</subtitles></USFSubtitles>\n";
}

TEST(SubtitleInputCost, UsfBlanksAndManySubtitles) {
  {
    CTextSubtitles subs;
    const std::string blanks(4 * 1024 * 1024, ' ');
    const std::string file = UsfDocument("<subtitle start=\"1\" stop=\"2\"><text>a" + blanks + "b</text></subtitle>\n");
    EXPECT_LT(TimedLoad("USF, 4 MB of blanks in one text", "blanks.usf", file, subs, true), kGenerousSeconds);
    ASSERT_EQ(1, subs.Entries.GetSize());
    EXPECT_EQ("a b", EntryText(subs.Entries[0]));
  }
  {
    const int kSubtitles = 250000;
    CTextSubtitles subs;
    const std::string file =
        UsfDocument(Repeat("<subtitle start=\"1\" stop=\"2\"><text>a</text></subtitle>\n", kSubtitles));
    EXPECT_LT(TimedLoad("USF, 250,000 subtitles", "many.usf", file, subs, true), 2 * kGenerousSeconds);
    EXPECT_EQ(kSubtitles, subs.Entries.GetSize());
  }
}

std::string SubRipEntry(int n, int startMs, int endMs) {
  char entry[96];
  snprintf(entry, sizeof(entry), "%d\n0:0:%d,%03d --> 0:0:%d,%03d\nx\n\n", n, startMs / 1000, startMs % 1000,
           endMs / 1000, endMs % 1000);
  return entry;
}

// n short entries one after another, then m entries that each span all of them.
std::string ShortEntriesUnderLongOnes(int n, int m) {
  std::string file;
  for (int i = 0; i < n; ++i) file += SubRipEntry(i + 1, i * 10, i * 10 + 5);
  for (int i = 0; i < m; ++i) file += SubRipEntry(n + i + 1, 0, n * 10);
  return file;
}

TEST(SubtitleInputCost, EntriesSpanningThousandsOfOthers) {
  {
    CTextSubtitles subs;
    LoadedSubtitleFile loaded;
    EXPECT_LT(TimedLoad("SubRip, 8,000 entries under 8,000 spanning them", "spans.srt",
                        ShortEntriesUnderLongOnes(8000, 8000), subs, false, &loaded),
              kGenerousSeconds);
    EXPECT_EQ(SubtitleTooManyOverlaps, loaded.Result);
    EXPECT_EQ(0, subs.Entries.GetSize());
    EXPECT_EQ(0, subs.Segments.GetSize());
  }
  {
    // Below the bound the segments are the model's own: each short entry's stretch shows it with
    // every long one, in reading order; the gaps between them, and the stretch after the last short
    // one, show the long ones alone.
    CTextSubtitles subs;
    EXPECT_LT(TimedLoad("SubRip, 1,000 entries under 1,000 spanning them", "spans.srt",
                        ShortEntriesUnderLongOnes(1000, 1000), subs, true),
              kGenerousSeconds);
    ASSERT_EQ(2000, subs.Entries.GetSize());
    ASSERT_EQ(2000, subs.Segments.GetSize());
    for (INT_PTR i = 0; i < subs.Segments.GetSize(); ++i) {
      const CSubtitleSegment& segment = subs.Segments[i];
      const bool isShort = i % 2 == 0;
      const INT_PTR shortOne = i / 2;
      ASSERT_EQ(shortOne * 10 + (isShort ? 0 : 5), segment.Start) << i;
      ASSERT_EQ(shortOne * 10 + (isShort ? 5 : 10), segment.End) << i;
      ASSERT_EQ(isShort ? 1001 : 1000, segment.EntryIndexes.GetSize()) << i;
      if (isShort) {
        ASSERT_EQ(shortOne, segment.EntryIndexes[0]) << i;
      }
      ASSERT_EQ(1000, segment.EntryIndexes[isShort ? 1 : 0]) << i;
      ASSERT_EQ(1999, segment.EntryIndexes[segment.EntryIndexes.GetUpperBound()]) << i;
    }
  }
}

// Entries read backwards in time, style definitions that clash by the thousand, and USF subtitles
// naming styles the document lacks: each costs a search, never a walk of all that came before.
// (bench/subtitleread.sh times smaller files of the same kinds against the goal of a second per 4 MB.)
TEST(SubtitleInputCost, ReversedEntriesClashingStylesAndMissingStyleNames) {
  {
    const int kEntries = 200000;
    std::string file;
    for (int n = 1; n <= kEntries; ++n) file += SubRipEntry(n, (kEntries - n) * 20, (kEntries - n) * 20 + 10);
    CTextSubtitles subs;
    EXPECT_LT(TimedLoad("SubRip, 200,000 entries in reverse order", "reversed.srt", file, subs, true),
              kGenerousSeconds);
    ASSERT_EQ(kEntries, subs.Entries.GetSize());
    ASSERT_EQ(kEntries, subs.Segments.GetSize());
    EXPECT_EQ(0, subs.Segments[0].Start);
    EXPECT_EQ(kEntries - 1, subs.Segments[0].EntryIndexes[0]);
    EXPECT_EQ(0, subs.Segments[kEntries - 1].EntryIndexes[0]);
  }
  const std::string script = "[Script Info]\nScriptType: v4.00+\n[V4+ Styles]\n";
  auto styleLine = [](const std::string& name, int size) {
    return "Style: " + name + ",Arial," + std::to_string(size) +
           ",&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,2,2,2,10,10,10,1\n";
  };
  const std::string dialogue = "Dialogue: 0,0:00:01.00,0:00:02.00,Main,,0,0,0,,x\n";
  {
    // Each definition moves the one before, with the entry read under it, to the next number.
    const int kStyles = 30000;
    std::string file = script;
    for (int i = 1; i <= kStyles; ++i) file += styleLine("Main", i) + dialogue;
    CTextSubtitles subs;
    EXPECT_LT(TimedLoad("SSA, 30,000 clashing styles, an entry after each", "clashing.ass", file, subs, true),
              kGenerousSeconds);
    EXPECT_EQ(kStyles, subs.Styles.GetCount());
    ASSERT_EQ(kStyles, subs.Entries.GetSize());
    EXPECT_STREQ("Main2", subs.Entries[0].StyleName);
    EXPECT_STREQ("Main30000", subs.Entries[kStyles - 2].StyleName);
    EXPECT_STREQ("Main", subs.Entries[kStyles - 1].StyleName);
  }
  {
    // Every entry is read first; each clash then moves them all once more, to the next number.
    const int kEntries = 60000, kClashes = 60000;
    std::string file = script + styleLine("Main", 1);
    for (int i = 0; i < kEntries; ++i) file += dialogue;
    file += styleLine("Main", 2);
    for (int i = 2; i <= kClashes; ++i) file += styleLine("Main" + std::to_string(i), i + 1);
    CTextSubtitles subs;
    EXPECT_LT(TimedLoad("SSA, 60,000 entries moved by a chain of 60,000 clashes", "chain.ass", file, subs, true),
              kGenerousSeconds);
    ASSERT_EQ(kEntries, subs.Entries.GetSize());
    EXPECT_STREQ("Main60001", subs.Entries[0].StyleName);
    EXPECT_STREQ("Main60001", subs.Entries[kEntries - 1].StyleName);
  }
  {
    const int kStyles = 40000, kSubtitles = 50000;
    std::string styles = "<styles>\n";
    for (int i = 0; i < kStyles; ++i)
      styles += "<style name=\"s" + std::to_string(i) + "\"><fontstyle wrap=\"no\"/></style>\n";
    styles += "</styles>\n";
    std::string subtitles;
    for (int i = 0; i < kSubtitles; ++i)
      subtitles += "<subtitle start=\"1\" stop=\"2\"><text style=\"missing" + std::to_string(i) +
                   "\">a</text></subtitle>\n";
    subtitles += "<subtitle start=\"1\" stop=\"2\"><text style=\"s7\">known</text></subtitle>\n";
    std::string file = UsfDocument(subtitles);
    file.insert(file.find("<subtitles>"), styles);
    CTextSubtitles subs;
    EXPECT_LT(TimedLoad("USF, 40,000 styles, 50,000 subtitles naming missing ones", "missing.usf", file, subs, true),
              kGenerousSeconds);
    EXPECT_EQ(kStyles, subs.Styles.GetCount());
    ASSERT_EQ(kSubtitles + 1, subs.Entries.GetSize());
    EXPECT_EQ("a", EntryText(subs.Entries[0]));
    EXPECT_EQ("{\\q2}known", EntryText(subs.Entries[kSubtitles]));
  }
}

// --- times past the int range ---

struct OverflowCase {
  const char* what;
  const char* name;
  std::string file;
  int start, end;
};

void RunOverflowCases(const std::vector<OverflowCase>& cases) {
  SubtitleFiles files;
  for (const OverflowCase& c : cases) {
    CTextSubtitles subs;
    ASSERT_TRUE(files.Load(c.name, c.file, subs)) << c.what;
    ASSERT_EQ(1, subs.Entries.GetSize()) << c.what;
    EXPECT_EQ(c.start, subs.Entries[0].Start) << c.what;
    EXPECT_EQ(c.end, subs.Entries[0].End) << c.what;
  }
}

TEST(SubtitleTimeOverflow, UsfTimesSaturate) {
  auto usf = [](const char* start, const char* stop) {
    return UsfDocument(std::string("<subtitle start=\"") + start + "\" " + stop + "><text>x</text></subtitle>\n");
  };
  RunOverflowCases({
      {"a huge hour", "a.usf", usf("99999999999999999999:0:0.0", "stop=\"99999999999999999999:0:0.0\""), INT_MAX,
       INT_MAX},
      {"an hour past 64 bits once multiplied", "b.usf", usf("4611686018427387904:00:00.000", "duration=\"1\""),
       INT_MAX, INT_MAX},
      {"an hour past the int range", "c.usf", usf("4294967296:0:0.0", "stop=\"4294967297:0:0.0\""), INT_MAX,
       INT_MAX},
      {"minutes past the int range", "d.usf", usf("1", "stop=\"99999999999:0.0\""), 1, INT_MAX},
      {"a duration that carries the stop past the range", "e.usf", usf("596:0:0.0", "duration=\"1:0:0.0\""),
       2145600000, INT_MAX},
  });
}

TEST(SubtitleTimeOverflow, SsaAndAssTimesSaturate) {
  auto ssa = [](const char* start, const char* end) {
    return std::string("[Script Info]\nScriptType: v4.00+\n[Events]\nDialogue: 0,") + start + "," + end +
           ",Default,,0,0,0,,x\n";
  };
  RunOverflowCases({
      {"an hour of 2^32", "a.ass", ssa("4294967296:00:01.00", "4294967296:00:02.00"), INT_MAX, INT_MAX},
      {"an hour past 64 bits", "b.ass", ssa("0:00:01.00", "99999999999999999999:00:00.00"), 1000, INT_MAX},
      {"hundredths past the int range", "c.ass", ssa("0:0:0.4294967297", "0:0:0.99999999999"), INT_MAX, INT_MAX},
      {"an hour just past the range", "d.ass", ssa("0:0:0.00", "596:31:23.65"), 0, INT_MAX},
      {"the last time in range", "e.ass", ssa("0:0:0.00", "596:31:23.64"), 0, 2147483640},
  });
}

TEST(SubtitleTimeOverflow, SubRipMicroDvdAndSamiTimesSaturate) {
  RunOverflowCases({
      {"SubRip: an hour of 2^32", "a.srt", "1\n4294967296:0:1,0 --> 4294967296:0:2,0\nx\n", INT_MAX, INT_MAX},
      {"SubRip: milliseconds past the range", "b.srt", "1\n0:0:0,0 --> 0:0:0,99999999999\nx\n", 0, INT_MAX},
      {"SubRip: the last time in range", "c.srt", "1\n0:0:0,0 --> 596:31:23,647\nx\n", 0, INT_MAX},
      {"SubRip: one past it", "d.srt", "1\n0:0:0,0 --> 596:31:23,648\nx\n", 0, INT_MAX},
      {"MicroDVD: frames past the range", "a.sub", "{4294967297}{99999999999}x\n", INT_MAX, INT_MAX},
      {"MicroDVD: an open end past the range", "b.sub", "{2147483647}{}x\n", INT_MAX, INT_MAX},
      {"SAMI: a start past the range", "a.smi", "<SAMI>\n<SYNC Start=99999999999>x\n</SAMI>\n", INT_MAX, INT_MAX},
      {"SAMI: a start of 2^32 + 1", "b.smi", "<SAMI>\n<SYNC Start=4294967297>x\n</SAMI>\n", INT_MAX, INT_MAX},
  });
}

}  // namespace
