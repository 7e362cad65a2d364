// The splitter base in Wine's Filter Graph Manager, over a scripted splitter and our recording
// sinks: flushes paired, the stop position, seeking while playing, the rate, packets larger than
// the buffers, the queues between the demultiplexer and the pins, and what the pins answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "tests/playback/filters/splitterbase/scriptedsplitter.h"
#include "tests/support/comscope.h"
#include "tests/support/graphrun.h"
#include "tests/support/recordingsink.h"

namespace {

using graphrun::RunGraphToCompletion;

// A scripted splitter whose every track ends in a recording sink of its own, with no clock.
template <class Pin = CBaseSplitterOutputPin>
class ScriptedGraph {
public:
  // With a sink alignment the splitter cannot meet with payload arrays, it copies them into buffers.
  explicit ScriptedGraph(std::vector<ScriptedPacket> script, long bufferSize = 4096, LONG sinkAlignment = 0)
      : m_pGraph(graphrun::NewGraph()), m_scriptLength(static_cast<int>(script.size())) {
    splitter = new CScriptedSplitter<Pin>(std::move(script), bufferSize);
    m_pSplitter = static_cast<IBaseFilter*>(splitter);
    EXPECT_EQ(S_OK, m_pGraph->AddFilter(m_pSplitter, L"splitter"));
    for (DWORD t = 0; splitter->Output(t); ++t) {
      sinks.push_back(new CRecordingSink);
      sinks.back()->AskForAlignment(sinkAlignment);
      m_held.emplace_back(static_cast<IBaseFilter*>(sinks.back()));
      EXPECT_EQ(S_OK, m_pGraph->AddFilter(m_held.back(), NULL));
      EXPECT_EQ(S_OK, m_pGraph->ConnectDirect(splitter->Output(t), sinks.back()->Input(), NULL));
    }
    EXPECT_EQ(S_OK, graphrun::RemoveClock(m_pGraph));
    m_pControl = m_pGraph;
  }
  ~ScriptedGraph() { m_pControl->Stop(); }

  // Plays with the first sink holding its fifth sample, until the demultiplexer has read the whole
  // script ahead into the queue: five shown, all read.
  bool PlayHeldAtTheFifth() {
    sinks[0]->HoldAfter(5);
    if (FAILED(m_pControl->Run()) || !sinks[0]->WaitForSamples(5)) return false;
    for (int waited = 0; splitter->emitted < m_scriptLength && waited < 5000; waited += 5) ::Sleep(5);
    return splitter->emitted == m_scriptLength;
  }
  CComQIPtr<IMediaSeeking> FirstPinsSeeking() { return CComQIPtr<IMediaSeeking>(static_cast<IPin*>(splitter->Output(0))); }

  IGraphBuilder* Graph() { return m_pGraph; }
  IMediaControl* Control() { return m_pControl; }
  CComQIPtr<IMediaSeeking> Seeking() { return CComQIPtr<IMediaSeeking>(m_pGraph); }
  bool AllEnded() {
    for (CRecordingSink* sink : sinks) {
      if (!sink->WaitForEndOfStream()) return false;
    }
    return true;
  }

  CScriptedSplitter<Pin>* splitter;
  std::vector<CRecordingSink*> sinks;  // held by m_held

private:
  CComPtr<IGraphBuilder> m_pGraph;
  CComPtr<IBaseFilter> m_pSplitter;
  std::vector<CComPtr<IBaseFilter>> m_held;
  CComQIPtr<IMediaControl> m_pControl;
  int m_scriptLength;
};

// Whether the stream ended with no flush before its end (the stop that follows flushes).
bool EndedWithoutAFlush(CRecordingSink* sink) {
  const std::string events = sink->Events();
  const size_t end = events.find('Z');
  return end != std::string::npos && events.substr(0, end).find('B') == std::string::npos;
}

// Whether the times of each segment's samples never go back.
bool TimesRunForwardInEachSegment(const std::vector<RecordedSample>& samples) {
  for (size_t i = 1; i < samples.size(); ++i) {
    if (samples[i].segment == samples[i - 1].segment && samples[i].start < samples[i - 1].start) return false;
  }
  return true;
}

TEST(SplitterBase, StopWhileStoppedPairsItsFlushesAndTheNextRunDelivers) {
  ComScope com;
  ScriptedGraph<> graph(EvenScript(1, 20));
  ASSERT_EQ(S_OK, graph.splitter->Stop());
  ASSERT_EQ(S_OK, graph.Control()->Stop());
  EXPECT_EQ(graph.sinks[0]->BeginFlushes(), graph.sinks[0]->EndFlushes());
  ASSERT_TRUE(RunGraphToCompletion(graph.Graph()));
  EXPECT_EQ(20u, graph.sinks[0]->Samples().size());
  EXPECT_EQ(graph.sinks[0]->BeginFlushes(), graph.sinks[0]->EndFlushes());
}

TEST(SplitterBase, TheStopPositionEndsEveryStream) {
  ComScope com;
  ScriptedGraph<> graph(EvenScript(2, 50));  // two seconds
  CComQIPtr<IMediaSeeking> pSeeking = graph.FirstPinsSeeking();
  LONGLONG stop = 10000000;
  ASSERT_EQ(S_OK, pSeeking->SetPositions(NULL, AM_SEEKING_NoPositioning, &stop, AM_SEEKING_AbsolutePositioning));
  LONGLONG answered = 0;
  EXPECT_EQ(S_OK, pSeeking->GetStopPosition(&answered));
  EXPECT_EQ(stop, answered);
  ASSERT_TRUE(RunGraphToCompletion(graph.Graph()));
  for (CRecordingSink* sink : graph.sinks) {
    std::vector<RecordedSample> samples = sink->Samples();
    EXPECT_EQ(25u, samples.size());
    for (const RecordedSample& s : samples) EXPECT_LT(s.start, stop);
    EXPECT_TRUE(EndedWithoutAFlush(sink)) << sink->Events();
  }
}

TEST(SplitterBase, MovingOnlyTheStopWhilePlayingNeitherFlushesNorJumps) {
  ComScope com;
  ScriptedGraph<> graph(EvenScript(1, 50));
  CRecordingSink* sink = graph.sinks[0];
  ASSERT_TRUE(graph.PlayHeldAtTheFifth());
  CComQIPtr<IMediaSeeking> pSeeking = graph.FirstPinsSeeking();
  LONGLONG current = -1, stop = 15000000;
  ASSERT_EQ(S_OK, pSeeking->SetPositions(NULL, AM_SEEKING_NoPositioning, &stop, AM_SEEKING_AbsolutePositioning));
  ASSERT_EQ(S_OK, pSeeking->GetPositions(&current, NULL));
  EXPECT_LE(current, 5 * 400000);  // what was shown, not what was read
  EXPECT_EQ(0, sink->BeginFlushes());
  sink->LetGo();
  ASSERT_TRUE(sink->WaitForEndOfStream());
  std::vector<RecordedSample> samples = sink->Samples();
  ASSERT_GE(samples.size(), 5u);
  for (size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(static_cast<REFERENCE_TIME>(i) * 400000, samples[i].start);
  EXPECT_EQ(1u, sink->Segments().size());
}

TEST(SplitterBase, RelativeSeeksCountFromWhatWasShown) {
  ComScope com;
  ScriptedGraph<> graph(EvenScript(1, 50));
  CRecordingSink* sink = graph.sinks[0];
  ASSERT_TRUE(graph.PlayHeldAtTheFifth());
  CComQIPtr<IMediaSeeking> pSeeking = graph.FirstPinsSeeking();
  LONGLONG ahead = 4000000;
  ASSERT_EQ(S_OK, pSeeking->SetPositions(&ahead, AM_SEEKING_RelativePositioning, NULL, AM_SEEKING_NoPositioning));
  sink->LetGo();
  ASSERT_TRUE(sink->WaitForEndOfStream());
  std::vector<RecordedSegment> segments = sink->Segments();
  ASSERT_EQ(2u, segments.size());
  EXPECT_GE(segments[1].start, 4000000);
  EXPECT_LE(segments[1].start, 4000000 + 5 * 400000);
}

TEST(SplitterBase, ARateChangeWhilePlayingStartsASegmentThatCarriesIt) {
  ComScope com;
  ScriptedGraph<> graph(EvenScript(1, 50));
  CRecordingSink* sink = graph.sinks[0];
  ASSERT_TRUE(graph.PlayHeldAtTheFifth());
  CComQIPtr<IMediaSeeking> pSeeking = graph.FirstPinsSeeking();
  ASSERT_EQ(S_OK, pSeeking->SetRate(2.0));
  sink->LetGo();
  ASSERT_TRUE(sink->WaitForEndOfStream());
  std::vector<RecordedSegment> segments = sink->Segments();
  ASSERT_FALSE(segments.empty());
  EXPECT_EQ(2.0, segments.back().rate);
  EXPECT_GT(segments.back().start, 0);
  std::vector<RecordedSample> samples = sink->Samples();
  EXPECT_TRUE(TimesRunForwardInEachSegment(samples));
  EXPECT_EQ(200000, samples.back().stop - samples.back().start);  // 40 ms at twice the speed
}

// Carried in the samples as they are, and copied into buffers that grow.
constexpr LONG kSinkAlignments[] = {0, 16};

TEST(SplitterBase, APacketLargerThanTheBuffersGrowsThemWithoutAFlush) {
  ComScope com;
  for (LONG alignment : kSinkAlignments) {
    SCOPED_TRACE(alignment);
    std::vector<ScriptedPacket> script = EvenScript(1, 6, 1000);
    script[3].size = 100000;  // the buffers hold 4096
    ScriptedGraph<> graph(script, 4096, alignment);
    ASSERT_TRUE(RunGraphToCompletion(graph.Graph()));
    std::vector<RecordedSample> samples = graph.sinks[0]->Samples();
    ASSERT_EQ(6u, samples.size());
    EXPECT_EQ(100000u, samples[3].bytes.size());
    for (size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(i, ScriptIndexOf(samples[i].bytes));
    EXPECT_TRUE(EndedWithoutAFlush(graph.sinks[0])) << graph.sinks[0]->Events();
  }
}

TEST(SplitterBase, SeeksWhilePlayingNeverDeliverAPacketOfTheSegmentBefore) {
  ComScope com;
  ScriptedGraph<> graph(EvenScript(1, 5000, 16));
  CRecordingSink* sink = graph.sinks[0];
  ASSERT_TRUE(SUCCEEDED(graph.Control()->Run()));
  CComQIPtr<IMediaSeeking> pSeeking = graph.FirstPinsSeeking();
  // A race: the packet checked before a flush and queued after it. Thousands of seeks catch it.
  for (int i = 0; i < 3000; ++i) {
    LONGLONG start = (i % 10) * 400000LL;
    ASSERT_EQ(S_OK, pSeeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, NULL, AM_SEEKING_NoPositioning));
  }
  graph.Control()->Stop();
  // After an end flush the next thing that comes is a new segment, never a sample.
  const std::string events = sink->Events();
  for (size_t at = events.find('E'); at != std::string::npos; at = events.find('E', at + 1)) {
    const size_t next = events.find_first_of("SN", at);
    EXPECT_TRUE(next == std::string::npos || events[next] == 'N') << "at " << at;
  }
}

TEST(SplitterBase, AFullPinDoesNotStallTheDemultiplexerWhileAnotherStarves) {
  ComScope com;
  // The second track's first packet comes after 1000 of the first; its renderer's peer holds
  // the first track until the second has one (as two renderers waiting to start together do).
  std::vector<ScriptedPacket> script;
  for (int i = 0; i < 1000; ++i) script.push_back({0, i * 10000LL, (i + 1) * 10000LL, 16});
  script.push_back({1, 0, 400000, 16});
  ScriptedGraph<> graph(script);
  graph.sinks[0]->HoldAfter(1);
  ASSERT_TRUE(SUCCEEDED(graph.Control()->Run()));
  EXPECT_TRUE(graph.sinks[1]->WaitForSamples(1, 10000));
  graph.sinks[0]->LetGo();
  EXPECT_TRUE(graph.AllEnded());
  EXPECT_EQ(1000u, graph.sinks[0]->Samples().size());
}

TEST(SplitterBase, AReadThatThrowsEndsTheStreamsAndNotTheProcess) {
  ComScope com;
  ScriptedGraph<> graph(EvenScript(2, 20));
  graph.splitter->throwAt = 10;
  ASSERT_TRUE(RunGraphToCompletion(graph.Graph()));
  EXPECT_EQ(5u, graph.sinks[0]->Samples().size());
  EXPECT_EQ(5u, graph.sinks[1]->Samples().size());
}

TEST(SplitterBase, TheOutputPinsSeekingKeepsThePinsIdentity) {
  ComScope com;
  ScriptedGraph<> graph(EvenScript(1, 5));
  IPin* pPin = graph.splitter->Output(0);
  CComPtr<IMediaSeeking> pSeeking;
  ASSERT_EQ(S_OK, pPin->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&pSeeking)));
  CComPtr<IUnknown> pFromSeeking, pFromPin;
  pSeeking->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pFromSeeking));
  pPin->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pFromPin));
  EXPECT_TRUE(pFromSeeking == pFromPin);
  CComPtr<IPin> pBack;
  EXPECT_EQ(S_OK, pSeeking->QueryInterface(IID_IPin, reinterpret_cast<void**>(&pBack)));
  LONGLONG duration = 0;
  EXPECT_EQ(S_OK, pSeeking->GetDuration(&duration));
  EXPECT_EQ(5 * 400000, duration);
}

TEST(SplitterBase, CheckCapabilitiesReducesTheAskedSetToWhatIsThere) {
  ComScope com;
  ScriptedGraph<> graph(EvenScript(1, 5));
  struct Case {
    DWORD asked;
    HRESULT hr;
    DWORD left;
  } cases[] = {
      {0, S_OK, 0},
      {AM_SEEKING_CanSeekAbsolute, S_OK, AM_SEEKING_CanSeekAbsolute},
      {55, S_OK, 55},
      {AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetCurrentPos, S_FALSE, AM_SEEKING_CanSeekAbsolute},
      {AM_SEEKING_CanGetCurrentPos, E_FAIL, 0},
  };
  for (const Case& c : cases) {
    DWORD caps = c.asked;
    EXPECT_EQ(c.hr, graph.splitter->CheckCapabilities(&caps)) << c.asked;
    EXPECT_EQ(c.left, caps) << c.asked;
  }
}

TEST(SplitterBase, ASeekBeforeTheStartPlaysFromTheStart) {
  ComScope com;
  ScriptedGraph<> graph(EvenScript(1, 10));
  CComQIPtr<IMediaSeeking> pSeeking = graph.FirstPinsSeeking();
  LONGLONG start = -20000000, current = -1;
  ASSERT_EQ(S_OK, pSeeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, NULL, AM_SEEKING_NoPositioning));
  ASSERT_EQ(S_OK, pSeeking->GetPositions(&current, NULL));
  EXPECT_EQ(0, current);
  ASSERT_TRUE(RunGraphToCompletion(graph.Graph()));
  std::vector<RecordedSample> samples = graph.sinks[0]->Samples();
  ASSERT_EQ(10u, samples.size());
  EXPECT_EQ(0, samples[0].start);
  ASSERT_FALSE(graph.sinks[0]->Segments().empty());
  EXPECT_EQ(0, graph.sinks[0]->Segments().back().start);
}

TEST(SplitterBase, MovingTheStopEarlierWhilePlayingEndsThereThoughMoreIsQueued) {
  ComScope com;
  ScriptedGraph<> graph(EvenScript(2, 50));
  graph.sinks[1]->HoldAfter(5);
  ASSERT_TRUE(graph.PlayHeldAtTheFifth());  // every packet read, most of them queued
  CComQIPtr<IMediaSeeking> pSeeking = graph.FirstPinsSeeking();
  LONGLONG stop = 10000000;
  ASSERT_EQ(S_OK, pSeeking->SetPositions(NULL, AM_SEEKING_NoPositioning, &stop, AM_SEEKING_AbsolutePositioning));
  for (CRecordingSink* sink : graph.sinks) sink->LetGo();
  ASSERT_TRUE(graph.AllEnded());
  for (CRecordingSink* sink : graph.sinks) {
    std::vector<RecordedSample> samples = sink->Samples();
    EXPECT_EQ(25u, samples.size());
    for (const RecordedSample& s : samples) EXPECT_LT(s.start, stop);
    EXPECT_TRUE(EndedWithoutAFlush(sink)) << sink->Events();
    const std::string events = sink->Events();
    EXPECT_EQ(1, std::count(events.begin(), events.end(), 'Z')) << events;
  }
  // Moved later again, the stream goes on from what was shown.
  stop = 20000000;
  ASSERT_EQ(S_OK, pSeeking->SetPositions(NULL, AM_SEEKING_NoPositioning, &stop, AM_SEEKING_AbsolutePositioning));
  ASSERT_TRUE(graph.sinks[0]->WaitForSamples(26));
}

TEST(SplitterBase, AnEmptyFirstPacketLeavesItsDiscontinuityToTheNext) {
  ComScope com;
  std::vector<ScriptedPacket> script = EvenScript(1, 5);
  script[0].size = 0;
  ScriptedGraph<> graph(script);
  ASSERT_TRUE(RunGraphToCompletion(graph.Graph()));
  std::vector<RecordedSample> samples = graph.sinks[0]->Samples();
  ASSERT_EQ(4u, samples.size());
  EXPECT_TRUE(samples[0].bDiscontinuity);
  EXPECT_FALSE(samples[1].bDiscontinuity);
}

// A peer that keeps every sample across a flush: the delivery thread waits for a buffer.
TEST(SplitterBase, ASeekEndsWhileThePeerKeepsEveryBuffer) {
  ComScope com;
  ScriptedGraph<> graph(EvenScript(1, 50));
  CRecordingSink* sink = graph.sinks[0];
  sink->KeepSamples();
  ASSERT_TRUE(SUCCEEDED(graph.Control()->Run()));
  ASSERT_TRUE(sink->WaitForSamples(2));  // both buffers kept
  CComQIPtr<IMediaSeeking> pSeeking = graph.FirstPinsSeeking();
  CAMEvent seeked(TRUE);
  std::thread seek([&] {
    LONGLONG start = 4000000;
    pSeeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, NULL, AM_SEEKING_NoPositioning);
    seeked.Set();
  });
  const bool bSeeked = seeked.Wait(20000) != FALSE;
  sink->GiveBackSamples();  // frees a seek that hangs, so that the test ends
  seek.join();
  EXPECT_TRUE(bSeeked);
  ASSERT_TRUE(sink->WaitForEndOfStream());
  EXPECT_EQ(4000000, sink->Segments().back().start);
}

// Whether the allocator gives no buffers, decommitted (waiting for its buffers to come back).
bool AllocatorDecommitted(IPin* pInput, DWORD timeoutMs = 20000) {
  CComQIPtr<IMemInputPin> pMemInput(pInput);
  CComPtr<IMemAllocator> pAllocator;
  if (!pMemInput || FAILED(pMemInput->GetAllocator(&pAllocator))) return false;
  for (const DWORD started = ::GetTickCount(); ::GetTickCount() - started < timeoutMs; ::Sleep(5)) {
    CComPtr<IMediaSample> pSample;
    if (pAllocator->GetBuffer(&pSample, NULL, NULL, AM_GBF_NOWAIT) == VFW_E_NOT_COMMITTED) return true;
  }
  return false;
}

// Buffers that must grow while the peer keeps one, and a seek meanwhile: the pin delivers after it.
TEST(SplitterBase, ASeekWhileTheBuffersWaitToGrowLeavesThePinDelivering) {
  ComScope com;
  std::vector<ScriptedPacket> script = EvenScript(1, 6, 100);
  script[1].size = 100000;                  // the buffers hold 4096
  ScriptedGraph<> graph(script, 4096, 16);  // copied, into buffers that must grow
  CRecordingSink* sink = graph.sinks[0];
  sink->KeepSamples();
  ASSERT_TRUE(SUCCEEDED(graph.Control()->Run()));
  ASSERT_TRUE(sink->WaitForSamples(1));
  // The delivery thread has decommitted the allocator to grow the buffers, and waits for the one kept.
  ASSERT_TRUE(AllocatorDecommitted(sink->Input()));
  CComQIPtr<IMediaSeeking> pSeeking = graph.FirstPinsSeeking();
  LONGLONG start = 400000;  // the large packet's
  ASSERT_EQ(S_OK, pSeeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, NULL, AM_SEEKING_NoPositioning));
  sink->GiveBackSamples();
  ASSERT_TRUE(sink->WaitForEndOfStream());
  std::vector<RecordedSample> samples = sink->Samples();
  ASSERT_GE(samples.size(), 6u);
  // The second segment's samples: the script from the large packet on.
  std::vector<RecordedSample> again(samples.end() - 5, samples.end());
  for (size_t i = 0; i < again.size(); ++i) EXPECT_EQ(i + 1, ScriptIndexOf(again[i].bytes));
  EXPECT_EQ(100000u, again[0].bytes.size());
}

// A pin that runs out of memory delivering its third packet, as one that joins frames may.
class COutOfMemoryPin : public CBaseSplitterOutputPin {
public:
  using CBaseSplitterOutputPin::CBaseSplitterOutputPin;

protected:
  HRESULT SendPacket(std::unique_ptr<Packet> p) override {
    if (++m_sent == 3) throw std::bad_alloc();
    return CBaseSplitterOutputPin::SendPacket(std::move(p));
  }

private:
  int m_sent = 0;
};

TEST(SplitterBase, RunningOutOfMemoryEndsTheStreamsWithAnErrorAndNotTheProcess) {
  ComScope com;
  {
    SCOPED_TRACE("demultiplexing thread");
    ScriptedGraph<> graph(EvenScript(2, 20));
    graph.splitter->outOfMemoryAt = 10;
    ASSERT_TRUE(SUCCEEDED(graph.Control()->Run()));
    EXPECT_EQ(EC_ERRORABORT, graphrun::WaitForEvent(graph.Graph(), {EC_ERRORABORT}, 20000));
    ASSERT_TRUE(graph.AllEnded());
    EXPECT_EQ(5u, graph.sinks[0]->Samples().size());
  }
  {
    SCOPED_TRACE("delivery thread");
    ScriptedGraph<COutOfMemoryPin> graph(EvenScript(1, 20));
    ASSERT_TRUE(SUCCEEDED(graph.Control()->Run()));
    EXPECT_EQ(EC_ERRORABORT, graphrun::WaitForEvent(graph.Graph(), {EC_ERRORABORT}, 20000));
    EXPECT_EQ(S_OK, graph.Control()->Stop());
    EXPECT_EQ(2u, graph.sinks[0]->Samples().size());
  }
}

// A splitter whose demultiplexer reads a member of the derived class until a command comes, and
// whose destructor tells whether the demultiplexer was still reading it then.
class CMemberReadingSplitter : public CScriptedSplitter<> {
public:
  explicit CMemberReadingSplitter(std::atomic<bool>& readWhileTornDown)
      : CScriptedSplitter<>(EvenScript(1, 1)), m_readWhileTornDown(readWhileTornDown) {}
  ~CMemberReadingSplitter() override { m_readWhileTornDown = m_bReading.load(); }

  std::atomic<bool> entered{false};

protected:
  HRESULT RunDemux() override {
    m_bReading = true;
    entered = true;
    DWORD pending;
    while (!CheckRequest(&pending)) ::Sleep(1);
    m_bReading = false;
    return S_OK;
  }

private:
  std::atomic<bool>& m_readWhileTornDown;
  std::atomic<bool> m_bReading{false};
};

TEST(SplitterBase, TheLastReleaseOfAPausedSplitterEndsItsThreadBeforeTheDerivedSplitterGoes) {
  ComScope com;
  std::atomic<bool> readWhileTornDown{true};
  auto* splitter = new CMemberReadingSplitter(readWhileTornDown);
  CComPtr<IBaseFilter> pSplitter(static_cast<IBaseFilter*>(splitter));
  ASSERT_EQ(S_OK, pSplitter->Pause());
  for (int waited = 0; !splitter->entered && waited < 5000; waited += 5) ::Sleep(5);
  ASSERT_TRUE(splitter->entered);
  pSplitter.Release();
  EXPECT_FALSE(readWhileTornDown);
}

}  // namespace
