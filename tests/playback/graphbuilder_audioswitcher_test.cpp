// The file builder's audio-switcher record: present, with its blocking record, only when the
// player settings ask for it; the filter it makes is handed out set up from those settings.
#include "playback/graphbuilder.h"

#include <gtest/gtest.h>

#include "playback/filters/support/audioselectorsettings.h"
#include "playback/filters/support/filterguids.h"
#include "tests/playback/graphtestsupport.h"
#include "tests/support/comscope.h"

namespace {

using graphtest::NewGraph;

const CLSID kClsidBlockedBesideSwitcher = {0xd3cd7858, 0x971a, 0x4838, {0xac, 0xec, 0x40, 0xca, 0x5d, 0x52, 0x9d, 0xc8}};

// Copies the pointers, not the records, in list order, so that a test can index from the end. They
// belong to the builder's list and must not be used after the builder is gone.
std::vector<CGraphFilter*> Entries(const CGraphBuilder& builder) {
  std::vector<CGraphFilter*> entries;
  // GetNext returns the current element and moves pos on, which is why the loop has no step of its
  // own; pos turns NULL after the last one.
  for (POSITION pos = builder.GetFilterEntries().GetHeadPosition(); pos != NULL;)
    entries.push_back(builder.GetFilterEntries().GetNext(pos));
  return entries;
}

bool HasEntryOf(const CGraphBuilder& builder, REFCLSID clsid) {
  for (CGraphFilter* pEntry : Entries(builder))
    if (pEntry->GetCLSID() == clsid) return true;
  return false;
}

TEST(GraphBuilderAudioSwitcher, LeftOutUnlessTheSettingsAskForIt) {
  // Declared first so that it is destroyed last, after the graph and builder have released their
  // COM pointers.
  ComScope com;
  CComPtr<IGraphBuilder> pGraph = NewGraph();
  CPlayerSettings settings;
  CGraphBuilderFile builder(pGraph, NULL, settings);
  EXPECT_FALSE(HasEntryOf(builder, CLSID_AudioSwitcher));
  EXPECT_FALSE(HasEntryOf(builder, kClsidBlockedBesideSwitcher));
}

TEST(GraphBuilderAudioSwitcher, AskedForItIsSetUpFromTheSettings) {
  ComScope com;
  CComPtr<IGraphBuilder> pGraph = NewGraph();
  CPlayerSettings settings;
  settings.UseAudioSwitcher = 1;
  settings.SpeakerMatrixOn = 1;
  // A cell off the diagonal, so swapped indexes would show when it is read back.
  settings.SpeakerMatrix[1][0] = 0x3;
  settings.AudioDownsample44k = 1;
  settings.AudioTimeShiftOn = 1;
  settings.AudioTimeShiftMs = -250;
  // The settings are filled in before this point because the records are already in the list once
  // the constructor returns.
  CGraphBuilderFile builder(pGraph, NULL, settings);
  const std::vector<CGraphFilter*> entries = Entries(builder);
  // The switcher and its blocking record are the last two entries. Without this check, size() - 2
  // could wrap around on a shorter list.
  ASSERT_GE(entries.size(), 2u);
  CGraphFilter* pSwitcher = entries[entries.size() - 2];
  EXPECT_TRUE(pSwitcher->GetCLSID() == CLSID_AudioSwitcher);
  EXPECT_EQ(CStringW(L"Audio Switcher"), pSwitcher->GetName());
  // The merit is relative to the audio renderer's, which ranks the switcher just above it.
  EXPECT_EQ(builder.GetAudioRendererMerit() + 0x100, pSwitcher->GetMerit());
  EXPECT_TRUE(entries.back()->GetCLSID() == kClsidBlockedBesideSwitcher);
  EXPECT_EQ(MERIT64_BLOCKING, entries.back()->GetMerit());

  CComPtr<IBaseFilter> pFilter;
  CComPtr<IUnknown> pKept;
  // Create hands back a second pointer beside the filter, and the settings interface is queried
  // from that one.
  ASSERT_EQ(S_OK, pSwitcher->Create(&pFilter, &pKept));
  CComQIPtr<IAudioSelectorSettings> pSettings(pKept);
  ASSERT_TRUE(pSettings);
  // Both start out cleared, so the values checked below can only come from the call.
  bool bOn = false;
  SpeakerMatrix matrix = {};
  ASSERT_EQ(S_OK, pSettings->GetSpeakerMatrix(&bOn, matrix));
  EXPECT_TRUE(bOn);
  EXPECT_EQ(0x3u, matrix[1][0]);
  EXPECT_TRUE(pSettings->GetDownsampling());
  // Milliseconds become 100 ns units with the sign kept: -250 x 10000 = -2500000.
  EXPECT_EQ(-2500000, pSettings->GetTimeShift());
}

}  // namespace
