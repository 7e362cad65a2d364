// The options record and "tidelark.option": defaults, the line format, load rules, round trips.
#include "feedcore/optionitem.h"

#include <gtest/gtest.h>

#include "tests/support/tempfolder.h"

namespace {

const char OptionFile[] = "tidelark.option";

void ExpectSameOptions(const COptionItem& expected, const COptionItem& actual) {
  EXPECT_EQ(expected.Interval, actual.Interval);
  EXPECT_EQ(expected.BootUpCheck, actual.BootUpCheck);
  EXPECT_EQ(expected.UseSound, actual.UseSound);
  EXPECT_STREQ(expected.SoundFile, actual.SoundFile);
  EXPECT_EQ(expected.TopMost, actual.TopMost);
  EXPECT_EQ(expected.Startup, actual.Startup);
  EXPECT_EQ(expected.FirstRun, actual.FirstRun);
  EXPECT_EQ(expected.AddUpCheck, actual.AddUpCheck);
  EXPECT_EQ(expected.DropDownWidth, actual.DropDownWidth);
  EXPECT_EQ(expected.DropDownHeight, actual.DropDownHeight);
  EXPECT_EQ(expected.BodyColor, actual.BodyColor);
  EXPECT_EQ(expected.BackColor, actual.BackColor);
  EXPECT_EQ(expected.TitleColor, actual.TitleColor);
  EXPECT_EQ(expected.DescriptionColor, actual.DescriptionColor);
  EXPECT_EQ(expected.GetFeedNum, actual.GetFeedNum);
  EXPECT_EQ(expected.FadeOut, actual.FadeOut);
}

// Every option away from its default.
COptionItem ChangedOptions() {
  COptionItem options;
  options.Interval = 42;
  options.BootUpCheck = 0;
  options.UseSound = 1;
  options.SoundFile = "C:\\\x83\x54\x83\x45\x83\x93\x83\x68\\\x95\x5c.wav";  // C:\サウンド\表.wav
  options.TopMost = 0;
  options.Startup = 1;
  options.FirstRun = 0;
  options.AddUpCheck = 0;
  options.DropDownWidth = 320;
  options.DropDownHeight = 240;
  options.BodyColor = 0x123456;
  options.BackColor = 0x00FF8000;
  options.TitleColor = 0x0000FF;
  options.DescriptionColor = 0x808080;
  options.GetFeedNum = 10;
  options.FadeOut = 1;
  return options;
}

}  // namespace

TEST(OptionItem, DefaultsOfAFreshRecord) {
  COptionItem options;
  EXPECT_EQ(15, options.Interval);
  EXPECT_EQ(1, options.BootUpCheck);
  EXPECT_EQ(0, options.UseSound);
  EXPECT_STREQ("", options.SoundFile);
  EXPECT_EQ(1, options.TopMost);
  EXPECT_EQ(0, options.Startup);
  EXPECT_EQ(1, options.FirstRun);
  EXPECT_EQ(1, options.AddUpCheck);
  EXPECT_EQ(-1, options.DropDownWidth);
  EXPECT_EQ(-1, options.DropDownHeight);
  EXPECT_EQ(0xFFFFFFu, options.BodyColor);
  EXPECT_EQ(0xFFFFFFu, options.BackColor);
  EXPECT_EQ(0xFF0000u, options.TitleColor);
  EXPECT_EQ(0u, options.DescriptionColor);
  EXPECT_EQ(5, options.GetFeedNum);
  EXPECT_EQ(0, options.FadeOut);
}

TEST(OptionItem, AssignmentCopiesEverythingButFirstRun) {
  COptionItem changed = ChangedOptions();
  COptionItem options;
  options = changed;
  EXPECT_EQ(1, options.FirstRun);
  options.FirstRun = changed.FirstRun;
  ExpectSameOptions(changed, options);
}

TEST(OptionItem, GetValueFindsTheKeyAnywhereInTheLine) {
  struct Case {
    const char* key;
    const char* line;
    const char* value;
  } cases[] = {
      {"interval", "<interval>=\"30\"", "30"},
      {"interval", "junk <interval>=\"30\" more", "30"},
      {"sound", "<usesound>=\"1\"", ""},  // another key that ends in the same letters
      {"sound", "<sound>=\"a b\"", "a b"},
      {"sound", "<sound>=\"\"", ""},
      {"interval", "<interval>=\"30", ""},  // no closing quote
      {"interval", "<interval>=30", ""},
      {"interval", "", ""},
      {"topmost", "<startup>=\"1\"<topmost>=\"0\"", "0"},
      {"sound", "<sound>=\"\x82\xa0.wav\"", "\x82\xa0.wav"},  // a double-byte character
      // A value that ends in a lone lead byte (a damaged line's) ends at its closing quote, as it
      // is written back: the quote is never a trail byte.
      {"sound", "<sound>=\"C:\\\x82\"", "C:\\\x82"},
      {"sound", "<sound>=\"\xfc\"<topmost>=\"0\"", "\xfc"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.value, COptionItem::GetValue(c.key, c.line)) << c.key << " in " << c.line;
  }
}

TEST(OptionItem, LinesAreKeyEqualsQuotedValue) {
  EXPECT_STREQ("<sound>=\"a.wav\"\n", COptionItem::MakeStringLine("sound", "a.wav"));
  EXPECT_STREQ("<dropdown-width>=\"-1\"\n", COptionItem::MakeIntLine("dropdown-width", -1));
}

TEST(OptionItem, SavingAFreshRecordWritesSixteenLinesInOrder) {
  TestTempFolder folder;
  COptionItem options;
  ASSERT_TRUE(options.Save(OptionFile, folder.Path().c_str()));
  EXPECT_EQ(
      "<interval>=\"15\"\r\n"
      "<bootupchk>=\"1\"\r\n"
      "<sound>=\"\"\r\n"
      "<usesound>=\"0\"\r\n"
      "<topmost>=\"1\"\r\n"
      "<startup>=\"0\"\r\n"
      "<firstrun>=\"1\"\r\n"
      "<addupcheck>=\"1\"\r\n"
      "<dropdown-width>=\"-1\"\r\n"
      "<dropdown-height>=\"-1\"\r\n"
      "<body-color>=\"16777215\"\r\n"
      "<back-color>=\"16777215\"\r\n"
      "<title-color>=\"16711680\"\r\n"
      "<description-color>=\"0\"\r\n"
      "<getfeednum>=\"5\"\r\n"
      "<fadeout>=\"0\"\r\n",
      folder.ReadBytes(OptionFile));
  EXPECT_FALSE(folder.Exists(std::string(OptionFile) + ".tmp"));
}

TEST(OptionItem, EveryChangedOptionSurvivesSaveAndLoad) {
  TestTempFolder folder;
  COptionItem saved = ChangedOptions();
  ASSERT_TRUE(saved.Save(OptionFile, folder.Path().c_str()));
  COptionItem loaded;
  ASSERT_TRUE(loaded.Load(OptionFile, folder.Path().c_str()));
  ExpectSameOptions(saved, loaded);
}

TEST(OptionItem, SaveRaisesAShortIntervalInTheRecordToo) {
  TestTempFolder folder;
  COptionItem options;
  options.Interval = 3;
  ASSERT_TRUE(options.Save(OptionFile, folder.Path().c_str()));
  EXPECT_EQ(15, options.Interval);
  EXPECT_EQ(0u, folder.ReadBytes(OptionFile).find("<interval>=\"15\"\r\n"));
}

TEST(OptionItem, LoadRules) {
  struct Case {
    const char* name;
    const char* file;
    void (*expect)(const COptionItem&);
  } cases[] = {
      {"a short interval becomes 15, the rest stays default", "<interval>=\"5\"\n",
       [](const COptionItem& o) {
         COptionItem defaults;
         defaults.SoundFile = "keep.wav";
         ExpectSameOptions(defaults, o);
       }},
      {"a non-number interval reads as 0 and becomes 15", "<interval>=\"soon\"\n",
       [](const COptionItem& o) { EXPECT_EQ(15, o.Interval); }},
      {"a zero article count stays 0", "<getfeednum>=\"0\"\n",
       [](const COptionItem& o) { EXPECT_EQ(0, o.GetFeedNum); }},
      {"bootupchk 0 is kept", "<bootupchk>=\"0\"\n",
       [](const COptionItem& o) { EXPECT_EQ(0, o.BootUpCheck); }},
      {"two keys on one line both count", "<topmost>=\"0\"<startup>=\"1\"\n",
       [](const COptionItem& o) {
         EXPECT_EQ(0, o.TopMost);
         EXPECT_EQ(1, o.Startup);
       }},
      {"a later line wins", "<interval>=\"20\"\n<interval>=\"30\"\n",
       [](const COptionItem& o) { EXPECT_EQ(30, o.Interval); }},
      {"an empty sound value leaves the sound file", "<sound>=\"\"\n",
       [](const COptionItem& o) { EXPECT_STREQ("keep.wav", o.SoundFile); }},
      {"malformed lines give nothing", "interval=15\n<fadeout>=1\n\n<usesound>\"1\"\n",
       [](const COptionItem& o) {
         COptionItem defaults;
         defaults.SoundFile = "keep.wav";
         ExpectSameOptions(defaults, o);
       }},
      {"colours read as signed decimal", "<body-color>=\"16777215\"\n<back-color>=\"32768\"\n",
       [](const COptionItem& o) {
         EXPECT_EQ(0xFFFFFFu, o.BodyColor);
         EXPECT_EQ(0x008000u, o.BackColor);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestTempFolder folder;
    folder.WriteBytes(OptionFile, c.file);
    COptionItem options;
    options.SoundFile = "keep.wav";  // a fresh record but for the sound file
    ASSERT_TRUE(options.Load(OptionFile, folder.Path().c_str()));
    c.expect(options);
  }
}

TEST(OptionItem, AMissingFileLeavesTheFields) {
  TestTempFolder folder;
  COptionItem options = ChangedOptions();
  EXPECT_FALSE(options.Load(OptionFile, folder.Path().c_str()));
  ExpectSameOptions(ChangedOptions(), options);
}

TEST(OptionItem, AFailedSaveKeepsTheOldFile) {
  TestTempFolder folder;
  folder.WriteBytes(OptionFile, "<interval>=\"30\"\r\n");
  // Held open without sharing, as another program might: the new file cannot take its place.
  HANDLE held =
      CreateFileA(folder.PathOf(OptionFile).c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  COptionItem options;
  EXPECT_FALSE(options.Save(OptionFile, folder.Path().c_str()));
  CloseHandle(held);
  EXPECT_EQ("<interval>=\"30\"\r\n", folder.ReadBytes(OptionFile));
  EXPECT_FALSE(folder.Exists(std::string(OptionFile) + ".tmp"));
}

TEST(OptionItem, AFileHeldForReadingByAnotherLoads) {
  TestTempFolder folder;
  folder.WriteBytes(OptionFile, "<interval>=\"30\"\r\n");
  HANDLE held = CreateFileA(folder.PathOf(OptionFile).c_str(), GENERIC_READ, FILE_SHARE_READ, NULL,
                            OPEN_EXISTING, 0, NULL);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  COptionItem options;
  EXPECT_TRUE(options.Load(OptionFile, folder.Path().c_str()));
  CloseHandle(held);
  EXPECT_EQ(30, options.Interval);
}

TEST(OptionItem, AFileThatCouldNotBeReadIsNeverSavedOver) {
  TestTempFolder folder;
  folder.WriteBytes(OptionFile, "<interval>=\"30\"\r\n");
  HANDLE held = CreateFileA(folder.PathOf(OptionFile).c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL,
                            OPEN_EXISTING, 0, NULL);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  COptionItem options;
  EXPECT_FALSE(options.Load(OptionFile, folder.Path().c_str()));
  CloseHandle(held);
  EXPECT_FALSE(options.Save(OptionFile, folder.Path().c_str()));
  EXPECT_EQ("<interval>=\"30\"\r\n", folder.ReadBytes(OptionFile));
}
