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
      {{{0, 10}, {20, 30}, {5, 25}}, "[0,5){0}[5,10){0,2}[20,25){1,2}[25,30){1}"},
      // Ending where the first starts goes in front; starting where the last ends goes behind.
      {{{100, 200}, {50, 100}}, "[50,100){1}[100,200){0}"},
      {{{100, 200}, {200, 300}}, "[100,200){0}[200,300){1}"},
      // Reaching out on both sides: the part before is filled, the part after appended.
      {{{100, 200}, {50, 250}}, "[50,100){1}[100,200){0,1}[200,250){1}"},
      {{{0, 100}, {0, 100}}, "[0,100){0,1}"},
      {{{5, 5}}, "[5,5){0}"},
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
  };
  const Case cases[] = {
      {"Default", NULL, "Default2"},
      {"Default", "Default2", "Default3"},
      {"Main10", NULL, "Main11"},
  };
  for (const Case& c : cases) {
    CTextSubtitles subs;
    CSubtitleStyle* held = new CSubtitleStyle;
    subs.AddStyle(c.name, held);
    if (c.taken) subs.AddStyle(c.taken, new CSubtitleStyle);
    Add(subs, L"early", 0, 10, -1, c.name);
    CSubtitleStyle* clash = new CSubtitleStyle;
    clash->Italic = 1;
    subs.AddStyle(c.name, clash);
    EXPECT_EQ(held, subs.FindStyle(c.fresh)) << c.name;
    EXPECT_EQ(clash, subs.FindStyle(c.name)) << c.name;
    EXPECT_STREQ(c.fresh, subs.Entries[0].StyleName) << c.name;
  }
}
