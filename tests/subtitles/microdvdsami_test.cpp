// MicroDVD with its style codes, and SAMI with its HTML.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tests/subtitles/subtitletest_support.h"

namespace {

// The caller owns the result and wraps it in a unique_ptr. A wrong return value is reported
// without stopping, so the object always comes back and the caller can still look at what was
// kept.
CTextSubtitles* Read(SubtitleFiles& files, SubtitleReaderFunction reader, const std::string& text,
                     bool expectRecognised = true) {
  CTextSubtitles* subs = new CTextSubtitles;
  EXPECT_EQ(expectRecognised, files.ReadWith(reader, text, *subs)) << text;
  return subs;
}

}  // namespace

// A code in a small letter holds for one line: its override is undone before the next "\N". A
// capital holds for the whole text and is not undone. The undoing happens at a break only, so
// "{y:b,u}x" ends without it. Codes that are unknown or cannot be read, such as "{o:x}", stay in
// the text as they are.
TEST(MicroDvdReader, CodesToOverridesTable) {
  struct Case {
    const wchar_t* text;
    const wchar_t* overrides;
  };
  // Numbers show how the overrides are printed: the colour is hex without leading zeros, so
  // $0000ff becomes "&Hff&", and a size is printed as a real number, "12.000000". The position
  // code becomes a "\move" whose other four values are zero.
  const Case cases[] = {
      {L"Hello|World", L"Hello\\NWorld"},
      {L"{y:i}Hello|World", L"{\\i1}Hello{\\i}\\NWorld"},
      {L"{Y:i}Hello|World", L"{\\i1}Hello\\NWorld"},
      {L"{y:b,u}x", L"{\\b1\\u1}x"},
      {L"{y:bius}a|b", L"{\\b1\\i1\\u1\\s1}a{\\b}{\\i}{\\u}{\\s}\\Nb"},
      {L"{c:$0000ff}red|x", L"{\\c&Hff&}red{\\c}\\Nx"},
      {L"{C:$FF0000}blue|x", L"{\\c&Hff0000&}blue\\Nx"},
      {L"{f:DejaVu Sans}a|b", L"{\\fnDejaVu Sans}a{\\fn}\\Nb"},
      {L"{s:12}a|b", L"{\\fs12.000000}a{\\fs}\\Nb"},
      {L"{h:128}a|b", L"{\\fe128}a{\\fe}\\Nb"},
      {L"{o:10,20}a", L"{\\move(10,20,0,0,0,0)}a"},
      {L"{o:x}a", L"{o:x}a"},
      {L"{z:what}a", L"{z:what}a"},
      {L"a{unclosed", L"a{unclosed"},
      {L"|", L"\\N"},
      {L"", L""},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(c.overrides, MicroDvdCodesToOverrides(c.text, true, DEFAULT_CHARSET)) << ToUtf8(c.text);
}

// The caller owns the style that comes back and deletes it. Capital and small codes have the same
// effect here, as a style has no single lines to end at.
TEST(MicroDvdReader, StyleCodesTable) {
  CSubtitleStyle* style = ParseMicroDvdStyleCodes("{c:$0000FF}{y:b}{s:24}{f:Gothic}{h:128}{p:0}{Y:IU}");
  EXPECT_EQ(0x0000FFu, style->Colours[0]);
  EXPECT_EQ(700, style->Weight);
  EXPECT_EQ(24.0, style->FaceSize);
  EXPECT_STREQ("Gothic", style->FaceName);
  EXPECT_EQ(128, style->CharacterSet);
  // Position 0 is top centre in keypad numbering, and position 1 below is 2, bottom centre.
  EXPECT_EQ(8, style->Alignment);
  EXPECT_EQ(1, style->Italic);
  EXPECT_EQ(1, style->Underline);
  EXPECT_EQ(0, style->StrikeOut);
  delete style;
  style = ParseMicroDvdStyleCodes("{p:1}");
  EXPECT_EQ(2, style->Alignment);
  // Position 1 leaves the style equal to a new one, so a new style already has alignment 2.
  EXPECT_TRUE(*style == CSubtitleStyle());
  delete style;
}

// Start and End hold frame numbers as written, with no frame rate applied. Each part replaces the
// object held by subs, so pointers and entries from the part before must not be used after a
// reset.
TEST(MicroDvdReader, FramesStylesAndOpenEnds) {
  SubtitleFiles files;
  std::unique_ptr<CTextSubtitles> subs(Read(files, ReadMicroDvdFile, "{0}{25}Hello|World\n"));
  ASSERT_EQ(1, subs->Entries.GetSize());
  EXPECT_EQ(0, subs->Entries[0].Start);
  EXPECT_EQ(25, subs->Entries[0].End);
  EXPECT_STREQ(L"Hello\\NWorld", subs->Entries[0].Text);

  // An open end is first start + 60, then lowered to the next start; the segments stay.
  subs.reset(Read(files, ReadMicroDvdFile, "{100}{}Text\n{150}{200}Next\n"));
  ASSERT_EQ(2, subs->Entries.GetSize());
  EXPECT_EQ(150, subs->Entries[0].End);
  // Built from 100 to 160 and 150 to 200, the segments are 100 to 150, 150 to 160 and 160 to 200.
  // The second one keeps 160 although the entry itself now ends at 150.
  EXPECT_EQ(160, subs->Segments[1].End);

  // An open end is never lowered below its own start.
  subs.reset(Read(files, ReadMicroDvdFile, "{100}{}Text\n{50}{80}Earlier\n"));
  // The next start is 50, below this entry's own 100, so the end stops at 100 and the entry has no
  // length. Entries stay in file order, which is why the later frame is still at index 0.
  EXPECT_EQ(100, subs->Entries[0].End);

  subs.reset(Read(files, ReadMicroDvdFile, "{DEFAULT}{}{c:$0000FF}{y:b}\n{10}{20}A\n{15}{30}B\n"));
  const CSubtitleStyle* style = subs->FindStyle("Default");
  ASSERT_NE(nullptr, style);
  EXPECT_EQ(0x0000FFu, style->Colours[0]);
  // The style line makes no entry, so three lines give two.
  ASSERT_EQ(2, subs->Entries.GetSize());
  EXPECT_EQ(15, subs->Entries[0].End);  // the style line marked the next timed line open
  EXPECT_STREQ("Default", subs->Entries[1].StyleName);

  subs.reset(Read(files, ReadMicroDvdFile, "{title}{}\n{1}{2}A\n"));
  // A style line without codes still creates a style. Its name is stored with a capital first
  // letter, and the timed lines after it take that style, as the check of StyleName shows.
  EXPECT_NE(nullptr, subs->FindStyle("Title"));
  EXPECT_STREQ("Title", subs->Entries[0].StyleName);

  subs.reset(Read(files, ReadMicroDvdFile, "{1}{2}A\nA bare title\n{3}{4}B\n", false));
  // The bare line stops the reading: A is kept, B is not reached, and the result is false.
  EXPECT_EQ(1, subs->Entries.GetSize());
}

// HTML writes red first and the overrides write blue first, so the bytes swap: #FFFF00 becomes
// 00ffff. The number #000000 is turned into white, while the name "black" stays black. Other
// attributes of the font tag are passed over.
TEST(SamiReader, HtmlToOverridesTable) {
  struct Case {
    const wchar_t* html;
    const wchar_t* text;
  };
  // Names of tags and entities match in any case. A tag without a closing bracket takes the rest
  // of the text with it, and a numeric entity is left as it stands.
  const Case cases[] = {
      {L"<font color=\"red\">A</font>", L"{\\c&H0000ff&}A{\\c}"},
      {L"<FONT COLOR=#00FF00>A", L"{\\c&H00ff00&}A"},
      {L"<font color=#000000>A", L"{\\c&Hffffff&}A"},
      {L"<font color=black>A", L"{\\c&H000000&}A"},
      {L"<font face=x color=#FFFF00 size=2>A", L"{\\c&H00ffff&}A"},
      // Only <br> breaks a line; its XHTML forms are tags like any other.
      {L"a<BR>b<br/>c<br />d", L"a\\Nbcd"},
      {L"<I>i</i><b>b</B>", L"{\\i1}i{\\i}{\\b1}b{\\b}"},
      {L"&NBSP;&quot;x&quot;", L" \"x\""},
      {L"<P Class=ENCC>Hello</P>", L"Hello"},
      {L"x<unclosed", L"x"},
      {L"&#039;", L"&#039;"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.text, SamiHtmlToOverrides(c.html)) << ToUtf8(c.html);
}

// Each line is trimmed at both ends before it is joined, so "  Hello  " and "  World" give
// "HelloWorld". The words stay apart only where a plain br tag stands between them.
TEST(SamiReader, LinesOfASyncTable) {
  struct Case {
    const char* lines;  // under one sync tag
    const wchar_t* text;
  };
  const Case cases[] = {
      {"Hello\nWorld\n", L"HelloWorld"},
      {"  Hello  \n  World\n", L"HelloWorld"},
      {"Hello<br>\nWorld\n", L"Hello\\NWorld"},
      {"Hello<br/>\nWorld\n", L"HelloWorld"},
      {"Hello<br />World\n", L"HelloWorld"},
      {"<P Class=ENCC>Hello\n</P>\n<P Class=ENCC>World\n", L"HelloWorld"},
  };
  SubtitleFiles files;
  for (const Case& c : cases) {
    std::unique_ptr<CTextSubtitles> subs(
        Read(files, ReadSamiFile, std::string("<SAMI>\n<SYNC Start=1000>") + c.lines + "</SAMI>\n"));
    // Fatal, since the next check reads entry 0.
    ASSERT_EQ(1, subs->Entries.GetSize()) << c.lines;
    EXPECT_STREQ(c.text, subs->Entries[0].Text) << c.lines;
  }
}

// The replacement contains the searched text, so a search that resumed inside it would never end.
// "aXa xA" becomes "a" + "xa xa", then the space, then "xa xa" again. The string is changed in
// place.
TEST(SamiReader, ReplaceNoCaseGoesOnAfterTheReplacement) {
  CStringW text = L"aXa xA";
  ReplaceNoCase(text, L"xa", L"xa xa");
  EXPECT_STREQ(L"axa xa xa xa", text);
}

// An entry lasts until the next sync tag, so its end is known only when that tag is read; the last
// one stays open at INT_MAX.
TEST(SamiReader, Files) {
  SubtitleFiles files;
  // Without a SAMI tag the file is refused and nothing is kept, even though a sync line is there.
  std::unique_ptr<CTextSubtitles> subs(Read(files, ReadSamiFile, "<SYNC Start=1>x\n", false));
  EXPECT_EQ(0, subs->Entries.GetSize());

  subs.reset(Read(files, ReadSamiFile, "<SAMI>\n<BODY>\nonly text\n</BODY></SAMI>\n"));
  // Text before any sync tag becomes one entry over the whole time.
  ASSERT_EQ(1, subs->Entries.GetSize());
  EXPECT_EQ(0, subs->Entries[0].Start);
  EXPECT_EQ(INT_MAX, subs->Entries[0].End);

  subs.reset(Read(files, ReadSamiFile,
                  "<SAMI>\n<SYNC Start=1000><P Class=ENCC>Hello\n<SYNC Start=3000ms><P Class=ENCC>&nbsp;\n"
                  "<SYNC Start=4000><P>Two\nlines<br>broken\n"
                  "<!-- a comment\n<SYNC Start=5000>hidden\n-->\n"
                  "</SAMI>\n"));
  // Three sync tags give two entries: the one at 3000 holds only a space, so it ends "Hello" and
  // adds nothing itself. "3000ms" reads as 3000. The tag inside the comment neither adds an entry
  // nor ends the one at 4000.
  ASSERT_EQ(2, subs->Entries.GetSize());
  EXPECT_EQ(1000, subs->Entries[0].Start);
  EXPECT_EQ(3000, subs->Entries[0].End);
  EXPECT_STREQ(L"Hello", subs->Entries[0].Text);
  EXPECT_EQ(4000, subs->Entries[1].Start);
  EXPECT_EQ(INT_MAX, subs->Entries[1].End);
  // The lines of a paragraph join with nothing between them.
  EXPECT_STREQ(L"Twolines\\Nbroken", subs->Entries[1].Text);

  subs.reset(Read(files, ReadSamiFile,
                  "<SAMI>\n<HEAD>\n<SAMIParam>\n  Metrics {time:ms;}\n</SAMIParam>\n</HEAD>\n"
                  "<BODY>\n<P><SYNC Start=2000>A\n</BODY>\n</SAMI>\n"));
  // The parameter block in the head leaves no text behind, so the line after the sync tag is the
  // only entry.
  ASSERT_EQ(1, subs->Entries.GetSize());
  EXPECT_EQ(2000, subs->Entries[0].Start);  // the time after the tag, wherever the tag stands
}
