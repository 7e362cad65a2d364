#include "playback/playersettings.h"

#include <gtest/gtest.h>

namespace {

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
  memset(storage, 0xA5, sizeof(storage));
  auto* pSettings = new (storage) CPlayerSettings;
  EXPECT_EQ(0, pSettings->UseAudioSwitcher);
  EXPECT_EQ(0u, pSettings->SpeakerMatrix[17][17]);
  EXPECT_EQ(0, pSettings->SubpicTextureSize);
  pSettings->~CPlayerSettings();
}

}  // namespace
