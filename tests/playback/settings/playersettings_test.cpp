/*
 * Checks the state in which a CPlayerSettings object starts, including one built on memory that is
 * not zero, and what its destructor releases. The later tests drive the recent-file list that the
 * settings contain: Add puts the newest entry at index 0, removes an equal older one and drops the
 * last when the list is full. Lists are compared as vectors of strings with their empty slots
 * included.
 */
#include "playback/settings/playersettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Unused slots come back as empty strings, so the vector is as long as the list has slots, not as
// long as it has entries.
std::vector<std::string> Names(const CRecentFileList& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.GetSize(); ++i) names.push_back(list[i].GetString());
  return names;
}

// A relative name is resolved against the current directory, so expected paths are computed at run
// time and hold wherever the tests are started.
std::string FullPath(const char* name) {
  CString strPath;
  AfxFullPath(strPath, name);
  return strPath.GetString();
}

TEST(PlayerSettings, EverySwitchReadsZeroAndTheStyleHasItsDefaults) {
  const CPlayerSettings settings;
  EXPECT_EQ(0, settings.VideoZoomMode);
  EXPECT_EQ(0, settings.SubpicQueueSize);
  EXPECT_EQ(0, settings.SubpicTextureSize);
  EXPECT_EQ(0, settings.UseAudioSwitcher);
  EXPECT_EQ(0, settings.AudioDownsample44k);
  EXPECT_EQ(0, settings.AudioTimeShiftOn);
  EXPECT_EQ(0, settings.AudioTimeShiftMs);
  EXPECT_EQ(0, settings.SpeakerMatrixOn);
  EXPECT_EQ(0, settings.RealMediaWindowInput);
  for (const auto& row : settings.SpeakerMatrix) {
    for (DWORD cell : row)
      EXPECT_EQ(0u, cell);
  }
  EXPECT_EQ(0, settings.MediaFormats.GetSize());

  CSubtitleStyle defaults;
  defaults.SetDefaults();
  EXPECT_TRUE(settings.DefaultSubtitleStyle == defaults);
  EXPECT_STREQ("Arial", settings.DefaultSubtitleStyle.FaceName);
}

// The application object is a global: its settings are built before anything runs, on memory
// that starts at zero, and a settings object built anywhere else must read the same.
TEST(PlayerSettings, ObjectBuiltOnUsedMemoryStillReadsZero) {
  alignas(CPlayerSettings) unsigned char storage[sizeof(CPlayerSettings)];
  // The fill makes a member that the constructor leaves unset show up as a non-zero value.
  memset(storage, 0xA5, sizeof(storage));
  // Written without parentheses on purpose of the check: an empty pair could make the language
  // zero the storage first and so hide an unset member.
  auto* pSettings = new (storage) CPlayerSettings;
  EXPECT_EQ(0, pSettings->UseAudioSwitcher);
  EXPECT_EQ(0u, pSettings->SpeakerMatrix[17][17]);
  EXPECT_EQ(0, pSettings->SubpicTextureSize);
  // An object made by placement new needs its destructor called by hand; the storage itself is a
  // local array and must not be deleted.
  pSettings->~CPlayerSettings();
}

TEST(PlayerSettings, ListsAndClientsStartEmptyAndUnconnected) {
  const CPlayerSettings settings;
  for (const CStringList& list : settings.TextLists) EXPECT_TRUE(list.IsEmpty());
  const struct {
    const CRecentFileAndURLList& list;
    const char* section;
    const char* format;
  } recents[] = {
      {settings.RecentFiles, "Recent File List", "File%d"},
      {settings.RecentDubs, "Recent Dub List", "Dub%d"},
  };
  for (const auto& r : recents) {
    SCOPED_TRACE(r.section);
    EXPECT_STREQ(r.section, r.list.m_strSectionName);
    EXPECT_STREQ(r.format, r.list.m_strEntryFormat);
    EXPECT_EQ(20, r.list.GetSize());
    EXPECT_EQ(30, r.list.m_nMaxDisplayLength);
    EXPECT_EQ(std::vector<std::string>(20), Names(r.list));
  }
  EXPECT_TRUE(settings.FilterOverrides.IsEmpty());
  EXPECT_TRUE(settings.KeyCommands.IsEmpty());
  EXPECT_EQ(nullptr, static_cast<HACCEL>(settings.Accelerators));
  EXPECT_EQ(CRemoteCtrlClient::kNotConnected, settings.WinLircClient.GetStatus());
  EXPECT_EQ(CRemoteCtrlClient::kNotConnected, settings.UIceClient.GetStatus());
  EXPECT_EQ(INVALID_SOCKET, settings.WinLircClient.m_hSocket);
  EXPECT_TRUE(settings.WinLircText.IsEmpty());
  EXPECT_TRUE(settings.UIceText.IsEmpty());
}

TEST(PlayerSettings, TheAcceleratorTableAndTheOverridesGoWithTheSettings) {
  ACCEL accel = {FVIRTKEY | FCONTROL, 'P', 100};
  HACCEL hAccel = ::CreateAcceleratorTableA(&accel, 1);
  ASSERT_NE(nullptr, hAccel);
  {
    CPlayerSettings settings;
    // Attach hands the handle over, so the test does not destroy the table itself. The inner block
    // ends the life of the settings before the handle is looked at again.
    settings.Accelerators.Attach(hAccel);
    settings.FilterOverrides.AddTail(new FilterOverride);
    settings.FilterOverrides.GetHead()->MajorTypes.AddTail(GUID_NULL);
  }
  // With a NULL buffer the call returns the number of entries. A living table would give 1; 0
  // means that the handle is no longer valid.
  EXPECT_EQ(0, ::CopyAcceleratorTableA(hAccel, NULL, 0)) << "the table outlived the settings";
}

// Add's rules, each case on a list of three slots filled in order.
TEST(RecentFileAndUrlList, AddKeepsOneOfEachAtTheTop) {
  const std::string here = FullPath("clip.avi");
  const struct {
    const char* name;
    std::vector<const char*> added;
    // Newest first, with "" for each slot still free. Adding clip.avi, b.avi and CLIP.AVI leaves
    // two entries: the third equals the first apart from case, moves to the top and brings its new
    // spelling along.
    std::vector<std::string> expected;
  } cases[] = {
      {"device names are left out",
       {"a.avi", "@device:pnp:\\?\\usb#vid", "video @DEVICE:sw:{860BB310}"},
       {FullPath("a.avi"), "", ""}},
      {"web addresses are kept as they are",
       {"http://example.org/A.asf", "mms://media.example.org/live"},
       {"mms://media.example.org/live", "http://example.org/A.asf", ""}},
      {"a relative path is made full", {"clip.avi"}, {here, "", ""}},
      {"an equal path moves to the top", {"clip.avi", "b.avi", "CLIP.AVI"},
       {FullPath("CLIP.AVI"), FullPath("b.avi"), ""}},
      {"the same path through another folder is equal",
       {"C:\\media\\clip.avi", "x.avi", "C:\\media\\sub\\..\\CLIP.avi"},
       {"C:\\media\\CLIP.avi", FullPath("x.avi"), ""}},
      {"addresses compare exactly",
       {"http://example.org/a", "http://example.org/A", "http://example.org/a"},
       {"http://example.org/a", "http://example.org/A", ""}},
      {"a full list loses its last", {"http://h/1", "http://h/2", "http://h/3", "http://h/4"},
       {"http://h/4", "http://h/3", "http://h/2"}},
      {"an equal last entry is taken out once", {"http://h/1", "http://h/2", "http://h/3", "http://h/1"},
       {"http://h/1", "http://h/3", "http://h/2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CRecentFileAndURLList list("Recent File List", "File%d", 3, 30);
    for (const char* name : c.added) list.Add(name);
    EXPECT_EQ(c.expected, Names(list));
  }
}

TEST(RecentFileAndUrlList, ATwentyFirstFilePushesOutTheOldest) {
  CPlayerSettings settings;
  // After these 21 calls the slots hold 21 down to 2, and 1 has been pushed out.
  for (int i = 1; i <= 21; ++i) settings.RecentFiles.Add(("C:\\media\\" + std::to_string(i) + ".avi").c_str());
  // This equals the top entry apart from case, so it replaces that entry and nothing else moves:
  // slot 19 still holds 2.
  settings.RecentFiles.Add("C:\\MEDIA\\21.avi");
  EXPECT_STREQ("C:\\MEDIA\\21.avi", settings.RecentFiles[0]);
  EXPECT_STREQ("C:\\media\\20.avi", settings.RecentFiles[1]);
  EXPECT_STREQ("C:\\media\\2.avi", settings.RecentFiles[19]);
}

}  // namespace
