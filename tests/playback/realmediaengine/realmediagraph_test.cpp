#include "playback/realmediaengine/realmediagraph.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "playback/presenters/allocatorpresenter.h"
#include "playback/presenters/dx7allocatorpresenter.h"
#include "tests/playback/presenters/d3d7testdevice.h"
#include "tests/playback/realmediaengine/rmengine_support.h"

namespace {

using DSObjects::CRealMediaGraph;

// From the WM_APP range, which Windows leaves to applications, so PumpUntil can tell the graph's
// notices from system messages.
const UINT kGraphNotify = WM_APP + 7;
const LONGLONG kUnitsPerMs = 10000;
const RECT kWindow = {0, 0, 240, 180};
const RECT kVideo = {20, 15, 220, 165};

// The presenter's video surface, where the engine's frames land before they are presented.
struct PresenterProbe : DSObjects::CDX7AllocatorPresenter {
  static IDirectDrawSurface7* VideoSurface(ISubPicAllocatorPresenter* pAP) {
    // Both casts are unchecked, so the pointer must come from a graph whose presenter really is a
    // CDX7AllocatorPresenter.
    auto* pImpl = static_cast<ISubPicAllocatorPresenterImpl*>(pAP);
    auto* pPresenter = static_cast<DSObjects::CDX7AllocatorPresenter*>(pImpl);
    // Naming the member through the derived struct satisfies the access check for a protected
    // member, and the resulting member pointer still applies to the base object. No PresenterProbe
    // object has to exist.
    return pPresenter->*(&PresenterProbe::m_pVideoSurface);
  }
};

// A property set with nothing in it.
class EmptyValues : public IRMAValues {
public:
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
    *ppv = NULL;
    return E_NOINTERFACE;
  }
  // Fixed reference counts: the object lives on the test's stack, so a Release from the code under
  // test must not delete it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP SetPropertyULONG32(const char*, ULONG) override { return E_FAIL; }
  STDMETHODIMP GetPropertyULONG32(const char*, ULONG&) override { return E_FAIL; }
  STDMETHODIMP SetPropertyCString(const char*, IRMABuffer*) override { return E_FAIL; }
  STDMETHODIMP GetPropertyCString(const char*, IRMABuffer*&) override { return E_FAIL; }
};

// One drained graph event. The second parameter is not kept, since the checks here look at the
// code and the first parameter.
struct Event {
  long code;
  LONG_PTR param1;
};

class RealMediaGraphTest : public ::testing::Test {
protected:
  // The assertions leave SetUp at the first failure, and gtest then skips the test body, so the
  // tests can rely on the registry root, the engine and the pane.
  void SetUp() override {
    ASSERT_TRUE(m_root.Ready()) << "no registry view of the test's own";
    ASSERT_TRUE(m_engine.Loaded()) << "no engine stand-in at " << StandInEngineFolder();
    m_hTop = ::CreateWindowExA(0, "STATIC", "panel", WS_POPUP | WS_VISIBLE, 100, 80, 400, 300, NULL, NULL,
                               ::GetModuleHandleA(NULL), NULL);
    m_hPane = ::CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 40, 30, 240, 180, m_hTop, NULL,
                                ::GetModuleHandleA(NULL), NULL);
    // Checks both windows at once: a WS_CHILD window cannot be created without a parent, so a
    // failed top window leaves the pane null too.
    ASSERT_TRUE(m_hPane);
  }
  // The graph was built on the pane, so it lets go first; destroying the top window then takes the
  // child pane with it.
  void TearDown() override {
    m_pGraph.Release();
    ::DestroyWindow(m_hTop);
  }

  // Builds a graph and returns the constructor's result. The object exists even when that result
  // is a failure, which lets a test question a graph without an engine. The reference taken by
  // QueryInterface is the one that keeps it alive, so m_pGraph must be empty on entry and
  // releasing it ends the graph.
  HRESULT MakeGraph(bool bWindowless) {
    HRESULT hr = S_OK;
    auto* pGraph = new CRealMediaGraph(m_hPane, bWindowless, m_settings, &hr);
    EXPECT_EQ(S_OK, pGraph->QueryInterface(IID_IGraphBuilder, reinterpret_cast<void**>(&m_pGraph)));
    return hr;
  }
  template <class I>
  CComPtr<I> Face(REFIID riid) {
    CComPtr<I> p;
    // An EXPECT, because gtest's ASSERT macros return without a value and so cannot stand in a
    // function that returns one. The returned pointer owns its reference; used as a temporary, it
    // gives that up at the end of the statement.
    EXPECT_EQ(S_OK, m_pGraph->QueryInterface(riid, reinterpret_cast<void**>(&p)));
    return p;
  }
  // Pumps this thread's messages (the engine's clock runs on them) until done() or the time is up.
  // The stand-in's clock is a 20 ms thread timer, whose ticks a loaded machine delays by seconds:
  // the bound is generous, since a passing wait ends as soon as done() holds.
  bool PumpUntil(const std::function<bool()>& done, DWORD ms = 20000) {
    // Works in rounds: drain the queue, test the condition and the deadline, then sleep briefly.
    // The deadline is looked at between rounds, not between messages.
    for (DWORD end = ::GetTickCount() + ms;;) {
      MSG msg;
      // Asked after each message: on a busy machine one batch can hold every tick of the clip,
      // which ends (and rewinds) after twenty.
      while (::PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        // Notices are counted as they leave the queue. Dispatching still matters for other
        // messages, because a thread timer's callback runs from DispatchMessage and the clock
        // would stand still without it.
        if (msg.message == kGraphNotify) ++m_notices;
        ::DispatchMessageA(&msg);
        if (done()) return true;
      }
      // Covers an empty queue, where the inner loop never asks: a condition that already holds
      // ends the wait at once.
      if (done()) return true;
      if (::GetTickCount() > end) return false;
      ::Sleep(5);
    }
  }
  // Empties the graph's event queue without waiting. Events are consumed, so a second call returns
  // just what came since; tests use that both to discard old events and to collect new ones.
  std::vector<Event> TakeEvents() {
    std::vector<Event> events;
    CComPtr<IMediaEventEx> pEvents = Face<IMediaEventEx>(IID_IMediaEventEx);
    long code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    // A timeout of 0 makes GetEvent return at once, with something other than S_OK when the queue
    // is empty, and that ends the loop.
    while (pEvents->GetEvent(&code, &p1, &p2, 0) == S_OK) {
      events.push_back(Event{code, p1});
      if (code != EC_ENGINE_ERROR_TEXT) pEvents->FreeEventParams(code, p1, p2);
    }
    return events;
  }
  // Needs code and first parameter to match in the same event; HasCode below ignores the
  // parameter.
  static bool Has(const std::vector<Event>& events, long code, LONG_PTR param1) {
    for (const Event& e : events)
      if (e.code == code && e.param1 == param1) return true;
    return false;
  }
  static bool HasCode(const std::vector<Event>& events, long code) {
    for (const Event& e : events)
      if (e.code == code) return true;
    return false;
  }
  LONGLONG Position() {
    // Starts at -1, which is no valid position, so a call that fails to write the value cannot
    // pass for a clip at its start.
    LONGLONG position = -1;
    EXPECT_EQ(S_OK, Face<IMediaSeeking>(IID_IMediaSeeking)->GetCurrentPosition(&position));
    return position;
  }
  OAFilterState State() {
    OAFilterState state = -1;
    EXPECT_EQ(S_OK, Face<IMediaControl>(IID_IMediaControl)->GetState(0, &state));
    return state;
  }
  void Listen() {
    CComPtr<IMediaEventEx> pEvents = Face<IMediaEventEx>(IID_IMediaEventEx);
    // The graph posts its notices to the top window, which belongs to this thread, so PumpUntil
    // finds them. The call needs a graph, hence Listen comes after MakeGraph.
    ASSERT_EQ(S_OK, pEvents->SetNotifyWindow(reinterpret_cast<OAHWND>(m_hTop), kGraphNotify, 77));
  }

  // Members are destroyed in reverse order, so the graph pointer goes before the engine, and the
  // engine before the registry root.
  TestClassesRoot m_root;
  StandInEngine m_engine;
  CPlayerSettings m_settings;
  HWND m_hTop = NULL, m_hPane = NULL;
  CComPtr<IGraphBuilder> m_pGraph;
  int m_notices = 0;
};

// The entries of a NUL-separated list that ends in an empty one.
std::set<std::string> Entries(const char* list, ULONG bytes) {
  std::set<std::string> entries;
  // Stops at the empty entry or at the byte count, whichever comes first. For "a=1\0b=2\0\0" with
  // 9 bytes, entries start at 0 and 4, and the NUL at 8 ends the loop. The set makes the
  // comparison independent of order.
  for (ULONG at = 0; at < bytes && list[at] != '\0';) {
    std::string entry(list + at);
    at += static_cast<ULONG>(entry.size()) + 1;
    entries.insert(entry);
  }
  return entries;
}

TEST_F(RealMediaGraphTest, LoadsTheEngineAndHooksItsSinksUntilReleased) {
  const std::string folder = StandInEngineFolder();
  ASSERT_TRUE(m_root.SetEngineFolder(folder));
  ASSERT_TRUE(m_root.SetPreference("DT_Codecs", "C:\\Real\\Codecs\\"));
  ASSERT_TRUE(m_root.SetPreference("DT_Plugins", "C:\\Real\\Plugins\\"));
  // A preference without a default value must leave no trace: the expected set below has no entry
  // for it.
  ASSERT_TRUE(m_root.AddPreferenceWithoutDefault("Volume"));
  ASSERT_EQ(S_OK, MakeGraph(true));

  // A reference to the live record, not a copy, so the same fields can be read again after the
  // release.
  const RMStandInRecord& r = m_engine.Record();
  const std::set<std::string> expected = {"DT_Codecs=C:\\Real\\Codecs\\", "DT_Common=" + folder,
                                          "DT_Plugins=C:\\Real\\Plugins\\"};
  EXPECT_EQ(expected, Entries(r.accessPaths, r.accessPathsBytes));
  ASSERT_GE(r.accessPathsBytes, 2u);
  // The last byte is the empty entry's NUL, so the byte before it must be the NUL that closes the
  // last real entry.
  EXPECT_EQ('\0', r.accessPaths[r.accessPathsBytes - 2]) << "the list ends in an empty entry";
  EXPECT_EQ(300u, r.audioSetting);
  EXPECT_TRUE(r.postMixHooked);
  EXPECT_TRUE(r.errorSinkAdded);
  EXPECT_EQ(0, r.errorSinkLow);
  EXPECT_EQ(6, r.errorSinkHigh);
  EXPECT_EQ(1, r.adviseSinks);
  EXPECT_TRUE(r.clientContextSet);
  EXPECT_EQ(1, r.livePlayers);
  EXPECT_EQ(MediaEngineRealMedia, Face<IGraphEngine>(IID_IGraphEngine)->QueryEngineKind());

  // Drops the last reference, as the temporaries from Face are already gone. The checks below
  // mirror those above: each hook set on the engine has to be taken back.
  m_pGraph.Release();
  EXPECT_EQ(0, r.livePlayers);
  EXPECT_EQ(0, r.adviseSinks);
  EXPECT_FALSE(r.errorSinkAdded);
  EXPECT_FALSE(r.postMixHooked);
  EXPECT_FALSE(r.clientContextSet);
}

TEST_F(RealMediaGraphTest, WithoutTheEngineTheGraphFailsAndAnswersNothing) {
  // The order matters: the case without a folder has to run first, because the later ones write a
  // folder into the registry that stays there.
  struct Case {
    const char* name;
    std::string folder;  // empty: no folder in the registry
  } cases[] = {
      {"no engine folder", ""},
      {"a folder without the engine", "C:\\nowhere\\"},
      {"a folder longer than the engine's buffer", "C:\\" + std::string(300, 'a') + "\\"},
  };
  for (const Case& c : cases) {
    if (!c.folder.empty()) {
      ASSERT_TRUE(m_root.SetEngineFolder(c.folder));
    }
    // Construction fails, yet the object still answers QueryInterface for its own interfaces.
    // Engine calls then return E_UNEXPECTED, while moving the video window is accepted and does
    // nothing visible to the engine.
    EXPECT_EQ(E_FAIL, MakeGraph(true)) << c.name;
    ASSERT_TRUE(m_pGraph) << c.name;
    CComPtr<ISubPicAllocatorPresenter> pAP;
    EXPECT_EQ(E_NOINTERFACE, m_pGraph->QueryInterface(IID_ISubPicAllocatorPresenter, reinterpret_cast<void**>(&pAP)));
    EXPECT_EQ(E_UNEXPECTED, Face<IMediaControl>(IID_IMediaControl)->Run()) << c.name;
    EXPECT_EQ(E_UNEXPECTED, m_pGraph->RenderFile(L"C:\\clips\\a.rm", NULL)) << c.name;
    EXPECT_EQ(S_OK, Face<IVideoWindow>(IID_IVideoWindow)->SetWindowPosition(0, 0, 10, 10)) << c.name;
    LONG volume = 0;
    EXPECT_EQ(E_UNEXPECTED, Face<IBasicAudio>(IID_IBasicAudio)->get_Volume(&volume)) << c.name;
    m_pGraph.Release();
    // A failed start must not leave a player behind in the engine.
    EXPECT_EQ(0, m_engine.Record().livePlayers) << c.name;
  }
}

class OpenGraphTest : public RealMediaGraphTest {
protected:
  void SetUp() override {
    RealMediaGraphTest::SetUp();
    // An assertion that fails in the base SetUp returns from that function alone, so this one has
    // to stop by itself before it builds on a half-ready fixture.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(m_root.SetEngineFolder(StandInEngineFolder()));
    ASSERT_EQ(S_OK, MakeGraph(true));
    Listen();
  }
};

TEST_F(OpenGraphTest, OpensRunsPausesSeeksAndStopsTheClip) {
  const RMStandInRecord& r = m_engine.Record();
  // Here the engine is loaded and its own refusal comes back as E_FAIL, unlike the E_UNEXPECTED of
  // a graph that has no engine.
  EXPECT_EQ(E_FAIL, Face<IMediaControl>(IID_IMediaControl)->Run()) << "the engine refuses to begin before an open";
  ASSERT_EQ(S_OK, m_pGraph->RenderFile(L"C:\\clips\\sample.rm", NULL));
  EXPECT_EQ(State_Paused, State());
  LONGLONG duration = 0;
  EXPECT_EQ(S_OK, Face<IMediaSeeking>(IID_IMediaSeeking)->GetDuration(&duration));
  EXPECT_EQ(kStandInClipMs * kUnitsPerMs, duration);
  EXPECT_STREQ("main-video", r.siteChannel);
  LONG w = 0, h = 0;
  EXPECT_EQ(S_OK, Face<IBasicVideo>(IID_IBasicVideo)->GetVideoSize(&w, &h));
  EXPECT_EQ(kStandInFrameWidth, w);
  EXPECT_EQ(kStandInFrameHeight, h);
  // The notice arrives as a window message, so it is not seen until the queue is pumped, even
  // though the open has already returned.
  EXPECT_TRUE(PumpUntil([&] { return m_notices > 0; }));
  const std::vector<Event> opened = TakeEvents();
  // MAKELPARAM packs the width into the low word and the height into the high word, the layout the
  // event's first parameter uses.
  EXPECT_TRUE(Has(opened, EC_VIDEO_SIZE_CHANGED, MAKELPARAM(kStandInFrameWidth, kStandInFrameHeight)));
  EXPECT_TRUE(Has(opened, EC_ENGINE_AUDIO_CHANNELS, kStandInAudioChannels));

  // The pane knows the presenter only through the graph.
  CComPtr<ISubPicAllocatorPresenter> pAP = Face<ISubPicAllocatorPresenter>(IID_ISubPicAllocatorPresenter);
  ASSERT_TRUE(pAP);
  CComPtr<IRMAVideoSurface> pSurface;
  EXPECT_EQ(S_OK, m_pGraph->QueryInterface(IID_IRMAVideoSurface, reinterpret_cast<void**>(&pSurface)));
  const SIZE native = pAP->QueryVideoSize(false);
  EXPECT_EQ(kStandInFrameWidth, native.cx);
  EXPECT_EQ(kStandInFrameHeight, native.cy);
  pAP->SetVideoPlacement(kWindow, kVideo);
  ASSERT_TRUE(PresenterProbe::VideoSurface(pAP));
  // Reads one pixel of the presenter's surface. The mask drops the top byte, so just the 24 colour
  // bits are compared.
  auto shown = [&] { return ReadPixel32(PresenterProbe::VideoSurface(pAP), 32, 24) & 0xFFFFFF; };

  ASSERT_EQ(S_OK, Face<IMediaControl>(IID_IMediaControl)->Run());
  EXPECT_EQ(State_Running, State());
  ASSERT_TRUE(PumpUntil([&] { return Position() >= 500 * kUnitsPerMs; }));
  EXPECT_GT(r.framesDrawn, 0);
  EXPECT_EQ(S_OK, r.lastBltResult);
  // Compares with the time of the frame last drawn rather than with 500 ms, since the clock may
  // have moved past that by the time the wait ends.
  EXPECT_EQ(StandInFrameColour(r.lastFrameMs), shown());

  ASSERT_EQ(S_OK, Face<IMediaControl>(IID_IMediaControl)->Pause());
  EXPECT_EQ(State_Paused, State());
  const LONGLONG paused = Position();
  // A condition that never holds keeps the messages flowing for 200 ms. Were the clock still
  // running, its ticks would move the position; the false result is expected and ignored.
  PumpUntil([] { return false; }, 200);
  EXPECT_EQ(paused, Position());

  LONGLONG target = 1234 * kUnitsPerMs;
  CComPtr<IMediaSeeking> pSeeking = Face<IMediaSeeking>(IID_IMediaSeeking);
  ASSERT_EQ(S_OK, pSeeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning, NULL, 0));
  // 1234 ms goes in as 12,340,000 units and must come back out as 1234 at the engine. The new
  // frame is on the surface without pumping, although the clip is paused.
  EXPECT_EQ(1234u, r.lastSeekMs);
  EXPECT_EQ(target, Position());
  EXPECT_EQ(StandInFrameColour(1234), shown());
  const DWORD notAbsolute[] = {AM_SEEKING_RelativePositioning, AM_SEEKING_IncrementalPositioning,
                               AM_SEEKING_NoPositioning};
  // One millisecond beyond the clip is enough for a refusal.
  LONGLONG pastTheEnd = (kStandInClipMs + 1) * kUnitsPerMs;
  EXPECT_EQ(E_FAIL, pSeeking->SetPositions(&pastTheEnd, AM_SEEKING_AbsolutePositioning, NULL, 0));
  for (DWORD flags : notAbsolute)
    EXPECT_EQ(E_FAIL, pSeeking->SetPositions(&target, flags, NULL, 0)) << flags;

  // Discards what the earlier steps queued, so the check after Stop sees just the events of the
  // stop itself.
  TakeEvents();
  ASSERT_EQ(S_OK, Face<IMediaControl>(IID_IMediaControl)->Stop());
  EXPECT_EQ(State_Stopped, State());
  EXPECT_EQ(0, Position());
  EXPECT_FALSE(HasCode(TakeEvents(), EC_COMPLETE)) << "a stop that was asked for is no completion";

  // Played to its end, the clip completes.
  ASSERT_EQ(S_OK, Face<IMediaControl>(IID_IMediaControl)->Run());
  std::vector<Event> played;
  EXPECT_TRUE(PumpUntil([&] {
    const std::vector<Event> more = TakeEvents();
    // TakeEvents consumes what it returns, so events are gathered across the calls; the completion
    // might otherwise be taken in one round and lost for later checks.
    played.insert(played.end(), more.begin(), more.end());
    return HasCode(played, EC_COMPLETE);
  }));
  EXPECT_EQ(State_Stopped, State());
}

TEST_F(OpenGraphTest, AddressesReachTheEngineWholeOrNotAtAll) {
  const RMStandInRecord& r = m_engine.Record();
  // The longest address that still fits a MAX_PATH buffer with its terminator: 259 characters plus
  // the NUL make 260.
  const std::wstring longest(MAX_PATH - 1, L'a');
  struct Case {
    std::wstring address;
    HRESULT expected;
    std::string url;  // what the engine opened; for a refusal, what it opened before
  } cases[] = {
      {L"C:\\clips\\a.rm", S_OK, "file://C:\\clips\\a.rm"},
      {L"rtsp://media.example/live.rm", S_OK, "rtsp://media.example/live.rm"},
      {L"http://media.example/b.ram", S_OK, "http://media.example/b.ram"},
      {longest, S_OK, "file://" + std::string(MAX_PATH - 1, 'a')},
      {longest + L"b", E_INVALIDARG, "file://" + std::string(MAX_PATH - 1, 'a')},
  };
  for (const Case& c : cases) {
    // Each open asks for a new site: the old presentation gives its own back first.
    m_pGraph.Release();
    ASSERT_EQ(S_OK, MakeGraph(true));
    EXPECT_EQ(c.expected, m_pGraph->RenderFile(c.address.c_str(), NULL)) << c.url;
    EXPECT_EQ(c.url, r.lastUrl);
  }
  EXPECT_EQ(E_POINTER, m_pGraph->RenderFile(NULL, NULL));
}

TEST_F(OpenGraphTest, VolumeGoesToAndFromTheEnginePercent) {
  RMStandInRecord& r = m_engine.Record();
  CComPtr<IBasicAudio> pAudio = Face<IBasicAudio>(IID_IBasicAudio);
  // The pairs fit percent = 100 * 10^(volume / 5000), cut to a whole number: -2500 gives 31.6, so
  // 31. From -10000 down the result is silence, and positive volumes stop at 100.
  const struct {
    LONG volume;
    USHORT percent;
  } volumes[] = {{0, 100}, {-5000, 10}, {-10000, 0}, {-2500, 31}, {-20000, 0}, {1500, 100}, {LONG_MIN, 0}};
  for (const auto& c : volumes) {
    // A value that no case expects, so put_Volume must really write to the engine to pass.
    r.volume = 77;
    EXPECT_EQ(S_OK, pAudio->put_Volume(c.volume));
    EXPECT_EQ(c.percent, r.volume) << c.volume;
  }
  // The way back is 5000 * log10(percent / 100): 50 gives -1505.15, so -1505. Zero percent has no
  // logarithm and is pinned to -10000, and 200 is held at full volume.
  const struct {
    USHORT percent;
    LONG volume;
  } percents[] = {{100, 0}, {10, -5000}, {0, -10000}, {1, -10000}, {50, -1505}, {200, 0}};
  for (const auto& c : percents) {
    r.volume = c.percent;
    LONG volume = 1;
    EXPECT_EQ(S_OK, pAudio->get_Volume(&volume));
    EXPECT_EQ(c.volume, volume) << c.percent;
  }
  EXPECT_EQ(E_POINTER, pAudio->get_Volume(NULL));

  // Silence takes no logarithm of zero: nothing divides by zero on the way.
  r.volume = 0;
  LONG volume = 1;
  // The floating-point flags are sticky, so older ones are cleared first; otherwise an earlier
  // calculation could raise the one tested below.
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(S_OK, pAudio->get_Volume(&volume));
  EXPECT_FALSE(std::fetestexcept(FE_DIVBYZERO));
}

TEST_F(OpenGraphTest, EngineErrorsBecomeTextEventsAndTheEngineTextIsFreed) {
  const RMStandInRecord& r = m_engine.Record();
  const struct {
    UCHAR severity;
    ULONG code;
    const char* text;  // null: no event
  } cases[] = {
      {4, kStandInErrorWithText, kStandInErrorText},
      {4, kStandInErrorEmptyText, "RealMedia error"},
      {0, 0x80040999, "RealMedia error"},
      {5, kStandInErrorWithText, nullptr},
      {6, kStandInErrorWithText, nullptr},
  };
  CComPtr<IMediaEventEx> pEvents = Face<IMediaEventEx>(IID_IMediaEventEx);
  for (const auto& c : cases) {
    m_engine.RaiseError(c.severity, c.code);
    long code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    const HRESULT hr = pEvents->GetEvent(&code, &p1, &p2, 0);
    if (!c.text) {
      // Besides the dropped error, this shows that the cases before it left no event in the queue.
      EXPECT_EQ(E_FAIL, hr) << "severity " << int(c.severity);
      continue;
    }
    ASSERT_EQ(S_OK, hr);
    EXPECT_EQ(EC_ENGINE_ERROR_TEXT, code);
    EXPECT_STREQ(c.text, reinterpret_cast<const char*>(p1));
    // The first parameter points at the text, so it is compared before the event is freed.
    EXPECT_EQ(S_OK, pEvents->FreeEventParams(code, p1, p2));
    EXPECT_EQ(0, r.liveErrorTexts) << c.text;
  }
}

TEST_F(OpenGraphTest, ProgressStatisticsAndTheSiteSupplier) {
  CComPtr<IAMOpenProgress> pProgress = Face<IAMOpenProgress>(IID_IAMOpenProgress);
  LONGLONG total = 0, done = 0;
  ASSERT_EQ(S_OK, pProgress->QueryProgress(&total, &done));
  EXPECT_EQ(100, total);
  EXPECT_EQ(100, done) << "before any buffering report";
  m_engine.Buffering(40);
  ASSERT_EQ(S_OK, pProgress->QueryProgress(&total, &done));
  EXPECT_EQ(40, done);
  // A new open takes the progress back to 100 after the report of 40. It also creates the site
  // that makes the request for a second one fail below.
  ASSERT_EQ(S_OK, m_pGraph->RenderFile(L"C:\\clips\\a.rm", NULL));
  ASSERT_EQ(S_OK, pProgress->QueryProgress(&total, &done));
  EXPECT_EQ(100, done);

  TakeEvents();
  m_engine.Statistics();
  EXPECT_TRUE(HasCode(TakeEvents(), EC_LENGTH_CHANGED));

  CComQIPtr<IRMASiteSupplier> pSupplier(m_engine.ClientContext());
  ASSERT_TRUE(pSupplier);
  EmptyValues values;
  EXPECT_EQ(E_INVALIDARG, pSupplier->SitesNeeded(8, NULL));
  EXPECT_EQ(RMA_E_UNEXPECTED, pSupplier->SitesNeeded(8, &values)) << "a second site while one exists";
  EXPECT_EQ(E_INVALIDARG, pSupplier->SitesNotNeeded(99));

  // Engine times in milliseconds fill 64 bits.
  CComQIPtr<IRMAClientAdviseSink> pSink(m_engine.ClientContext());
  ASSERT_TRUE(pSink);
  // Both values lie above the signed 32-bit range: read as signed, 0xFFFFFFF0 would be -16. In 100
  // ns units the length is 42,949,672,950,000, so the multiplication has to be done in 64 bits.
  pSink->OnPosLength(0xFFFFFFF0u, 0xFFFFFFFFu);
  LONGLONG duration = 0;
  Face<IMediaSeeking>(IID_IMediaSeeking)->GetDuration(&duration);
  EXPECT_EQ(0xFFFFFFFFLL * kUnitsPerMs, duration);
  EXPECT_EQ(0xFFFFFFF0LL * kUnitsPerMs, Position());
}

TEST_F(RealMediaGraphTest, WindowedPlayerDrawsInWindowsOfItsOwn) {
  ASSERT_TRUE(m_root.SetEngineFolder(StandInEngineFolder()));
  // The two styles differ in 0x08000000, which is WS_DISABLED: with input 0 the site window is
  // disabled and takes no mouse or keyboard input, with input 1 it is enabled.
  const struct {
    BYTE input;
    DWORD siteStyle;
  } cases[] = {{0, 0x5E000000}, {1, 0x56000000}};
  for (const auto& c : cases) {
    m_settings.RealMediaWindowInput = c.input;
    ASSERT_EQ(S_OK, MakeGraph(false));
    CComPtr<ISubPicAllocatorPresenter> pAP;
    EXPECT_EQ(E_NOINTERFACE, m_pGraph->QueryInterface(IID_ISubPicAllocatorPresenter, reinterpret_cast<void**>(&pAP)));
    // The windows nest as pane, outer, inner, site. GW_CHILD finds the child at the top of the
    // z-order, so the previous case's windows must be gone for this to be the new one.
    HWND hOuter = ::GetWindow(m_hPane, GW_CHILD);
    ASSERT_TRUE(hOuter);
    EXPECT_TRUE(::GetWindowLongA(hOuter, GWL_EXSTYLE) & WS_EX_NOPARENTNOTIFY);
    HWND hInner = ::GetWindow(hOuter, GW_CHILD);
    ASSERT_TRUE(hInner);

    ASSERT_EQ(S_OK, Face<IVideoWindow>(IID_IVideoWindow)->SetWindowPosition(10, 20, 200, 150));
    // GetWindowRect gives screen coordinates; mapping both corners into the pane makes them
    // comparable with the position that was set.
    RECT rc;
    ::GetWindowRect(hOuter, &rc);
    ::MapWindowPoints(NULL, m_hPane, reinterpret_cast<POINT*>(&rc), 2);
    EXPECT_EQ(10, rc.left);
    EXPECT_EQ(20, rc.top);
    EXPECT_EQ(200, rc.right - rc.left);

    ASSERT_EQ(S_OK, m_pGraph->RenderFile(L"C:\\clips\\a.rm", NULL));
    // The site window comes into being with the open, so it cannot be looked up earlier.
    HWND hSite = ::GetWindow(hInner, GW_CHILD);
    ASSERT_TRUE(hSite);
    EXPECT_EQ(c.siteStyle, static_cast<DWORD>(::GetWindowLongA(hSite, GWL_STYLE)) & 0xFFFF0000u);
    ASSERT_EQ(S_OK, Face<IBasicVideo>(IID_IBasicVideo)->SetDestinationPosition(5, 5, 100, 80));
    ::GetClientRect(hSite, &rc);
    EXPECT_EQ(100, rc.right);
    EXPECT_EQ(80, rc.bottom);

    // Ends the case: the graph has to destroy its own windows, as the pane lives on for the next
    // round.
    m_pGraph.Release();
    EXPECT_FALSE(::IsWindow(hOuter));
    EXPECT_FALSE(::IsWindow(hSite));
  }
}

}  // namespace
