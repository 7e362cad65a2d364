// The layer's threads in Wine's Filter Graph Manager when things go wrong: a streaming thread that
// cannot start, a stream whose file read throws, a transform's extra pin at a stop, and the
// asynchronous reader's worker against its stream's lifetime.
#include "testfilters.h"

#include "classlib/files.h"
#include "comsupport/comptr.h"
#include "dshowbase/asyncreader.h"
#include "tests/support/comscope.h"
#include "tests/support/graphrun.h"
#include "tests/support/memoryasyncsource.h"
#include "tests/support/recordingsink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

namespace {

constexpr REFERENCE_TIME kFrameTime = 400000;
constexpr DWORD kWait = 10000;

// Frames whose thread start fails the first time, and whose fill can be made to throw as a
// class-library file read does.
class CTroubledStream : public CSourceStream {
public:
  CTroubledStream(HRESULT* phr, CSource* source) : CSourceStream("troubled", phr, source, L"Output") {}
  HRESULT GetMediaType(CMediaType* type) override { return type->Set(MakeVideoType(8, 8, kFrameTime)); }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES*) override {
    ALLOCATOR_PROPERTIES wanted = {2, 256, 1, 0}, granted = {};
    return allocator->SetProperties(&wanted, &granted);
  }
  HRESULT OnThreadCreate() override {
    m_next = 0;
    return starts++ < failedStarts ? E_OUTOFMEMORY : S_OK;
  }
  HRESULT FillBuffer(IMediaSample* sample) override {
    if (m_next == throwAt) {
      CFile closed;  // a stream over a file that is not open
      closed.Seek(0, CFile::begin);
    }
    if (m_next >= 10) return S_FALSE;
    REFERENCE_TIME start = m_next * kFrameTime, stop = start + kFrameTime;
    sample->SetTime(&start, &stop);
    sample->SetActualDataLength(16);
    ++m_next;
    return S_OK;
  }

  int failedStarts = 0;
  int throwAt = -1;
  int starts = 0;

private:
  int m_next = 0;
};

struct TroubledGraph {
  TroubledGraph() : graph(graphrun::NewGraph()) {
    source = new CTestSource;
    HRESULT hr = S_OK;
    stream = new CTroubledStream(&hr, source);
    EXPECT_EQ(S_OK, graph->AddFilter(source, L"source"));
    sink = new CRecordingSink;
    held = static_cast<IBaseFilter*>(sink);
    EXPECT_EQ(S_OK, graph->AddFilter(held, L"sink"));
    EXPECT_EQ(S_OK, graph->ConnectDirect(stream, sink->Input(), nullptr));
    EXPECT_EQ(S_OK, graphrun::RemoveClock(graph));
    control = graph;
  }
  ~TroubledGraph() { control->Stop(); }

  CComPtr<IGraphBuilder> graph;
  CTestSource* source;
  CTroubledStream* stream;
  CRecordingSink* sink;
  CComPtr<IBaseFilter> held;
  CComQIPtr<IMediaControl> control;
};

TEST(StreamingThread, AThreadThatCannotStartLeavesNothingBehindForTheNextPause) {
  ComScope com;
  TroubledGraph g;
  g.stream->failedStarts = 1;
  EXPECT_TRUE(FAILED(g.control->Pause()));
  g.control->Stop();
  ASSERT_TRUE(graphrun::RunGraphToCompletion(g.graph));
  EXPECT_EQ(2, g.stream->starts);
  EXPECT_EQ(10u, g.sink->Samples().size());
}

TEST(StreamingThread, AFileReadThatThrowsAbortsTheStreamAndNotTheProcess) {
  ComScope com;
  TroubledGraph g;
  g.stream->throwAt = 4;
  ASSERT_TRUE(SUCCEEDED(g.control->Run()));
  EXPECT_EQ(EC_ERRORABORT, graphrun::WaitForEvent(g.graph, {EC_ERRORABORT}, 10000));
  EXPECT_EQ(4u, g.sink->Samples().size());
}

// A transform with a second output, as a decoder with a closed-caption pin has.
class CTwoOutputTransform : public CRecordingTransform {
public:
  class CExtraPin : public CBaseOutputPin {
  public:
    explicit CExtraPin(CTwoOutputTransform* filter)
        : CBaseOutputPin("extra", filter, &filter->m_csFilter, &m_hr, L"Extra") {}
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    HRESULT GetMediaType(int position, CMediaType* type) override {
      if (position != 0) return VFW_S_NO_MORE_ITEMS;
      return type->Set(MakeVideoType(8, 8, kFrameTime));
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES*) override {
      ALLOCATOR_PROPERTIES wanted = {1, 64, 1, 0}, granted = {};
      return allocator->SetProperties(&wanted, &granted);
    }
    HRESULT Active() override {
      active = true;
      return CBaseOutputPin::Active();
    }
    HRESULT Inactive() override {
      active = false;
      return CBaseOutputPin::Inactive();
    }
    std::atomic<bool> active{false};

  private:
    HRESULT m_hr = S_OK;
  };

  CTwoOutputTransform() : extra(this) {}
  int GetPinCount() override { return 3; }
  CBasePin* GetPin(int n) override { return n == 2 ? &extra : CRecordingTransform::GetPin(n); }

  CExtraPin extra;
};

TEST(TransformFilter, ItsExtraPinsStopWithIt) {
  ComScope com;
  CComPtr<IGraphBuilder> graph = graphrun::NewGraph();
  auto* source = new CTestSource;
  HRESULT hr = S_OK;
  auto* stream = new CFrameStream(&hr, source, MakeVideoType(8, 8, kFrameTime), 10, kFrameTime);
  ASSERT_EQ(S_OK, graph->AddFilter(source, L"source"));
  auto* transform = new CTwoOutputTransform;
  ASSERT_EQ(S_OK, graph->AddFilter(transform, L"transform"));
  CRecordingSink* sinks[2] = {new CRecordingSink, new CRecordingSink};
  CComPtr<IBaseFilter> held[2] = {static_cast<IBaseFilter*>(sinks[0]), static_cast<IBaseFilter*>(sinks[1])};
  ASSERT_EQ(S_OK, graph->AddFilter(held[0], L"sink"));
  ASSERT_EQ(S_OK, graph->AddFilter(held[1], L"extra sink"));
  ASSERT_EQ(S_OK, graph->ConnectDirect(stream, transform->GetPin(0), nullptr));
  ASSERT_EQ(S_OK, graph->ConnectDirect(transform->GetPin(1), sinks[0]->Input(), nullptr));
  ASSERT_EQ(S_OK, graph->ConnectDirect(&transform->extra, sinks[1]->Input(), nullptr));
  CComQIPtr<IMediaControl> control(graph);
  ASSERT_EQ(S_OK, graphrun::RemoveClock(graph));
  ASSERT_TRUE(SUCCEEDED(control->Pause()));
  EXPECT_TRUE(transform->extra.active);
  ASSERT_EQ(S_OK, control->Stop());
  EXPECT_FALSE(transform->extra.active);
}

// Its Stop holds the filter lock from before it says so, so that the renderer below asks for
// the position exactly while the stop waits for the streaming side.
class CStopSignallingTransform : public CRecordingTransform {
public:
  STDMETHODIMP Stop() override {
    CAutoLock lock(&m_csFilter);  // re-entered by the base's Stop
    stopping.Set();
    return CTransformFilter::Stop();
  }
  CAMEvent stopping{TRUE};
};

// A renderer that, on the streaming thread inside a sample or the end of the stream, waits for
// the graph's stop to be under way and then asks its upstream pin for the position both ways.
class CPositionAskingRenderer : public CBaseFilter {
public:
  CPositionAskingRenderer(bool askOnEndOfStream, CAMEvent* stopping)
      : CBaseFilter("position-asking renderer", nullptr, &m_lock, CLSID_NULL), m_pin(this, &m_lock) {
    m_pin.askOnEndOfStream = askOnEndOfStream;
    m_pin.stopping = stopping;
  }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }
  IPin* Input() { return &m_pin; }
  CAMEvent& Asking() { return m_pin.asking; }
  HRESULT SeekingAnswer() const { return m_pin.seekingAnswer; }
  HRESULT PositionAnswer() const { return m_pin.positionAnswer; }
  LONGLONG Duration() const { return m_pin.duration; }

private:
  class CAskingPin : public CBaseInputPin {
  public:
    CAskingPin(CBaseFilter* filter, CCritSec* lock) : CBaseInputPin("asking pin", filter, lock, &m_hr, L"In") {}
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    STDMETHODIMP Receive(IMediaSample* sample) override {
      HRESULT hr = CBaseInputPin::Receive(sample);
      if (hr == S_OK && !askOnEndOfStream && !asked.exchange(true)) AskUpstream();
      return hr;
    }
    STDMETHODIMP EndOfStream() override {
      if (askOnEndOfStream && !asked.exchange(true)) AskUpstream();
      return S_OK;
    }
    void AskUpstream() {
      asking.Set();
      if (!stopping->Wait(kWait)) return;
      CComQIPtr<IMediaSeeking> seeking(GetConnected());
      CComPtr<IMediaPosition> position;
      GetConnected()->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&position));
      LONGLONG length = 0;
      REFTIME seconds = 0;
      seekingAnswer = seeking ? seeking->GetDuration(&length) : E_NOINTERFACE;
      positionAnswer = position ? position->get_Duration(&seconds) : E_NOINTERFACE;
      duration = length;
    }

    bool askOnEndOfStream = false;
    CAMEvent* stopping = nullptr;
    CAMEvent asking{TRUE};
    std::atomic<bool> asked{false};
    std::atomic<HRESULT> seekingAnswer{E_PENDING}, positionAnswer{E_PENDING};
    std::atomic<LONGLONG> duration{0};

  private:
    HRESULT m_hr = S_OK;
  };
  CCritSec m_lock;
  CAskingPin m_pin;
};

DWORD WINAPI StopGraph(void* control) {
  return static_cast<DWORD>(static_cast<IMediaControl*>(control)->Stop());
}

// A renderer that asks for the position on the streaming path while the graph stops must get
// its answer, and the stop must end: the pass-through takes no lock the stop holds.
TEST(TransformFilter, APositionAskedOnTheStreamingPathDuringAStopIsAnswered) {
  for (bool askOnEndOfStream : {false, true}) {
    SCOPED_TRACE(askOnEndOfStream ? "asked at the end of the stream" : "asked inside a sample");
    ComScope com;
    CComPtr<IGraphBuilder> graph = graphrun::NewGraph();
    auto* source = new CTestSource;
    HRESULT hr = S_OK;
    auto* stream = new CFrameStream(&hr, source, MakeVideoType(8, 8, kFrameTime), 2, kFrameTime);
    ASSERT_EQ(S_OK, graph->AddFilter(source, L"source"));
    auto* transform = new CStopSignallingTransform;
    ASSERT_EQ(S_OK, graph->AddFilter(transform, L"transform"));
    auto* renderer = new CPositionAskingRenderer(askOnEndOfStream, &transform->stopping);
    CComPtr<IBaseFilter> held(renderer);
    ASSERT_EQ(S_OK, graph->AddFilter(held, L"renderer"));
    ASSERT_EQ(S_OK, graph->ConnectDirect(stream, transform->GetPin(0), nullptr));
    ASSERT_EQ(S_OK, graph->ConnectDirect(transform->GetPin(1), renderer->Input(), nullptr));
    ASSERT_EQ(S_OK, graphrun::RemoveClock(graph));
    CComQIPtr<IMediaControl> control(graph);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    ASSERT_TRUE(renderer->Asking().Wait(kWait));

    HANDLE stopper = ::CreateThread(nullptr, 0, StopGraph, static_cast<IMediaControl*>(control), 0, nullptr);
    ASSERT_NE(nullptr, stopper);
    if (::WaitForSingleObject(stopper, kWait) != WAIT_OBJECT_0) {
      // The streaming thread and the stop wait on each other for good: nothing can be cleaned up.
      ADD_FAILURE() << "the stop deadlocked with the position query";
      std::fflush(stdout);
      ::TerminateProcess(::GetCurrentProcess(), 3);
    }
    DWORD stopResult = E_FAIL;
    ::GetExitCodeThread(stopper, &stopResult);
    ::CloseHandle(stopper);
    EXPECT_EQ(S_OK, static_cast<HRESULT>(stopResult));
    EXPECT_EQ(S_OK, renderer->SeekingAnswer());
    EXPECT_EQ(2 * kFrameTime, renderer->Duration());  // the source's, from upstream
    // The frame source has no IMediaPosition: the pass-through says so rather than waiting.
    EXPECT_EQ(E_NOTIMPL, renderer->PositionAnswer());
  }
}

// --- the asynchronous reader ---

std::atomic<bool> g_readStarted{false}, g_streamGone{false}, g_readOutlivedStream{false};

// Each read takes a while; the stream says when it is gone.
class CSlowStream : public CMemoryStream {
public:
  using CMemoryStream::CMemoryStream;
  ~CSlowStream() override { g_streamGone = true; }
  HRESULT Read(PBYTE buffer, DWORD bytesToRead, BOOL aligned, LPDWORD bytesRead) override {
    g_readStarted = true;
    ::Sleep(300);
    if (g_streamGone) g_readOutlivedStream = true;  // globals only: `this` may be gone
    return CMemoryStream::Read(buffer, bytesToRead, aligned, bytesRead);
  }
};

// A reader that, unlike CMemoryReader, leaves the worker to the graph's stop and disconnection.
class CSlowReader : public CAsyncReader {
public:
  CSlowReader() : CAsyncReader("slow reader", nullptr, &m_stream, &m_hr, CLSID_NULL), m_stream(std::vector<BYTE>(4096, 7)) {
    m_mt.SetType(&MEDIATYPE_Stream);
    m_mt.SetSubtype(&MEDIASUBTYPE_NULL);
  }

private:
  HRESULT m_hr = S_OK;
  CSlowStream m_stream;
};

// A parser's input pin reduced to what pulls: it asks for the reader and keeps it.
class CPullingSink : public CBaseFilter {
public:
  CPullingSink() : CBaseFilter("puller", nullptr, &m_lock, CLSID_NULL), m_pin(this, &m_lock) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }
  IAsyncReader* Reader() { return m_pin.reader; }

private:
  class CPullPin : public CBasePin {
  public:
    CPullPin(CBaseFilter* filter, CCritSec* lock) : CBasePin("pull", filter, lock, &m_hr, L"In", PINDIR_INPUT) {}
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    HRESULT CompleteConnect(IPin* pin) override {
      HRESULT hr = pin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&reader));
      return FAILED(hr) ? hr : CBasePin::CompleteConnect(pin);
    }
    HRESULT BreakConnect() override {
      reader.Release();
      return CBasePin::BreakConnect();
    }
    STDMETHODIMP BeginFlush() override { return S_OK; }
    STDMETHODIMP EndFlush() override { return S_OK; }
    CComPtr<IAsyncReader> reader;

  private:
    HRESULT m_hr = S_OK;
  };
  CCritSec m_lock;
  CPullPin m_pin;
};

TEST(AsyncReaderWorker, EndsBeforeTheStreamItReadsGoes) {
  ComScope com;
  CComPtr<IGraphBuilder> graph = graphrun::NewGraph();
  CComPtr<IBaseFilter> reader(new CSlowReader);
  auto* puller = new CPullingSink;
  CComPtr<IBaseFilter> held(puller);
  ASSERT_EQ(S_OK, graph->AddFilter(reader, L"reader"));
  ASSERT_EQ(S_OK, graph->AddFilter(held, L"puller"));
  ASSERT_EQ(S_OK, graph->ConnectDirect(graphrun::PinsOf(reader, PINDIR_OUTPUT)[0], puller->GetPin(0), nullptr));
  ALLOCATOR_PROPERTIES wanted = {1, 1024, 1, 0};
  CComPtr<IMemAllocator> allocator;
  ASSERT_HRESULT_SUCCEEDED(puller->Reader()->RequestAllocator(nullptr, &wanted, &allocator));
  ASSERT_HRESULT_SUCCEEDED(allocator->Commit());
  IMediaSample* sample = nullptr;
  ASSERT_HRESULT_SUCCEEDED(allocator->GetBuffer(&sample, nullptr, nullptr, 0));
  REFERENCE_TIME start = 0, stop = 1024LL * 10000000;
  sample->SetTime(&start, &stop);
  ASSERT_EQ(S_OK, puller->Reader()->Request(sample, 0));
  while (!g_readStarted) ::Sleep(1);
  ASSERT_EQ(S_OK, graph->RemoveFilter(reader));
  reader.Release();
  sample->Release();
  EXPECT_TRUE(g_streamGone);
  EXPECT_FALSE(g_readOutlivedStream);
}

// A stream over a file whose pointer moves by throwing, as CFile's does when it cannot seek.
class CFileStream : public CMemoryStream {
public:
  using CMemoryStream::CMemoryStream;
  HRESULT SetPointer(LONGLONG position) override {
    m_file.Seek(position, CFile::begin);  // the file is not open
    return S_OK;
  }

private:
  CFile m_file;
};

TEST(AsyncReaderWorker, AReadThatThrowsFailsAndTheWorkerGoesOn) {
  ComScope com;
  class CThrowingReader : public CAsyncReader {
  public:
    CThrowingReader() : CAsyncReader("throwing", nullptr, &m_stream, &m_hr, CLSID_NULL), m_stream(std::vector<BYTE>(4096, 1)) {}
    ~CThrowingReader() override { m_Io.StopThread(); }

  private:
    HRESULT m_hr = S_OK;
    CFileStream m_stream;
  };
  CComPtr<IBaseFilter> throwing(new CThrowingReader);
  CComQIPtr<IAsyncReader> pull(static_cast<IPin*>(static_cast<CAsyncReader*>(throwing.p)->GetPin(0)));
  ASSERT_TRUE(pull);
  BYTE buffer[16];
  EXPECT_EQ(E_FAIL, pull->SyncRead(0, 16, buffer));
  ALLOCATOR_PROPERTIES wanted = {1, 1024, 1, 0};
  CComPtr<IMemAllocator> allocator;
  ASSERT_HRESULT_SUCCEEDED(pull->RequestAllocator(nullptr, &wanted, &allocator));
  ASSERT_HRESULT_SUCCEEDED(allocator->Commit());
  IMediaSample* sample = nullptr;
  ASSERT_HRESULT_SUCCEEDED(allocator->GetBuffer(&sample, nullptr, nullptr, 0));
  REFERENCE_TIME start = 0, stop = 1024LL * 10000000;
  sample->SetTime(&start, &stop);
  ASSERT_EQ(S_OK, pull->Request(sample, 5));
  IMediaSample* back = nullptr;
  DWORD_PTR user = 0;
  EXPECT_EQ(E_FAIL, pull->WaitForNext(5000, &back, &user));
  EXPECT_EQ(sample, back);
  sample->Release();
}

}  // namespace
