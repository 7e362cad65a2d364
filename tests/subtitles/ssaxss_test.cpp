// SSA/ASS and XSS: the field routines, styles, events, script settings and embedded fonts.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "subtitles/ssafields.h"
#include "tests/subtitles/subtitletest_support.h"

namespace {

// A wrong return value is reported but does not stop the test, and the object is returned in
// either case, so callers can check what a refused file left behind.
std::unique_ptr<CTextSubtitles> Read(SubtitleFiles& files, SubtitleReaderFunction reader,
                                     const std::string& text, bool expectRecognised = true) {
  std::unique_ptr<CTextSubtitles> subs(new CTextSubtitles);
  EXPECT_EQ(expectRecognised, files.ReadWith(reader, text, *subs)) << text;
  return subs;
}

// Ends with a line break so that a Style line can be joined directly to it. Such a line must give
// its 23 values in the order listed here.
const char kV4PlusStyles[] =
    "[V4+ Styles]\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
    "Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, "
    "Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n";

}  // namespace

// Each call cuts the field and its separator from the front of the line it is given, so the order
// of calls is the order of the fields. Spaces before a field are dropped and those after it are
// kept, as "b " shows.
TEST(SsaFields, TakeFieldTable) {
  CStringW line = L"  a, b ,c";
  EXPECT_STREQ(L"a", TakeField(line, L','));
  EXPECT_STREQ(L"b ", TakeField(line, L','));
  EXPECT_STREQ(L"c", TakeField(line, L','));
  EXPECT_STREQ(L"c", line);  // the last field stays: it repeats
  // A line with nothing but spaces has no field to give, which is an error and not an empty
  // string.
  CStringW empty = L"   ";
  EXPECT_THROW(TakeField(empty, L','), SubtitleFieldError);

  struct Case {
    const wchar_t* field;
    bool ok;
    int value;
  };
  // Numbers may be decimal or hex, with either prefix and with an ampersand at the end. Values
  // above INT_MAX keep their 32 bits: 4294967295 becomes -1, and a colour with a high alpha byte
  // becomes negative. A prefix without digits is an error.
  const Case ints[] = {
      {L"42", true, 42},          {L"-7", true, -7},
      {L"&H80FFFFFF", true, static_cast<int>(0x80FFFFFF)},
      {L"0x1f", true, 31},        {L"&HFF&", true, 255},
      {L"-2147483640", true, -2147483640},
      {L"&h", false, 0},          {L"x", false, 0},
      {L"4294967295", true, -1},
  };
  for (const Case& c : ints) {
    // The routine shortens its argument, so it needs a string of its own.
    CStringW text = c.field;
    if (c.ok) EXPECT_EQ(c.value, TakeIntField(text, L',')) << ToUtf8(c.field);
    else EXPECT_THROW(TakeIntField(text, L','), SubtitleFieldError) << ToUtf8(c.field);
  }
  // The first call leaves "abc", which the second then refuses.
  CStringW reals = L"1.5,abc";
  EXPECT_EQ(1.5, TakeRealField(reals, L','));
  EXPECT_THROW(TakeRealField(reals, L','), SubtitleFieldError);
}

// A single given side implies the other at 4 to 3: 640 gives 640 * 3 / 4 = 480, and 720 gives 720
// * 4 / 3 = 960. The pair 1280 and 1024 is an exception in both directions. For a height of
// 2147483647 the width would be beyond an int, so it stops at the largest value.
TEST(SsaReader, ScriptSettingsTable) {
  struct Case {
    const char* script;
    bool recognised;
    int playResX, playResY;
  };
  // The section header alone is enough for a file to be recognised, while a comment and a title
  // without a section are not.
  const Case cases[] = {
      {"[Script Info]\n", true, 0, 0},
      {"[Script Info]\nPlayResX: 640\n", true, 640, 480},
      {"[Script Info]\nPlayResX: 1280\n", true, 1280, 1024},
      {"[Script Info]\nPlayResY: 1024\n", true, 1280, 1024},
      {"[Script Info]\nPlayResY: 600\nPlayResX: 800\n", true, 800, 600},
      // An empty value is passed over; the other line still implies it.
      {"[Script Info]\nPlayResX:\nPlayResY: 720\n", true, 960, 720},
      // Sizes as large as an int holds imply the other side without overflowing.
      {"[Script Info]\nPlayResX: 2147483647\n", true, 2147483647, 1610612735},
      {"[Script Info]\nPlayResY: 2147483647\n", true, 2147483647, 2147483647},
      {"[Script Info]\nPlayResX: -849018880\n", true, -849018880, -636764160},
      {"[Script Info]\nPlayResX: wide\n", false, 0, 0},
      {"; only a comment\nTitle: x\n", false, 0, 0},
  };
  SubtitleFiles files;
  for (const Case& c : cases) {
    auto subs = Read(files, ReadSsaFile, c.script, c.recognised);
    // Checked for refused files too: a size that is no number leaves both sides at 0.
    EXPECT_EQ(c.playResX, subs->PlayResX) << c.script;
    EXPECT_EQ(c.playResY, subs->PlayResY) << c.script;
  }
  // Every empty setting is passed over, as editors write "WrapStyle:" for none.
  auto subs = Read(files, ReadSsaFile,
                   "[Script Info]\nWrapStyle: 2\nCollisions: Reverse\nScaledBorderAndShadow: yes\n"
                   "Collisions:\nWrapStyle:\nScaledBorderAndShadow: \nScriptType:\nPlayResX:\t\n");
  // Each setting was given once with a value and then again empty, so these checks show that the
  // earlier value survives.
  EXPECT_EQ(2, subs->WrapStyle);
  EXPECT_EQ(1, subs->Collisions);
  EXPECT_EQ(1, subs->ScaledBorderAndShadow);
  subs = Read(files, ReadSsaFile, "[Script Info]\nWrapStyle: x\n", false);
  // The bad value makes the reader return false and is not stored as 0.
  EXPECT_EQ(1, subs->WrapStyle);
}

// The name in the Style line has an asterisk in front, yet the style is found without it. Entries
// keep the style name as written, "main", except that "default" is stored as "Default".
TEST(SsaReader, Version5StylesAndEvents) {
  SubtitleFiles files;
  auto subs = Read(files, ReadSsaFile,
                   std::string("[Script Info]\nScriptType: v4.00+\n") + kV4PlusStyles +
                       "Style: *Main,Gothic,24,&H80FFFFFF,&H0000FFFF,&H00000000,&H40000000,-1,0,1,0,"
                       "90,110,2,15,3,1.5,-2,8,10,20,30,128\n"
                       "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, "
                       "Effect, Text\n"
                       "Dialogue: 3,0:00:01.50,0:00:04.00,main,Bob,1,2,3,Scroll up,Hi, there,{\\i1}you\\Nall\n"
                       "Dialogue: 0,0:00:05.00,0:00:06.00,default,,0,0,0,,x\n"
                       "Comment: 0,0:00:05.00,0:00:06.00,default,,0,0,0,,not an entry\n");
  const CSubtitleStyle* style = subs->FindStyle("Main");
  ASSERT_NE(nullptr, style);
  EXPECT_STREQ("Gothic", style->FaceName);
  EXPECT_EQ(24.0, style->FaceSize);
  // A colour field holds two values: the top byte is the alpha and the lower 24 bits the colour,
  // so &H80FFFFFF splits into 0x80 and 0xFFFFFF.
  EXPECT_EQ(0x00FFFFFFu, style->Colours[0]);
  EXPECT_EQ(0x80, style->Alphas[0]);
  EXPECT_EQ(0x40, style->Alphas[3]);
  // Bold is a flag in the file, with -1 for yes, and becomes a font weight.
  EXPECT_EQ(700, style->Weight);
  EXPECT_EQ(1, style->Underline);
  EXPECT_EQ(90.0, style->StretchX);
  EXPECT_EQ(15.0, style->AngleZ);
  // Border style 3 in the file is stored as 1.
  EXPECT_EQ(1, style->BorderKind);
  EXPECT_EQ(1.5, style->OutlineSize);
  // The file says -2; negative sizes are raised to 0.
  EXPECT_EQ(0.0, style->ShadowSize);
  EXPECT_EQ(8, style->Alignment);
  EXPECT_EQ(10, style->Margins.left);
  EXPECT_EQ(20, style->Margins.right);
  EXPECT_EQ(30, style->Margins.top);
  EXPECT_EQ(128, style->CharacterSet);

  // Three event lines give two entries, as a Comment line makes none.
  ASSERT_EQ(2, subs->Entries.GetSize());
  const CSubtitleEntry& first = subs->Entries[0];
  // The fraction counts hundredths: 1.50 is 1000 + 50 * 10.
  EXPECT_EQ(1500, first.Start);
  EXPECT_EQ(4000, first.End);
  EXPECT_EQ(3, first.Layer);
  EXPECT_STREQ("main", first.StyleName);
  EXPECT_STREQ("Bob", first.Actor);
  EXPECT_STREQ("Scroll up", first.Effect);
  EXPECT_EQ(1, first.Margins.left);
  EXPECT_EQ(2, first.Margins.right);
  EXPECT_EQ(3, first.Margins.top);
  // The file has one vertical margin, which fills both top and bottom.
  EXPECT_EQ(3, first.Margins.bottom);
  // The text is the last field and takes the rest of the line, so its commas are not separators.
  EXPECT_STREQ(L"Hi, there,{\\i1}you\\Nall", first.Text);
  EXPECT_STREQ("Default", subs->Entries[1].StyleName);
  EXPECT_STREQ("", subs->Entries[1].Effect);
}

// The old alignment numbers put the column in 1 to 3 and add 4 for the top or 8 for the middle.
// The style holds keypad numbers, where the top row adds 6 and the middle row 3: 6 is 4 + 2 and
// becomes 8, while 10 is 8 + 2 and becomes 5.
TEST(SsaReader, Version4StylesAndAlignment) {
  struct Case {
    int ssa, keypad;
  };
  const Case cases[] = {{1, 1}, {2, 2}, {3, 3}, {5, 7}, {6, 8}, {7, 9}, {9, 4}, {10, 5}, {11, 6}};
  SubtitleFiles files;
  for (const Case& c : cases) {
    auto subs = Read(files, ReadSsaFile,
                     "[Script Info]\nScriptType: v4.00\n[V4 Styles]\n"
                     "Style: S,Arial,20,16777215,65535,65535,255,0,-1,1,2,2," +
                         std::to_string(c.ssa) + ",5,6,7,300,1\n"
                     "[Events]\nDialogue: Marked=0,0:00:01.00,0:00:02.00,S,,0000,0000,0000,,text\n");
    const CSubtitleStyle* style = subs->FindStyle("S");
    ASSERT_NE(nullptr, style);
    EXPECT_EQ(c.keypad, style->Alignment) << c.ssa;
    EXPECT_EQ(255u, style->Colours[2]);  // the outline takes the back colour
    EXPECT_EQ(255, style->Alphas[0]);    // alpha level 300, clamped
    // The fourth alpha does not follow the alpha field of the line, which gave 255 for the first
    // one.
    EXPECT_EQ(0x80, style->Alphas[3]);
    EXPECT_EQ(1, style->Italic);
    EXPECT_EQ(1, subs->Entries.GetSize());
    // The first field is "Marked=0" in this version and is no layer.
    EXPECT_EQ(0, subs->Entries[0].Layer);
  }
}

TEST(SsaReader, StylesWithoutScriptTypeAreVersion5AndEventsVersion3) {
  SubtitleFiles files;
  auto subs = Read(files, ReadSsaFile,
                   std::string(kV4PlusStyles) +
                       "Style: Default,Arial,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,"
                       "100,100,0,0,1,2,2,2,10,10,10,1\n"
                       "[Events]\nDialogue: 7,0:00:01.00,0:00:02.00,Default,,0,0,0,,text\n");
  ASSERT_EQ(1, subs->Entries.GetSize());
  // The line has 7 in its first field, but without a script type that field is not taken as a
  // layer.
  EXPECT_EQ(0, subs->Entries[0].Layer);
  EXPECT_EQ(1, subs->Styles.GetCount());
}

// The field routines throw, but the reader catches the error and returns false, so no caller sees
// an exception. Reading stops at the bad line: the entry before it stays, the good one after it is
// never reached.
TEST(SsaReader, BadFieldsEndTheLoadInsideTheReader) {
  SubtitleFiles files;
  auto subs = Read(files, ReadSsaFile,
                   "[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,ok\n"
                   "Dialogue: 0,0:00:xx.00,0:00:02.00,Default,,0,0,0,,bad\n"
                   "Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,after\n",
                   false);
  EXPECT_EQ(1, subs->Entries.GetSize());
  subs = Read(files, ReadSsaFile, std::string(kV4PlusStyles) + "Style: Broken,Arial,big\n", false);
  // A style is added only after all its fields were read, so a broken line leaves no half-filled
  // style.
  EXPECT_EQ(0, subs->Styles.GetCount());
}

// Each character carries six bits. Two of the highest value, 96 - 33 = 63, make twelve bits, of
// which the first eight give one byte 0xFF. A single character left over cannot fill a byte, so
// lengths such as 5 and 9 are refused, and so is an empty text.
TEST(SsaFonts, DecodeTable) {
  struct Case {
    const char* encoded;
    bool ok;
    std::string bytes;
  };
  // Each group of four characters (values + 33) carries three bytes; a rest of two or three
  // characters one or two more.
  const Case cases[] = {
      {"!!!!!!!!", true, std::string(6, '\0')},
      {"!!!!!!!!!", false, ""},
      {"", false, ""},
      {"`````", false, ""},
      {"``", true, "\xFF"},
      {"````", true, "\xFF\xFF\xFF"},
      {"```", true, "\xFF\xFF"},
      {"2%)1", true, "DB\x10"},
  };
  for (const Case& c : cases) {
    std::string font;
    EXPECT_EQ(c.ok, DecodeEmbeddedFont(c.encoded, font)) << c.encoded;
    // The bytes are compared only after success; what the string holds after a failure is left
    // open.
    if (c.ok) {
      EXPECT_EQ(c.bytes, font) << c.encoded;
    }
  }
}

// The first two fields of a style are joined in reverse, "Main,Top" giving "Top_Main", and the
// entry lines build their style name the same way, which is how they find it. Colours and alphas
// stand in separate fields here, unlike in SSA.
TEST(XssReader, StylesAndEntries) {
  SubtitleFiles files;
  auto subs = Read(files, ReadXssFile,
                   "Version=1.0\nScreenHorizontal=1280\n"
                   "Style=Main,Top,Gothic,30,255,65280,0,0,10,20,30,40,1,1,0,0,1,95,105,1.5,10,20,30,"
                   "3,2,1,9,5,6,7,128\n"
                   "Line=D,x,2,0:00:01.5,0:00:02.250,Main,Top,Ann,1,2,3,Hello, you\n"
                   "Line=d,x,2,0:00:03.0,0:00:04.0,Main,Top,Ann,1,2,3,ignored\n");
  EXPECT_EQ(1280, subs->PlayResX);
  // Implied by the width alone, with the same 1280 and 1024 pair as in SSA.
  EXPECT_EQ(1024, subs->PlayResY);
  const CSubtitleStyle* style = subs->FindStyle("Top_Main");
  ASSERT_NE(nullptr, style);
  EXPECT_STREQ("Gothic", style->FaceName);
  EXPECT_EQ(255u, style->Colours[0]);
  EXPECT_EQ(65280u, style->Colours[1]);
  EXPECT_EQ(10, style->Alphas[0]);
  EXPECT_EQ(40, style->Alphas[3]);
  EXPECT_EQ(700, style->Weight);
  EXPECT_EQ(1, style->Italic);
  EXPECT_EQ(1, style->ExtraFlag);
  EXPECT_EQ(95.0, style->StretchX);
  EXPECT_EQ(10.0, style->AngleX);
  EXPECT_EQ(30.0, style->AngleZ);
  EXPECT_EQ(1, style->BorderKind);
  EXPECT_EQ(9, style->Alignment);
  EXPECT_EQ(128, style->CharacterSet);
  // Only a line marked with a capital D becomes an entry; the one with a small d is passed over.
  ASSERT_EQ(1, subs->Entries.GetSize());
  const CSubtitleEntry& entry = subs->Entries[0];
  EXPECT_EQ(1005, entry.Start);  // milliseconds after the point, unlike SSA
  EXPECT_EQ(2250, entry.End);
  EXPECT_EQ(2, entry.Layer);
  EXPECT_STREQ("Top_Main", entry.StyleName);
  EXPECT_STREQ("Ann", entry.Actor);
  EXPECT_STREQ(L"Hello, you", entry.Text);

  // A style differing only in the flag after strike-out clashes with the held one.
  subs = Read(files, ReadXssFile,
              "Style=A,B,Arial,18,16777215,65535,0,0,0,0,0,128,1,0,0,0,0,100,100,0,0,0,0,0,2,3,2,20,20,20,1\n"
              "Style=A,B,Arial,18,16777215,65535,0,0,0,0,0,128,1,0,0,0,1,100,100,0,0,0,0,0,2,3,2,20,20,20,1\n"
              "Line=D,x,0,0:00:01.0,0:00:02.0,A,B,,0,0,0,t\n");
  // Both styles are kept. The later one takes the plain name, as its flag of 1 shows, and the
  // earlier one moves to the name with a 2 at the end.
  EXPECT_EQ(2, subs->Styles.GetCount());
  ASSERT_NE(nullptr, subs->FindStyle("B_A"));
  EXPECT_EQ(1, subs->FindStyle("B_A")->ExtraFlag);
  EXPECT_NE(nullptr, subs->FindStyle("B_A2"));

  // Styles without entry lines are no script.
  subs = Read(files, ReadXssFile, "Style=A,B,Arial,18,1,1,1,1,1,1,1,1,1,0,0,0,0,1,1,0,0,0,0,0,2,3,2,2,2,2,1\n", false);
  // The result is false, yet the style that was read stays in the object.
  EXPECT_EQ(1, subs->Styles.GetCount());
  subs = Read(files, ReadXssFile, "ScreenVertical=1024\nVersion=abc\nLine=D,x,0,0:00:01.0,0:00:02.0,A,B,,0,0,0,t\n", false);
  // The width was implied by the height before the bad version line stopped the reading, and it
  // stays. The entry line after that is not reached.
  EXPECT_EQ(1280, subs->PlayResX);
  EXPECT_EQ(0, subs->Entries.GetSize());
}

// Both files hold the same events and differ only in encoding, so both must come out as the same
// UTF-8 text.
TEST(SsaReader, JapaneseFromUtf8AndShiftJis) {
  const std::string events = "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, "
                             "MarginV, Effect, Text\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,";
  SubtitleFiles files;
  CTextSubtitles utf8;
  // The three bytes in front are the UTF-8 byte order mark.
  ASSERT_TRUE(files.ReadWith(ReadSsaFile, "\xEF\xBB\xBF" + events + "{\\b1}日本語\\N表示\n", utf8));
  ASSERT_EQ(1, utf8.Entries.GetSize());
  EXPECT_TRUE(utf8.Entries[0].IsUnicode);
  EXPECT_EQ("{\\b1}日本語\\N表示", EntryText(utf8.Entries[0]));
  // Shift-JIS: "表" ends in the byte of "\", which stays part of its character.
  CTextSubtitles sjis;
  ASSERT_TRUE(files.ReadWith(ReadSsaFile, events + "{\\b1}\x93\xFA\x96\x7B\x8C\xEA\\N\x95\x5C\x8E\xA6\n", sjis));
  ASSERT_EQ(1, sjis.Entries.GetSize());
  // Without a mark the text is held as code page bytes, and EntryText turns them into characters.
  // The override and the "\N" around the Japanese text must come through unchanged as well.
  EXPECT_FALSE(sjis.Entries[0].IsUnicode);
  EXPECT_EQ("{\\b1}日本語\\N表示", EntryText(sjis.Entries[0]));
}
