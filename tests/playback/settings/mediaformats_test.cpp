/*
 * Runs CMediaFormats against a private profile file: a test writes values into the "FileFormats"
 * section, loads a table from them and compares its categories, engine choices and RTSP rules with
 * what it expects. The profile's path travels through the global application object, so the
 * fixture swaps that object's name pointer before each test and puts it back afterwards. A loaded
 * table is a snapshot, so a value written later shows only in the next load. Row order is part of
 * what is tested, because an extension held by two categories takes the engine of the earlier one.
 */
#include "playback/settings/mediaformats.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "classlib/app.h"
#include "tests/support/tempfolder.h"

namespace {

// The media-format table reads the application object's profile.
CWinApp g_app("playback tests");

// Each test gets a profile file of its own in a fresh folder.
class MediaFormatsTest : public ::testing::Test {
protected:
  // The old name pointer is kept and replaced by a heap copy, since the string that PathOf gives
  // need not outlive this statement. Writes and loads in the tests go through this pointer, so
  // they all meet in the same file.
  void SetUp() override {
    m_savedProfile = g_app.m_pszProfileName;
    g_app.m_pszProfileName = _strdup(m_folder.PathOf("formats.ini").c_str());
  }
  // The copy from _strdup has to be freed before the pointer is overwritten, or its address would
  // be lost. The cast is there only because the member points to const characters.
  void TearDown() override {
    std::free(const_cast<char*>(g_app.m_pszProfileName));
    g_app.m_pszProfileName = m_savedProfile;
  }

  // An ASSERT in a helper leaves only the helper: a failed write marks the test as failed, but the
  // calling test goes on with its next line.
  void WriteValue(LPCSTR lpszKey, LPCSTR lpszValue) {
    ASSERT_TRUE(::WritePrivateProfileStringA("FileFormats", lpszKey, lpszValue, g_app.m_pszProfileName));
  }
  // The argument false reads from the profile and true writes to it, as the save test below does.
  CMediaFormats Loaded() {
    CMediaFormats formats;
    formats.SyncWithProfile(false);
    return formats;
  }
  // The result is a reference into the given table, so the caller must keep that table in a local
  // variable for as long as it uses the category. An unknown label records a failure and falls
  // back to row 0, which needs a table with at least one row.
  const CMediaFormatCategory& Category(const CMediaFormats& formats, LPCSTR lpszLabel) {
    for (INT_PTR i = 0; i < formats.GetSize(); ++i) {
      if (formats[i].Label == lpszLabel)
        return formats[i];
    }
    ADD_FAILURE() << "no category " << lpszLabel;
    return formats[0];
  }

  TestTempFolder m_folder;
  LPCSTR m_savedProfile = NULL;
};

struct ExpectedCategory {
  const char* label;
  // The suffix is a real backslash followed by a digit, not an escaped null character: 0 is
  // DirectShow, 1 RealMedia, 2 QuickTime and 3 Shockwave.
  const char* profileValue;  // the extensions and the engine suffix
  bool audioOnly;
  const char* note;
};

// The rows are compared by index, so a new built-in category must be entered here at the same
// position. The save test also counts these 26 rows.
const ExpectedCategory kExpected[] = {
    {"Windows Media file", "wmv wmp wm asf \\0", false, ""},
    {"Windows Media Audio file", "wma \\0", true, ""},
    {"Video file", "avi \\0", false, ""},
    {"Audio file", "wav \\0", true, ""},
    {"Movie file (MPEG)", "mpg mpeg mpe m1v m2v mpv2 mp2v dat \\0", false, ""},
    {"Movie audio file (MPEG)", "mpa mp2 m1a m2a \\0", true, ""},
    {"DVD file", "vob ifo \\0", false, ""},
    {"DVD Audio file", "ac3 dts \\0", true, ""},
    {"MP3 Format Sound", "mp3 \\0", true, ""},
    {"MIDI file", "mid midi rmi \\0", true, ""},
    {"Indeo Video file", "ivf \\0", false, ""},
    {"AIFF Format Sound", "aif aifc aiff \\0", true, ""},
    {"AU Format Sound", "au snd \\0", true, ""},
    {"Ogg Media file", "ogm \\0", false, ""},
    {"Ogg Vorbis Audio file", "ogg \\0", true, ""},
    {"CD Audio Track", "cda \\0", true, "Windows 2000/XP or better"},
    {"FLIC file", "fli flc flic \\0", false, ""},
    {"DVD2AVI Project file", "d2v \\0", false, ""},
    {"MPEG4 Audio file", "aac \\0", true, ""},
    {"Matroska Media file", "mkv \\0", false, ""},
    {"Matroska Audio file", "mka \\0", true, ""},
    {"Real Media file", "rm ram rmvb rpm rt rp smi smil \\1", false, "RealOne or codec pack"},
    {"Real Audio file", "ra \\1", true, "RealOne or codec pack"},
    {"Shockwave Flash file", "swf \\3", false, "ShockWave ActiveX control"},
    {"Quicktime file", "mov qt m4v mp4 jpeg jpg bmp gif pic png tiff tif psd targa tga sgi jp2 \\2", false,
     "QuickTime Player or codec pack"},
    {"Playlist file", "asx m3u pls wvx wax wmx \\0", false, ""},
};

TEST_F(MediaFormatsTest, EmptyUntilLoaded) {
  CMediaFormats formats;
  EXPECT_EQ(0, formats.GetSize());
}

TEST_F(MediaFormatsTest, EmptyProfileGivesTheBuiltInCategoriesInOrder) {
  const CMediaFormats formats = Loaded();
  // This has to be an ASSERT: the loop runs to the table's own size and indexes kExpected with it,
  // so a longer table would read past the array.
  ASSERT_EQ(static_cast<INT_PTR>(ARRAYSIZE(kExpected)), formats.GetSize());
  for (INT_PTR i = 0; i < formats.GetSize(); ++i) {
    SCOPED_TRACE(kExpected[i].label);
    EXPECT_STREQ(kExpected[i].label, formats[i].Label);
    EXPECT_STREQ(kExpected[i].profileValue, formats[i].GetExtensionsText(true));
    EXPECT_EQ(kExpected[i].audioOnly, formats[i].AudioOnly);
    EXPECT_STREQ(kExpected[i].note, formats[i].RequirementNote);
    // With nothing in the profile the current list is the default list. An override changes only
    // the first of them.
    EXPECT_EQ(formats[i].Extensions.GetCount(), formats[i].DefaultExtensions.GetCount());
  }
  EXPECT_EQ(MediaEngineRealMedia, formats.RtspHandler);
  EXPECT_TRUE(formats.RtspFileExtFirst);
}

TEST_F(MediaFormatsTest, EveryExtensionOfEveryCategoryGivesItsEngine) {
  const CMediaFormats formats = Loaded();
  for (INT_PTR i = 0; i < formats.GetSize(); ++i) {
    const CMediaFormatCategory& category = formats[i];
    for (POSITION pos = category.Extensions.GetHeadPosition(); pos != NULL;) {
      CString strExtension = category.Extensions.GetNext(pos);
      SCOPED_TRACE(static_cast<LPCSTR>(strExtension));
      // The plain lookup must come before the next one, because MakeUpper changes strExtension in
      // place. Both expectations rely on no built-in extension standing in two rows with different
      // engines.
      EXPECT_EQ(category.Engine, formats.EngineForPath("C:\\media\\clip." + strExtension));
      EXPECT_EQ(category.Engine, formats.EngineForPath("http://example.com/a/b." + strExtension.MakeUpper()));
    }
  }
}

TEST_F(MediaFormatsTest, EngineForPathWithTheBuiltInRules) {
  const CMediaFormats formats = Loaded();
  const struct {
    const char* path;
    MediaEngine engine;
  } kCases[] = {
      {"C:\\Media\\CLIP.RM", MediaEngineRealMedia},
      {"d:\\movies\\intro.swf", MediaEngineShockwave},
      {"trailer.mov", MediaEngineQuickTime},
      {"C:\\Music\\song.mp3", MediaEngineDirectShow},
      {"C:\\Media\\noextension", MediaEngineDirectShow},
      {"C:\\Media.rm\\inside", MediaEngineDirectShow},  // a dot in a folder is no extension
      {" \t http://example.com/show/episode.rmvb \r\n", MediaEngineRealMedia},
      {"rtsp://example.com/live/song.mp3", MediaEngineDirectShow},  // the extension comes first
      {"rtsp://example.com/live", MediaEngineRealMedia},
      {"  RTSP://Example.COM/Live  ", MediaEngineRealMedia},
      {"http://example.com/?u=rtsp://x", MediaEngineDirectShow},  // not at the start
      {"", MediaEngineDirectShow},
      // Shift-JIS names whose second bytes are a backslash (表 95 5C, ソ 83 5C).
      {"C:\\\x95\x5c\\\x83\x5c.RM", MediaEngineRealMedia},
      {"C:\\\x83\x5c.swf", MediaEngineShockwave},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.engine, formats.EngineForPath(c.path));
  }
}

TEST_F(MediaFormatsTest, RtspRulesFromTheProfile) {
  // With the extension no longer first, the handler takes every rtsp address here, even one ending
  // in mp3. A plain file path still goes by its extension.
  WriteValue("RtspFileExtFirst", "0");
  CMediaFormats formats = Loaded();
  EXPECT_FALSE(formats.RtspFileExtFirst);
  EXPECT_EQ(MediaEngineRealMedia, formats.EngineForPath("rtsp://example.com/live/song.mp3"));
  EXPECT_EQ(MediaEngineDirectShow, formats.EngineForPath("C:\\song.mp3"));

  // Writes add up within a test: RtspFileExtFirst is still "0" from above, so handler 3 beats the
  // mp3 extension.
  WriteValue("RtspHandler", "3");
  formats = Loaded();
  EXPECT_EQ(MediaEngineShockwave, formats.EngineForPath("rtsp://example.com/live/song.mp3"));

  WriteValue("RtspFileExtFirst", "7");  // any non-zero value is true
  WriteValue("RtspHandler", "2");
  formats = Loaded();
  EXPECT_TRUE(formats.RtspFileExtFirst);
  EXPECT_EQ(MediaEngineDirectShow, formats.EngineForPath("rtsp://example.com/live/song.mp3"));
  EXPECT_EQ(MediaEngineQuickTime, formats.EngineForPath("rtsp://example.com/live"));
}

TEST_F(MediaFormatsTest, ProfileValueOverridesACategory) {
  // Reading normalizes the value: the two dots before divx are dropped, and the text given back is
  // "avi divx" with the suffix \3 after it.
  WriteValue("Video file", "avi ..divx \\3");
  const CMediaFormats formats = Loaded();
  const CMediaFormatCategory& video = Category(formats, "Video file");
  EXPECT_STREQ("avi divx \\3", video.GetExtensionsText(true));
  EXPECT_STREQ("avi divx", video.GetExtensionsText(false));
  // The defaults stay at the built-in list, here avi alone, whatever the profile says.
  EXPECT_EQ(1, video.DefaultExtensions.GetCount());
  EXPECT_STREQ("avi", video.DefaultExtensions.GetHead());
  EXPECT_EQ(MediaEngineShockwave, formats.EngineForPath("C:\\clip.avi"));
  EXPECT_EQ(MediaEngineShockwave, formats.EngineForPath("C:\\clip.DivX"));
  // The other categories keep their built-in values.
  EXPECT_EQ(MediaEngineRealMedia, formats.EngineForPath("C:\\clip.rm"));
}

TEST_F(MediaFormatsTest, ProfileValueRules) {
  const struct {
    const char* label;
    const char* value;
    const char* path;
    MediaEngine engine;
  } kCases[] = {
      // Lookups are lower-case, so an upper-case extension in a value never matches.
      {"Shockwave Flash file", "SWF \\3", "C:\\movie.swf", MediaEngineDirectShow},
      // A lone backslash is engine 0.
      {"Real Media file", "rm \\", "C:\\clip.rm", MediaEngineDirectShow},
      // An extension in two categories takes the earlier row's engine.
      {"Audio file", "wav swf \\0", "C:\\movie.swf", MediaEngineDirectShow},
      {"Quicktime file", "mov rm \\2", "C:\\clip.rm", MediaEngineRealMedia},
      // Several backslashes before the digits, and the engine token anywhere.
      {"Video file", "\\\\1 avi", "C:\\clip.avi", MediaEngineRealMedia},
      // A later engine token wins.
      {"Video file", "avi \\1 \\2", "C:\\clip.avi", MediaEngineQuickTime},
  };
  // Each case begins by deleting the whole section, which is what a NULL key name does. Otherwise
  // the override of an earlier case would still be in force for the next one.
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.label) + " = " + c.value);
    ::WritePrivateProfileStringA("FileFormats", NULL, NULL, g_app.m_pszProfileName);
    WriteValue(c.label, c.value);
    EXPECT_EQ(c.engine, Loaded().EngineForPath(c.path));
  }
}

TEST_F(MediaFormatsTest, DamagedProfileValuesLoseOnlyTheirCategory) {
  // An empty value counts as present, so the category ends up without extensions instead of
  // falling back to its built-in ones.
  WriteValue("Real Media file", "");            // no extensions: never matches
  WriteValue("Shockwave Flash file", "\\x");    // no digits: engine 0, no extensions
  WriteValue("Quicktime file", "mov\tqt \\2");  // only spaces separate
  WriteValue("RtspHandler", "abc");
  const CMediaFormats formats = Loaded();
  EXPECT_EQ(0, Category(formats, "Real Media file").Extensions.GetCount());
  EXPECT_EQ(MediaEngineDirectShow, formats.EngineForPath("C:\\clip.rm"));
  EXPECT_EQ(MediaEngineDirectShow, Category(formats, "Shockwave Flash file").Engine);
  EXPECT_EQ(MediaEngineDirectShow, formats.EngineForPath("C:\\movie.mov"));
  // The extension ra belongs to "Real Audio file", a row of its own, so emptying "Real Media file"
  // does not touch it.
  EXPECT_EQ(MediaEngineRealMedia, formats.EngineForPath("C:\\clip.ra"));
  // Text that is no number reads as 0, not as the built-in handler RealMedia.
  EXPECT_EQ(0, formats.RtspHandler);
}

TEST_F(MediaFormatsTest, LongProfileValueIsReadWhole) {
  // The value comes to 10897 characters: 10890 for x0 to x1999 with their blanks, then 7 for the
  // last extension and the engine. With both at the very end, a read cut short would lose them.
  std::string value;
  for (int i = 0; i < 2000; ++i)
    value += "x" + std::to_string(i) + " ";
  value += "last \\1";
  WriteValue("Video file", value.c_str());
  const CMediaFormats formats = Loaded();
  EXPECT_EQ(2001, Category(formats, "Video file").Extensions.GetCount());
  EXPECT_EQ(MediaEngineRealMedia, formats.EngineForPath("C:\\a.last"));
}

TEST_F(MediaFormatsTest, SaveReplacesTheSectionAndLoadsBackTheSame) {
  WriteValue("Stray key", "left over");
  WriteValue("Video file", "avi divx \\3");
  WriteValue("RtspFileExtFirst", "5");
  CMediaFormats formats = Loaded();
  // Changed in memory only, so finding 2 in the file afterwards proves that the save wrote it.
  formats.RtspHandler = 2;
  formats.SyncWithProfile(true);

  char szKeys[8192] = "";
  // A NULL key name asks for the names of all keys in the section, each ended by a null character,
  // which is why the loop steps by the string's length plus one.
  const DWORD nLength = ::GetPrivateProfileStringA("FileFormats", NULL, "", szKeys, sizeof(szKeys),
                                                   g_app.m_pszProfileName);
  int nKeys = 0;
  for (const char* p = szKeys; p < szKeys + nLength && *p != '\0'; p += std::strlen(p) + 1) {
    EXPECT_STRNE("Stray key", p);
    ++nKeys;
  }
  // The two RTSP keys and one key for each of the 26 categories.
  EXPECT_EQ(2 + 26, nKeys);
  EXPECT_EQ(2u, ::GetPrivateProfileIntA("FileFormats", "RtspHandler", -1, g_app.m_pszProfileName));
  // The "5" in the file was loaded as true, and true is saved as 1.
  EXPECT_EQ(1u, ::GetPrivateProfileIntA("FileFormats", "RtspFileExtFirst", -1, g_app.m_pszProfileName));

  const CMediaFormats reloaded = Loaded();
  ASSERT_EQ(formats.GetSize(), reloaded.GetSize());
  for (INT_PTR i = 0; i < formats.GetSize(); ++i)
    EXPECT_STREQ(formats[i].GetExtensionsText(true), reloaded[i].GetExtensionsText(true));
  EXPECT_EQ(2, reloaded.RtspHandler);
}

TEST(MediaFormatCategory, ConstructionSplitsAtRunsOfSpacesAndDropsLeadingDots) {
  // Only leading dots go; the dot inside "wm.x" stays and belongs to the extension.
  const CMediaFormatCategory category("Label", "  .wmv   ..asf wm.x ", true, "note", MediaEngineQuickTime);
  EXPECT_STREQ("wmv asf wm.x \\2", category.GetExtensionsText(true));
  EXPECT_EQ(3, category.DefaultExtensions.GetCount());
  EXPECT_TRUE(category.HasExtension(".WMV"));
  EXPECT_TRUE(category.HasExtension("...asf"));
  // The whole extension must match: "wm" is only the beginning of "wmv" and "wm.x".
  EXPECT_FALSE(category.HasExtension("wm"));
  EXPECT_FALSE(category.HasExtension(""));

  const CMediaFormatCategory copy(category);
  EXPECT_STREQ("Label", copy.Label);
  EXPECT_STREQ("note", copy.RequirementNote);
  EXPECT_TRUE(copy.AudioOnly);
  EXPECT_EQ(MediaEngineQuickTime, copy.Engine);
  EXPECT_STREQ("wmv asf wm.x", copy.GetExtensionsText(false));
  EXPECT_EQ(3, copy.DefaultExtensions.GetCount());

  const CMediaFormatCategory empty;
  EXPECT_TRUE(empty.Label.IsEmpty());
  EXPECT_FALSE(empty.AudioOnly);
  // Without extensions the text still has the blank that separates the list from the engine.
  EXPECT_STREQ(" \\0", empty.GetExtensionsText(true));
}

}  // namespace
