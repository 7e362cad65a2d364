// The readers over the subtitle corpus (real files from other projects' test suites): for every
// file, what the loader answers, the number of entries and the first and last entries. Where the
// corpus README's reading loses what a file plainly holds, the sound reading is expected and the
// reason given.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tests/subtitles/subtitletest_support.h"

namespace {

// Expected values of one entry, checked field by field in ExpectCue. Times are compared as the
// loader leaves them, so they are not in one unit across the table: the same line starts at 137400
// in the SubRip row and at 3294 in the MicroDVD row.
struct Cue {
  int start, end;
  const char* text;  // UTF-8, as the entry's Text with "\N" and override blocks
  const char* style;
};

// One row of the table. When read is false, the test looks only at the loader's answer and the
// empty entry list, so encoding, count and both cues are mere placeholders.
struct CorpusCase {
  const char* file;
  bool read;
  int encoding;
  int count;
  // A file with a single entry must give the same cue twice, because index 0 and the upper bound
  // are then the same entry.
  Cue first, last;
};

// Fills both cue slots of a refused file. Such a row leaves the loop before ExpectCue when the
// file is refused as expected.
const Cue kNone = {0, 0, "", ""};
const int A = CSubtitleTextFile::ANSI, U8 = CSubtitleTextFile::UTF8,
          LE = CSubtitleTextFile::UTF16LE, BE = CSubtitleTextFile::UTF16BE;

// The doubled backslash puts the two characters \N into the string, not a line feed. Rows of
// several formats share this text, so their readers must all turn their own line break into the
// same marker.
const char kSenator[] = "Senator, we're making\\Nour final approach into Coruscant.";
// First cue of the pysrt files, as kAwareness is the last. The UTF-8 and both UTF-16 rows share
// the two, so each decoding has to arrive at identical text.
const char kYouTube[] = "About 2 months ago I found myself on\\Nthe comment section of YouTube";
const char kAwareness[] =
    "So what I thought I do is instead if answering on a YouTube comment is organize a global "
    "awareness day";

// Seven cues merged into one: it opens with the text of kYouTube, closes with that of kAwareness,
// and keeps the six later time lines as plain text, with blank lines as \N\N. The entry therefore
// has only the first cue's times, 6500 to 9000.
const char kNoIndexes[] =
    "About 2 months ago I found myself on\\Nthe comment section of YouTube\\N\\N"
    "00:00:11,000 --> 00:00:17,000\\NAnd I was commenting,\\Nunfortunately I was commenting,\\N"
    "on a video about the famous Ayn Rand\\N\\N"
    "00:00:19,000 --> 00:00:24,000\\NAnd I\\Nposted underneath against\\Nthis woman's tirades,\\N"
    "against what is essentially\\Nthe human race.\\N\\N"
    "00:00:25,000 --> 00:00:31,000\\N"
    "that, this monetary system seems to have no point, seems to actually hinder people\\N\\N"
    "00:00:31,000 --> 00:00:36,000\\N"
    "and hinder progress, and one of the responses I got, I didn't answer it, was:\\N\\N"
    "00:00:37,000 --> 00:00:43,000\\N"
    "what actually money creates is an incentive to invent the new items, that's the driving force behind it"
    "\\N\\N00:00:43,000 --> 00:00:50,000\\N"
    "So what I thought I do is instead if answering on a YouTube comment is organize a global awareness day";

// Rows are independent of each other, so their order is free. Markup that a reader does not
// translate is expected verbatim, such as the font tags of example-in-styled.srt, the HTML
// entities, and the lower-case \n in example-in.ssa. An entry of zero length counts too, as the
// first one of capability_tester.srt shows.
const CorpusCase kCases[] = {
    // mantas-done-subtitles
    {"mantas-done-subtitles/srt.srt", true, A, 2,
     {137400, 140400, kSenator, "Default"}, {3740500, 3742500, "Very good, Lieutenant.", "Default"}},
    {"mantas-done-subtitles/utf16.srt", true, LE, 1,
     {0, 1000, "ترجمه و تنظيم زيرنويس", "Default"}, {0, 1000, "ترجمه و تنظيم زيرنويس", "Default"}},
    {"mantas-done-subtitles/sub_microdvd.sub", true, A, 2,
     {3294, 3366, kSenator, "Default"}, {89682, 89730, "Very good, Lieutenant.", "Default"}},
    {"mantas-done-subtitles/sub_microdvd_with_styles.sub", true, A, 2,
     {3294, 3366, "Senator, we're making\\N{\\i1}our final approach into Coruscant.", "Default"},
     {89682, 89730, "{\\c&Hff&}{\\b1\\u1}{\\fnDeJaVuSans}{\\fs12.000000}Very good, Lieutenant.",
      "Default"}},
    {"mantas-done-subtitles/sub_viewer.sub", true, A, 2,
     {137400, 140400, kSenator, "Default"}, {3740500, 3742500, "Very good, Lieutenant.", "Default"}},
    {"mantas-done-subtitles/sub_viewer_with_headers.sub", true, U8, 2,
     {137440, 140380, "{\\c&H000000\\fs25}Senator, we're making\\Nour final approach into Coruscant.",
      "Default"},
     {3740480, 3742500, "{\\c&H000000\\fs25}Very good, Lieutenant.", "Default"}},
    // The <SAMIParam> block holds settings, not a cue (the README's reading makes it one).
    {"mantas-done-subtitles/smi.smi", true, A, 2,
     {137400, 140400, "Senator, we&#039;re making\\Nour final approach into Coruscant.", "Default"},
     {3740500, 3742500, "Very good, Lieutenant.", "Default"}},
    // The lines of a paragraph join with nothing between them, and only <br> breaks a line.
    {"mantas-done-subtitles/smi_formatted.smi", true, A, 3,
     {9209, 12312, "( clock ticking )", "Default"},
     {17350, INT_MAX, "we have this vision of Einstein", "Default"}},
    {"mantas-done-subtitles/ass.ass", true, A, 2,
     {137400, 140400, kSenator, "Default"}, {3740500, 3742500, "Very good, Lieutenant.", "Default"}},
    {"mantas-done-subtitles/ass_different_format.ass", true, A, 2,
     {137400, 140400, kSenator, "Flashback"}, {3740500, 3742500, "Very good, Lieutenant.", "Internal"}},
    {"mantas-done-subtitles/ass_different_format2.ass", true, A, 2,
     {137400, 140400, kSenator, "OP Roma"}, {3740500, 3742500, "Very good, Lieutenant.", "OP Roma"}},
    {"mantas-done-subtitles/ass_different_format3.ass", false, 0, 0, kNone, kNone},
    // go-astisub
    {"go-astisub/example-in.srt", false, 0, 0, kNone, kNone},
    {"go-astisub/missing-sequence-in.srt", false, 0, 0, kNone, kNone},
    {"go-astisub/example-in-non-utf8.srt", false, 0, 0, kNone, kNone},
    {"go-astisub/example-in-styled.srt", true, A, 10,
     {17985, 20521, "<font color=\"#00ff00\">{\\b1}[instrumental music]{\\b}</font>", "Default"},
     {720000, 780000, "{\\i1}x{\\i}^3 * {\\i1}x{\\i} = 100", "Default"}},
    {"go-astisub/example-in-html-entities.srt", true, U8, 3,
     {331, 3750, "The man in black fled across the desert, &nbsp;\\N&amp; the gunslinger followed.",
      "Default"},
     {6331, 9675, "there are other &lt; worlds than these.", "Default"}},
    // A lone CR ends a line (the README's reading takes the file as one line and gives nothing).
    {"go-astisub/example-in-carriage-return.srt", true, U8, 3,
     {0, 3766, "Did one of the last stories strike you as\\Nmore interesting than the other?", "Default"},
     {10733, 14066, "at a busy bus stop or anywhere\\Nelse for that matter.", "Default"}},
    {"go-astisub/example-in-carriage-return.ssa", false, 0, 0, kNone, kNone},
    {"go-astisub/example-in.ssa", true, A, 6,
     {99000, 101040, "{\\pos(400,570)}(deep rumbling)", "1"},
     {151400, 153440, "(computer playing\\nelectronic melody)", "3"}},
    // pysrt
    {"pysrt/capability_tester.srt", true, U8, 37,
     {0, 0, "Don't show this text it may be used to insert hidden data", "Default"},
     {66501, 68500,
      "<s>Both line should be strikethrough but\\Nthe wrong closing tag should be showed{\\b}",
      "Default"}},
    {"pysrt/bom-utf-8.srt", true, U8, 7, {6500, 9000, kYouTube, "Default"},
     {43000, 50000, kAwareness, "Default"}},
    {"pysrt/bom-utf-16-le.srt", true, LE, 7, {6500, 9000, kYouTube, "Default"},
     {43000, 50000, kAwareness, "Default"}},
    {"pysrt/bom-utf-16-be.srt", true, BE, 7, {6500, 9000, kYouTube, "Default"},
     {43000, 50000, kAwareness, "Default"}},
    {"pysrt/bom-utf-32-le.srt", false, 0, 0, kNone, kNone},
    {"pysrt/bom-utf-32-be.srt", false, 0, 0, kNone, kNone},
    {"pysrt/empty.srt", true, U8, 5, {6500, 9000, kYouTube, "Default"},
     {43000, 50000, kAwareness, "Default"}},
    // Without counter lines a text ends only at the end of the file: every later cue joins the first.
    {"pysrt/no-indexes.srt", true, U8, 1, {6500, 9000, kNoIndexes, "Default"},
     {6500, 9000, kNoIndexes, "Default"}},
    {"pysrt/invalid.srt", false, 0, 0, kNone, kNone},
    // subsrt
    {"subsrt/sample.srt", true, A, 5,
     {599, 4160, ">> ALICE: Hi, my name is Alice Miller and this is John Brown", "Default"},
     {16700, 21480, "Okay, so we have all the ingredients laid out here", "Default"}},
    {"subsrt/sample.sub", true, A, 5,
     {14975, 104000, "Hi, my name is Alice Miller and this is John Brown", "Default"},
     {417500, 537000, "Okay, so we have all the ingredients laid out here", "Default"}},
    {"subsrt/sample.smi", true, U8, 6, {185113, 187035, "500년 전,", "Default"},
     {335453, 342460, "{\\c&H00ffff&}{\\b1}빨리! 빨리!{\\b}{\\c}", "Default"}},
    {"subsrt/sample.ssa", true, A, 1,
     {1180, 6850, "{\\pos(400,570)}Like an angel with pity on nobody", "DefaultVCD"},
     {1180, 6850, "{\\pos(400,570)}Like an angel with pity on nobody", "DefaultVCD"}},
    {"subsrt/sample.ass", true, A, 1,
     {1180, 6850, "{\\pos(400,570)}Like an Angel with pity on nobody\\NThe second line in subtitle",
      "DefaultVCD"},
     {1180, 6850, "{\\pos(400,570)}Like an Angel with pity on nobody\\NThe second line in subtitle",
      "DefaultVCD"}},
    // pyonfx: the Comment line is no entry.
    {"pyonfx/ass_core.ass", true, U8, 16, {0, 9990, "Hello world! This is a test.", "Normal"},
     {0, 9990,
      "{\\k56}す{\\k13}れ{\\k58}違{\\k48}う{\\k25}{\\k67}言{\\k50}葉{\\k15}の{\\k51}裏{\\k49}に",
      "Vertical Text"}},
};

// Uses only non-fatal checks, so one run reports every field that differs, each with the file's
// name.
void ExpectCue(const Cue& cue, const CSubtitleEntry& entry, const char* file) {
  EXPECT_EQ(cue.start, entry.Start) << file;
  EXPECT_EQ(cue.end, entry.End) << file;
  EXPECT_EQ(cue.text, EntryText(entry)) << file;
  // Compares characters; a plain equality check on two C strings would compare their addresses.
  EXPECT_STREQ(cue.style, entry.StyleName) << file;
}

// Builds the full path from the corpus root, a macro that the build has to define. For example,
// "pysrt/empty.srt" ends up as the root followed by \subtitles\pysrt\empty.srt.
std::string CorpusPath(const char* file) {
  std::string path = std::string(TIDELARK_CORPORA) + "/subtitles/" + file;
  // Runs over the whole path, so forward slashes in the root are turned as well.
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

}  // namespace

// Each row gets a fresh subtitle object and a fresh result, so nothing left from one file can
// satisfy the checks of the next.
TEST(SubtitleCorpus, EveryFileReadsAsExpected) {
  for (const CorpusCase& c : kCases) {
    CTextSubtitles subs;
    LoadedSubtitleFile loaded;
    const bool read = LoadSubtitleFile(CorpusPath(c.file).c_str(), subs, DEFAULT_CHARSET, &loaded);
    // Non-fatal, so a file with the wrong answer does not stop the rows after it. The branch below
    // follows what the loader really answered, not what the row expected.
    EXPECT_EQ(c.read, read) << c.file;
    if (!read) {
      // A refused file must not leave entries behind from a reader that got part of the way.
      EXPECT_EQ(0, subs.Entries.GetSize()) << c.file;
      continue;
    }
    EXPECT_EQ(c.encoding, loaded.Encoding) << c.file;
    // Fatal, because the lookups below index the array by what the row promises. A wrong count
    // therefore ends the whole test, and the rows after it are not run.
    ASSERT_EQ(c.count, subs.Entries.GetSize()) << c.file;
    ExpectCue(c.first, subs.Entries[0], c.file);
    ExpectCue(c.last, subs.Entries[subs.Entries.GetUpperBound()], c.file);
  }
}

// Covers what a CorpusCase row cannot hold: the script's resolution and number of styles, the
// other fields of an entry, and an entry that is neither first nor last.
TEST(SubtitleCorpus, SettingsOfTheScripts) {
  struct Case {
    const char* file;
    int playResX, playResY, styles;
  };
  const Case cases[] = {
      {"mantas-done-subtitles/ass_different_format2.ass", 1280, 720, 11},
      {"go-astisub/example-in.ssa", 800, 600, 3},
      {"subsrt/sample.ssa", 800, 600, 1},
      {"pyonfx/ass_core.ass", 1280, 720, 11},
  };
  for (const Case& c : cases) {
    CTextSubtitles subs;
    // The detected encoding is not wanted here, so no result object is passed. The check is fatal
    // because the settings of an unread script would mean nothing.
    ASSERT_TRUE(LoadSubtitleFile(CorpusPath(c.file).c_str(), subs, DEFAULT_CHARSET, NULL)) << c.file;
    EXPECT_EQ(c.playResX, subs.PlayResX) << c.file;
    EXPECT_EQ(c.playResY, subs.PlayResY) << c.file;
    EXPECT_EQ(c.styles, subs.Styles.GetCount()) << c.file;
  }
  // The objects of the loop are gone after each pass, so example-in.ssa is loaded again for its
  // entry fields.
  CTextSubtitles subs;
  ASSERT_TRUE(LoadSubtitleFile(CorpusPath("go-astisub/example-in.ssa").c_str(), subs, DEFAULT_CHARSET, NULL));
  const CSubtitleEntry& first = subs.Entries[0];
  EXPECT_STREQ("Cher", first.Actor);
  EXPECT_STREQ("test", first.Effect);
  // The left, right and vertical margins all differ, so a reader that mixed up the columns would
  // be noticed.
  EXPECT_EQ(1234, first.Margins.left);
  EXPECT_EQ(2345, first.Margins.right);
  // SSA has a single vertical margin field, and its value is expected at both the top and the
  // bottom.
  EXPECT_EQ(3456, first.Margins.top);
  EXPECT_EQ(3456, first.Margins.bottom);
  CTextSubtitles smi;
  ASSERT_TRUE(LoadSubtitleFile(CorpusPath("mantas-done-subtitles/smi_formatted.smi").c_str(), smi,
                               DEFAULT_CHARSET, NULL));
  // The middle of three entries, which the table above does not compare. "thinkof" shows two
  // source lines joined without a blank. Index 1 relies on the count of 3 that the first test
  // checks.
  EXPECT_EQ("MAN:When we thinkof E equals m c-squared,", EntryText(smi.Entries[1]));
}
