// The single-stream source and its seekable stream, under Wine's Filter Graph Manager: a test
// source whose file holds frame n as the number n at byte 4n plays into a recording sink that
// can hold the stream inside its first Receive, so that seeks meet a stream that is playing.
#include "playback/filters/sourcebase/seekablesourcestream.h"
#include "playback/filters/sourcebase/singlestreamsource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "classlib/handle.h"
#include "comsupport/comptr.h"
#include "dshowbase/amevent.h"
#include "dshowbase/basefilter.h"
#include "dshowbase/inputpin.h"
#include "tests/support/tempfolder.h"
#include "tests/support/comscope.h"

namespace {

const REFERENCE_TIME kFrameTime = 400000;  // 40 ms
const int kFrames = 10;
const REFERENCE_TIME kDuration = kFrames * kFrameTime;
const DWORD kWait = 10000;

std::atomic<int> g_nFramesFilled{0};  // by any number stream, for tests that wait on the thread
// The next g_nLongCatchUps frames each stand for a catch-up that goes on until a stop is asked
// for (or g_eEndCatchUps); each one sets g_eCatchUpStarted, and one that gave up counts.
std::atomic<int> g_nLongCatchUps{0};
std::atomic<int> g_nCatchUpsCut{0};
CAMEvent g_eCatchUpStarted{FALSE};
CAMEvent g_eEndCatchUps{TRUE};

// Frame n is the four bytes at 4n, read from the file it keeps open.
class CNumberStream : public CSeekableSourceStream {
public:
  CNumberStream(LPCOLESTR pszFileName, CSource* pFilter, HRESULT* phr)
      : CSeekableSourceStream(TEXT("number stream"), pFilter, phr),
        m_file(::CreateFileW(pszFileName, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL)) {
    LARGE_INTEGER size = {};
    if (m_file == NULL || !::GetFileSizeEx(m_file, &size)) {
      *phr = E_FAIL;
      return;
    }
    SetFrameTimeAndDuration(kFrameTime, size.QuadPart / 4 * kFrameTime);
  }

  HRESULT GetMediaType(CMediaType* pmt) override {
    pmt->SetType(&MEDIATYPE_Stream);
    pmt->SetSubtype(&MEDIASUBTYPE_NULL);
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES*) override {
    ALLOCATOR_PROPERTIES wanted = {2, 64, 1, 0}, granted = {};
    return pAlloc->SetProperties(&wanted, &granted);
  }

protected:
  HRESULT FillFrame(IMediaSample*, int nFrame, BYTE* pBuffer, long& cbLength) override {
    if (g_nLongCatchUps > 0) {
      --g_nLongCatchUps;
      g_eCatchUpStarted.Set();
      // A frame decoded at each step, as a catch-up from a key frame far back goes.
      while (!StopRequested() && !g_eEndCatchUps.Wait(1)) {
      }
      if (StopRequested()) ++g_nCatchUpsCut;
    }
    LARGE_INTEGER offset;
    offset.QuadPart = static_cast<LONGLONG>(nFrame) * 4;
    DWORD cbRead = 0;
    if (cbLength < 4 || !::SetFilePointerEx(m_file, offset, NULL, FILE_BEGIN) ||
        !::ReadFile(m_file, pBuffer, 4, &cbRead, NULL) || cbRead != 4)
      return S_FALSE;
    cbLength = 4;
    ++g_nFramesFilled;
    return S_OK;
  }

private:
  CHandle m_file;
};

class CNumberSource : public CSingleStreamSource<CNumberStream> {
public:
  CNumberSource(LPUNKNOWN pUnk, HRESULT* phr) : CSingleStreamSource(GUID_NULL, pUnk, phr) {}
};

// What reached the sink: each new segment with the samples that followed it.
struct Sample {
  DWORD frame;
  REFERENCE_TIME start, stop;
  bool discontinuity, syncPoint;
};
struct Segment {
  REFERENCE_TIME start, stop;
  double rate;
  std::vector<Sample> samples;
};

class CRecordingSink : public CBaseFilter {
public:
  class CPin : public CBaseInputPin {
  public:
    CPin(CRecordingSink* pSink, HRESULT* phr) : CBaseInputPin(TEXT("sink pin"), pSink, &pSink->m_csFilter, phr, L"In"), m_pSink(pSink) {}
    HRESULT CheckMediaType(const CMediaType* pmt) override { return pmt->majortype == MEDIATYPE_Stream ? S_OK : E_FAIL; }
    STDMETHODIMP Receive(IMediaSample* pSample) override {
      HRESULT hr = CBaseInputPin::Receive(pSample);
      if (hr != S_OK) return hr;
      return m_pSink->Record(pSample);
    }
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override {
      CAutoLock lock(&m_pSink->m_csRecord);
      m_pSink->m_segments.push_back({start, stop, rate, {}});
      return S_OK;
    }
    STDMETHODIMP EndOfStream() override {
      m_pSink->m_eEnded.Set();
      return S_OK;
    }
    STDMETHODIMP BeginFlush() override {
      CBaseInputPin::BeginFlush();
      ++m_pSink->m_nFlushes;
      m_pSink->m_eFlushing.Set();
      if (m_pSink->m_onFlush) m_pSink->m_onFlush();
      return S_OK;
    }
    STDMETHODIMP EndFlush() override {
      m_pSink->m_eFlushing.Reset();
      return CBaseInputPin::EndFlush();
    }

  private:
    CRecordingSink* m_pSink;
  };

  CRecordingSink() : CBaseFilter(TEXT("recording sink"), nullptr, &m_csFilter, GUID_NULL), m_pin(this, &m_hr) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }

  // Held: the first sample of the run waits in Receive until Open, or until a flush.
  void Hold() {
    m_eOpen.Reset();
    m_eFirstSample.Reset();
    m_eEnded.Reset();
  }
  void Open() { m_eOpen.Set(); }
  // Runs on the flushing thread once the held sample has been let go, before the flush returns.
  void WhenFlushing(std::function<void()> onFlush) { m_onFlush = std::move(onFlush); }
  bool WaitFirstSample() { return m_eFirstSample.Wait(kWait) != FALSE; }
  bool WaitEnd() { return m_eEnded.Wait(kWait) != FALSE; }
  std::vector<Segment> Segments() {
    CAutoLock lock(&m_csRecord);
    return m_segments;
  }
  int Flushes() const { return m_nFlushes; }

private:
  HRESULT Record(IMediaSample* pSample) {
    BYTE* p = nullptr;
    pSample->GetPointer(&p);
    Sample s = {};
    std::memcpy(&s.frame, p, sizeof(s.frame));
    pSample->GetTime(&s.start, &s.stop);
    s.discontinuity = pSample->IsDiscontinuity() == S_OK;
    s.syncPoint = pSample->IsSyncPoint() == S_OK;
    {
      CAutoLock lock(&m_csRecord);
      if (m_segments.empty()) m_segments.push_back({-1, -1, 0, {}});
      m_segments.back().samples.push_back(s);
    }
    m_eFirstSample.Set();
    const HANDLE events[] = {m_eOpen, m_eFlushing};
    ::WaitForMultipleObjects(2, events, FALSE, kWait);
    return S_OK;
  }

  CCritSec m_csFilter, m_csRecord;
  HRESULT m_hr = S_OK;
  CPin m_pin;
  std::vector<Segment> m_segments;
  CAMEvent m_eOpen{TRUE}, m_eFlushing{TRUE}, m_eFirstSample{TRUE}, m_eEnded{TRUE};
  std::function<void()> m_onFlush;
  volatile LONG m_nFlushes = 0;
};

// A file of the given number of frames.
std::wstring NumberFile(const TestTempFolder& folder, int frames) {
  std::string bytes;
  for (DWORD n = 0; n < static_cast<DWORD>(frames); ++n) bytes.append(reinterpret_cast<const char*>(&n), 4);
  folder.WriteBytes("numbers.bin", bytes);
  const std::string path = folder.PathOf("numbers.bin");
  return std::wstring(path.begin(), path.end());
}

// The source loaded with a file, the sink, both in a graph without a clock, connected.
class SeekableSourceTest : public ::testing::Test {
protected:
  void SetUp() override { Open(kFrames); }

  void Open(int frames) {
    HRESULT hr = E_FAIL;
    m_pSourceObject = new CNumberSource(nullptr, &hr);
    m_pSource = static_cast<IBaseFilter*>(m_pSourceObject);
    ASSERT_EQ(S_OK, hr);
    CComQIPtr<IFileSourceFilter> pFile(m_pSource);
    ASSERT_TRUE(pFile);
    ASSERT_EQ(S_OK, pFile->Load(NumberFile(m_folder, frames).c_str(), nullptr));
    m_pSinkObject = new CRecordingSink;
    m_pSink = static_cast<IBaseFilter*>(m_pSinkObject);
    ASSERT_EQ(S_OK, m_pGraph.CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER));
    ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pSource, L"source"));
    ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pSink, L"sink"));
    CComQIPtr<IMediaFilter> pMediaFilter(m_pGraph);
    ASSERT_EQ(S_OK, pMediaFilter->SetSyncSource(NULL));
    CComPtr<IPin> pOut, pIn;
    ASSERT_EQ(S_OK, m_pSource->FindPin(L"Output", &pOut));
    ASSERT_EQ(S_OK, m_pSink->FindPin(L"In", &pIn));
    ASSERT_EQ(S_OK, m_pGraph->ConnectDirect(pOut, pIn, nullptr));
    m_pSeeking = pOut;  // the stream's own seeking, not the graph's (which seeks twice)
    ASSERT_TRUE(m_pSeeking);
    m_pControl = m_pGraph;
  }
  void TearDown() override {
    if (m_pControl) m_pControl->Stop();
  }

  // Runs the graph until the sink has the end of the stream.
  void PlayToEnd() {
    m_pSinkObject->Open();
    ASSERT_TRUE(SUCCEEDED(m_pControl->Run()));
    ASSERT_TRUE(m_pSinkObject->WaitEnd());
  }
  // Pauses the graph with the first sample held in the sink.
  void PauseOnFirstSample() {
    m_pSinkObject->Hold();
    ASSERT_TRUE(SUCCEEDED(m_pControl->Pause()));
    ASSERT_TRUE(m_pSinkObject->WaitFirstSample());
  }
  static std::vector<DWORD> Frames(const Segment& segment) {
    std::vector<DWORD> frames;
    for (const Sample& s : segment.samples) frames.push_back(s.frame);
    return frames;
  }
  static std::vector<DWORD> Range(DWORD first, DWORD last) {
    std::vector<DWORD> frames;
    for (DWORD n = first; n <= last; ++n) frames.push_back(n);
    return frames;
  }
  HRESULT SeekTo(REFERENCE_TIME start, DWORD flags = AM_SEEKING_AbsolutePositioning) {
    return m_pSeeking->SetPositions(&start, flags, nullptr, AM_SEEKING_NoPositioning);
  }
  HRESULT StopAt(REFERENCE_TIME stop, DWORD flags = AM_SEEKING_AbsolutePositioning) {
    return m_pSeeking->SetPositions(nullptr, AM_SEEKING_NoPositioning, &stop, flags);
  }

  ComScope m_com;
  TestTempFolder m_folder;
  CNumberSource* m_pSourceObject = nullptr;
  CRecordingSink* m_pSinkObject = nullptr;
  CComPtr<IGraphBuilder> m_pGraph;
  CComPtr<IBaseFilter> m_pSource, m_pSink;
  CComQIPtr<IMediaSeeking> m_pSeeking;
  CComQIPtr<IMediaControl> m_pControl;
};

TEST_F(SeekableSourceTest, PlaysEveryFrameInOneSegmentTimedFromZero) {
  LONGLONG duration = 0;
  ASSERT_EQ(S_OK, m_pSeeking->GetDuration(&duration));
  EXPECT_EQ(kDuration, duration);
  PlayToEnd();
  const auto segments = m_pSinkObject->Segments();
  ASSERT_EQ(1u, segments.size());
  EXPECT_EQ(0, segments[0].start);
  EXPECT_EQ(kDuration, segments[0].stop);
  EXPECT_EQ(1.0, segments[0].rate);
  EXPECT_EQ(Range(0, kFrames - 1), Frames(segments[0]));
  for (size_t i = 0; i < segments[0].samples.size(); ++i) {
    const Sample& s = segments[0].samples[i];
    EXPECT_EQ(static_cast<REFERENCE_TIME>(i) * kFrameTime, s.start);
    EXPECT_EQ(s.start + kFrameTime, s.stop);
    EXPECT_TRUE(s.syncPoint);
    EXPECT_EQ(i == 0, s.discontinuity) << i;
  }
}

// Frames are numbered from the media position: a start inside a frame begins with that frame,
// stamped 0; relative and incremental positions count from the start and stop held.
TEST_F(SeekableSourceTest, SeeksByFrameAbsoluteRelativeAndWithAStop) {
  ASSERT_EQ(S_OK, SeekTo(3 * kFrameTime + kFrameTime / 2));
  ASSERT_EQ(S_OK, SeekTo(kFrameTime, AM_SEEKING_RelativePositioning));  // 4.5 frames
  REFERENCE_TIME stop = 3 * kFrameTime;  // from the start: 7.5 frames
  ASSERT_EQ(S_OK, m_pSeeking->SetPositions(nullptr, AM_SEEKING_NoPositioning, &stop,
                                            AM_SEEKING_IncrementalPositioning | AM_SEEKING_ReturnTime));
  LONGLONG current = 0, stopHeld = 0;
  ASSERT_EQ(S_OK, m_pSeeking->GetPositions(&current, &stopHeld));
  EXPECT_EQ(4 * kFrameTime + kFrameTime / 2, current);
  EXPECT_EQ(7 * kFrameTime + kFrameTime / 2, stopHeld);
  PlayToEnd();
  const auto segments = m_pSinkObject->Segments();
  ASSERT_EQ(1u, segments.size());
  EXPECT_EQ(current, segments[0].start);
  EXPECT_EQ(stopHeld, segments[0].stop);
  // 4.5, 5.5 and 6.5 frames are before the stop; 7.5 is not.
  EXPECT_EQ(Range(4, 6), Frames(segments[0]));
  EXPECT_EQ(0, segments[0].samples[0].start);
  EXPECT_TRUE(segments[0].samples[0].discontinuity);
}

TEST_F(SeekableSourceTest, RefusesRatesNotAboveZeroAndKeepsTheOneItHad) {
  ASSERT_EQ(S_OK, m_pSeeking->SetRate(2.0));
  for (double rate : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(E_INVALIDARG, m_pSeeking->SetRate(rate)) << rate;
    double held = 0;
    ASSERT_EQ(S_OK, m_pSeeking->GetRate(&held));
    EXPECT_EQ(2.0, held);
  }
  PlayToEnd();
  const auto segments = m_pSinkObject->Segments();
  ASSERT_EQ(1u, segments.size());
  EXPECT_EQ(2.0, segments[0].rate);
  ASSERT_EQ(Range(0, kFrames - 1), Frames(segments[0]));  // every frame, stamped twice as fast
  EXPECT_EQ(3 * kFrameTime / 2, segments[0].samples[3].start);
  EXPECT_EQ(4 * kFrameTime / 2, segments[0].samples[3].stop);
}

TEST_F(SeekableSourceTest, ClampsPositionsToTheFile) {
  const struct {
    REFERENCE_TIME start, stop, expectedStart, expectedStop;
  } cases[] = {
      {-5 * kFrameTime, 2 * kDuration, 0, kDuration},
      {kDuration + 1, -1, kDuration, 0},
      {2 * kFrameTime, 4 * kFrameTime, 2 * kFrameTime, 4 * kFrameTime},
      {std::numeric_limits<REFERENCE_TIME>::max(), std::numeric_limits<REFERENCE_TIME>::min(), kDuration, 0},
  };
  for (const auto& c : cases) {
    REFERENCE_TIME start = c.start, stop = c.stop;
    ASSERT_EQ(S_OK, m_pSeeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime, &stop,
                                             AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime));
    EXPECT_EQ(c.expectedStart, start);
    EXPECT_EQ(c.expectedStop, stop);
    LONGLONG current = 0, stopHeld = 0;
    ASSERT_EQ(S_OK, m_pSeeking->GetPositions(&current, &stopHeld));
    EXPECT_EQ(c.expectedStart, current) << c.start;
    EXPECT_EQ(c.expectedStop, stopHeld) << c.stop;
  }
  // A start at the end plays nothing: a segment and the end of the stream only.
  ASSERT_EQ(S_OK, SeekTo(kDuration + kFrameTime));
  ASSERT_EQ(S_OK, StopAt(kDuration));
  PlayToEnd();
  const auto segments = m_pSinkObject->Segments();
  ASSERT_EQ(1u, segments.size());
  EXPECT_EQ(kDuration, segments[0].start);
  EXPECT_TRUE(segments[0].samples.empty());
}

// A seek while the stream plays flushes, and the next frame is the one sought, in a new segment
// that starts with a discontinuity.
TEST_F(SeekableSourceTest, ASeekWhilePlayingFlushesAndRestartsAtTheFrameSought) {
  PauseOnFirstSample();
  ASSERT_EQ(S_OK, SeekTo(6 * kFrameTime));
  PlayToEnd();
  const auto segments = m_pSinkObject->Segments();
  ASSERT_EQ(2u, segments.size());
  EXPECT_EQ(1, m_pSinkObject->Flushes());
  EXPECT_EQ(0u, Frames(segments[0]).at(0));
  EXPECT_EQ(6 * kFrameTime, segments[1].start);
  EXPECT_EQ(Range(6, kFrames - 1), Frames(segments[1]));
  EXPECT_TRUE(segments[1].samples[0].discontinuity);
  EXPECT_EQ(0, segments[1].samples[0].start);
}

TEST_F(SeekableSourceTest, AStopBeyondThePositionNeedsNoFlushOneBeforeItEndsTheStream) {
  PauseOnFirstSample();  // frame 0 is out: the position is one frame
  ASSERT_EQ(S_OK, StopAt(5 * kFrameTime));
  EXPECT_EQ(0, m_pSinkObject->Flushes());
  PlayToEnd();
  auto segments = m_pSinkObject->Segments();
  ASSERT_EQ(1u, segments.size());
  EXPECT_EQ(Range(0, 4), Frames(segments[0]));

  // Again from the start, and the stop moved to the position reached.
  ASSERT_EQ(S_OK, m_pControl->Stop());
  ASSERT_EQ(S_OK, SeekTo(0));
  ASSERT_EQ(S_OK, StopAt(kDuration));
  PauseOnFirstSample();
  ASSERT_EQ(S_OK, StopAt(kFrameTime));
  EXPECT_EQ(1, m_pSinkObject->Flushes());
  PlayToEnd();
  segments = m_pSinkObject->Segments();
  ASSERT_EQ(3u, segments.size());
  EXPECT_EQ(std::vector<DWORD>{0}, Frames(segments[1]));
  EXPECT_TRUE(segments[2].samples.empty());
}

// Runs a call on a thread of its own, so that a call held up fails the test instead of hanging it.
class CCallOnOtherThread {
public:
  explicit CCallOnOtherThread(std::function<void()> call)
      : m_thread([this, call] {
          call();
          m_eDone.Set();
        }) {}
  ~CCallOnOtherThread() {
    if (!m_eDone.Check()) g_eEndCatchUps.Set();  // a catch-up that the call waits for ends at last
    m_thread.join();
  }
  bool Returned() { return m_eDone.Wait(kWait) != FALSE; }

private:
  CAMEvent m_eDone{TRUE};
  std::thread m_thread;
};

// A frame that takes long to fill (a catch-up from a key frame far back) holds up neither the
// position queries nor the seek that comes meanwhile: the seek cuts it short, and it never
// reaches the sink. A stop cuts one short too.
TEST_F(SeekableSourceTest, ALongCatchUpHoldsUpNoQueryAndASeekOrAStopCutsItShort) {
  g_eEndCatchUps.Reset();
  g_nCatchUpsCut = 0;
  g_nLongCatchUps = 1;
  m_pSinkObject->Open();
  ASSERT_TRUE(SUCCEEDED(m_pControl->Pause()));
  ASSERT_TRUE(g_eCatchUpStarted.Wait(kWait));
  LONGLONG current = -1, stop = -1, duration = -1;
  {
    CCallOnOtherThread query([&] {
      m_pSeeking->GetPositions(&current, &stop);
      m_pSeeking->GetDuration(&duration);
    });
    EXPECT_TRUE(query.Returned());
  }
  EXPECT_EQ(0, current);
  EXPECT_EQ(kDuration, duration);
  {
    CCallOnOtherThread seek([&] { SeekTo(5 * kFrameTime); });
    EXPECT_TRUE(seek.Returned());
  }
  EXPECT_EQ(1, g_nCatchUpsCut);
  PlayToEnd();
  const auto segments = m_pSinkObject->Segments();
  ASSERT_EQ(2u, segments.size());
  EXPECT_TRUE(segments[0].samples.empty()) << "the frame cut short";
  EXPECT_EQ(5 * kFrameTime, segments[1].start);
  EXPECT_EQ(Range(5, kFrames - 1), Frames(segments[1]));

  ASSERT_EQ(S_OK, m_pControl->Stop());
  g_eEndCatchUps.Reset();
  g_nLongCatchUps = 1;
  ASSERT_TRUE(SUCCEEDED(m_pControl->Pause()));
  ASSERT_TRUE(g_eCatchUpStarted.Wait(kWait));
  {
    CCallOnOtherThread stopping([&] { m_pControl->Stop(); });
    EXPECT_TRUE(stopping.Returned());
  }
  EXPECT_EQ(2, g_nCatchUpsCut);
}

// A rate change restarts with a segment that carries it; frames go on where they were, even when
// the streaming thread fills the next frame between the flush and the stop (it is flushed).
TEST_F(SeekableSourceTest, ARateChangeWhilePlayingRestartsWithTheRate) {
  PauseOnFirstSample();
  m_pSinkObject->WhenFlushing([] {
    const int filled = g_nFramesFilled;
    for (const DWORD started = ::GetTickCount(); g_nFramesFilled == filled && ::GetTickCount() - started < kWait;)
      ::Sleep(1);
  });
  ASSERT_EQ(S_OK, m_pSeeking->SetRate(4.0));
  m_pSinkObject->WhenFlushing(nullptr);
  PlayToEnd();
  const auto segments = m_pSinkObject->Segments();
  ASSERT_EQ(2u, segments.size());
  EXPECT_EQ(4.0, segments[1].rate);
  EXPECT_EQ(Range(1, kFrames - 1), Frames(segments[1]));
  EXPECT_TRUE(segments[1].samples[0].discontinuity);
  EXPECT_EQ(kFrameTime / 4, segments[1].samples[0].start);
}

TEST(SingleStreamSource, LoadsOnceAnswersItsNameAndSaysItIsASource) {
  ComScope com;
  TestTempFolder folder;
  HRESULT hr = E_FAIL;
  CComPtr<IBaseFilter> pFilter(new CNumberSource(nullptr, &hr));
  ASSERT_EQ(S_OK, hr);
  CComQIPtr<IFileSourceFilter> pFile(pFilter);
  CComQIPtr<IAMFilterMiscFlags> pFlags(pFilter);
  ASSERT_TRUE(pFile);
  ASSERT_TRUE(pFlags);
  EXPECT_EQ(static_cast<ULONG>(AM_FILTER_MISC_FLAGS_IS_SOURCE), pFlags->GetMiscFlags());
  EXPECT_EQ(E_POINTER, pFile->GetCurFile(nullptr, nullptr));
  LPOLESTR pszName = nullptr;
  ASSERT_EQ(S_OK, pFile->GetCurFile(&pszName, nullptr));
  EXPECT_STREQ(L"", pszName);
  ::CoTaskMemFree(pszName);

  const std::wstring path = NumberFile(folder, 3);
  ASSERT_EQ(S_OK, pFile->Load(path.c_str(), nullptr));
  EXPECT_EQ(VFW_E_ALREADY_CONNECTED, pFile->Load(path.c_str(), nullptr));
  ASSERT_EQ(S_OK, pFile->GetCurFile(&pszName, nullptr));
  EXPECT_EQ(path, std::wstring(pszName));
  ::CoTaskMemFree(pszName);
  CComPtr<IPin> pOut;
  EXPECT_EQ(S_OK, pFilter->FindPin(L"Output", &pOut));
  CComQIPtr<IMediaSeeking> pSeeking(pOut);
  ASSERT_TRUE(pSeeking);
  LONGLONG duration = 0;
  EXPECT_EQ(S_OK, pSeeking->GetDuration(&duration));
  EXPECT_EQ(3 * kFrameTime, duration);
}

// A stream that fails stays on the filter, which then refuses every Load.
TEST(SingleStreamSource, AFailedLoadLeavesAFilterThatRefusesTheNext) {
  ComScope com;
  TestTempFolder folder;
  HRESULT hr = E_FAIL;
  CComPtr<IBaseFilter> pFilter(new CNumberSource(nullptr, &hr));
  CComQIPtr<IFileSourceFilter> pFile(pFilter);
  const std::string missing = folder.PathOf("missing.bin");
  EXPECT_EQ(E_FAIL, pFile->Load(std::wstring(missing.begin(), missing.end()).c_str(), nullptr));
  EXPECT_EQ(VFW_E_ALREADY_CONNECTED, pFile->Load(NumberFile(folder, 3).c_str(), nullptr));
  EXPECT_EQ(E_POINTER, pFile->Load(nullptr, nullptr));
  LPOLESTR pszName = nullptr;
  ASSERT_EQ(S_OK, pFile->GetCurFile(&pszName, nullptr));
  EXPECT_STREQ(L"", pszName);
  ::CoTaskMemFree(pszName);
}

// An empty file: the stream ends at once, after its segment.
TEST(SeekableSourceStream, AnEmptyFileDeliversASegmentAndTheEndOnly) {
  ComScope com;
  TestTempFolder folder;
  HRESULT hr = E_FAIL;
  auto* pSourceObject = new CNumberSource(nullptr, &hr);
  CComPtr<IBaseFilter> pSource(static_cast<IBaseFilter*>(pSourceObject));
  folder.WriteBytes("empty.bin", "");
  const std::string path = folder.PathOf("empty.bin");
  ASSERT_EQ(S_OK, CComQIPtr<IFileSourceFilter>(pSource)->Load(std::wstring(path.begin(), path.end()).c_str(), nullptr));
  auto* pSinkObject = new CRecordingSink;
  CComPtr<IBaseFilter> pSink(static_cast<IBaseFilter*>(pSinkObject));
  CComPtr<IGraphBuilder> pGraph;
  ASSERT_EQ(S_OK, pGraph.CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER));
  pGraph->AddFilter(pSource, L"source");
  pGraph->AddFilter(pSink, L"sink");
  CComQIPtr<IMediaFilter>(pGraph)->SetSyncSource(NULL);
  CComPtr<IPin> pOut, pIn;
  pSource->FindPin(L"Output", &pOut);
  pSink->FindPin(L"In", &pIn);
  ASSERT_EQ(S_OK, pGraph->ConnectDirect(pOut, pIn, nullptr));
  pSinkObject->Open();
  CComQIPtr<IMediaControl> pControl(pGraph);
  ASSERT_TRUE(SUCCEEDED(pControl->Run()));
  ASSERT_TRUE(pSinkObject->WaitEnd());
  pControl->Stop();
  const auto segments = pSinkObject->Segments();
  ASSERT_EQ(1u, segments.size());
  EXPECT_EQ(0, segments[0].stop);
  EXPECT_TRUE(segments[0].samples.empty());
}

}  // namespace
