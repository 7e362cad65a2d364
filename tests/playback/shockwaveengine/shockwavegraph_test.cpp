#include "playback/shockwaveengine/shockwavegraph.h"

#include <gtest/gtest.h>
#include <mmsystem.h>

#include <memory>

#include "comsupport/comptr.h"
#include "standins/flashstandin.h"

namespace {

using DSObjects::CShockwaveGraph;

// A top-level owner on the test display, standing for the media pane.
class ShockwaveGraphTest : public ::testing::Test {
protected:
  void SetUp() override {
    // SUCCEEDED rather than S_OK, because CoInitialize answers S_FALSE when COM is already up on
    // this thread, and that call still needs its CoUninitialize.
    ASSERT_TRUE(SUCCEEDED(::CoInitialize(NULL)));
    m_hOwner = ::CreateWindowExA(0, "STATIC", "pane", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 320, 240, NULL,
                                 NULL, NULL, NULL);
    ASSERT_TRUE(m_hOwner != NULL);
  }
  void TearDown() override {
    // The graph goes first, while its owner window and COM still exist. Left to the member's
    // destructor, it would be released after CoUninitialize.
    m_spGraph.Release();
    m_registration.reset();
    ::DestroyWindow(m_hOwner);
    ::CoUninitialize();
  }

  // The stand-in control registered, a graph made over it and a movie loaded.
  void OpenWithStandIn(bool bHoldLoading = false) {
    // Registration has to come before the graph, whose constructor creates the control and reports
    // E_FAIL when it finds none.
    m_registration = std::make_unique<CStandInRegistration>(CLSID_ShockwaveFlash, [] {
      return new CFlashStandIn;
    });
    ASSERT_TRUE(m_registration->Registered());
    HRESULT hr = E_UNEXPECTED;
    m_spGraph = new CShockwaveGraph(m_hOwner, &hr);
    ASSERT_EQ(S_OK, hr);
    // A borrowed pointer: it is valid only as long as the graph keeps the control alive.
    m_pControl = CFlashStandIn::Last();
    ASSERT_TRUE(m_pControl != NULL);
    m_pControl->m_bHoldLoading = bHoldLoading;
    ASSERT_EQ(S_OK, m_spGraph->RenderFile(L"http://example.com/movie.swf", NULL));
  }

  // mingw's dshow headers declare no __uuidof for these interfaces: the id goes with the type.
  template <class T, const IID* piid>
  CComQIPtr<T, piid> Graph() {
    // The result holds its own reference on the graph. Tests keep it in locals, which are gone
    // before TearDown releases the graph.
    return CComQIPtr<T, piid>(m_spGraph.p);
  }

  HWND m_hOwner = NULL;
  std::unique_ptr<CStandInRegistration> m_registration;
  CComPtr<IGraphBuilder> m_spGraph;
  CFlashStandIn* m_pControl = NULL;
};

TEST_F(ShockwaveGraphTest, WithoutTheControlConstructionFails) {
  // Starts as success, so the E_FAIL below can only have come from the constructor.
  HRESULT hr = S_OK;
  CComPtr<IGraphBuilder> spGraph(new CShockwaveGraph(m_hOwner, &hr));
  EXPECT_EQ(E_FAIL, hr);
  // The player window is there but holds no control.
  HWND hPlayer = ::GetWindow(m_hOwner, GW_CHILD);
  ASSERT_TRUE(hPlayer != NULL);
  EXPECT_EQ(static_cast<HWND>(NULL), ::GetWindow(hPlayer, GW_CHILD));
  spGraph.Release();
  EXPECT_EQ(static_cast<HWND>(NULL), ::GetWindow(m_hOwner, GW_CHILD));
}

TEST_F(ShockwaveGraphTest, HostsTheControlInAPlayerWindowAndLoadsTheMovieIntoLayerZero) {
  OpenWithStandIn();
  EXPECT_EQ(L"http://example.com/movie.swf", m_pControl->m_strMovie);
  EXPECT_EQ(0, m_pControl->m_nLayer);
  HWND hPlayer = ::GetWindow(m_hOwner, GW_CHILD);
  ASSERT_TRUE(hPlayer != NULL);
  // The mask drops the low word, which holds styles particular to a window class, and compares the
  // general WS_ styles only.
  EXPECT_EQ(0x56000000u, static_cast<DWORD>(::GetWindowLongPtrA(hPlayer, GWL_STYLE)) & 0xFFFF0000u);
  EXPECT_EQ(m_pControl->m_hWnd, ::GetWindow(hPlayer, GW_CHILD));
  EXPECT_EQ(0, ::GetDlgCtrlID(m_pControl->m_hWnd));
  CComQIPtr<IGraphEngine> spEngine(m_spGraph.p);
  ASSERT_TRUE(spEngine != NULL);
  EXPECT_EQ(MediaEngineShockwave, spEngine->QueryEngineKind());
  // This reference has to go first, or the release of m_spGraph below would not be the last one
  // and the windows would stay.
  spEngine.Release();
  // Released, the graph takes the control's window and its own with it.
  m_spGraph.Release();
  EXPECT_EQ(static_cast<HWND>(NULL), ::GetWindow(m_hOwner, GW_CHILD));
}

TEST_F(ShockwaveGraphTest, RunPauseStopCallTheControlOnlyWhenTheStateAsksForIt) {
  OpenWithStandIn();
  auto spControl = Graph<IMediaControl, &IID_IMediaControl>();
  // Forgets the calls made while loading, so the counts below belong to Run, Pause and Stop alone.
  m_pControl->ClearCalls();
  EXPECT_EQ(S_OK, spControl->Run());
  EXPECT_EQ(S_OK, spControl->Run());
  // The loaded movie was already playing, yet the first Run still calls Play. Only the second,
  // with the graph itself running, is left out.
  EXPECT_EQ(1, m_pControl->CountCalls(CFlashStandIn::kPlay));
  EXPECT_EQ(S_OK, spControl->Pause());
  EXPECT_EQ(S_OK, spControl->Pause());
  EXPECT_EQ(1, m_pControl->CountCalls(CFlashStandIn::kStopPlay));
  // No filter state has the value -1, so the check proves that GetState wrote its result.
  OAFilterState state = -1;
  EXPECT_EQ(S_OK, spControl->GetState(0, &state));
  EXPECT_EQ(State_Paused, state);
  EXPECT_EQ(S_OK, spControl->Stop());
  // Stop after Pause calls StopPlay once more, which makes two in all, although the movie already
  // stands still.
  EXPECT_EQ(2, m_pControl->CountCalls(CFlashStandIn::kStopPlay));
  EXPECT_EQ(S_OK, spControl->GetState(0, &state));
  EXPECT_EQ(State_Stopped, state);
  EXPECT_EQ(E_POINTER, spControl->GetState(0, NULL));
}

TEST_F(ShockwaveGraphTest, GetStateFollowsTheMovieStartingAndEndingByItself) {
  OpenWithStandIn();
  auto spControl = Graph<IMediaControl, &IID_IMediaControl>();
  OAFilterState state = -1;
  // The control started the loaded movie of its own accord.
  EXPECT_EQ(S_OK, spControl->GetState(0, &state));
  EXPECT_EQ(State_Running, state);
  m_pControl->m_bPlaying = false;  // the movie has ended
  EXPECT_EQ(S_OK, spControl->GetState(0, &state));
  // Stopped and not paused, since nobody called Pause on the graph.
  EXPECT_EQ(State_Stopped, state);
}

TEST_F(ShockwaveGraphTest, ControlFailuresBecomeEFail) {
  OpenWithStandIn();
  // Set only now, because construction and the first load must succeed to give a graph to test.
  m_pControl->m_bFailCalls = true;
  auto spControl = Graph<IMediaControl, &IID_IMediaControl>();
  auto spSeeking = Graph<IMediaSeeking, &IID_IMediaSeeking>();
  OAFilterState state;
  LONGLONG llValue = 0;
  LONGLONG llTotal = 0;
  EXPECT_EQ(E_FAIL, m_spGraph->RenderFile(L"a.swf", NULL));
  EXPECT_EQ(E_FAIL, spControl->Run());
  EXPECT_EQ(E_FAIL, spControl->Stop());
  EXPECT_EQ(E_FAIL, spControl->GetState(0, &state));
  EXPECT_EQ(E_FAIL, spSeeking->GetDuration(&llValue));
  EXPECT_EQ(E_FAIL, spSeeking->GetCurrentPosition(&llValue));
  // A plain absolute position, so that the failure comes from the control and not from a refused
  // argument.
  llValue = 5;
  EXPECT_EQ(E_FAIL, spSeeking->SetPositions(&llValue, AM_SEEKING_AbsolutePositioning, NULL, 0));
  auto spProgress = Graph<IAMOpenProgress, &IID_IAMOpenProgress>();
  EXPECT_EQ(E_FAIL, spProgress->QueryProgress(&llTotal, &llValue));
}

TEST_F(ShockwaveGraphTest, PositionsAreFramesAndReadOnlyOnceTheMovieHasLoaded) {
  OpenWithStandIn(true);
  auto spSeeking = Graph<IMediaSeeking, &IID_IMediaSeeking>();
  GUID format = GUID_NULL;
  EXPECT_EQ(S_OK, spSeeking->GetTimeFormat(&format));
  EXPECT_EQ(TIME_FORMAT_FRAME, format);
  EXPECT_EQ(S_OK, spSeeking->IsFormatSupported(&TIME_FORMAT_FRAME));
  EXPECT_EQ(S_FALSE, spSeeking->IsFormatSupported(&TIME_FORMAT_MEDIA_TIME));
  EXPECT_EQ(E_INVALIDARG, spSeeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME));

  // The control already has a frame and a total of 120 to tell, but both must read as 0 while the
  // ready state is 3.
  m_pControl->m_nFrame = 7;
  LONGLONG llDuration = -1, llPosition = -1, llTotal = 0, llDone = 0;
  EXPECT_EQ(S_OK, spSeeking->GetDuration(&llDuration));
  EXPECT_EQ(0, llDuration);
  EXPECT_EQ(S_OK, spSeeking->GetCurrentPosition(&llPosition));
  EXPECT_EQ(0, llPosition);
  auto spProgress = Graph<IAMOpenProgress, &IID_IAMOpenProgress>();
  EXPECT_EQ(S_OK, spProgress->QueryProgress(&llTotal, &llDone));
  EXPECT_EQ(100, llTotal);
  EXPECT_EQ(40, llDone);

  // The same movie becomes loaded without a new RenderFile, and the same two calls now pass on 120
  // and 7.
  m_pControl->m_nReadyState = 4;
  EXPECT_EQ(S_OK, spSeeking->GetDuration(&llDuration));
  EXPECT_EQ(120, llDuration);
  EXPECT_EQ(S_OK, spSeeking->GetCurrentPosition(&llPosition));
  EXPECT_EQ(7, llPosition);
}

TEST_F(ShockwaveGraphTest, SeekingSetsTheFrameAndKeepsThePlayStateOfTheGraph) {
  OpenWithStandIn();
  auto spControl = Graph<IMediaControl, &IID_IMediaControl>();
  auto spSeeking = Graph<IMediaSeeking, &IID_IMediaSeeking>();
  LONGLONG llFrame = 10;
  EXPECT_EQ(E_INVALIDARG, spSeeking->SetPositions(&llFrame, AM_SEEKING_RelativePositioning, NULL, 0));
  // The refused relative seek must not have reached the control.
  EXPECT_EQ(0, m_pControl->m_nFrame);

  // Running on a movie that had stopped: restarted at frame 10.
  ASSERT_EQ(S_OK, spControl->Run());
  m_pControl->m_bPlaying = false;
  EXPECT_EQ(S_OK, spSeeking->SetPositions(&llFrame, AM_SEEKING_AbsolutePositioning, NULL, 0));
  EXPECT_EQ(10, m_pControl->m_nFrame);
  EXPECT_TRUE(m_pControl->m_bPlaying);
  // The seek also puts the control's property kSeekDone, which nothing else here sets.
  EXPECT_EQ(1, m_pControl->m_nSeekDone);

  // Paused on a playing movie: stopped there. Only the low 32 bits are a frame.
  ASSERT_EQ(S_OK, spControl->Pause());
  m_pControl->m_bPlaying = true;
  // 4294967299 in full; cut to 32 bits it leaves 3.
  llFrame = (1LL << 32) + 3;
  EXPECT_EQ(S_OK, spSeeking->SetPositions(&llFrame, AM_SEEKING_AbsolutePositioning, NULL, 0));
  EXPECT_EQ(3, m_pControl->m_nFrame);
  EXPECT_FALSE(m_pControl->m_bPlaying);
}

TEST_F(ShockwaveGraphTest, VideoSizeAndWindowPlacement) {
  OpenWithStandIn();
  auto spVideo = Graph<IBasicVideo, &IID_IBasicVideo>();
  auto spWindow = Graph<IVideoWindow, &IID_IVideoWindow>();
  auto spEvents = Graph<IMediaEventEx, &IID_IMediaEventEx>();
  ASSERT_EQ(S_OK, spEvents->SetNotifyWindow(reinterpret_cast<OAHWND>(m_hOwner), WM_APP, 0));

  // Before the pane places the player window: a default size, and two audio channels announced.
  LONG nWidth = 0, nHeight = 0;
  EXPECT_EQ(S_OK, spVideo->GetVideoSize(&nWidth, &nHeight));
  EXPECT_EQ(384, nWidth);
  EXPECT_EQ(288, nHeight);
  LONG lCode = 0;
  LONG_PTR lParam1 = 0, lParam2 = 0;
  // A timeout of 0 does not wait, so the event must already be in the queue when GetVideoSize has
  // returned.
  ASSERT_EQ(S_OK, spEvents->GetEvent(&lCode, &lParam1, &lParam2, 0));
  EXPECT_EQ(EC_ENGINE_AUDIO_CHANNELS, lCode);
  EXPECT_EQ(2, lParam1);
  EXPECT_EQ(E_POINTER, spVideo->GetVideoSize(&nWidth, NULL));

  EXPECT_EQ(S_OK, spVideo->SetDestinationPosition(0, 0, 200, 150));
  // The right and bottom edges follow as 60 + 200 = 260 and 45 + 150 = 195. The control fills the
  // player window from its own origin.
  EXPECT_EQ(S_OK, spWindow->SetWindowPosition(60, 45, 200, 150));
  HWND hPlayer = ::GetWindow(m_hOwner, GW_CHILD);
  RECT rc;
  ::GetWindowRect(hPlayer, &rc);
  ::MapWindowPoints(NULL, m_hOwner, reinterpret_cast<LPPOINT>(&rc), 2);
  EXPECT_EQ(60, rc.left);
  EXPECT_EQ(45, rc.top);
  EXPECT_EQ(260, rc.right);
  EXPECT_EQ(195, rc.bottom);
  ::GetWindowRect(m_pControl->m_hWnd, &rc);
  ::MapWindowPoints(NULL, hPlayer, reinterpret_cast<LPPOINT>(&rc), 2);
  EXPECT_EQ(0, rc.left);
  EXPECT_EQ(0, rc.top);
  EXPECT_EQ(200, rc.right);
  EXPECT_EQ(150, rc.bottom);
  // From now on the size is that of the placed window and no longer the default.
  EXPECT_EQ(S_OK, spVideo->GetVideoSize(&nWidth, &nHeight));
  EXPECT_EQ(200, nWidth);
  EXPECT_EQ(150, nHeight);

  LONG bVisible = 0;
  EXPECT_EQ(S_OK, spWindow->get_Visible(&bVisible));
  EXPECT_EQ(OATRUE, bVisible);
  // OATRUE is -1, so 1 counts as false for get_Visible, while the window itself stays on screen.
  EXPECT_EQ(S_OK, spWindow->put_Visible(1));  // only OATRUE shows
  EXPECT_EQ(S_OK, spWindow->get_Visible(&bVisible));
  EXPECT_EQ(OAFALSE, bVisible);
  EXPECT_TRUE(::IsWindowVisible(hPlayer));
  // With the flag true again, hiding the window directly shows that get_Visible also looks at the
  // window.
  EXPECT_EQ(S_OK, spWindow->put_Visible(OATRUE));
  ::ShowWindow(hPlayer, SW_HIDE);
  EXPECT_EQ(S_OK, spWindow->get_Visible(&bVisible));
  EXPECT_EQ(OAFALSE, bVisible);
  EXPECT_EQ(E_POINTER, spWindow->get_Visible(NULL));
}

// Going up, -5000 gives a tenth of 65535, which is 6553 or 0x1999, in both channel halves; -10000
// and below are silence, and values above 0 are full level. The way back fits 5000 * log10 of a
// whole percentage, cut towards zero: 99 percent gives -21, 9 percent -5228, and 49 percent, the
// mean of one full and one silent channel, -1549. A round trip therefore does not return the
// volume it began with.
TEST(ShockwaveVolume, WaveOutLevelsFromVolumesAndBack) {
  const struct {
    LONG lVolume;
    DWORD dwLevel;
  } kToLevel[] = {{0, 0xFFFFFFFF}, {-5000, 0x19991999}, {-10000, 0}, {-20000, 0}, {500, 0xFFFFFFFF}};
  for (const auto& c : kToLevel)
    EXPECT_EQ(c.dwLevel, CShockwaveGraph::WaveOutLevelFromVolume(c.lVolume)) << c.lVolume;
  const struct {
    DWORD dwLevel;
    LONG lVolume;
  } kToVolume[] = {{0xFFFFFFFF, -21}, {0, -10000}, {0x00000290, -10000}, {0x19991999, -5228}, {0x0000FFFF, -1549}};
  for (const auto& c : kToVolume)
    EXPECT_EQ(c.lVolume, CShockwaveGraph::VolumeFromWaveOutLevel(c.dwLevel)) << std::hex << c.dwLevel;
}

// The graph has no volume of its own: it sets and reads the system's wave-out device.
TEST_F(ShockwaveGraphTest, VolumeGoesToWaveOutDeviceZero) {
  ASSERT_GT(::waveOutGetNumDevs(), 0u) << "the test run provides a null sound device";
  OpenWithStandIn();
  auto spAudio = Graph<IBasicAudio, &IID_IBasicAudio>();
  DWORD dwSaved = 0;
  ::waveOutGetVolume(reinterpret_cast<HWAVEOUT>(0), &dwSaved);
  // Writing back the level just read changes nothing, but tells whether the device can set one at
  // all.
  if (::waveOutSetVolume(reinterpret_cast<HWAVEOUT>(0), dwSaved) != MMSYSERR_NOERROR)
    GTEST_SKIP() << "this sound device has no volume to set";
  // EXPECT and not ASSERT from here on, so that a failure still reaches the last line, which
  // restores the device's level.
  EXPECT_EQ(S_OK, spAudio->put_Volume(-5000));
  DWORD dwLevel = 0;
  ::waveOutGetVolume(reinterpret_cast<HWAVEOUT>(0), &dwLevel);
  EXPECT_EQ(0x19991999u, dwLevel);
  LONG lVolume = 0;
  EXPECT_EQ(S_OK, spAudio->get_Volume(&lVolume));
  EXPECT_EQ(-5228, lVolume);
  EXPECT_EQ(E_POINTER, spAudio->get_Volume(NULL));
  ::waveOutSetVolume(reinterpret_cast<HWAVEOUT>(0), dwSaved);
}

}  // namespace
