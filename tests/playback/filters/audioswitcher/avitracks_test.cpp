// Switching between the two audio tracks of an AVI made by ffmpeg while it plays: the own AVI
// source feeds both inputs of the switcher, and the samples after Enable come from the other track.
#include "playback/filters/audioswitcher/audioselectorfilter.h"

#include <gtest/gtest.h>

#include <string>

#include "classlib/strings.h"
#include "dshowbase/dshowutil.h"
#include "playback/filters/avi/avisplitter.h"
#include "tests/playback/filters/audioswitcher/recordingrenderer.h"
#include "tests/support/comscope.h"

namespace {

// +1 for a sample of the first track, -1 for the second, 0 for anything else.
int TrackOf(const Recorded& sample) {
  // A shorter sample holds no whole 16-bit value, so reading one would run past its end.
  if (sample.bytes.size() < 2) return 0;
  const short first = *reinterpret_cast<const short*>(sample.bytes.data());
  // Only the first value decides: 5000 gives 1, -5000 gives -1, and a quiet 300 gives 0, so a
  // sample that starts near silence counts for neither track.
  return first > 4000 ? 1 : first < -4000 ? -1 : 0;
}

// The switcher's input named after a file whose name is longer than PIN_INFO holds: cut to fit.
TEST(AudioSwitcherAvi, InputNamesLongerThanAPinNameAreCut) {
  // Declared first so that it is destroyed last, after the interface pointers below have released
  // their objects.
  ComScope com;
  CComPtr<IGraphBuilder> pGraph;
  ASSERT_EQ(S_OK, pGraph.CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER));
  HRESULT hr = S_OK;
  CComPtr<IBaseFilter> pSource(static_cast<IBaseFilter*>(new CAviSourceFilter(nullptr, &hr)));
  // The name has 4 + 150 + 4 = 158 characters. MAX_PIN_NAME is 128 with the terminating zero, so
  // 127 characters remain: "long" and 123 times n, the extension being cut off.
  const std::string name = "long" + std::string(150, 'n') + ".avi";
  ASSERT_EQ(S_OK, CComQIPtr<IFileSourceFilter>(pSource)->Load(CStringW((std::string(TWOTRACK_FIXTURES) + "/" + name).c_str()), NULL));
  auto* pSwitcherObject = new CAudioSelectorFilter(nullptr, &hr);
  CComPtr<IBaseFilter> pSwitcher(static_cast<IBaseFilter*>(pSwitcherObject));
  ASSERT_EQ(S_OK, pGraph->AddFilter(pSource, L"source"));
  ASSERT_EQ(S_OK, pGraph->AddFilter(pSwitcher, L"Audio Switcher"));
  ASSERT_EQ(S_OK, pGraph->ConnectDirect(FirstPinOfDirection(pSource, PINDIR_OUTPUT), pSwitcherObject->GetPin(1), NULL));
  const CStringW pinName = PinDisplayName(pSwitcherObject->GetPin(1));
  EXPECT_EQ(MAX_PIN_NAME - 1, pinName.GetLength());
  EXPECT_EQ(CStringW(name.substr(0, MAX_PIN_NAME - 1).c_str()), pinName);
  WCHAR* pszName = nullptr;
  ASSERT_EQ(S_OK, CComQIPtr<IAMStreamSelect>(pSwitcher)->Info(0, nullptr, nullptr, nullptr, nullptr, &pszName, nullptr, nullptr));
  EXPECT_EQ(pinName, CStringW(pszName));
  ::CoTaskMemFree(pszName);
}

TEST(AudioSwitcherAvi, SwitchesBetweenTheTwoTracksWhilePlaying) {
  ComScope com;
  CComPtr<IGraphBuilder> pGraph;
  ASSERT_EQ(S_OK, pGraph.CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER));
  HRESULT hr = S_OK;
  CComPtr<IBaseFilter> pSource(static_cast<IBaseFilter*>(new CAviSourceFilter(nullptr, &hr)));
  ASSERT_EQ(S_OK, hr);
  const std::string path = std::string(TWOTRACK_FIXTURES) + "/twotracks.avi";
  ASSERT_EQ(S_OK, CComQIPtr<IFileSourceFilter>(pSource)->Load(CStringW(path.c_str()), NULL));
  // The raw pointer serves calls that IBaseFilter does not offer, such as GetPin; the reference in
  // pSwitcher keeps the object alive.
  auto* pSwitcherObject = new CAudioSelectorFilter(nullptr, &hr);
  CComPtr<IBaseFilter> pSwitcher(static_cast<IBaseFilter*>(pSwitcherObject));
  auto* pSink = new CRecordingRenderer;
  CComPtr<IBaseFilter> pRenderer(static_cast<IBaseFilter*>(pSink));
  ASSERT_EQ(S_OK, pGraph->AddFilter(pSource, L"source"));
  ASSERT_EQ(S_OK, pGraph->AddFilter(pSwitcher, L"Audio Switcher"));
  ASSERT_EQ(S_OK, pGraph->AddFilter(pRenderer, L"renderer"));
  // With no clock set, no filter has a reference time to wait for, so the file plays as fast as
  // the samples get through.
  CComQIPtr<IMediaFilter>(pGraph)->SetSyncSource(NULL);

  int nConnected = 0;
  CComPtr<IEnumPins> pPins;
  ASSERT_EQ(S_OK, pSource->EnumPins(&pPins));
  // The pointer is released after each round because Next overwrites it without releasing what it
  // held.
  for (CComPtr<IPin> pPin; pPins->Next(1, &pPin, NULL) == S_OK; pPin.Release()) {
    // Looked up anew for each source pin, since a successful connection uses up the input found
    // before.
    IPin* pFree = FirstFreePinOfDirection(pSwitcher, PINDIR_INPUT);
    if (SUCCEEDED(pGraph->ConnectDirect(pPin, pFree, NULL))) ++nConnected;
  }
  ASSERT_EQ(2, nConnected);
  EXPECT_EQ(0, PinDisplayName(pSwitcherObject->GetPin(1)).Find(L"twotracks.avi / "));
  ASSERT_EQ(S_OK, pGraph->ConnectDirect(pSwitcherObject->GetPin(0), &pSink->m_pin, NULL));

  // Set before Run, so that the third sample already blocks inside the sink's Receive. The
  // delivering call then waits there, for 5 seconds at most, and the switch below happens in
  // mid-stream rather than after the end of a short file.
  pSink->HoldAfter(3);
  ASSERT_TRUE(SUCCEEDED(CComQIPtr<IMediaControl>(pGraph)->Run()));
  ASSERT_TRUE(pSink->WaitForSamples(3));
  const size_t nBefore = pSink->Samples().size();
  ASSERT_EQ(S_OK, CComQIPtr<IAMStreamSelect>(pSwitcher)->Enable(1, AMSTREAMSELECTENABLE_ENABLE));
  // Also lifts the limit, so later samples pass without being held.
  pSink->LetGo();
  EXPECT_TRUE(pSink->m_eEnded.Wait(5000));
  CComQIPtr<IMediaControl>(pGraph)->Stop();

  const auto samples = pSink->Samples();
  // With 3 samples before the switch, at least 6 are needed in all.
  ASSERT_GT(samples.size(), nBefore + 2);
  for (size_t i = 0; i < nBefore; ++i) EXPECT_EQ(1, TrackOf(samples[i])) << i;
  EXPECT_EQ(-1, TrackOf(samples.back()));
  int nSecond = 0;
  for (size_t i = nBefore; i < samples.size(); ++i) nSecond += TrackOf(samples[i]) == -1 ? 1 : 0;
  EXPECT_GT(nSecond, 2);
  // After the switch nothing of the first track comes through any more.
  size_t nFirstOfSecond = nBefore;
  while (nFirstOfSecond < samples.size() && TrackOf(samples[nFirstOfSecond]) != -1) ++nFirstOfSecond;
  // Samples between the switch and the first one of the second track are not judged, as the held
  // delivery may still have some under way. From there on a single sample of the first track fails
  // the test.
  for (size_t i = nFirstOfSecond; i < samples.size(); ++i) EXPECT_EQ(-1, TrackOf(samples[i])) << i;
}

}  // namespace
