// Every reader over damaged files made from the corpus and from small files of the formats the
// corpus lacks: no crash, no hang, and what a reader keeps still holds the model's invariants.
// Prints its counts. The run is cut into shards that ctest runs side by side, so that a loaded
// machine never pushes one of them past its time limit.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/subtitles/subtitletest_support.h"
#include "tests/support/mutationdriver.h"

namespace {

// Each shard derives its random numbers from its own index alone, so raising this adds new damaged
// files and leaves those of the present shards as they are.
const int kShards = 10;
const int kDamagedFilesPerShard = mutation::Runs(1000);  // 10,000 in all in the full run

// Paths below the subtitles folder of the corpora. Adding a file to either seed list changes which
// seed each damaged file starts from, and so changes the whole run.
const char* const kCorpusFiles[] = {
    "mantas-done-subtitles/srt.srt", "mantas-done-subtitles/sub_microdvd_with_styles.sub",
    "mantas-done-subtitles/sub_viewer_with_headers.sub", "mantas-done-subtitles/smi.smi",
    "mantas-done-subtitles/smi_formatted.smi", "mantas-done-subtitles/ass_different_format2.ass",
    "go-astisub/example-in.ssa", "go-astisub/example-in-styled.srt", "pysrt/capability_tester.srt",
    "pysrt/bom-utf-16-be.srt", "subsrt/sample.smi", "subsrt/sample.ssa", "pyonfx/ass_core.ass",
};

// The first seed puts the byte 0x83 before a bar, so that damage can also reach the handling of
// double-byte characters; the last holds an embedded font for the decoder.
const char* const kFormatSeeds[] = {
    "{0:0:1}{0:0:3}one|two\n{0:0:4}{0:0:5}\x83|x\n",
    "0:0:1:Hi|there\n0:0:5:again\n",
    "{DEFAULT}{}{c:$0000FF}{y:b}{f:Arial}{s:20}{h:128}{p:0}\n{10}{20}{y:i}A|{C:$FF}B\n{30}{}C{o:1,2}\n",
    "Version=1.0\nScreenHorizontal=640\nStyle=A,B,Arial,18,255,0,0,0,0,0,0,128,1,0,0,0,1,100,100,0,"
    "0,0,0,0,2,3,2,20,20,20,1\nLine=D,x,0,0:00:01.5,0:00:02.0,A,B,Ann,1,2,3,Hello, you\n"
    "fontname: f.ttf\n!!!!!!!!\n",
    "<?xml version=\"1.0\"?><USFSubtitles><styles><style name=\"Default\"><fontstyle color=\"#80FF0000\" "
    "alpha=\"50\" wrap=\"no\"/><position alignment=\"TopRight\" horizontal-margin=\"10%\"/></style>"
    "</styles><subtitles><subtitle start=\"00:00:01.000\" duration=\"2.5\"><text rotate-z=\"9\">"
    "<b>Hi<br/>x</b><font color=\"red\" face=\"A\">f</font><k t=\"3\"/></text></subtitle></subtitles>"
    "</USFSubtitles>\n",
    "[Script Info]\nPlayResX: 640\n[Fonts]\nfontname: a.ttf\n!!!!!!!!!!!!\n[Events]\n"
    "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,x\n",
};

// Damage that readers meet in real files: changed and lost bytes, separators and braces in odd
// places, cut files, repeated stretches, line ends of other systems, huge numbers.
std::string Damage(const std::string& seed, std::mt19937& random) {
  static const char* const kInserts[] = {"{", "}", "|", ":", ",", "<", ">", "\n", "\r", "\r\n",
                                         std::string("\0", 1).c_str(), "\x83", "\xFF\xFE", "[",
                                         "]", "99999999999", "-2147483648", "-->", "<SYNC Start=",
                                         "{\\fe128}", "[br]", "&H", "=", "\xE3\x81", "\\N"};
  // Works on a copy, as the same seed is damaged again in later rounds.
  std::string bytes = seed;
  const int edits = 1 + static_cast<int>(random() % 8);
  // An edit may leave nothing, and the remainder by a size of zero below would be undefined, so an
  // empty text ends the loop early.
  for (int e = 0; e < edits && !bytes.empty(); ++e) {
    // A plain remainder of the generator's output, which the standard fixes, gives the same files
    // with every library; the results of the standard distributions may differ between libraries.
    // The position is always inside the text, so nothing is appended at the very end.
    const size_t at = random() % bytes.size();
    switch (random() % 6) {
      case 0: bytes[at] = static_cast<char>(random()); break;
      // Removes 1 to 16 bytes; erase stops at the end of the text by itself.
      case 1: bytes.erase(at, 1 + random() % 16); break;
      case 2: {
        const char* insert = kInserts[random() % (sizeof(kInserts) / sizeof(kInserts[0]))];
        bytes.insert(at, *insert ? insert : std::string("\0", 1));
        break;
      }
      // Cuts the text at the position; position 0 leaves it empty and ends the edits.
      case 3: bytes.resize(at); break;
      // Repeats up to 63 bytes in place. A length of 0 changes nothing, and substr shortens a
      // length that runs past the end.
      case 4: bytes.insert(at, bytes.substr(at, random() % 64)); break;
      // The 15 must match the number of characters in the string.
      default: bytes[at] = "0123456789:.,{}"[random() % 15]; break;
    }
  }
  return bytes;
}

// The ASSERT macros leave only this function, so the caller has to ask HasFatalFailure afterwards.
void ExpectModelInvariants(const CTextSubtitles& subs) {
  for (INT_PTR i = 0; i < subs.Entries.GetSize(); ++i) {
    const CSubtitleEntry& entry = subs.Entries[i];
    // Equal times are allowed, since an open MicroDVD end may be lowered to its own start.
    ASSERT_LE(entry.Start, entry.End);
    // Breaks inside an entry are written as "\N"; a raw line end would mean that a reader failed
    // to split or convert it.
    ASSERT_LT(entry.Text.Find(L'\n'), 0);
    ASSERT_FALSE(entry.Text.IsEmpty());
  }
  for (INT_PTR i = 0; i < subs.Segments.GetSize(); ++i) {
    const CSubtitleSegment& segment = subs.Segments[i];
    if (i > 0) {
      // Segments lie in time order without overlap; one may begin exactly where the last ended.
      ASSERT_LE(subs.Segments[i - 1].End, segment.Start);
    }
    for (INT_PTR k = 0; k < segment.EntryIndexes.GetSize(); ++k) {
      // A segment refers to its entries by index, so an index out of range would make later users
      // read outside the array.
      ASSERT_GE(segment.EntryIndexes[k], 0);
      ASSERT_LT(segment.EntryIndexes[k], subs.Entries.GetSize());
    }
  }
}

}  // namespace

// The parameter is the index of the shard, starting at 0.
class SubtitleMutation : public testing::TestWithParam<int> {};

TEST_P(SubtitleMutation, EveryReaderSurvivesDamagedFiles) {
  std::vector<std::string> seeds(std::begin(kFormatSeeds), std::end(kFormatSeeds));
  for (const char* file : kCorpusFiles) {
    // Binary mode keeps line ends and UTF-16 bytes exactly as they are in the file.
    std::ifstream in(std::string(TIDELARK_CORPORA) + "/subtitles/" + file, std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A file that cannot be opened also reads as empty, so this catches a missing corpus too.
    ASSERT_FALSE(seeds.back().empty()) << file;
  }
  SubtitleFiles files;
  // The path is fetched once; each round writes to the same name, so it stays valid.
  const std::string path = files.Write("damaged.txt", "");
  std::mt19937 random(20261216 + GetParam());
  std::vector<int> recognised(g_SubtitleReaderCount, 0);
  long long entries = 0;
  int unopened = 0;
  for (int n = 0; n < kDamagedFilesPerShard; ++n) {
    // Takes the seeds in turn: with 19 seeds and 1000 files, each one is damaged 52 or 53 times in
    // a shard.
    files.Write("damaged.txt", Damage(seeds[n % seeds.size()], random));
    CSubtitleTextFile file;
    if (!file.OpenText(path.c_str())) {
      ++unopened;
      continue;
    }
    // All readers get every file, not just the one for its format, because each must also cope
    // with files it should refuse.
    for (int row = 0; row < g_SubtitleReaderCount; ++row) {
      // The reader before has moved the position in the shared file.
      file.Rewind();
      CTextSubtitles subs;
      if (g_SubtitleReaders[row].Read(file, subs, DEFAULT_CHARSET)) ++recognised[row];
      entries += subs.Entries.GetSize();
      // Checked whatever the reader returned, as a refused file may leave entries behind.
      ExpectModelInvariants(subs);
      if (HasFatalFailure()) {
        // The reader and file number, with the shard in the test's name, are enough to find the
        // failing input again, since the random sequence is fixed.
        FAIL() << "reader " << row << " on damaged file " << n;
      }
    }
  }
  printf("shard %d of %d: %d damaged files from %zu seeds (%d refused by the opener), %lld entries kept\n",
         GetParam() + 1, kShards, kDamagedFilesPerShard, seeds.size(), unopened, entries);
  // In the order of g_SubtitleReaders and at least as long: a reader added there needs a name
  // here, or the loop below reads past the array.
  static const char* const kNames[] = {"SubRip", "old SubRip", "SubViewer", "MicroDVD", "SAMI",
                                       "VPlayer", "SSA/ASS", "XSS", "USF"};
  for (int row = 0; row < g_SubtitleReaderCount; ++row)
    printf("  %-10s recognised %5d\n", kNames[row], recognised[row]);
  int total = 0;
  for (int count : recognised) total += count;
  // Sums over all readers, so one file may count more than once. With 1000 files the total must be
  // above 250.
  EXPECT_GT(total, kDamagedFilesPerShard / 4);  // damage that leaves nothing readable tests little
}

// The range excludes its end, so the indexes run from 0 to 9; the printed number is one higher.
INSTANTIATE_TEST_SUITE_P(Shards, SubtitleMutation, testing::Range(0, kShards));
