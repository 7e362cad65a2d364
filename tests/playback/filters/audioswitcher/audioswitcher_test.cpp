// The audio switcher in the real Filter Graph Manager: pushed PCM through it into a recording
// sink that stands where the DirectSound renderer would (it reports that class id, as "Out" only
// connects to an audio renderer).
#include "playback/filters/audioswitcher/audioselectorfilter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <cstring>
#include <thread>
#include <vector>

#include "classlib/strings.h"
#include "dshowbase/dshowdecls.h"
#include "dshowbase/dshowutil.h"
#include "dshowbase/mediatype.h"
#include "tests/playback/filters/audioswitcher/pushsource.h"
#include "tests/playback/filters/audioswitcher/recordingrenderer.h"
#include "tests/support/comscope.h"

namespace {

// Fills in the derived fields from the arguments: two channels of 16 bits give a block of 4 bytes
// and, at 48000, 192000 bytes a second. The subtype stays PCM whatever the tag, so tests that pass
// another tag are telling the switcher about it through the wave format alone.
CMediaType WaveType(WORD tag, WORD channels, DWORD rate, WORD bits, DWORD mask = 0) {
  CMediaType mt(&MEDIATYPE_Audio);
  mt.SetSubtype(&MEDIASUBTYPE_PCM);
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  WAVEFORMATEXTENSIBLE wfx = {};
  wfx.Format.wFormatTag = tag;
  wfx.Format.nChannels = channels;
  wfx.Format.nSamplesPerSec = rate;
  wfx.Format.wBitsPerSample = bits;
  wfx.Format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  wfx.Format.nAvgBytesPerSec = wfx.Format.nBlockAlign * rate;
  if (tag == WAVE_FORMAT_EXTENSIBLE) {
    // The 22 bytes by which WAVEFORMATEXTENSIBLE is longer than the 18 of WAVEFORMATEX.
    wfx.Format.cbSize = 22;
    wfx.Samples.wValidBitsPerSample = bits;
    wfx.dwChannelMask = mask;
    wfx.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    mt.SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof(wfx));
  } else {
    // Only the leading WAVEFORMATEX is copied; its cbSize is still zero from the initialisation,
    // which matches the shorter block.
    mt.SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof(WAVEFORMATEX));
  }
  mt.SetSampleSize(wfx.Format.nBlockAlign);
  return mt;
}

std::vector<BYTE> Samples16(const std::vector<short>& values) {
  std::vector<BYTE> bytes(values.size() * 2);
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

// The reverse of Samples16. An odd last byte is dropped by the division, so tests that care about
// exact sizes compare the bytes themselves.
std::vector<short> AsShorts(const std::vector<BYTE>& bytes) {
  std::vector<short> values(bytes.size() / 2);
  std::memcpy(values.data(), bytes.data(), values.size() * 2);
  return values;
}

// The reference points into the format block of mt, so it is valid only while that type lives and
// its format is not replaced.
const WAVEFORMATEX& WaveOf(const CMediaType& mt) { return *reinterpret_cast<const WAVEFORMATEX*>(mt.Format()); }

// SetUp leaves a graph that holds just the switcher. A test then makes its settings, adds sources,
// adds the renderer and runs, in that order. The raw pointers give access to the test objects,
// while the CComPtr members beside them own the references, so a raw pointer is good only as long
// as its partner.
class AudioSwitcherTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, m_graph.CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER));
    HRESULT hr = S_OK;
    m_pSwitcher = new CAudioSelectorFilter(nullptr, &hr);
    ASSERT_EQ(S_OK, hr);
    m_switcher = static_cast<IBaseFilter*>(m_pSwitcher);
    ASSERT_EQ(S_OK, m_graph->AddFilter(m_switcher, L"Audio Switcher"));
    // With no clock in the graph nothing waits for presentation times, and pushed samples can be
    // checked right away.
    CComQIPtr<IMediaFilter>(m_graph)->SetSyncSource(NULL);
    m_switcher->QueryInterface(IID_IAudioSelectorSettings, reinterpret_cast<void**>(&m_settings));
  }
  // Stopping comes before the members are released, so no filter is let go while streaming. The
  // check covers a SetUp that failed to create the graph.
  void TearDown() override {
    if (m_graph) CComQIPtr<IMediaControl>(m_graph)->Stop();
  }

  // The returned pointer is owned by m_sources. Connecting makes the switcher grow another input,
  // so the next call finds a free one again.
  CPushSource* AddSource(const CMediaType& mt, bool bConnect = true) {
    auto* pSource = new CPushSource(mt);
    m_sources.push_back(static_cast<IBaseFilter*>(pSource));
    const std::wstring name = L"source " + std::to_wstring(m_sources.size());
    EXPECT_EQ(S_OK, m_graph->AddFilter(pSource, name.c_str()));
    if (bConnect) {
      EXPECT_EQ(S_OK, m_graph->ConnectDirect(&pSource->Pin(), FreeInput(), NULL));
    }
    return pSource;
  }
  IPin* FreeInput() {
    // Pin 0 is the output, so the inputs begin at 1. Null comes back when each of them is
    // connected.
    for (int i = 1; i < m_pSwitcher->GetPinCount(); ++i)
      if (!m_pSwitcher->GetPin(i)->IsConnected()) return m_pSwitcher->GetPin(i);
    return nullptr;
  }
  // A new graph and switcher, for a table of cases in one test.
  void StartAgain() {
    // The old graph is stopped first, then the references are dropped, so that SetUp can write new
    // pointers into empty members. m_pRenderer still points to the old renderer until AddRenderer
    // is called again.
    TearDown();
    m_sources.clear();
    m_renderer.Release();
    m_settings.Release();
    m_switcher.Release();
    m_graph.Release();
    SetUp();
  }
  void AddRenderer(bool bWatchedAllocator = false) {
    m_pRenderer = new CRecordingRenderer;
    m_renderer = static_cast<IBaseFilter*>(m_pRenderer);
    // This must come before the connection, because the allocator is agreed upon while the pins
    // connect.
    if (bWatchedAllocator) m_pRenderer->OfferWatchedAllocator();
    ASSERT_EQ(S_OK, m_graph->AddFilter(m_renderer, L"renderer"));
    ASSERT_EQ(S_OK, m_graph->ConnectDirect(m_pSwitcher->GetPin(0), &m_pRenderer->m_pin, NULL));
  }
  // Run may answer S_FALSE while filters are still changing state, so success of any kind is
  // accepted.
  void Run() { ASSERT_TRUE(SUCCEEDED(CComQIPtr<IMediaControl>(m_graph)->Run())); }
  // The first sample of a 16-bit source through the switcher, with its times.
  Recorded PassOne(const CMediaType& mt, const std::vector<BYTE>& bytes, REFERENCE_TIME start = 0,
                   REFERENCE_TIME stop = 10000) {
    CPushSource* pSource = AddSource(mt);
    AddRenderer();
    Run();
    // Push delivers on the calling thread, so the sample has reached the renderer when it returns
    // and can be read without waiting.
    EXPECT_EQ(S_OK, pSource->Pin().Push(bytes, &start, &stop));
    const auto samples = m_pRenderer->Samples();
    EXPECT_EQ(1u, samples.size());
    // A failed expectation does not leave the function, so an empty list must not be indexed.
    return samples.empty() ? Recorded() : samples[0];
  }

  // The first member, hence the last destroyed: the COM pointers below are released before it
  // goes.
  ComScope m_com;
  CComPtr<IGraphBuilder> m_graph;
  CAudioSelectorFilter* m_pSwitcher = nullptr;
  CComPtr<IBaseFilter> m_switcher;
  CComPtr<IAudioSelectorSettings> m_settings;
  std::vector<CComPtr<IBaseFilter>> m_sources;
  CRecordingRenderer* m_pRenderer = nullptr;
  CComPtr<IBaseFilter> m_renderer;
};

TEST_F(AudioSwitcherTest, InputsGrowAndTheFirstIsSelected) {
  ASSERT_EQ(2, m_pSwitcher->GetPinCount());
  EXPECT_EQ(CStringW(L"Out"), PinDisplayName(m_pSwitcher->GetPin(0)));
  EXPECT_EQ(CStringW(L"Channel 1"), PinDisplayName(m_pSwitcher->GetPin(1)));
  EXPECT_EQ(nullptr, m_pSwitcher->GetPin(2));
  AddSource(WaveType(WAVE_FORMAT_PCM, 2, 48000, 16));
  // One connection adds one spare input, while the selection stays on the first.
  ASSERT_EQ(3, m_pSwitcher->GetPinCount());
  EXPECT_EQ(CStringW(L"Channel 2"), PinDisplayName(m_pSwitcher->GetPin(2)));
  EXPECT_EQ(m_pSwitcher->GetPin(1), m_pSwitcher->SelectedInput());
}

TEST_F(AudioSwitcherTest, StreamSelectInfoAndEnable) {
  AddSource(WaveType(WAVE_FORMAT_PCM, 2, 48000, 16));
  AddSource(WaveType(WAVE_FORMAT_PCM, 1, 44100, 16));
  CComQIPtr<IAMStreamSelect> pSelect(m_switcher);
  ASSERT_TRUE(pSelect);
  DWORD count = 0;
  EXPECT_EQ(E_POINTER, pSelect->Count(nullptr));
  ASSERT_EQ(S_OK, pSelect->Count(&count));
  // Two, although the switcher has three inputs by now: the spare unconnected one is not a stream.
  EXPECT_EQ(2u, count);
  // Starts at a value that Info must overwrite, so that the zero expected below is really written
  // by it.
  DWORD flags = 99;
  WCHAR* pszName = nullptr;
  AM_MEDIA_TYPE* pmt = nullptr;
  ASSERT_EQ(S_OK, pSelect->Info(1, &pmt, &flags, nullptr, nullptr, &pszName, nullptr, nullptr));
  EXPECT_EQ(0u, flags);
  // One channel tells the second source from the first. Stream indexes start at 0 and pins at 1
  // after the output, so stream 1 is pin 2.
  EXPECT_EQ(1, reinterpret_cast<WAVEFORMATEX*>(pmt->pbFormat)->nChannels);
  DeleteMediaType(pmt);
  ASSERT_NE(nullptr, pszName);
  EXPECT_EQ(CStringW(PinDisplayName(m_pSwitcher->GetPin(2))), CStringW(pszName));
  ::CoTaskMemFree(pszName);
  EXPECT_EQ(E_NOTIMPL, pSelect->Enable(1, 0));
  EXPECT_EQ(E_INVALIDARG, pSelect->Enable(2, AMSTREAMSELECTENABLE_ENABLE));
  EXPECT_EQ(E_INVALIDARG, pSelect->Info(2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  ASSERT_EQ(S_OK, pSelect->Enable(1, AMSTREAMSELECTENABLE_ENABLE));
  ASSERT_EQ(S_OK, pSelect->Info(1, nullptr, &flags, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(static_cast<DWORD>(AMSTREAMSELECTINFO_EXCLUSIVE), flags);
  // The reported input format follows the selection: the newly chosen stream is the mono one.
  EXPECT_EQ(1, m_settings->GetInputChannelCount());
}

TEST_F(AudioSwitcherTest, OutConnectsOnlyToAnAudioRenderer) {
  AddSource(WaveType(WAVE_FORMAT_PCM, 2, 48000, 16));
  CComPtr<IBaseFilter> pVideo;
  ASSERT_EQ(S_OK, pVideo.CoCreateInstance(CLSID_VideoRenderer, NULL, CLSCTX_INPROC_SERVER));
  ASSERT_EQ(S_OK, m_graph->AddFilter(pVideo, L"video"));
  CComPtr<IEnumPins> pPins;
  pVideo->EnumPins(&pPins);
  CComPtr<IPin> pIn;
  pPins->Next(1, &pIn, NULL);
  EXPECT_TRUE(FAILED(m_graph->ConnectDirect(m_pSwitcher->GetPin(0), pIn, NULL)));
}

TEST_F(AudioSwitcherTest, SeekingReachesEveryUpstreamPin) {
  CPushSource* pFirst = AddSource(WaveType(WAVE_FORMAT_PCM, 2, 48000, 16));
  CPushSource* pSecond = AddSource(WaveType(WAVE_FORMAT_PCM, 2, 48000, 16));
  CComQIPtr<IMediaSeeking> pSeeking(static_cast<IPin*>(m_pSwitcher->GetPin(0)));
  ASSERT_TRUE(pSeeking);
  EXPECT_EQ(E_INVALIDARG, pSeeking->SetRate(0.0));
  LONGLONG start = 5000000;
  EXPECT_EQ(S_OK, pSeeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, NULL, AM_SEEKING_NoPositioning));
  // The second source is not selected, but it must be positioned too, or it would go on from the
  // wrong place after a later switch.
  EXPECT_EQ(1, pFirst->Pin().m_nSetPositions);
  EXPECT_EQ(1, pSecond->Pin().m_nSetPositions);
  EXPECT_EQ(5000000, pSecond->Pin().m_lastStart);
  EXPECT_EQ(S_OK, pSeeking->SetRate(2.0));
  // One call and not two: the refused rate of 0.0 was not passed upstream.
  EXPECT_EQ(1, pSecond->Pin().m_nSetRate);
  // The positions go to every input in the time format set: so does the format.
  EXPECT_EQ(S_OK, pSeeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME));
  EXPECT_EQ(1, pFirst->Pin().m_nSetTimeFormat);
  EXPECT_EQ(1, pSecond->Pin().m_nSetTimeFormat);
  CComQIPtr<IMediaPosition> pPosition(static_cast<IPin*>(m_pSwitcher->GetPin(0)));
  ASSERT_TRUE(pPosition);
  EXPECT_EQ(E_INVALIDARG, pPosition->put_Rate(0.0));
}

TEST_F(AudioSwitcherTest, HostileFormatsAreRefused) {
  // Most rows differ from an accepted format in one respect. The last two are accepted: 18
  // channels is the upper limit, where 19 is refused, and tag 0x92 is taken as S/PDIF although it
  // is not PCM.
  struct Case { WORD tag, channels; DWORD rate; WORD bits; HRESULT hr; } cases[] = {
      {WAVE_FORMAT_PCM, 6, 48000, 16, VFW_E_INVALIDMEDIATYPE},
      {WAVE_FORMAT_EXTENSIBLE, 0, 48000, 16, VFW_E_TYPE_NOT_ACCEPTED},
      {WAVE_FORMAT_EXTENSIBLE, 19, 48000, 16, VFW_E_TYPE_NOT_ACCEPTED},
      {WAVE_FORMAT_PCM, 2, 0, 16, VFW_E_TYPE_NOT_ACCEPTED},
      {WAVE_FORMAT_PCM, 2, 48000, 12, VFW_E_TYPE_NOT_ACCEPTED},
      {0x55, 2, 48000, 16, VFW_E_TYPE_NOT_ACCEPTED},
      {WAVE_FORMAT_EXTENSIBLE, 18, 48000, 16, S_OK},
      {0x92, 2, 48000, 16, S_OK},
  };
  for (const Case& c : cases) {
    CMediaType mt = WaveType(c.tag, c.channels, c.rate, c.bits);
    EXPECT_EQ(c.hr, m_pSwitcher->IsInputTypeAccepted(&mt)) << c.tag << " " << c.channels << " " << c.rate;
  }
  CMediaType shortExtensible = WaveType(WAVE_FORMAT_EXTENSIBLE, 6, 48000, 16);
  // Cuts the block to 22 bytes while its tag and cbSize still promise 40, so the channel mask and
  // subformat cannot be read in full. The bytes are copied out first because SetFormat replaces
  // the block they come from.
  const std::vector<BYTE> format(shortExtensible.Format(), shortExtensible.Format() + sizeof(WAVEFORMATEX) + 4);
  shortExtensible.SetFormat(format.data(), static_cast<ULONG>(format.size()));
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, m_pSwitcher->IsInputTypeAccepted(&shortExtensible));
}

TEST_F(AudioSwitcherTest, SixChannelsOntoTwoSpeakers) {
  SpeakerMatrix matrix = {};
  // The first index is the number of input channels less one, the second the output speaker, and
  // the value a bit mask of the input channels that feed it. Here the first speaker takes channel
  // 0 and the second channel 1.
  matrix[5][0] = 0x1;
  matrix[5][1] = 0x2;
  ASSERT_EQ(S_OK, m_settings->SetSpeakerMatrix(true, matrix));
  std::vector<short> frames;
  for (short j = 0; j < 4; ++j)
    for (short c = 0; c < 6; ++c) frames.push_back(static_cast<short>(100 * j + c));
  const Recorded out = PassOne(WaveType(WAVE_FORMAT_EXTENSIBLE, 6, 48000, 16, 0x3F), Samples16(frames));
  ASSERT_TRUE(out.bHasType);
  const auto& wfx = *reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(out.type.Format());
  EXPECT_EQ(WAVE_FORMAT_EXTENSIBLE, wfx.Format.wFormatTag);
  EXPECT_EQ(2, wfx.Format.nChannels);
  // Two speakers are in use, so the output mask has two bits and a frame is 2 * 16 / 8 = 4 bytes;
  // the input's own mask, 0x3F, is still reported through the settings.
  EXPECT_EQ(0x3u, wfx.dwChannelMask);
  EXPECT_EQ(4, wfx.Format.nBlockAlign);
  EXPECT_EQ((std::vector<short>{0, 1, 100, 101, 200, 201, 300, 301}), AsShorts(out.bytes));
  DWORD mask = 0;
  EXPECT_EQ(S_OK, m_settings->GetInputChannelMask(&mask));
  EXPECT_EQ(0x3Fu, mask);
}

TEST_F(AudioSwitcherTest, MixedChannelsSaturate) {
  SpeakerMatrix matrix = {};
  // 0x5 has bits 0 and 2 set, so channels 0 and 2 are added and the 5 in channel 1 is ignored. The
  // sums 60000 and -60000 do not fit 16 bits and must stop at the limits instead of wrapping
  // round.
  matrix[2][0] = 0x5;
  ASSERT_EQ(S_OK, m_settings->SetSpeakerMatrix(true, matrix));
  const Recorded out =
      PassOne(WaveType(WAVE_FORMAT_EXTENSIBLE, 3, 48000, 16, 0x7), Samples16({30000, 5, 30000, -30000, 0, -30000}));
  EXPECT_EQ((std::vector<short>{32767, -32768}), AsShorts(out.bytes));
}

TEST_F(AudioSwitcherTest, MonoOntoSixSpeakersFitsTheOutputBuffer) {
  SpeakerMatrix matrix = {};
  // One channel copied to six speakers makes the output six times the input, 393216 bytes for a
  // block of 65536.
  for (int s = 0; s < 6; ++s) matrix[0][s] = 0x1;
  ASSERT_EQ(S_OK, m_settings->SetSpeakerMatrix(true, matrix));
  CPushSource* pSource = AddSource(WaveType(WAVE_FORMAT_PCM, 1, 44100, 16));
  AddRenderer();
  Run();
  const std::vector<BYTE> block(65536, 0x11);  // a whole input buffer, no times
  ASSERT_EQ(S_OK, pSource->Pin().Push(block, nullptr, nullptr));
  ASSERT_EQ(S_OK, pSource->Pin().Push(block, nullptr, nullptr));
  const auto samples = m_pRenderer->Samples();
  ASSERT_EQ(2u, samples.size());
  EXPECT_EQ(65536u * 6, samples[0].bytes.size());
  EXPECT_EQ(std::vector<BYTE>(65536 * 6, 0x11), samples[0].bytes);
  // Without times they go on from 0 and 1.
  EXPECT_EQ(0, samples[0].start);
  // 65536 bytes of 16-bit mono are 32768 samples, so the second block starts at 7430385 units of
  // 100 ns, about 0.74 s.
  EXPECT_EQ(32768LL * 10000000 / 44100, samples[1].start);
}

// A few bytes stamped as ten seconds, or an hour: the output buffers hold what the input's
// buffers can (65,536 bytes here), not the byte rate times the claimed duration.
TEST_F(AudioSwitcherTest, OutputBuffersAreBoundByTheInputBuffersNotBySampleTimes) {
  // At 192000 bytes a second the claimed times would call for 1.92 MB and 691.2 MB, while the
  // sample holds one stereo frame of 4 bytes.
  for (REFERENCE_TIME duration : {100000000LL, 36000000000LL}) {
    SCOPED_TRACE(duration);
    StartAgain();
    const Recorded out = PassOne(WaveType(WAVE_FORMAT_PCM, 2, 48000, 16), Samples16({1, 2}), 0, duration);
    EXPECT_EQ((std::vector<short>{1, 2}), AsShorts(out.bytes));
    EXPECT_GT(out.bufferSize, 0);
    EXPECT_LE(out.bufferSize, 65536);
  }
}

TEST_F(AudioSwitcherTest, DownsamplingTakesSixteenBitsTo44k) {
  struct Case { WORD bits; DWORD rate; } cases[] = {{16, 44100}, {24, 48000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    StartAgain();
    // Set after StartAgain, because the setting belongs to the switcher that was just created.
    ASSERT_EQ(S_OK, m_settings->SetDownsampling(true));
    EXPECT_TRUE(m_settings->GetDownsampling());
    // A tenth of a second, 4800 stereo frames: 19200 bytes at 16 bits and 28800 at 24. The 24-bit
    // case must keep its 48000 rate even with downsampling switched on.
    const std::vector<BYTE> bytes(4800 * 2 * c.bits / 8, 0);
    const Recorded out = PassOne(WaveType(WAVE_FORMAT_PCM, 2, 48000, c.bits), bytes, 0, 1000000);
    ASSERT_TRUE(out.bHasType);
    EXPECT_EQ(c.rate, WaveOf(out.type).nSamplesPerSec);
    if (c.bits == 16) {
      // 4800 frames at 48000 become 4410 at 44100, of 4 bytes each. The result may be up to ten
      // frames short but not longer.
      EXPECT_LE(out.bytes.size(), 4410u * 4);
      EXPECT_GE(out.bytes.size(), 4400u * 4);
    }
  }
}

TEST_F(AudioSwitcherTest, TimesAreShiftedAndContinued) {
  ASSERT_EQ(S_OK, m_settings->SetTimeShift(2500000));
  EXPECT_EQ(2500000, m_settings->GetTimeShift());
  CPushSource* pSource = AddSource(WaveType(WAVE_FORMAT_PCM, 1, 48000, 16));
  AddRenderer();
  Run();
  REFERENCE_TIME start = 1000000, stop = 1100000;
  // 480 frames at 48000 are 10 ms, or 100000 units, the same as the times given. The first block
  // moves from 1000000 to 3500000; the second has no times and starts where the first ended, with
  // the shift not added a second time.
  const std::vector<BYTE> block(480 * 2, 0);
  ASSERT_EQ(S_OK, pSource->Pin().Push(block, &start, &stop));
  ASSERT_EQ(S_OK, pSource->Pin().Push(block, nullptr, nullptr));
  const auto samples = m_pRenderer->Samples();
  ASSERT_EQ(2u, samples.size());
  EXPECT_EQ(3500000, samples[0].start);
  EXPECT_EQ(3600000, samples[0].stop);
  EXPECT_EQ(3600000, samples[1].start);
  EXPECT_EQ(3700000, samples[1].stop);
}

TEST_F(AudioSwitcherTest, SpdifPassesUnchanged) {
  // Downsampling would apply to 16-bit PCM at 48000, as the test above shows. It is switched on
  // here because resampling would destroy a compressed S/PDIF stream, which has to arrive bit for
  // bit.
  ASSERT_EQ(S_OK, m_settings->SetDownsampling(true));
  std::vector<BYTE> bytes(6144);
  // The pattern changes from byte to byte, so a shifted, swapped or scaled sample does not go
  // unnoticed.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(i * 7);
  const Recorded out = PassOne(WaveType(0x92, 2, 48000, 16), bytes);
  EXPECT_EQ(bytes, out.bytes);
  EXPECT_EQ(0x92, WaveOf(m_pSwitcher->Output()->CurrentMediaType()).wFormatTag);
}

TEST_F(AudioSwitcherTest, AnUnselectedInputBlocksUntilStop) {
  AddSource(WaveType(WAVE_FORMAT_PCM, 1, 48000, 16));
  CPushSource* pSecond = AddSource(WaveType(WAVE_FORMAT_PCM, 1, 48000, 16));
  AddRenderer();
  Run();
  std::atomic<bool> bReturned{false};
  HRESULT hr = E_FAIL;
  // The push needs a thread of its own because it does not return while its input is unselected.
  // hr is a plain variable, read only after join, which makes the write visible.
  std::thread pusher([&] {
    REFERENCE_TIME start = 0, stop = 10000;
    hr = pSecond->Pin().Push(std::vector<BYTE>(96, 0), &start, &stop);
    bReturned = true;
  });
  ::Sleep(200);
  EXPECT_FALSE(bReturned);
  const DWORD t0 = ::GetTickCount();
  // Stop has to release the waiting push; were the join placed before it, the test would hang.
  CComQIPtr<IMediaControl>(m_graph)->Stop();
  pusher.join();
  EXPECT_LT(::GetTickCount() - t0, 1000u);
  EXPECT_NE(S_OK, hr);
  EXPECT_TRUE(m_pRenderer->Samples().empty());
}

// Enable comes from the application's thread: it does not wait for a graph whose renderer has
// not finished pausing, and leaves a paused graph paused.
TEST_F(AudioSwitcherTest, EnableDoesNotWaitForAGraphInTransition) {
  AddSource(WaveType(WAVE_FORMAT_PCM, 1, 48000, 16));
  AddSource(WaveType(WAVE_FORMAT_PCM, 1, 48000, 16));
  AddRenderer();
  m_pRenderer->NeverCue();
  CComQIPtr<IMediaControl> pControl(m_graph);
  ASSERT_TRUE(SUCCEEDED(pControl->Pause()));
  OAFilterState state = State_Stopped;
  // With a timeout of 0 GetState answers at once: the state is Paused, but the renderer that never
  // cues keeps the transition open.
  ASSERT_EQ(VFW_S_STATE_INTERMEDIATE, pControl->GetState(0, &state));
  ASSERT_EQ(State_Paused, state);
  const DWORD t0 = ::GetTickCount();
  ASSERT_EQ(S_OK, CComQIPtr<IAMStreamSelect>(m_switcher)->Enable(1, AMSTREAMSELECTENABLE_ENABLE));
  EXPECT_LT(::GetTickCount() - t0, 500u);
  EXPECT_EQ(m_pSwitcher->GetPin(2), m_pSwitcher->SelectedInput());
  // The return value is not looked at, since the transition is still unfinished; what matters is
  // that Enable neither ran nor stopped the graph.
  pControl->GetState(0, &state);
  EXPECT_EQ(State_Paused, state);
}

// The old input's sample is under way when the swap comes: it waits for a buffer, all of them
// kept by the renderer. The swap lets it end inside its flush, so that nothing of the old input
// reaches the renderer after the new input's samples have begun.
TEST_F(AudioSwitcherTest, ASwapEndsTheOldInputsSampleInFlightFirst) {
  CPushSource* pFirst = AddSource(WaveType(WAVE_FORMAT_PCM, 1, 48000, 16));
  CPushSource* pSecond = AddSource(WaveType(WAVE_FORMAT_PCM, 1, 48000, 16));
  AddRenderer(true);
  m_pRenderer->KeepSamples();
  Run();
  std::atomic<bool> bStop{false};
  HRESULT hrLast = E_UNEXPECTED;
  std::thread first([&] {
    // Feeds the selected input until no buffer is left, at which point Push waits inside the
    // switcher.
    for (REFERENCE_TIME t = 0; !bStop; t += 10000) {
      REFERENCE_TIME stop = t + 10000;
      hrLast = pFirst->Pin().Push(std::vector<BYTE>(960, 0x11), &t, &stop);
      if (hrLast != S_OK) break;
    }
  });
  // From here the first thread is known to be waiting for a buffer, so the swap really meets a
  // sample in flight. The flag is set now so that the loop does not start another push afterwards.
  ASSERT_TRUE(m_pRenderer->Watched()->WaitUntilStarved());
  bStop = true;
  const size_t nBefore = m_pRenderer->Samples().size();
  EXPECT_EQ(S_OK, CComQIPtr<IAMStreamSelect>(m_switcher)->Enable(1, AMSTREAMSELECTENABLE_ENABLE));
  // The buffers go back only after the swap, so Enable must have succeeded without their help. The
  // pending push must end with something other than S_OK and deliver nothing.
  m_pRenderer->GiveBackSamples();
  first.join();
  EXPECT_NE(S_OK, hrLast);
  REFERENCE_TIME start = 0, stop = 10000;
  ASSERT_EQ(S_OK, pSecond->Pin().Push(std::vector<BYTE>(960, 0x22), &start, &stop));
  const std::vector<Recorded> samples = m_pRenderer->Samples();
  // Exactly one sample more, the new input's. The fill bytes 0x11 and 0x22 tell which source a
  // sample came from.
  ASSERT_EQ(nBefore + 1, samples.size());
  for (size_t i = 0; i < nBefore; ++i) EXPECT_EQ(0x11, samples[i].bytes.at(0)) << i;
  EXPECT_EQ(0x22, samples.back().bytes.at(0));
}

TEST_F(AudioSwitcherTest, AThousandEnablesWhileRunning) {
  CPushSource* pFirst = AddSource(WaveType(WAVE_FORMAT_PCM, 1, 48000, 16));
  CPushSource* pSecond = AddSource(WaveType(WAVE_FORMAT_PCM, 1, 48000, 16));
  AddRenderer();
  Run();
  std::atomic<bool> bStop{false};
  auto feed = [&](CPushSource* pSource) {
    for (REFERENCE_TIME t = 0; !bStop; t += 10000) {
      REFERENCE_TIME stop = t + 10000;
      // The result is ignored, because a push may fail when a swap or the final stop cuts it
      // short, and the feeder is meant to carry on.
      pSource->Pin().Push(std::vector<BYTE>(960, 1), &t, &stop);
    }
  };
  std::thread a(feed, pFirst), b(feed, pSecond);
  CComQIPtr<IAMStreamSelect> pSelect(m_switcher);
  // The first call selects the input that is already selected; from then on each call swaps while
  // both feeders are pushing.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(S_OK, pSelect->Enable(i % 2, AMSTREAMSELECTENABLE_ENABLE));
  // The flag comes first, so that a feeder whose push is released by Stop leaves its loop. Joining
  // before Stop could hang on the feeder whose input is not selected.
  bStop = true;
  CComQIPtr<IMediaControl>(m_graph)->Stop();
  a.join();
  b.join();
  EXPECT_FALSE(m_pRenderer->Samples().empty());
}

}  // namespace
