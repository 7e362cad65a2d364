// USF: the document read through the XML loader, and its conversion to styled entries.
#include "tests/support/loopback_http_server.h"  // winsock2.h before windows.h

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "subtitles/usfsubtitles.h"
#include "comsupport/comptr.h"
#include "xml/domloader.h"
#include "tests/subtitles/subtitletest_support.h"

namespace {

// Checks the path from a USF document to styles and entries, first in the small conversions of
// times, colours, alignments, margins and attributes, then through the loader. This document feeds
// the main reader test, which puts a local server's address in place of %ENTITY% before loading.
// It mixes usable subtitles with ones that lack an end or have an unreadable start, and it nests
// USFSubtitles inside another element.
const char kDocument[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE USFSubtitles [ <!ENTITY outside SYSTEM \"%ENTITY%\"> ]>\n"
    "<wrapper><USFSubtitles version=\"1.0\">\n"
    "<metadata><title>T</title><language code=\"jpn\">日本語</language></metadata>\n"
    "<styles>\n"
    " <style name=\"Default\"><fontstyle face=\"Arial\" size=\"20\" wrap=\"no\" color=\"#80FFFFFF\" alpha=\"50\"/>"
    "<position alignment=\"BottomCenter\" horizontal-margin=\"10%\" vertical-margin=\"10\"/></style>\n"
    " <style name=\"Loose\"><fontstyle wrap=\"auto\" weight=\"bold\" italic=\"yes\"/>"
    "<position relative-to=\"Video\"/></style>\n"
    " <style name=\"Bare\"/>\n"
    "</styles>\n"
    "<effects><effect name=\"fx\"><keyframes><keyframe position=\"0\"/></keyframes></effect></effects>\n"
    "<subtitles>\n"
    " <subtitle start=\"00:00:01.000\" duration=\"2.5\"><text style=\"Loose\"><b>Hi<br/>there</b> &amp; 日本</text></subtitle>\n"
    " <subtitle start=\"00:00:05,500\" stop=\"00:00:06.000\"><text alignment=\"TopRight\" rotate-z=\"90\" "
    "horizontal-margin=\"10%\">up</text></subtitle>\n"
    " <subtitle start=\"00:00:07.000\"><text>no end</text></subtitle>\n"
    " <subtitle start=\"x\" stop=\"00:00:09.000\"><text>bad start</text></subtitle>\n"
    " <subtitle start=\"10\" stop=\"20\"><text><font face=\"Gothic\" color=\"red\" outline-level=\"2\">f</font>"
    "<k t=\"30\"/>k</text><karaoke>second</karaoke></subtitle>\n"
    "</subtitles>\n"
    "&outside;"
    "</USFSubtitles></wrapper>\n";

}  // namespace

TEST(UsfRoutines, TimesColoursAlignmentsMargins) {
  struct TimeCase {
    const wchar_t* text;
    int ms;
  };
  // Fields count from the right as milliseconds, seconds, minutes and hours, whichever separator
  // is used. So "1:02.5" is 60000 + 2000 + 5 = 62005, and "2.5" is 2005, not 2500. Empty text is
  // 0; a fifth field or a field that is no number gives -1.
  const TimeCase times[] = {{L"1:02.5", 62005}, {L"00:00:01,500", 1500}, {L"", 0},
                            {L"2.5", 2005},     {L"1:0:0:0:0", -1},      {L"a:1", -1},
                            {L"1:00:00.000", 3600000}};
  for (const TimeCase& c : times) EXPECT_EQ(c.ms, UsfTimeToMs(c.text)) << ToUtf8(c.text);

  // Red and blue change places while the top byte stays: 80 FF 00 00 becomes 80 00 00 FF. Unknown
  // names and empty text both give 0, the same value as black.
  EXPECT_EQ(0x800000FFu, UsfColourToBgr(L"#80FF0000"));
  EXPECT_EQ(0x000000FFu, UsfColourToBgr(L"red"));
  EXPECT_EQ(0u, UsfColourToBgr(L"nosuchcolour"));
  EXPECT_EQ(0u, UsfColourToBgr(L""));

  // Codes follow the numeric keypad, with 9 at the top right and 5 in the middle. Case is ignored,
  // and empty or unknown text falls back to 2, bottom centre.
  EXPECT_EQ(9, UsfAlignmentCode(L"topright"));
  EXPECT_EQ(5, UsfAlignmentCode(L"MiddleCenter"));
  EXPECT_EQ(2, UsfAlignmentCode(L""));
  EXPECT_EQ(2, UsfAlignmentCode(L"somewhere"));
  // A percentage is taken of the extent passed in, 10% of 640 being 64; a bare number is already
  // pixels.
  EXPECT_EQ(64, UsfMarginToPixels(L"10%", 640));
  EXPECT_EQ(10, UsfMarginToPixels(L"10", 640));
  EXPECT_EQ(0, UsfMarginToPixels(L"", 640));
}

// The first attribute whose name matches without regard to case, in a short list and in one long
// enough to be walked another way.
TEST(UsfRoutines, AttributesByNameInShortAndLongLists) {
  // COM must be initialised before the XML document is created. The interface pointers live inside
  // the loop body, so they are released before CoUninitialize.
  CoInitialize(NULL);
  for (int others : {0, 3, 40}) {
    SCOPED_TRACE(others);
    std::string element = "<text";
    for (int i = 0; i < others; ++i) element += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    // XML names are case-sensitive, so Color and color may stand in one element. The lookup
    // ignores case and takes the first, hence "red" and not "blue".
    element += " Color=\"red\" STYLE=\"s\" color=\"blue\" alignment=\"TopRight\">x</text>";
    CComPtr<IXMLDOMDocument> document;
    ASSERT_EQ(S_OK, CreateXmlDocument(&document));
    ASSERT_EQ(S_OK, LoadXmlBytes(document, reinterpret_cast<const BYTE*>(element.data()), element.size(), NULL));
    CComPtr<IXMLDOMElement> text;
    ASSERT_EQ(S_OK, document->get_documentElement(&text));
    EXPECT_EQ("red", ToUtf8(UsfAttribute(text, L"color")));
    EXPECT_EQ("", ToUtf8(UsfAttribute(text, L"face")));
    static const wchar_t* const kNames[] = {L"style", L"alignment", L"effect", L"color"};
    // The stale values show that UsfAttributes writes each slot: "effect" is absent from the
    // element and must come back empty.
    CStringW values[4] = {L"stale", L"stale", L"stale", L"stale"};
    UsfAttributes(text, kNames, 4, values);
    EXPECT_EQ("s", ToUtf8(values[0]));
    EXPECT_EQ("TopRight", ToUtf8(values[1]));
    EXPECT_EQ("", ToUtf8(values[2]));
    EXPECT_EQ("red", ToUtf8(values[3]));
    if (others > 0) {
      // The last numbered attribute, a2 or a39, sits just before the named ones, so the lookup has
      // to get past the earlier ones to reach it.
      const std::wstring last = L"a" + std::to_wstring(others - 1);
      EXPECT_EQ(std::to_string(others - 1), ToUtf8(UsfAttribute(text, last.c_str())));
    }
  }
  CoUninitialize();
}

TEST(UsfReader, DocumentToStyledEntries) {
  // The document type declares an external entity on a server of ours: it is never asked.
  LoopbackHttpServer server;
  server.Route("/entity.txt", {200, "", "fetched"});
  std::string document = kDocument;
  document.replace(document.find("%ENTITY%"), 8, server.Url("/entity.txt"));
  SubtitleFiles files;
  CTextSubtitles subs;
  LoadedSubtitleFile loaded;
  ASSERT_TRUE(files.Load("doc.usf", document, subs, &loaded));
  // An empty request list proves that parsing did not fetch the external entity, although the
  // document refers to it.
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(8, loaded.Reader);
  // The document states no resolution, so 640 by 480 is what its percentages are measured against.
  EXPECT_EQ(640, subs.PlayResX);
  EXPECT_EQ(480, subs.PlayResY);
  EXPECT_EQ(2, subs.WrapStyle);  // the Default style's wrap "no"
  EXPECT_EQ(1, subs.ScaledBorderAndShadow);
  EXPECT_STREQ(L"日本語", CStringW(subs.Name));

  const CSubtitleStyle* base = subs.FindStyle("Default");
  ASSERT_NE(nullptr, base);
  EXPECT_EQ(0x00FFFFFFu, base->Colours[0]);
  // The colour's own alpha byte, 0x80, is raised by the alpha attribute's share of what remains up
  // to 0xFF: 127 * 50 / 100 is 63 in whole numbers, giving 191.
  EXPECT_EQ(0x80 + (0x7F * 50) / 100, base->Alphas[0]);
  EXPECT_EQ(64, base->Margins.left);
  EXPECT_EQ(10, base->Margins.top);
  EXPECT_STREQ("Arial", base->FaceName);
  EXPECT_EQ(20.0, base->FaceSize);

  // Loose inherits what it leaves empty from Default.
  const CSubtitleStyle* loose = subs.FindStyle("Loose");
  ASSERT_NE(nullptr, loose);
  EXPECT_STREQ("Arial", loose->FaceName);
  EXPECT_EQ(700, loose->Weight);
  EXPECT_EQ(1, loose->Italic);
  EXPECT_EQ(1, loose->RelativeTo);

  // Five subtitle elements give four entries: the one without an end and the one with a bad start
  // are dropped, and the last yields one entry for its text and one for its karaoke.
  ASSERT_EQ(4, subs.Entries.GetSize());
  const CSubtitleEntry& hi = subs.Entries[0];
  EXPECT_EQ(1000, hi.Start);
  // The end is the start plus the duration, and "2.5" reads as 2005 ms: 1000 + 2005 = 3005.
  EXPECT_EQ(3005, hi.End);
  EXPECT_STREQ("Loose", hi.StyleName);
  EXPECT_TRUE(hi.IsUnicode);
  // Loose's wrap "auto" differs from the wrap taken from Default, so the entry carries its own
  // \q1. Bold becomes an override pair and the br element a \N.
  EXPECT_STREQ(L"{\\q1}{\\b1}Hi\\Nthere{\\b} & 日本", hi.Text);

  const CSubtitleEntry& up = subs.Entries[1];
  EXPECT_EQ(5500, up.Start);
  EXPECT_EQ(6000, up.End);
  EXPECT_STREQ(L"{\\rz90}{\\an9}up", up.Text);
  // One horizontal margin sets both sides, each 10% of 640.
  EXPECT_EQ(64, up.Margins.left);
  EXPECT_EQ(64, up.Margins.right);
  EXPECT_STREQ("Default", up.StyleName);

  // Each font attribute opens an override, and an empty override of the same kind closes it after
  // the text. Red is written blue first, as 0000ff.
  EXPECT_STREQ(L"{\\fnGothic}{\\bord2}{\\1c&H0000ff&}f{\\fn}{\\bord}{\\1c}{\\kf30}k",
               subs.Entries[2].Text);
  EXPECT_STREQ(L"second", subs.Entries[3].Text);
  // A lone number is the milliseconds field, so start="10" is 10 ms and not ten seconds.
  EXPECT_EQ(10, subs.Entries[3].Start);
}

TEST(UsfReader, StyleWithoutColoursAndWithoutDefaultIsBlack) {
  SubtitleFiles files;
  CTextSubtitles subs;
  ASSERT_TRUE(files.Load("plain.usf",
                         "<USFSubtitles><styles><style name=\"Only\"/></styles></USFSubtitles>", subs));
  const CSubtitleStyle* style = subs.FindStyle("Only");
  ASSERT_NE(nullptr, style);
  // With no Default to inherit from, the colours are 0 and not the white of a new CSubtitleStyle.
  EXPECT_EQ(0u, style->Colours[0]);
  EXPECT_EQ(0u, style->Colours[3]);
  EXPECT_EQ(0, subs.Entries.GetSize());  // styles and no subtitles still read
}

TEST(UsfReader, Utf16DocumentsAreRecognised) {
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?><USFSubtitles><subtitles>"
      "<subtitle start=\"1\" stop=\"2\"><text>wide</text></subtitle></subtitles></USFSubtitles>";
  // The mark FF FE comes first, then each ASCII character with a zero byte after it, which is its
  // UTF-16 LE form.
  std::string utf16 = "\xFF\xFE";
  for (char c : text) {
    utf16 += c;
    utf16 += '\0';
  }
  SubtitleFiles files;
  CTextSubtitles subs;
  ASSERT_TRUE(files.Load("wide.usf", utf16, subs));
  ASSERT_EQ(1, subs.Entries.GetSize());
  EXPECT_STREQ(L"wide", subs.Entries[0].Text);
}

TEST(UsfReader, RefusesWhatIsNoUsfDocument) {
  SubtitleFiles files;
  CTextSubtitles subs;
  // This is well-formed XML but has no USFSubtitles element; the next one has it but is not
  // well-formed. Both loads share one model, which must still hold no entries afterwards.
  EXPECT_FALSE(files.Load("other.usf", "<subtitles/>", subs));
  EXPECT_FALSE(files.Load("broken.usf", "<USFSubtitles><unclosed></USFSubtitles>", subs));
  EXPECT_EQ(0, subs.Entries.GetSize());
}
