// The layer's filters in Wine's Filter Graph Manager: a numbered-frame source rendered to the
// system's video renderer (through a transform of the layer, or straight), a tone source to the
// DirectSound renderer on the test run's null sound device, and the connection refusals.
#include "testfilters.h"

#include "comsupport/comptr.h"
#include "dshowbase/memallocator.h"
#include "tests/support/graphrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <numeric>

namespace {

constexpr REFERENCE_TIME kFrameTime = 400000;  // 25 frames a second

void PumpMessages() {
  MSG msg;
  while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
}

// Waits while pumping messages: the renderer's window lives on this thread.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  DWORD started = ::GetTickCount();
  while (!done()) {
    if (::GetTickCount() - started > timeoutMs) return false;
    PumpMessages();
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
  }
  return true;
}

void Settle(DWORD ms) {
  WaitUntil([] { return false; }, ms);
}

class GraphTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_HRESULT_SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    ASSERT_HRESULT_SUCCEEDED(graph.CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER));
    control = graph;
    events = graph;
    seeking = graph;
    ASSERT_TRUE(control && events && seeking);
  }
  void TearDown() override {
    if (control) control->Stop();
    control.Release();
    events.Release();
    seeking.Release();
    graph.Release();
    ::CoUninitialize();
  }

  // Without a clock the graph runs as fast as the filters go.
  void RunWithoutClock() {
    CComQIPtr<IMediaFilter> filter(graph);
    ASSERT_TRUE(filter);
    ASSERT_HRESULT_SUCCEEDED(filter->SetSyncSource(nullptr));
  }

  // Collects events until `code` arrives; answers the codes seen before it.
  bool WaitForEvent(long code, DWORD timeoutMs, std::vector<long>* seen = nullptr) {
    bool found = false;
    WaitUntil(
        [&] {
          long event = 0;
          LONG_PTR p1 = 0, p2 = 0;
          while (!found && events->GetEvent(&event, &p1, &p2, 0) == S_OK) {
            events->FreeEventParams(event, p1, p2);
            if (event == code) found = true;
            else if (seen) seen->push_back(event);
          }
          return found;
        },
        timeoutMs);
    return found;
  }

  CTestSource* AddFrameSource(int frames, CFrameStream** stream, int width = 16, int height = 16) {
    auto* source = new CTestSource;
    HRESULT hr = S_OK;
    *stream = new CFrameStream(&hr, source, MakeVideoType(width, height, kFrameTime), frames, kFrameTime);
    EXPECT_HRESULT_SUCCEEDED(hr);
    EXPECT_HRESULT_SUCCEEDED(graph->AddFilter(source, L"frames"));
    AddVideoRenderer();
    return source;
  }

  // Render prefers a renderer already in the graph: the GDI one draws into any window here and
  // keeps up with a graph that runs without a clock.
  void AddVideoRenderer() {
    CComPtr<IBaseFilter> renderer;
    ASSERT_HRESULT_SUCCEEDED(renderer.CoCreateInstance(CLSID_VideoRenderer, nullptr, CLSCTX_INPROC_SERVER));
    ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(renderer, L"video renderer"));
  }

  CRecordingTransform* AddTransform() {
    auto* transform = new CRecordingTransform;
    EXPECT_HRESULT_SUCCEEDED(graph->AddFilter(transform, L"recorder"));
    return transform;
  }

  // Source, then the recording transform, then whatever Render chooses after it.
  void BuildChain(int frames, CFrameStream** stream, CRecordingTransform** transform, int size = 16) {
    AddFrameSource(frames, stream, size, size);
    *transform = AddTransform();
    ASSERT_HRESULT_SUCCEEDED(graph->ConnectDirect(*stream, (*transform)->GetPin(0), nullptr));
    ASSERT_HRESULT_SUCCEEDED(graph->Render((*transform)->GetPin(1)));
    RunWithoutClock();
  }

  void Run() { ASSERT_HRESULT_SUCCEEDED(control->Run()); }
  void RunToCompletion() {
    Run();
    ASSERT_TRUE(WaitForEvent(EC_COMPLETE, 10000));
  }
  // Waits until there are `segments` segments and the last holds `frames` frames. After two seeks
  // in a row EC_COMPLETE tells nothing: the first seek's end of stream may come before the second.
  bool WaitForFrames(CRecordingTransform* transform, size_t segments, size_t frames) {
    return WaitUntil(
        [&] {
          auto recorded = transform->Segments();
          return recorded.size() >= segments && recorded.back().frames.size() >= frames;
        },
        20000);
  }
  void SeekTo(IMediaSeeking* where, int frame) {
    LONGLONG position = frame * kFrameTime;
    ASSERT_HRESULT_SUCCEEDED(
        where->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
  }

  CComPtr<IGraphBuilder> graph;
  CComQIPtr<IMediaControl> control;
  CComQIPtr<IMediaEventEx, &IID_IMediaEventEx> events;
  CComQIPtr<IMediaSeeking> seeking;
};

std::vector<int> Range(int first, int count) {
  std::vector<int> frames(count);
  std::iota(frames.begin(), frames.end(), first);
  return frames;
}

CLSID ClassOfPeerFilter(CBasePin* pin) {
  CLSID clsid = CLSID_NULL;
  PIN_INFO info = {};
  if (pin->GetConnected() && SUCCEEDED(pin->GetConnected()->QueryPinInfo(&info)) && info.pFilter) {
    info.pFilter->GetClassID(&clsid);
    info.pFilter->Release();
  }
  return clsid;
}

TEST_F(GraphTest, RenderedSourceDeliversEveryFrameAndCompletes) {
  CFrameStream* stream = nullptr;
  AddFrameSource(50, &stream);
  ASSERT_HRESULT_SUCCEEDED(graph->Render(stream));
  EXPECT_EQ(CLSID_VideoRenderer, ClassOfPeerFilter(stream));
  LONGLONG duration = 0;
  ASSERT_HRESULT_SUCCEEDED(seeking->GetDuration(&duration));
  EXPECT_EQ(50 * kFrameTime, duration);
  RunWithoutClock();
  RunToCompletion();
  EXPECT_EQ(50, stream->filled.load());
}

TEST_F(GraphTest, TransformPassesEverySampleAndTheEndOfStream) {
  CFrameStream* stream = nullptr;
  CRecordingTransform* transform = nullptr;
  BuildChain(40, &stream, &transform);
  RunToCompletion();
  auto segments = transform->Segments();
  ASSERT_FALSE(segments.empty());
  EXPECT_EQ(Range(0, 40), segments.back().frames);
  EXPECT_TRUE(segments.back().firstIsDiscontinuity);
  EXPECT_EQ(1, transform->endsOfStream.load());
  // Seeking on the transform's output pin reaches the source.
  CComQIPtr<IMediaSeeking> outputSeeking(static_cast<IPin*>(transform->GetPin(1)));
  ASSERT_TRUE(outputSeeking);
  LONGLONG duration = 0;
  ASSERT_HRESULT_SUCCEEDED(outputSeeking->GetDuration(&duration));
  EXPECT_EQ(40 * kFrameTime, duration);
}

// A COM object's first word is its class's table of methods: the same for every object of a class.
bool OfOneClass(IUnknown* a, IUnknown* b) { return *reinterpret_cast<void**>(a) == *reinterpret_cast<void**>(b); }

TEST_F(GraphTest, AnInputPinHandsOutTheLayersAllocatorWhoseSamplesCarryTheStream) {
  CFrameStream* stream = nullptr;
  CRecordingTransform* transform = nullptr;
  BuildChain(30, &stream, &transform);
  CComQIPtr<IMemInputPin> input(static_cast<IPin*>(transform->GetPin(0)));
  ASSERT_TRUE(input);
  CComPtr<IMemAllocator> agreed, stock, layers;
  ASSERT_EQ(S_OK, input->GetAllocator(&agreed));
  ASSERT_HRESULT_SUCCEEDED(::CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                              IID_IMemAllocator, reinterpret_cast<void**>(&stock)));
  HRESULT hr = S_OK;
  layers = new CMemAllocator("class of the layer's allocator", nullptr, &hr);
  // Wine's allocator takes and gives back a semaphore in the wineserver for every sample.
  EXPECT_FALSE(OfOneClass(agreed, stock));
  EXPECT_TRUE(OfOneClass(agreed, layers));
  RunToCompletion();
  auto segments = transform->Segments();
  ASSERT_FALSE(segments.empty());
  EXPECT_EQ(Range(0, 30), segments.back().frames);
}

TEST_F(GraphTest, PauseHoldsThenStopAndRunRestart) {
  CFrameStream* stream = nullptr;
  CRecordingTransform* transform = nullptr;
  BuildChain(30, &stream, &transform);
  control->Pause();
  Settle(150);
  int held = transform->received.load();
  Settle(150);
  EXPECT_EQ(held, transform->received.load());
  EXPECT_LE(held, 4);  // the renderer holds the first frame; the buffers fill behind it
  EXPECT_GE(held, 1);

  RunToCompletion();
  EXPECT_EQ(Range(0, 30), transform->Segments().back().frames);

  ASSERT_HRESULT_SUCCEEDED(control->Stop());
  RunToCompletion();
  EXPECT_EQ(Range(0, 30), transform->Segments().back().frames);
  EXPECT_EQ(2, transform->endsOfStream.load());
  EXPECT_EQ(60, stream->filled.load());
}

// The stream is long enough that the seek surely lands while it runs.
constexpr int kLongStream = 200000;

TEST_F(GraphTest, SeekWhileRunningFlushesAndDeliversFromTheNewTime) {
  CFrameStream* stream = nullptr;
  CRecordingTransform* transform = nullptr;
  BuildChain(kLongStream, &stream, &transform, 4);
  Run();
  ASSERT_TRUE(WaitUntil([&] { return transform->received.load() >= 20; }, 10000));
  const int target = kLongStream - 25;
  SeekTo(seeking, target);
  std::vector<long> before;
  ASSERT_TRUE(WaitForEvent(EC_COMPLETE, 20000, &before));
  EXPECT_GE(transform->flushes.load(), 1);
  auto segments = transform->Segments();
  ASSERT_GE(segments.size(), 2u);
  EXPECT_EQ(target * kFrameTime, segments.back().start);
  EXPECT_EQ(Range(target, 25), segments.back().frames);
  EXPECT_TRUE(segments.back().firstIsDiscontinuity);
  EXPECT_EQ(0, segments.back().firstTime);  // stamped from the start of the new segment
  EXPECT_LT(stream->filled.load(), kLongStream / 2);
}

// Wine's graph seeks a source again on Stop, and a seek can arrive twice: the same seek again
// must leave the stream where the first one put it.
TEST_F(GraphTest, RepeatedSeekToTheSameTimeIsHarmless) {
  CFrameStream* stream = nullptr;
  CRecordingTransform* transform = nullptr;
  BuildChain(kLongStream, &stream, &transform, 4);

  // Stopped: twice to the same place, then play from there.
  const int stoppedTarget = kLongStream - 10;
  CComQIPtr<IMediaSeeking> pinSeeking(static_cast<IPin*>(stream));
  ASSERT_TRUE(pinSeeking);
  for (int i = 0; i < 2; ++i) SeekTo(pinSeeking, stoppedTarget);
  RunToCompletion();
  EXPECT_EQ(Range(stoppedTarget, 10), transform->Segments().back().frames);
  ASSERT_HRESULT_SUCCEEDED(control->Stop());

  // Running: the same seek twice, straight on the pin as the graph's second call comes.
  SeekTo(seeking, 0);
  Run();
  ASSERT_TRUE(WaitUntil([&] { return transform->received.load() >= 30; }, 10000));
  const int runningTarget = kLongStream - 20;
  const size_t segmentsBefore = transform->Segments().size();
  for (int i = 0; i < 2; ++i) SeekTo(pinSeeking, runningTarget);
  ASSERT_TRUE(WaitForFrames(transform, segmentsBefore + 2, 20));
  EXPECT_EQ(Range(runningTarget, 20), transform->Segments().back().frames);
  EXPECT_EQ(runningTarget * kFrameTime, transform->Segments().back().start);

  // Stop after the end (Wine seeks the source once more), then play again from the start.
  ASSERT_HRESULT_SUCCEEDED(control->Stop());
  LONGLONG stop = 5 * kFrameTime;
  LONGLONG position = 0;
  ASSERT_HRESULT_SUCCEEDED(
      seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning));
  const size_t segmentsBeforeRun = transform->Segments().size();
  Run();
  ASSERT_TRUE(WaitForFrames(transform, segmentsBeforeRun + 1, 5));
  EXPECT_EQ(Range(0, 5), transform->Segments().back().frames);
}

// Render takes the renderer put in the graph first (see AddDirectSoundRenderer).
TEST_F(GraphTest, ToneSourceRendersToTheDirectSoundRendererOnTheNullDevice) {
  auto* source = new CTestSource;
  HRESULT hr = S_OK;
  auto* stream = new CToneStream(&hr, source, 5);
  ASSERT_HRESULT_SUCCEEDED(hr);
  ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(source, L"tone"));
  ASSERT_HRESULT_SUCCEEDED(graphrun::AddDirectSoundRenderer(graph));
  ASSERT_HRESULT_SUCCEEDED(graph->Render(stream));
  EXPECT_EQ(CLSID_DSoundRender, ClassOfPeerFilter(stream));
  RunToCompletion();
  EXPECT_EQ(5, stream->filled.load());
}

// Each refusal, with the code the caller gets.
TEST_F(GraphTest, ConnectionRefusalsAnswerTheirCodes) {
  CFrameStream* video = nullptr;
  AddFrameSource(5, &video);
  auto* toneSource = new CTestSource;
  HRESULT hr = S_OK;
  auto* tone = new CToneStream(&hr, toneSource, 1);
  ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(toneSource, L"tone"));
  CRecordingTransform* transform = AddTransform();
  CBasePin* in = transform->GetPin(0);
  CBasePin* out = transform->GetPin(1);
  CMediaType pcm = MakePcmType(2, 44100);
  CMediaType rgb = MakeVideoType(16, 16, kFrameTime);

  IPin* peer = reinterpret_cast<IPin*>(1);
  EXPECT_EQ(VFW_E_NOT_CONNECTED, in->ConnectedTo(&peer));
  EXPECT_EQ(nullptr, peer);
  AM_MEDIA_TYPE connection;
  EXPECT_EQ(VFW_E_NOT_CONNECTED, in->ConnectionMediaType(&connection));
  EXPECT_EQ(VFW_E_NOT_CONNECTED, in->BeginFlush());
  EXPECT_EQ(VFW_E_NOT_CONNECTED, video->DeliverEndOfStream());
  EXPECT_EQ(E_UNEXPECTED, out->Connect(in, &rgb));  // an output before its input has no type

  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, tone->Connect(in, &pcm));
  EXPECT_EQ(VFW_E_NO_ACCEPTABLE_TYPES, tone->Connect(in, nullptr));
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, in->ReceiveConnection(tone, &pcm));
  EXPECT_EQ(S_FALSE, in->QueryAccept(&pcm));
  EXPECT_FALSE(in->IsConnected());
  EXPECT_EQ(VFW_E_INVALID_DIRECTION, video->Connect(tone, nullptr));

  ASSERT_EQ(S_OK, video->Connect(in, nullptr));
  EXPECT_EQ(VFW_E_ALREADY_CONNECTED, video->Connect(in, nullptr));
  EXPECT_EQ(VFW_E_ALREADY_CONNECTED, in->ReceiveConnection(tone, &rgb));
  EXPECT_EQ(VFW_E_ALREADY_CONNECTED, graph->ConnectDirect(video, in, nullptr));
  ASSERT_EQ(S_OK, in->ConnectionMediaType(&connection));
  EXPECT_TRUE(CMediaType(connection) == rgb);
  FreeMediaType(connection);

  // Connected pins refuse to let go while the graph runs.
  ASSERT_HRESULT_SUCCEEDED(graph->Render(out));
  RunWithoutClock();
  ASSERT_HRESULT_SUCCEEDED(control->Pause());
  EXPECT_EQ(VFW_E_NOT_STOPPED, in->Disconnect());
  ASSERT_HRESULT_SUCCEEDED(control->Stop());
  EXPECT_EQ(S_OK, graph->Disconnect(in));
  EXPECT_EQ(S_FALSE, in->Disconnect());
}

}  // namespace
