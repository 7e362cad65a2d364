/*
 * Exercises the default behaviour of the playback graphs' base class through its COM interfaces:
 * identity and reference counting, refused calls, seeking answers and the event queue. The fixture
 * keeps one graph alive through a counted reference, and tests fetch further interfaces from it.
 * Events are put in through calls that TestGraph makes public, announced by a message to a window
 * and read back through IMediaEventEx. An error text travels as an allocated pointer in an event's
 * first parameter, so a spy on the task allocator records when it is freed. A second graph class
 * overrides a few methods to show which defaults call them.
 */
#include "playback/enginegraph/basegraph.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "comsupport/comptr.h"

namespace {

using DSObjects::CBaseGraph;

// Exposes the subclasses' event calls.
class TestGraph : public CBaseGraph {
public:
  using CBaseGraph::FlushEvents;
  using CBaseGraph::QueueEvent;
};

// A graph that overrides the methods the defaults go through.
class OverridingGraph : public CBaseGraph {
public:
  // Differs from the base answer, E_NOTIMPL, so that a caller of StopWhenReady can tell that this
  // override was reached.
  STDMETHODIMP Stop() override { return S_FALSE; }
  STDMETHODIMP RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) override {
    // Kept as a string of its own, so the test can compare it after the caller's pointer is gone.
    m_renderedFile = lpcwstrFile;
    m_bPlayListWasNull = lpcwstrPlayList == NULL;
    return VFW_E_NOT_FOUND;
  }
  STDMETHODIMP GetCapabilities(DWORD* pCapabilities) override {
    *pCapabilities = AM_SEEKING_CanSeekForwards;
    return S_OK;
  }
  // The reverse of the base class, which takes media time and refuses frames.
  STDMETHODIMP IsFormatSupported(const GUID* pFormat) override {
    return *pFormat == TIME_FORMAT_FRAME ? S_OK : S_FALSE;
  }
  std::wstring m_renderedFile;
  bool m_bPlayListWasNull = false;
};

// Watches the task allocator, so that a test sees an error text go. An address handed out again
// counts as not freed.
class FreeCounter : public IMallocSpy {
public:
  // COM takes one spy per process at a time, so registering can fail; a test has to check
  // Registered() before it relies on WasFreed().
  FreeCounter() { m_bRegistered = SUCCEEDED(::CoRegisterMallocSpy(this)); }
  // Revoking takes no argument and would remove whichever spy is installed, so it is done only if
  // this one was registered.
  ~FreeCounter() {
    if (m_bRegistered)
      ::CoRevokeMallocSpy();
  }
  bool Registered() const { return m_bRegistered; }
  // Compares the address only and never reads through it, so it may be asked about memory that is
  // already gone.
  bool WasFreed(void* p) const { return m_freed.count(p) != 0; }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IMallocSpy) {
      *ppv = static_cast<IMallocSpy*>(this);
      return S_OK;
    }
    *ppv = NULL;
    return E_NOINTERFACE;
  }
  // Fixed counts, because the object lives on the test's stack and a Release from COM must not
  // delete it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP_(SIZE_T) PreAlloc(SIZE_T cbRequest) override { return cbRequest; }
  STDMETHODIMP_(void*) PostAlloc(void* pActual) override {
    m_freed.erase(pActual);
    return pActual;
  }
  STDMETHODIMP_(void*) PreFree(void* pRequest, BOOL) override {
    // Noted before the block is released; the same pointer is then handed back so that the
    // allocator frees the right block.
    m_freed.insert(pRequest);
    return pRequest;
  }
  STDMETHODIMP_(void) PostFree(BOOL) override {}
  // Reallocation passes through untouched and is not recorded, so a block that moves does not
  // count as freed.
  STDMETHODIMP_(SIZE_T) PreRealloc(void* pRequest, SIZE_T cbRequest, void** ppNewRequest, BOOL) override {
    *ppNewRequest = pRequest;
    return cbRequest;
  }
  STDMETHODIMP_(void*) PostRealloc(void* pActual, BOOL) override { return pActual; }
  STDMETHODIMP_(void*) PreGetSize(void* pRequest, BOOL) override { return pRequest; }
  STDMETHODIMP_(SIZE_T) PostGetSize(SIZE_T cbActual, BOOL) override { return cbActual; }
  STDMETHODIMP_(void*) PreDidAlloc(void* pRequest, BOOL) override { return pRequest; }
  STDMETHODIMP_(int) PostDidAlloc(void*, BOOL, int fActual) override { return fActual; }
  STDMETHODIMP_(void) PreHeapMinimize() override {}
  STDMETHODIMP_(void) PostHeapMinimize() override {}

private:
  bool m_bRegistered = false;
  std::set<void*> m_freed;
};

// Returns a task-allocator copy of the text in the integer form of an event parameter. Whoever
// holds it must free it with CoTaskMemFree; queueing it as an EC_ENGINE_ERROR_TEXT event hands
// that duty to the graph.
LONG_PTR NewErrorText(const wchar_t* pszText) {
  // The terminator is counted in: "flushed" has 7 characters, so 8 are copied, 16 bytes with the
  // two-byte wchar_t of Windows.
  const size_t cb = (wcslen(pszText) + 1) * sizeof(wchar_t);
  void* p = ::CoTaskMemAlloc(cb);
  memcpy(p, pszText, cb);
  return reinterpret_cast<LONG_PTR>(p);
}

class BaseGraphTest : public ::testing::Test {
protected:
  void SetUp() override {
    // CoInitialize answers S_FALSE if the thread already has COM, which is a success too, hence
    // SUCCEEDED rather than a comparison with S_OK.
    ASSERT_TRUE(SUCCEEDED(::CoInitialize(NULL)));
    m_pGraph = new TestGraph;
    // The cast names one interface, which settles the IUnknown that the holder keeps. From here on
    // the holder's reference alone keeps the graph alive.
    m_holder = static_cast<IGraphBuilder*>(m_pGraph);
  }
  void TearDown() override {
    // Released by hand because the member's destructor would run only after CoUninitialize, and
    // the graph has to go while COM is still up.
    m_holder.Release();
    if (m_hWnd != NULL)
      ::DestroyWindow(m_hWnd);
    ::CoUninitialize();
  }

  // mingw declares no __uuidof for the control.h interfaces.
  template <class I>
  CComPtr<I> Face(REFIID riid) {
    CComPtr<I> p;
    // QueryInterface adds the reference and p takes it over as it is, so the count stays right.
    // The compiler cannot check that riid belongs to I; the caller must pass a matching pair.
    EXPECT_EQ(S_OK, m_holder->QueryInterface(riid, reinterpret_cast<void**>(&p)));
    return p;
  }
  // Creates a real window that is never shown, because notifications need a valid handle and a
  // message queue. Call it once per test: TearDown destroys only the last window stored.
  HWND NotifyWindow() {
    m_hWnd = ::CreateWindowExA(0, "STATIC", "notify", WS_OVERLAPPED, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    EXPECT_TRUE(m_hWnd != NULL);
    return m_hWnd;
  }
  // The notify messages waiting for the window; each must carry wParam 0 and the instance value.
  int TakeNotifications(UINT nMessage, LONG_PTR lInstance) {
    int nCount = 0;
    MSG msg;
    // The message number serves as both ends of the filter range, so other messages stay in the
    // queue. PM_REMOVE makes a later call count only what has arrived since.
    while (::PeekMessageA(&msg, m_hWnd, nMessage, nMessage, PM_REMOVE)) {
      EXPECT_EQ(0u, msg.wParam);
      EXPECT_EQ(lInstance, msg.lParam);
      ++nCount;
    }
    return nCount;
  }

  // Uncounted, for calling the event methods directly; not to be used once m_holder has let go.
  TestGraph* m_pGraph = NULL;
  CComPtr<IUnknown> m_holder;
  HWND m_hWnd = NULL;
};

TEST_F(BaseGraphTest, AnswersTheNineInterfacesAndNoOthers) {
  // Eleven rows are answered, yet the test speaks of nine: IUnknown is not counted, and
  // IFilterGraph shares its face with IGraphBuilder. IMediaEvent and IDispatch are refused even
  // though answered interfaces derive from them.
  const struct {
    const IID* iid;
    const char* name;
    bool answered;
  } kCases[] = {
      {&IID_IUnknown, "IUnknown", true},
      {&IID_IFilterGraph, "IFilterGraph", true},
      {&IID_IGraphBuilder, "IGraphBuilder", true},
      {&IID_IMediaControl, "IMediaControl", true},
      {&IID_IMediaEventEx, "IMediaEventEx", true},
      {&IID_IMediaSeeking, "IMediaSeeking", true},
      {&IID_IVideoWindow, "IVideoWindow", true},
      {&IID_IBasicVideo, "IBasicVideo", true},
      {&IID_IBasicAudio, "IBasicAudio", true},
      {&IID_IAMOpenProgress, "IAMOpenProgress", true},
      {&IID_IGraphEngine, "IGraphEngine", true},
      {&IID_IMediaEvent, "IMediaEvent", false},
      {&IID_IMediaPosition, "IMediaPosition", false},
      {&IID_IBaseFilter, "IBaseFilter", false},
      {&IID_IFilterGraph2, "IFilterGraph2", false},
      {&IID_IDispatch, "IDispatch", false},
  };
  CComPtr<IUnknown> pIdentity;
  ASSERT_EQ(S_OK, m_holder->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pIdentity)));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A non-null start value shows that a refusal really clears the out pointer.
    IUnknown* pFace = reinterpret_cast<IUnknown*>(1);
    const HRESULT hr = m_holder->QueryInterface(*c.iid, reinterpret_cast<void**>(&pFace));
    if (!c.answered) {
      EXPECT_EQ(E_NOINTERFACE, hr);
      EXPECT_TRUE(pFace == NULL);
      continue;
    }
    // Must stop the test on failure, since the lines below call through pFace.
    ASSERT_EQ(S_OK, hr);
    // Every face leads back to the one object.
    CComPtr<IUnknown> pBack;
    EXPECT_EQ(S_OK, pFace->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pBack)));
    // COM identity rule: asking any interface for IUnknown has to give the same address, while the
    // other interface pointers of one object may differ.
    EXPECT_EQ(pIdentity.p, pBack.p);
    // pFace is a plain pointer, so the reference from QueryInterface is given back here.
    pFace->Release();
  }
  EXPECT_EQ(E_POINTER, m_holder->QueryInterface(IID_IGraphBuilder, NULL));
}

TEST_F(BaseGraphTest, FilterGraphAndGraphBuilderAreOneFace) {
  CComPtr<IFilterGraph> pFilterGraph = Face<IFilterGraph>(IID_IFilterGraph);
  CComPtr<IGraphBuilder> pGraphBuilder = Face<IGraphBuilder>(IID_IGraphBuilder);
  // Equal addresses mean that one base serves both, which works because IGraphBuilder derives from
  // IFilterGraph.
  EXPECT_EQ(static_cast<IUnknown*>(pFilterGraph.p), static_cast<IUnknown*>(pGraphBuilder.p));
}

TEST_F(BaseGraphTest, FacesShareOneReferenceCount) {
  CComPtr<IMediaControl> pControl = Face<IMediaControl>(IID_IMediaControl);
  CComPtr<IBasicAudio> pAudio = Face<IBasicAudio>(IID_IBasicAudio);
  // m_holder, pControl and pAudio: three references; an AddRef on one face shows on another.
  EXPECT_EQ(4u, pControl->AddRef());
  // Gives back, through a different interface, the extra reference just taken on pControl: 4 goes
  // down to 3.
  EXPECT_EQ(3u, pAudio->Release());
  pControl.Release();
  pAudio.Release();
  // With both pointers gone only m_holder's reference is left, so AddRef gives 2. The Release
  // after it restores 1; without that pair in balance the graph would outlive the test or die
  // early.
  EXPECT_EQ(2u, m_holder->AddRef());
  EXPECT_EQ(1u, m_holder->Release());
}

TEST_F(BaseGraphTest, UnsupportedMethodsAnswerNotImplemented) {
  CComPtr<IGraphBuilder> pBuilder = Face<IGraphBuilder>(IID_IGraphBuilder);
  CComPtr<IMediaControl> pControl = Face<IMediaControl>(IID_IMediaControl);
  CComPtr<IMediaEventEx> pEvents = Face<IMediaEventEx>(IID_IMediaEventEx);
  CComPtr<IMediaSeeking> pSeeking = Face<IMediaSeeking>(IID_IMediaSeeking);
  CComPtr<IVideoWindow> pWindow = Face<IVideoWindow>(IID_IVideoWindow);
  CComPtr<IBasicVideo> pVideo = Face<IBasicVideo>(IID_IBasicVideo);
  CComPtr<IBasicAudio> pAudio = Face<IBasicAudio>(IID_IBasicAudio);
  CComPtr<IAMOpenProgress> pProgress = Face<IAMOpenProgress>(IID_IAMOpenProgress);
  // The 7s are markers: a refused call must not write to its out parameters, and they are compared
  // again after all the calls.
  LONG l = 7;
  LONGLONG ll = 7;
  OAFilterState state = 7;
  UINT n = 7;
  IBaseFilter* pFilter = reinterpret_cast<IBaseFilter*>(1);
  // The calls run in the order written, and a failure is reported by its index from 0, so "call
  // #6" is SetDefaultSyncSource. Several get null arguments and must still answer E_NOTIMPL.
  // StopWhenReady and AddSourceFilter get that answer by way of Stop and RenderFile, as the test
  // with the overriding graph shows.
  const HRESULT kAnswers[] = {
      pBuilder->AddFilter(NULL, L"x"), pBuilder->RemoveFilter(NULL), pBuilder->Connect(NULL, NULL),
      pBuilder->Render(NULL), pBuilder->RenderFile(L"C:\\a.rm", NULL), pBuilder->Abort(),
      pBuilder->SetDefaultSyncSource(), pBuilder->ShouldOperationContinue(),
      pBuilder->AddSourceFilter(L"C:\\a.rm", L"name", &pFilter),
      pControl->Run(), pControl->Pause(), pControl->Stop(), pControl->StopWhenReady(),
      pControl->GetState(0, &state), pControl->RenderFile(NULL), pControl->GetTypeInfoCount(&n),
      pEvents->GetEventHandle(NULL), pEvents->WaitForCompletion(0, &l), pEvents->SetNotifyFlags(0),
      pEvents->GetNotifyFlags(&l), pEvents->CancelDefaultHandling(1),
      pSeeking->GetDuration(&ll), pSeeking->GetCurrentPosition(&ll), pSeeking->SetPositions(&ll, 1, NULL, 0),
      pSeeking->SetRate(2.0), pSeeking->GetPreroll(&ll),
      pWindow->put_Owner(0), pWindow->put_Visible(-1), pWindow->SetWindowPosition(0, 0, 1, 1),
      pWindow->get_Width(&l), pWindow->IsCursorHidden(&l),
      pVideo->GetVideoSize(&l, &l), pVideo->get_AvgTimePerFrame(NULL), pVideo->IsUsingDefaultSource(),
      pVideo->GetCurrentImage(&l, NULL),
      pAudio->put_Volume(0), pAudio->get_Balance(&l),
      pProgress->QueryProgress(&ll, &ll), pProgress->AbortOperation(),
  };
  for (size_t i = 0; i < ARRAYSIZE(kAnswers); ++i)
    EXPECT_EQ(E_NOTIMPL, kAnswers[i]) << "call #" << i;
  // Nothing was touched, but AddSourceFilter hands out no filter.
  EXPECT_EQ(7, l);
  EXPECT_EQ(7, ll);
  EXPECT_EQ(7, state);
  EXPECT_EQ(7u, n);
  EXPECT_TRUE(pFilter == NULL);
  // The engine kind is a real answer of the base class, not one of the refusals above.
  EXPECT_EQ(MediaEngineDirectShow, Face<IGraphEngine>(IID_IGraphEngine)->QueryEngineKind());
}

TEST_F(BaseGraphTest, SeekingDefaults) {
  CComPtr<IMediaSeeking> pSeeking = Face<IMediaSeeking>(IID_IMediaSeeking);
  DWORD dwCaps = 0;
  EXPECT_EQ(S_OK, pSeeking->GetCapabilities(&dwCaps));
  // 0x29 is 0x01 + 0x08 + 0x20: absolute seeking, current position and duration.
  EXPECT_EQ(0x29u, dwCaps);
  EXPECT_EQ(E_POINTER, pSeeking->GetCapabilities(NULL));

  // Asked bits are compared with 0x29. 0x21 lies wholly inside it and gives S_OK; 0x22 shares only
  // 0x20 and gives S_FALSE; 0x02 shares nothing and gives E_FAIL. Asking for nothing is S_OK,
  // although it shares no bit either.
  const struct {
    DWORD caps;
    HRESULT answer;
  } kChecks[] = {{0x21, S_OK}, {0x22, S_FALSE}, {0x02, E_FAIL}, {0, S_OK}, {0x29, S_OK}, {0xFFFF, S_FALSE}};
  for (const auto& c : kChecks) {
    DWORD dwAsked = c.caps;
    EXPECT_EQ(c.answer, pSeeking->CheckCapabilities(&dwAsked)) << std::hex << c.caps;
    EXPECT_EQ(c.caps, dwAsked);  // not rewritten
  }
  EXPECT_EQ(E_POINTER, pSeeking->CheckCapabilities(NULL));

  EXPECT_EQ(S_OK, pSeeking->IsFormatSupported(&TIME_FORMAT_MEDIA_TIME));
  EXPECT_EQ(S_FALSE, pSeeking->IsFormatSupported(&TIME_FORMAT_FRAME));
  EXPECT_EQ(E_POINTER, pSeeking->IsFormatSupported(NULL));
  EXPECT_EQ(S_OK, pSeeking->IsUsingTimeFormat(&TIME_FORMAT_MEDIA_TIME));
  EXPECT_EQ(S_FALSE, pSeeking->IsUsingTimeFormat(&TIME_FORMAT_BYTE));
  EXPECT_EQ(S_OK, pSeeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME));
  EXPECT_EQ(E_INVALIDARG, pSeeking->SetTimeFormat(&TIME_FORMAT_FRAME));
  GUID format = GUID_NULL;
  EXPECT_EQ(S_OK, pSeeking->GetTimeFormat(&format));
  EXPECT_TRUE(format == TIME_FORMAT_MEDIA_TIME);
  // Reset, so that the value left by GetTimeFormat cannot pass for an answer of
  // QueryPreferredFormat.
  format = GUID_NULL;
  EXPECT_EQ(S_OK, pSeeking->QueryPreferredFormat(&format));
  EXPECT_TRUE(format == TIME_FORMAT_MEDIA_TIME);
  EXPECT_EQ(E_POINTER, pSeeking->GetTimeFormat(NULL));
  EXPECT_EQ(E_POINTER, pSeeking->QueryPreferredFormat(NULL));
}

TEST_F(BaseGraphTest, DefaultsGoThroughTheOverriddenMethods) {
  // pBuilder owns the graph; this plain pointer is kept only to read what the RenderFile override
  // recorded.
  OverridingGraph* pGraph = new OverridingGraph;
  CComPtr<IGraphBuilder> pBuilder(static_cast<IGraphBuilder*>(pGraph));
  CComPtr<IMediaControl> pControl;
  CComPtr<IMediaSeeking> pSeeking;
  ASSERT_EQ(S_OK, pBuilder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&pControl)));
  ASSERT_EQ(S_OK, pBuilder->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&pSeeking)));

  // S_FALSE can only have come from the overridden Stop.
  EXPECT_EQ(S_FALSE, pControl->StopWhenReady());
  IBaseFilter* pFilter = reinterpret_cast<IBaseFilter*>(1);
  // The file name reaches RenderFile with a null play list, and RenderFile's result comes back as
  // the answer. The filter pointer is cleared here as well.
  EXPECT_EQ(VFW_E_NOT_FOUND, pBuilder->AddSourceFilter(L"C:\\clip.rm", L"Source", &pFilter));
  EXPECT_TRUE(pFilter == NULL);
  EXPECT_EQ(L"C:\\clip.rm", pGraph->m_renderedFile);
  EXPECT_TRUE(pGraph->m_bPlayListWasNull);

  // This bit is 0x02, which the base graph refuses with E_FAIL; it passes now because the check
  // asks the overridden GetCapabilities.
  DWORD dwCaps = AM_SEEKING_CanSeekForwards;
  EXPECT_EQ(S_OK, pSeeking->CheckCapabilities(&dwCaps));
  // Shares no bit with the 0x02 now offered, so the value that was S_OK on the base graph fails.
  dwCaps = 0x21;
  EXPECT_EQ(E_FAIL, pSeeking->CheckCapabilities(&dwCaps));
  // SetTimeFormat relies on IsFormatSupported: S_OK there lets the format through, S_FALSE turns
  // into E_INVALIDARG. With the override, frames and media time swap places.
  EXPECT_EQ(S_OK, pSeeking->SetTimeFormat(&TIME_FORMAT_FRAME));
  EXPECT_EQ(E_INVALIDARG, pSeeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME));
  EXPECT_EQ(S_OK, pSeeking->IsUsingTimeFormat(&TIME_FORMAT_FRAME));
}

TEST_F(BaseGraphTest, EventsQueueAndAnnounceThemselvesToTheNotifyWindow) {
  const UINT kMessage = WM_APP + 5;
  const LONG_PTR kInstance = 0x1234;
  CComPtr<IMediaEventEx> pEvents = Face<IMediaEventEx>(IID_IMediaEventEx);
  ASSERT_EQ(S_OK, pEvents->SetNotifyWindow(reinterpret_cast<OAHWND>(NotifyWindow()), kMessage, kInstance));

  m_pGraph->QueueEvent(EC_COMPLETE, 0, 0);
  // The size is packed into one parameter, width in the low word and height in the high word: 240
  // * 65536 + 320 = 15728960.
  m_pGraph->QueueEvent(EC_VIDEO_SIZE_CHANGED, MAKELONG(320, 240), 0);
  m_pGraph->QueueEvent(EC_ENGINE_AUDIO_CHANNELS, 2, 0);
  // One message per event. Taking the messages leaves the events queued; the loop below still
  // reads all three, oldest first.
  EXPECT_EQ(3, TakeNotifications(kMessage, kInstance));

  const struct {
    LONG code;
    LONG_PTR param1;
  } kExpected[] = {{EC_COMPLETE, 0}, {EC_VIDEO_SIZE_CHANGED, MAKELONG(320, 240)}, {EC_ENGINE_AUDIO_CHANNELS, 2}};
  for (const auto& expected : kExpected) {
    // Set to -1 so that an expected 0 proves that the parameter was written.
    LONG lCode = -1;
    LONG_PTR lParam1 = -1, lParam2 = -1;
    ASSERT_EQ(S_OK, pEvents->GetEvent(&lCode, &lParam1, &lParam2, INFINITE));
    EXPECT_EQ(expected.code, lCode);
    EXPECT_EQ(expected.param1, lParam1);
    EXPECT_EQ(0, lParam2);
  }
  LONG lCode = -1;
  // An empty queue answers at once even with INFINITE; if the timeout were honoured, the test
  // would hang here.
  EXPECT_EQ(E_FAIL, pEvents->GetEvent(&lCode, NULL, NULL, INFINITE));
  EXPECT_EQ(-1, lCode);

  // Null out pointers are skipped.
  m_pGraph->QueueEvent(EC_LENGTH_CHANGED, 0, 0);
  // With nowhere to put the values the event is still taken off the queue, so the next call finds
  // it empty.
  EXPECT_EQ(S_OK, pEvents->GetEvent(NULL, NULL, NULL, 0));
  EXPECT_EQ(E_FAIL, pEvents->GetEvent(NULL, NULL, NULL, 0));
}

TEST_F(BaseGraphTest, WithoutANotifyWindowEventsAreLost) {
  CComPtr<IMediaEventEx> pEvents = Face<IMediaEventEx>(IID_IMediaEventEx);
  // The event is dropped at this point, not kept for a window that is set later.
  m_pGraph->QueueEvent(EC_COMPLETE, 0, 0);
  LONG lCode;
  LONG_PTR lParam1, lParam2;
  EXPECT_EQ(E_FAIL, pEvents->GetEvent(&lCode, &lParam1, &lParam2, 0));

  // A handle that is not a window leaves no window set, even after a good one.
  ASSERT_EQ(S_OK, pEvents->SetNotifyWindow(reinterpret_cast<OAHWND>(NotifyWindow()), WM_APP, 0));
  EXPECT_EQ(E_FAIL, pEvents->SetNotifyWindow(0x7FFF0, WM_APP, 0));
  m_pGraph->QueueEvent(EC_COMPLETE, 0, 0);
  // The first window still exists, so finding no message shows that the graph forgot it when the
  // bad handle was refused.
  EXPECT_EQ(0, TakeNotifications(WM_APP, 0));
  EXPECT_EQ(E_FAIL, pEvents->GetEvent(&lCode, &lParam1, &lParam2, 0));
}

TEST_F(BaseGraphTest, ErrorTextsAreFreedOnEveryPath) {
  // Registered before the first text is allocated, and declared before pEvents so that it is still
  // watching when the graph goes.
  FreeCounter counter;
  ASSERT_TRUE(counter.Registered());
  CComPtr<IMediaEventEx> pEvents = Face<IMediaEventEx>(IID_IMediaEventEx);

  // Queued with no notify window: dropped, and freed.
  const LONG_PTR lDropped = NewErrorText(L"engine failed");
  m_pGraph->QueueEvent(EC_ENGINE_ERROR_TEXT, lDropped, 0);
  EXPECT_TRUE(counter.WasFreed(reinterpret_cast<void*>(lDropped)));

  // Taken by the caller: freed by FreeEventParams.
  ASSERT_EQ(S_OK, pEvents->SetNotifyWindow(reinterpret_cast<OAHWND>(NotifyWindow()), WM_APP, 0));
  const LONG_PTR lDelivered = NewErrorText(L"delivered");
  m_pGraph->QueueEvent(EC_ENGINE_ERROR_TEXT, lDelivered, 0);
  LONG lCode = 0;
  LONG_PTR lParam1 = 0, lParam2 = 0;
  ASSERT_EQ(S_OK, pEvents->GetEvent(&lCode, &lParam1, &lParam2, 0));
  EXPECT_EQ(EC_ENGINE_ERROR_TEXT, lCode);
  EXPECT_STREQ(L"delivered", reinterpret_cast<const wchar_t*>(lParam1));
  // GetEvent passes ownership to the caller, so the text must still be readable until
  // FreeEventParams.
  EXPECT_FALSE(counter.WasFreed(reinterpret_cast<void*>(lDelivered)));
  EXPECT_EQ(S_OK, pEvents->FreeEventParams(lCode, lParam1, lParam2));
  EXPECT_TRUE(counter.WasFreed(reinterpret_cast<void*>(lDelivered)));

  // Another code owns nothing: its param1 is not freed.
  const LONG_PTR lNotOwned = NewErrorText(L"not owned");
  // The first parameter of this code is a plain number, such as the 2 queued in an earlier test;
  // freeing it would treat a number as a pointer.
  EXPECT_EQ(S_OK, pEvents->FreeEventParams(EC_ENGINE_AUDIO_CHANNELS, lNotOwned, 0));
  EXPECT_FALSE(counter.WasFreed(reinterpret_cast<void*>(lNotOwned)));
  ::CoTaskMemFree(reinterpret_cast<void*>(lNotOwned));
  // An error event without a text is accepted, with nothing to free.
  EXPECT_EQ(S_OK, pEvents->FreeEventParams(EC_ENGINE_ERROR_TEXT, 0, 0));

  // Flushed, and left in the queue when the graph goes.
  const LONG_PTR lFlushed = NewErrorText(L"flushed");
  // The notify window set above is still in force, so these two events really enter the queue.
  m_pGraph->QueueEvent(EC_ENGINE_ERROR_TEXT, lFlushed, 0);
  m_pGraph->QueueEvent(EC_COMPLETE, 0, 0);
  m_pGraph->FlushEvents();
  EXPECT_TRUE(counter.WasFreed(reinterpret_cast<void*>(lFlushed)));
  EXPECT_EQ(E_FAIL, pEvents->GetEvent(&lCode, &lParam1, &lParam2, 0));

  const LONG_PTR lLeftOver = NewErrorText(L"left over");
  m_pGraph->QueueEvent(EC_ENGINE_ERROR_TEXT, lLeftOver, 0);
  // This pointer and m_holder share one count, so both must let go before the graph is destroyed
  // and frees its queue. TearDown then finds m_holder already empty.
  pEvents.Release();
  m_holder.Release();
  EXPECT_TRUE(counter.WasFreed(reinterpret_cast<void*>(lLeftOver)));
}

}  // namespace
