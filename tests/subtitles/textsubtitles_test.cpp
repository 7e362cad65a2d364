// The subtitle model: entries, the segments they make, and style clashes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "subtitles/textsubtitles.h"

namespace {

const RECT kNoMargins = {0, 0, 0, 0};

void Add(CTextSubtitles& subs, const wchar_t* text, int start, int end, int readOrder = -1,
         const char* style = "") {
  subs.AddEntry(text, true, start, end, style, "", "", kNoMargins, 0, readOrder);
}

// "[start,end){i,j}" for every segment.
std::string SegmentsOf(const CTextSubtitles& subs) {
  std::string text;
  for (INT_PTR i = 0; i < subs.Segments.GetSize(); ++i) {
    const CSubtitleSegment& segment = subs.Segments[i];
    text += "[" + std::to_string(segment.Start) + "," + std::to_string(segment.End) + "){";
    for (INT_PTR k = 0; k < segment.EntryIndexes.GetSize(); ++k)
      text += (k ? "," : "") + std::to_string(segment.EntryIndexes[k]);
    text += "}";
  }
  return text;
}

}  // namespace

TEST(TextSubtitles, SegmentsTable) {
  struct Span {
    int start, end;
  };
  struct Case {
    std::vector<Span> spans;
    const char* segments;
  };
  const Case cases[] = {
      {{{1000, 2000}}, "[1000,2000){0}"},
      {{{1000, 2000}, {1500, 2500}}, "[1000,1500){0}[1500,2000){0,1}[2000,2500){1}"},
      {{{0, 100}, {20, 50}}, "[0,20){0}[20,50){0,1}[50,100){0}"},
      // Every stretch of a span that no segment covers gets one of its own, between two segments
      // as before the first and after the last: an entry read out of order is never lost.
      {{{0, 10}, {20, 30}, {5, 25}}, "[0,5){0}[5,10){0,2}[10,20){2}[20,25){1,2}[25,30){1}"},
      {{{0, 10}, {20, 30}, {12, 15}}, "[0,10){0}[12,15){2}[20,30){1}"},
      {{{0, 10}, {20, 30}, {10, 20}}, "[0,10){0}[10,20){2}[20,30){1}"},
      {{{0, 10}, {20, 30}, {40, 50}, {5, 45}},
       "[0,5){0}[5,10){0,3}[10,20){3}[20,30){1,3}[30,40){3}[40,45){2,3}[45,50){2}"},
      // Read backwards, each entry goes in front.
      {{{40, 50}, {20, 30}, {0, 10}}, "[0,10){2}[20,30){1}[40,50){0}"},
      // Ending where the first starts goes in front; starting where the last ends goes behind.
      {{{100, 200}, {50, 100}}, "[50,100){1}[100,200){0}"},
      {{{100, 200}, {200, 300}}, "[100,200){0}[200,300){1}"},
      // Reaching out on both sides: the part before is filled, the part after appended.
      {{{100, 200}, {50, 250}}, "[50,100){1}[100,200){0,1}[200,250){1}"},
      {{{0, 100}, {0, 100}}, "[0,100){0,1}"},
      {{{5, 5}}, "[5,5){0}"},
      // An empty span splits the segment it falls in and shows nowhere.
      {{{0, 10}, {5, 5}}, "[0,5){0}[5,10){0}"},
      {{{0, 10}, {20, 30}, {15, 15}}, "[0,10){0}[20,30){1}"},
  };
  for (const Case& c : cases) {
    CTextSubtitles subs;
    for (const Span& span : c.spans) Add(subs, L"x", span.start, span.end);
    EXPECT_EQ(c.segments, SegmentsOf(subs));
  }
}

TEST(TextSubtitles, LowerReadOrderIsListedFirstOnce) {
  CTextSubtitles subs;
  Add(subs, L"a", 0, 100, 5);
  Add(subs, L"b", 0, 100, 2);
  EXPECT_EQ("[0,100){1,0}", SegmentsOf(subs));
  EXPECT_EQ(5, subs.Entries[0].ReadOrder);
  EXPECT_EQ(2, subs.Entries[1].ReadOrder);
}

TEST(TextSubtitles, TextIsTrimmedAndLinesJoinedWithBreaks) {
  CTextSubtitles subs;
  Add(subs, L"  one\r\ntwo\n ", 0, 1);
  ASSERT_EQ(1, subs.Entries.GetSize());
  EXPECT_STREQ(L"one\\Ntwo", subs.Entries[0].Text);
  EXPECT_STREQ("Default", subs.Entries[0].StyleName);
  EXPECT_EQ(0, subs.Entries[0].ReadOrder);
}

TEST(TextSubtitles, RefusesBlankTextAndReversedSpans) {
  CTextSubtitles subs;
  Add(subs, L" \t\r\n", 0, 10);
  Add(subs, L"x", 5, 4);
  EXPECT_EQ(0, subs.Entries.GetSize());
  EXPECT_EQ(0, subs.Segments.GetSize());
  Add(subs, L"x", 5, 5);
  EXPECT_EQ(1, subs.Entries.GetSize());
}

TEST(TextSubtitles, EqualStyleIsKeptAndTheNewOneFreed) {
  CTextSubtitles subs;
  CSubtitleStyle* first = new CSubtitleStyle;
  subs.AddStyle("", first);
  subs.AddStyle("Default", new CSubtitleStyle);
  EXPECT_EQ(1, subs.Styles.GetCount());
  EXPECT_EQ(first, subs.FindStyle("Default"));
}

TEST(TextSubtitles, ClashMovesTheHeldStyleAndItsEntriesToAFreshName) {
  struct Case {
    const char* name;
    const char* taken;  // already held besides the name, or NULL
    const char* fresh;
    int length = 0;  // of the name, when it holds a NUL
  };
  const Case cases[] = {
      {"Default", NULL, "Default2"},
      {"Default", "Default2", "Default3"},
      {"Main10", NULL, "Main11"},
      // A name read with a NUL in it (a damaged file) is the name up to the NUL.
      {"Main\0" "7", NULL, "Main2", 6},
  };
  for (const Case& c : cases) {
    CTextSubtitles subs;
    CSubtitleStyle* held = new CSubtitleStyle;
    const CString name = c.length ? CString(c.name, c.length) : CString(c.name);
    subs.AddStyle(name, held);
    if (c.taken) subs.AddStyle(c.taken, new CSubtitleStyle);
    Add(subs, L"early", 0, 10, -1, c.name);
    CSubtitleStyle* clash = new CSubtitleStyle;
    clash->Italic = 1;
    subs.AddStyle(name, clash);
    subs.RenameEntriesOfMovedStyles();
    EXPECT_EQ(held, subs.FindStyle(c.fresh)) << c.name;
    EXPECT_EQ(clash, subs.FindStyle(c.name)) << c.name;
    EXPECT_STREQ(c.fresh, subs.Entries[0].StyleName) << c.name;
  }
}

// Styles named by their italic flag and size, so that each definition differs from the last.
CSubtitleStyle* StyleOfSize(int size) {
  CSubtitleStyle* style = new CSubtitleStyle;
  style->FaceSize = size;
  return style;
}

TEST(TextSubtitles, ChainsOfClashesRenameEveryEntryOnce) {
  struct Step {
    const char* style;  // a style of this name is added, or, with text, an entry under it
    const wchar_t* text;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<const char*> names;  // of the entries, in order
  };
  const Case cases[] = {
      {"each clash moves the entries read since the last",
       {{"A", NULL}, {"A", L"1"}, {"A", NULL}, {"A", L"2"}, {"A", NULL}, {"A", L"3"}},
       {"A2", "A3", "A"}},
      {"a moved style that clashes again takes its entries along",
       {{"A", NULL}, {"A", L"1"}, {"A", NULL}, {"A2", NULL}, {"A3", NULL}, {"A2", L"2"}},
       {"A4", "A2"}},
      {"entries under the fresh name that no style held go with the moved ones",
       {{"A", NULL}, {"A", L"1"}, {"A2", L"2"}, {"A", NULL}, {"A2", NULL}},
       {"A3", "A3"}},
      {"numbers in use are passed, the lowest free one taken",
       {{"B3", NULL}, {"B", NULL}, {"B", L"1"}, {"B2", NULL}, {"B", NULL}, {"B", L"2"}, {"B", NULL}},
       {"B4", "B5"}},
  };
  for (const Case& c : cases) {
    CTextSubtitles subs;
    int size = 10;
    for (const Step& step : c.steps) {
      if (step.text) Add(subs, step.text, 0, 10, -1, step.style);
      else subs.AddStyle(step.style, StyleOfSize(++size));
    }
    subs.RenameEntriesOfMovedStyles();
    ASSERT_EQ(static_cast<INT_PTR>(c.names.size()), subs.Entries.GetSize()) << c.what;
    for (size_t i = 0; i < c.names.size(); ++i)
      EXPECT_STREQ(c.names[i], subs.Entries[static_cast<INT_PTR>(i)].StyleName) << c.what << " #" << i;
  }
}
