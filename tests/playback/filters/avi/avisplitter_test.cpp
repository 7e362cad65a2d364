// Our AVI source and splitter in Wine's real Filter Graph Manager, over the fixtures ffmpeg made
// for this run: every chunk of every stream delivered (counted in our pins), seeking, key frames,
// the time formats, the INFO tags, and the splitter form behind Wine's File Source.
#include "playback/filters/avi/avisplitter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "comsupport/comptr.h"
#include "tests/playback/filters/avi/avitest_support.h"
#include "tests/playback/filters/avi/syntheticavi.h"
#include "tests/support/tempfolder.h"
#include "tests/support/comscope.h"
#include "tests/support/memoryasyncreader.h"
#include "tests/support/graphrun.h"
#include "tests/support/recordingsink.h"

namespace {

using graphrun::PinsOf;
using graphrun::RunGraphToCompletion;
using graphrun::Wide;

// A graph of our AVI source with each output ending in Wine's null renderer, with no clock.
class AviGraph {
public:
  // Loads the file before anything is connected, since the output pins come from its streams. If
  // Load fails the constructor stops there, with the source outside the graph, so a test must
  // check LoadResult() first. With bRenderThroughGraph the graph chooses the filters behind each
  // pin, and the results are kept for the test to judge instead of being checked here.
  explicit AviGraph(const std::string& path, bool bRenderThroughGraph = false) {
    EXPECT_EQ(S_OK, m_pGraph.CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER));
    HRESULT hr = E_FAIL;
    m_pSource = new CAviSourceFilter(nullptr, &hr);
    m_pSourceFilter = static_cast<IBaseFilter*>(m_pSource);
    EXPECT_EQ(S_OK, hr);
    CComQIPtr<IFileSourceFilter> pLoad(m_pSourceFilter);
    m_hrLoad = pLoad->Load(Wide(path).c_str(), NULL);
    if (FAILED(m_hrLoad)) return;
    EXPECT_EQ(S_OK, m_pGraph->AddFilter(m_pSourceFilter, L"Avi Source"));
    if (bRenderThroughGraph) {
      // Added before the pins are rendered, because Render tries the filters already in the graph
      // before it looks for others.
      EXPECT_EQ(S_OK, graphrun::AddDirectSoundRenderer(m_pGraph));
    }
    for (CComPtr<IPin>& pOut : PinsOf(m_pSourceFilter, PINDIR_OUTPUT)) {
      if (bRenderThroughGraph) {
        m_renderResults.push_back(m_pGraph->Render(pOut));
        continue;
      }
      EXPECT_EQ(S_OK, graphrun::ConnectNullRenderer(m_pGraph, pOut));
    }
    // With no clock the renderers do not wait for each sample's time, so a run goes as fast as the
    // data can be read.
    EXPECT_EQ(S_OK, graphrun::RemoveClock(m_pGraph));
  }

  HRESULT LoadResult() const { return m_hrLoad; }
  IGraphBuilder* Graph() { return m_pGraph; }
  CAviSplitterFilter* Splitter() { return m_pSource; }
  const std::vector<HRESULT>& RenderResults() const { return m_renderResults; }

  LONG Delivered(DWORD track) const {
    // A track without an output pin gives -1, which cannot be mistaken for a pin that delivered
    // nothing.
    CBaseSplitterOutputPin* pin = m_pSource->GetOutputPinOfTrack(track);
    return pin ? pin->DeliveredSamples() : -1;
  }

  // Runs to the end; false when EC_COMPLETE did not come within the time.
  bool RunToCompletion() { return RunGraphToCompletion(m_pGraph, 20000); }

  std::vector<std::wstring> FilterNames() {
    std::vector<std::wstring> names;
    CComPtr<IEnumFilters> pEnum;
    m_pGraph->EnumFilters(&pEnum);
    // The pointer is released after each round because Next writes a new reference straight into
    // it; the old one would otherwise be lost.
    for (CComPtr<IBaseFilter> pFilter; pEnum->Next(1, &pFilter, NULL) == S_OK; pFilter.Release()) {
      FILTER_INFO info = {};
      pFilter->QueryFilterInfo(&info);
      // QueryFilterInfo hands out a counted reference to the graph. Left unreleased, it would keep
      // the graph alive after the test.
      if (info.pGraph) info.pGraph->Release();
      names.push_back(info.achName);
    }
    return names;
  }

private:
  CComPtr<IGraphBuilder> m_pGraph;
  CAviSourceFilter* m_pSource = nullptr;  // held through m_pSourceFilter
  CComPtr<IBaseFilter> m_pSourceFilter;
  HRESULT m_hrLoad = E_FAIL;
  // One result per output pin, in pin order; empty unless the graph did the rendering.
  std::vector<HRESULT> m_renderResults;
};

// From 1 s in a fixture of 2 s: the second half of the video, and the audio from its own chunk at
// 1 s.
void PlaysFromOneSecond(AviGraph& graph) {
  // The graph must not have run before: the delivered counts add up over all runs, so an earlier
  // one would be counted here too. The time is in units of 100 ns, and the stop position is left
  // as it is.
  CComQIPtr<IMediaSeeking> pSeeking(graph.Graph());
  LONGLONG start = 10000000;
  ASSERT_EQ(S_OK, pSeeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, NULL, AM_SEEKING_NoPositioning));
  ASSERT_TRUE(graph.RunToCompletion());
  // At 25 frames a second the video of 2 s has 50 frames, and frames 25 to 49 remain.
  EXPECT_EQ(25, graph.Delivered(0));
  // Audio chunks do not start exactly at 1 s, so a range is checked: of 44 chunks in 2 s, about 22
  // would remain.
  EXPECT_GT(graph.Delivered(1), 15);
  EXPECT_LT(graph.Delivered(1), 30);
}

TEST(AviSplitterGraph, DeliversEveryChunkOfEveryFixture) {
  // Declared first, so that it is destroyed last, after the graph and its COM pointers are gone.
  ComScope com;
  for (const AviFixture& f : AviFixtures()) {
    SCOPED_TRACE(f.name);
    AviGraph graph(AviFixturePath(f.name));
    ASSERT_EQ(S_OK, graph.LoadResult());
    ASSERT_TRUE(graph.RunToCompletion());
    if (f.videoChunks < 0) {  // truncated: what is there arrives, and the run ends
      EXPECT_GT(graph.Delivered(0), 0);
      EXPECT_GT(graph.Delivered(1), 0);
      continue;
    }
    EXPECT_EQ(f.videoChunks, graph.Delivered(0));
    EXPECT_EQ(f.audioChunks, graph.Delivered(1));
    LONGLONG duration = 0;
    EXPECT_EQ(S_OK, graph.Splitter()->GetDuration(&duration));
    EXPECT_EQ(20000000, duration);
  }
}

TEST(AviSplitterGraph, DeliversTheBytesOfEveryChunk) {
  // Frames larger and smaller than each other, than the read-ahead window and than all that a
  // pin's queue holds, between small audio chunks: the payloads that the pins hand back for the
  // next packets, and the window that the headers and the audio are read through, must never show
  // in what is delivered.
  ComScope com;
  TestTempFolder folder;
  SyntheticAvi avi;
  SyntheticAvi::Stream video = VideoStream();
  // A frame of this format takes 320 * 240 * 3 = 230400 bytes, the size that keeps coming back in
  // frameSizes; the other sizes fall below and above it, up to 9000000.
  video.strf = riff::BitmapInfo(320, 240, 24, 0);
  avi.AddStream(video);
  avi.AddStream(PcmStream());
  std::vector<std::string> expected[2];
  const size_t frameSizes[] = {230400, 70000, 230400, 180000, 65536, 300000, 9000000, 230400, 100, 230400};
  for (size_t n = 0; n < std::size(frameSizes); ++n) {
    std::string frame(frameSizes[n], '\0');
    // The n * 37 term makes each frame start on another value, so bytes left over from an earlier
    // frame do not match. The audio chunks each repeat a letter of their own and grow from 1000 to
    // 7300 bytes.
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<char>(i / 3 + n * 37);
    std::string audio(1000 + 700 * n, static_cast<char>('a' + n));
    avi.AddChunk(0, "db", frame);
    avi.AddChunk(1, "wb", audio);
    expected[0].push_back(frame);
    expected[1].push_back(audio);
  }
  folder.WriteBytes("sizes.avi", avi.Build());

  CComPtr<IGraphBuilder> pGraph;
  ASSERT_EQ(S_OK, pGraph.CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER));
  HRESULT hr = E_FAIL;
  CComPtr<IBaseFilter> pSource(static_cast<IBaseFilter*>(new CAviSourceFilter(nullptr, &hr)));
  ASSERT_EQ(S_OK, hr);
  ASSERT_EQ(S_OK, CComQIPtr<IFileSourceFilter>(pSource)->Load(Wide(folder.PathOf("sizes.avi")).c_str(), NULL));
  ASSERT_EQ(S_OK, pGraph->AddFilter(pSource, L"Avi Source"));
  std::vector<CComPtr<IPin>> outputs = PinsOf(pSource, PINDIR_OUTPUT);
  ASSERT_EQ(2u, outputs.size());
  CRecordingSink* sinks[2];
  std::vector<CComPtr<IBaseFilter>> held;
  for (size_t n = 0; n < 2; ++n) {
    sinks[n] = new CRecordingSink;
    // This reference keeps the sink alive; sinks[n] is a plain pointer for the calls that are not
    // part of IBaseFilter.
    held.emplace_back(static_cast<IBaseFilter*>(sinks[n]));
    ASSERT_EQ(S_OK, pGraph->AddFilter(held.back(), NULL));
    // ConnectDirect puts no other filter in between, so the sink records just what the splitter's
    // pin delivers.
    ASSERT_EQ(S_OK, pGraph->ConnectDirect(outputs[n], PinsOf(held.back(), PINDIR_INPUT)[0], NULL));
  }
  ASSERT_EQ(S_OK, graphrun::RemoveClock(pGraph));
  CComQIPtr<IMediaControl> pControl(pGraph);
  ASSERT_TRUE(SUCCEEDED(pControl->Run()));
  const bool bEnded = sinks[0]->WaitForEndOfStream() && sinks[1]->WaitForEndOfStream();
  // Stops the graph before the result is checked, since a failed ASSERT leaves the test at once
  // and would leave the graph running.
  pControl->Stop();
  ASSERT_TRUE(bEnded);
  for (size_t n = 0; n < 2; ++n) {
    SCOPED_TRACE(n);
    std::vector<RecordedSample> kept = sinks[n]->Samples();
    ASSERT_EQ(expected[n].size(), kept.size());
    // Compared inside EXPECT_TRUE, so a mismatch prints the chunk number and not megabytes of
    // payload.
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_TRUE(expected[n][i] == kept[i].bytes) << "chunk " << i;
  }
}

TEST(AviSplitterGraph, RendersThroughTheSystemsDecodersAndRenderers) {
  ComScope com;
  // Not the Cinepak fixture: Wine's Cinepak decoder behind the AVI Decompressor faults here
  // while decoding it (a write inside the decoder's module).
  for (const char* name : {"rgb24_pcm.avi", "msvideo1_pcm.avi"}) {
    SCOPED_TRACE(name);
    AviGraph graph(AviFixturePath(name), true);
    ASSERT_EQ(S_OK, graph.LoadResult());
    ASSERT_EQ(2u, graph.RenderResults().size());
    // SUCCEEDED and not S_OK, because Render has other success codes, for a stream rendered only
    // in part for example.
    EXPECT_TRUE(SUCCEEDED(graph.RenderResults()[0])) << std::hex << graph.RenderResults()[0];
    std::wstring names;
    for (const std::wstring& n : graph.FilterNames()) names += n + L"; ";
    printf("[ graph ] %s: %ls\n", name, names.c_str());
    // The audio branch ends in the DirectSound renderer on the run's null sound device.
    ASSERT_TRUE(SUCCEEDED(graph.RenderResults()[1])) << std::hex << graph.RenderResults()[1];
    ASSERT_TRUE(graph.RunToCompletion());
    EXPECT_EQ(50, graph.Delivered(0));
    EXPECT_EQ(44, graph.Delivered(1));
  }
}

TEST(AviSplitterGraph, SeeksToKeyFramesAndAnswersKeyFrameTimes) {
  ComScope com;
  AviGraph graph(AviFixturePath("mjpeg_pcm.avi"));
  ASSERT_EQ(S_OK, graph.LoadResult());
  CAviSplitterFilter* splitter = graph.Splitter();

  UINT count = 0;
  EXPECT_EQ(S_FALSE, splitter->CountKeyFrames(&count));  // motion JPEG: every frame a key frame
  EXPECT_EQ(50u, count);
  std::vector<REFERENCE_TIME> times(60, -1);
  // Goes in as the room in the array and comes out as the number of times written: 60 in, 50 out.
  UINT filled = 60;
  EXPECT_EQ(S_OK, splitter->FillKeyFrameTimes(&TIME_FORMAT_MEDIA_TIME, times.data(), &filled));
  EXPECT_EQ(50u, filled);
  // Frame 1 starts at 1 / 25 s, which is 400000, and frame 49 at 49 * 400000 = 19600000.
  EXPECT_EQ(400000, times[1]);
  EXPECT_EQ(19600000, times[49]);
  // With room for three, only the first three key frames are written. In the frame format the
  // values are frame numbers, so the third is 2.
  filled = 3;
  EXPECT_EQ(S_OK, splitter->FillKeyFrameTimes(&TIME_FORMAT_FRAME, times.data(), &filled));
  EXPECT_EQ(3u, filled);
  EXPECT_EQ(2, times[2]);
  EXPECT_EQ(E_INVALIDARG, splitter->FillKeyFrameTimes(&TIME_FORMAT_BYTE, times.data(), &filled));

  PlaysFromOneSecond(graph);
}

// Whatever index the file has, or none.
TEST(AviSplitterGraph, SeeksIntoFilesWithEachKindOfIndexOrNone) {
  ComScope com;
  for (const char* name : {"opendml.avi", "noindex.avi"}) {
    SCOPED_TRACE(name);
    AviGraph graph(AviFixturePath(name));
    ASSERT_EQ(S_OK, graph.LoadResult());
    PlaysFromOneSecond(graph);
  }
}

// Raises the splitter's abort once a read reaches `at`: the scan for an index, stopped there.
class CAbortingReader : public MemoryAsyncReader {
public:
  CAbortingReader(std::string bytes, IAMOpenProgress* pProgress, LONGLONG at)
      : MemoryAsyncReader(std::move(bytes)), m_pProgress(pProgress), m_at(at) {}
  STDMETHODIMP SyncRead(LONGLONG pos, LONG length, BYTE* buffer) override {
    // Disarmed before the abort, so it is raised only once. The read itself still goes through, so
    // what stops the scan is the abort and not a read error.
    if (m_bArmed && pos >= m_at) {
      m_bArmed = false;
      m_pProgress->AbortOperation();
    }
    return MemoryAsyncReader::SyncRead(pos, length, buffer);
  }
  void Arm() { m_bArmed = true; }

private:
  IAMOpenProgress* m_pProgress;  // the splitter's, which outlives the reader's use
  LONGLONG m_at;
  bool m_bArmed = false;  // set before the demultiplexer's thread starts
};

// A file without an index whose scan was stopped is played from its start whatever the seek,
// since no chunk's time is known: nothing is left out.
TEST(AviSplitterGraph, ASeekInAFileWhoseScanWasStoppedPlaysItFromTheStart) {
  ComScope com;
  SyntheticAvi avi;
  // With no index and no index flag, chunk times could come only from a scan. The header's 50
  // frames give the file a length of 2 s, which the seek to 1 s lies within.
  avi.index = SyntheticAvi::kNoIndex;
  avi.flags = 0;
  avi.totalFrames = 50;
  avi.AddStream(VideoStream());
  avi.AddStream(PcmStream());
  for (int i = 0; i < 50; ++i) {
    avi.AddChunk(0, "db", std::string(16 * 16 * 3, static_cast<char>(i)));
    avi.AddChunk(1, "wb", std::string(7056, 'a'));  // 40 ms
  }
  const std::string bytes = avi.Build();
  CComPtr<IGraphBuilder> pGraph;
  ASSERT_EQ(S_OK, pGraph.CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER));
  HRESULT hr = E_FAIL;
  auto* splitter = new CAviSplitterFilter(nullptr, &hr);
  CComPtr<IBaseFilter> pSplitter(static_cast<IBaseFilter*>(splitter));
  ASSERT_EQ(S_OK, hr);
  ASSERT_EQ(S_OK, pGraph->AddFilter(pSplitter, L"Avi Splitter"));
  IAMOpenProgress* pProgress = splitter;
  // Halfway through the file, so the scan has already passed many chunks when it is stopped.
  auto* reader = new CAbortingReader(bytes, pProgress, static_cast<LONGLONG>(bytes.size() / 2));
  ASSERT_EQ(S_OK, splitter->CreateStreamPins(reader));
  for (CComPtr<IPin>& pOut : PinsOf(pSplitter, PINDIR_OUTPUT)) ASSERT_EQ(S_OK, graphrun::ConnectNullRenderer(pGraph, pOut));
  ASSERT_EQ(S_OK, graphrun::RemoveClock(pGraph));
  LONGLONG start = 10000000;
  ASSERT_EQ(S_OK, CComQIPtr<IMediaSeeking>(pGraph)->SetPositions(&start, AM_SEEKING_AbsolutePositioning, NULL,
                                                                 AM_SEEKING_NoPositioning));
  // Armed only after the pins are made and the seek is set, so that the reads made while opening
  // the file cannot use up the one abort.
  reader->Arm();
  ASSERT_TRUE(RunGraphToCompletion(pGraph));
  // Empty for every stream: what the scan had found before the abort is not kept as a partial
  // index.
  for (const auto& strm : splitter->File()->m_strms) EXPECT_TRUE(strm->m_cs.empty()) << "the scan was not stopped";
  // All 50 chunks of each stream and not the 25 or so from 1 s on, because playing began at the
  // start.
  EXPECT_EQ(50, splitter->GetOutputPinOfTrack(0)->DeliveredSamples());
  EXPECT_EQ(50, splitter->GetOutputPinOfTrack(1)->DeliveredSamples());
  // The test's own reference, kept until here because reader->Arm() is called long after
  // CreateStreamPins.
  reader->Release();
}

// An unused track (a stream with no chunks) beside a video stream whose index has key and delta
// frames: the index is the file's, kept with its key frames through every pause, and a seek lands
// on the key frame before the time.
TEST(AviSplitterGraph, AStreamWithoutChunksLeavesTheIndexAndItsKeyFramesAsTheyAre) {
  ComScope com;
  SyntheticAvi avi;
  avi.AddStream(VideoStream());
  avi.AddStream(PcmStream());
  // Key frames are 0, 5, 10 and 15, the 4 counted below. Nothing is added for stream 1, so its
  // index stays empty.
  for (int i = 0; i < 20; ++i) avi.AddChunk(0, "dc", std::string(100, static_cast<char>(i)), i % 5 == 0);
  CComPtr<IGraphBuilder> pGraph;
  ASSERT_EQ(S_OK, pGraph.CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER));
  HRESULT hr = E_FAIL;
  auto* splitter = new CAviSplitterFilter(nullptr, &hr);
  CComPtr<IBaseFilter> pSplitter(static_cast<IBaseFilter*>(splitter));
  ASSERT_EQ(S_OK, pGraph->AddFilter(pSplitter, L"Avi Splitter"));
  IAsyncReader* reader = new MemoryAsyncReader(avi.Build());
  ASSERT_EQ(S_OK, splitter->CreateStreamPins(reader));
  reader->Release();
  for (CComPtr<IPin>& pOut : PinsOf(pSplitter, PINDIR_OUTPUT)) ASSERT_EQ(S_OK, graphrun::ConnectNullRenderer(pGraph, pOut));
  ASSERT_EQ(S_OK, graphrun::RemoveClock(pGraph));
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    LONGLONG start = 3 * 400000;  // frame 3, a delta frame after the key frame 0
    ASSERT_EQ(S_OK, CComQIPtr<IMediaSeeking>(pGraph)->SetPositions(&start, AM_SEEKING_AbsolutePositioning, NULL,
                                                                   AM_SEEKING_NoPositioning));
    // The pin's count runs on from one pass to the next, so each pass is measured as a difference.
    const LONG before = splitter->GetOutputPinOfTrack(0)->DeliveredSamples();
    ASSERT_TRUE(RunGraphToCompletion(pGraph));
    // The seek to frame 3 goes back to key frame 0, so all 20 frames arrive and not 17.
    EXPECT_EQ(20, splitter->GetOutputPinOfTrack(0)->DeliveredSamples() - before);
    UINT count = 0;
    // S_OK here, where the motion JPEG file above gives S_FALSE: not every frame of this one is a
    // key frame.
    EXPECT_EQ(S_OK, splitter->CountKeyFrames(&count));
    EXPECT_EQ(4u, count);
  }
}

// The seek to 5 s in a file of 2 s is accepted, and the run must still complete: the pins have to
// signal the end of the stream without a sample before it. A count of 0, not -1, shows that both
// pins exist.
TEST(AviSplitterGraph, SeekPastTheEndDeliversNothing) {
  ComScope com;
  AviGraph graph(AviFixturePath("rgb24_pcm.avi"));
  ASSERT_EQ(S_OK, graph.LoadResult());
  CComQIPtr<IMediaSeeking> pSeeking(graph.Graph());
  LONGLONG start = 50000000;
  ASSERT_EQ(S_OK, pSeeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, NULL, AM_SEEKING_NoPositioning));
  ASSERT_TRUE(graph.RunToCompletion());
  EXPECT_EQ(0, graph.Delivered(0));
  EXPECT_EQ(0, graph.Delivered(1));
}

TEST(AviSplitterSeeking, FrameFormatAndConversions) {
  ComScope com;
  AviGraph graph(AviFixturePath("msvideo1_pcm.avi"));
  ASSERT_EQ(S_OK, graph.LoadResult());
  CAviSplitterFilter* s = graph.Splitter();
  EXPECT_EQ(S_OK, s->IsFormatSupported(&TIME_FORMAT_FRAME));
  EXPECT_EQ(S_FALSE, s->IsFormatSupported(&TIME_FORMAT_BYTE));
  EXPECT_EQ(E_FAIL, s->SetTimeFormat(&TIME_FORMAT_BYTE));
  LONGLONG value = 0;
  // Half a second is frame 12.5 at 25 frames a second and is taken up to 13; converted back, frame
  // 13 gives 5200000 and not the 5000000 it came from.
  EXPECT_EQ(S_OK, s->ConvertTimeFormat(&value, &TIME_FORMAT_FRAME, 5000000, &TIME_FORMAT_MEDIA_TIME));
  EXPECT_EQ(13, value);
  EXPECT_EQ(S_OK, s->ConvertTimeFormat(&value, &TIME_FORMAT_MEDIA_TIME, 13, &TIME_FORMAT_FRAME));
  EXPECT_EQ(5200000, value);
  // The frames are numbered 0 to 49, so 50 has no time.
  EXPECT_EQ(E_FAIL, s->ConvertTimeFormat(&value, &TIME_FORMAT_MEDIA_TIME, 50, &TIME_FORMAT_FRAME));

  ASSERT_EQ(S_OK, s->SetTimeFormat(&TIME_FORMAT_FRAME));
  EXPECT_EQ(S_OK, s->GetDuration(&value));
  EXPECT_EQ(50, value);
  // A relative move from frame 0 to frame 25, which is 1 s. The argument goes in as frames but
  // comes back in media time, so it must be set again before the next call.
  LONGLONG frames = 25;
  ASSERT_EQ(S_OK, s->SetPositions(&frames, AM_SEEKING_RelativePositioning, NULL, AM_SEEKING_NoPositioning));
  EXPECT_EQ(10000000, frames);  // written back in media time
  LONGLONG current = -1;
  EXPECT_EQ(S_OK, s->GetPositions(&current, NULL));
  EXPECT_EQ(25, current);
  frames = 25;
  // Another 25 from frame 25 would reach frame 50, past the last one, so the move is refused.
  EXPECT_EQ(E_FAIL, s->SetPositions(&frames, AM_SEEKING_RelativePositioning, NULL, AM_SEEKING_NoPositioning));

  DWORD caps = AM_SEEKING_CanSeekAbsolute;
  EXPECT_EQ(S_OK, s->CheckCapabilities(&caps));
  // Three answers are checked: S_OK when all the asked abilities are there, S_FALSE when some are,
  // with caps cut down to those, and E_FAIL when none is.
  caps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetCurrentPos;
  EXPECT_EQ(S_FALSE, s->CheckCapabilities(&caps));
  EXPECT_EQ(static_cast<DWORD>(AM_SEEKING_CanSeekAbsolute), caps);
  // Binary 110111, which leaves out the bit 8 of AM_SEEKING_CanGetCurrentPos, the one refused
  // before and after this.
  caps = 55;
  EXPECT_EQ(S_OK, s->CheckCapabilities(&caps));
  caps = AM_SEEKING_CanGetCurrentPos;
  EXPECT_EQ(E_FAIL, s->CheckCapabilities(&caps));
  EXPECT_EQ(E_INVALIDARG, s->SetRate(0));
  EXPECT_EQ(E_INVALIDARG, s->SetRate(-1));
}

TEST(AviSplitterFilter, PinsNamesTypesAndInfoTags) {
  ComScope com;
  TestTempFolder folder;
  SyntheticAvi avi;
  SyntheticAvi::Stream camera;
  camera.type = "vids";
  camera.name = "Camera";
  camera.strf = riff::BitmapInfo(16, 16, 8, 0);
  avi.AddStream(camera);
  SyntheticAvi::Stream pcm;
  pcm.type = "auds";
  pcm.scale = 4;
  pcm.rate = 176400;
  // A block alignment of 3 does not fit two channels of 16 bits, which take 4 bytes; the pin's
  // media type below has to say 4.
  pcm.strf = riff::WaveFormat(1, 2, 44100, 3, 16);
  avi.AddStream(pcm);
  avi.AddChunk(0, "db", std::string(256, 'v'));
  avi.AddChunk(1, "wb", std::string(16, 'a'));
  avi.AddInfo("INAM", "The Title");
  folder.WriteBytes("tags.avi", avi.Build());

  AviGraph graph(folder.PathOf("tags.avi"));
  ASSERT_EQ(S_OK, graph.LoadResult());
  CAviSplitterFilter* s = graph.Splitter();
  std::vector<CComPtr<IPin>> outputs = PinsOf(static_cast<IBaseFilter*>(s), PINDIR_OUTPUT);
  ASSERT_EQ(2u, outputs.size());
  PIN_INFO info = {};
  outputs[0]->QueryPinInfo(&info);
  // QueryPinInfo returns a counted reference to the filter, which the caller has to release.
  info.pFilter->Release();
  // A pin is named after its stream and ends in the track number; the stream without a name gets
  // "Audio" from its type.
  EXPECT_STREQ(L"Camera 0", info.achName);
  outputs[1]->QueryPinInfo(&info);
  info.pFilter->Release();
  EXPECT_STREQ(L"Audio 1", info.achName);

  AM_MEDIA_TYPE mt = {};
  ASSERT_EQ(S_OK, outputs[0]->ConnectionMediaType(&mt));
  EXPECT_EQ(GUID_NULL, mt.subtype);  // 8-bit uncompressed
  // ConnectionMediaType returns a copy whose format block belongs to the caller, so it is freed
  // before mt is filled again.
  FreeMediaType(mt);
  ASSERT_EQ(S_OK, outputs[1]->ConnectionMediaType(&mt));
  EXPECT_EQ(4, reinterpret_cast<WAVEFORMATEX*>(mt.pbFormat)->nBlockAlign);
  FreeMediaType(mt);

  VARIANT var;
  VariantInit(&var);
  EXPECT_EQ(S_OK, s->Read(L"INFO/INAM", &var, NULL));
  EXPECT_STREQ(L"The Title", var.bstrVal);
  VariantClear(&var);
  EXPECT_EQ(E_FAIL, s->Read(L"INFO/NAME", &var, NULL));
  // The known tag with one letter more: the name must match in full, not just in its first four
  // letters.
  EXPECT_EQ(E_FAIL, s->Read(L"INFO/INAMX", &var, NULL));
  BSTR title = NULL;
  EXPECT_EQ(S_OK, s->get_Title(&title));
  EXPECT_STREQ(L"The Title", title);
  SysFreeString(title);

  IAsyncReader* reader = new MemoryAsyncReader(avi.Build());
  // The filter already has a file open, so a second reader is refused and the first stays in use.
  EXPECT_EQ(VFW_E_ALREADY_CONNECTED, s->CreateStreamPins(reader));
  reader->Release();
}

TEST(AviSplitterFilter, LoadsAFileWhoseNameTheAnsiCodePageCannotHold) {
  ComScope com;
  TestTempFolder folder;
  // A hex escape takes in every hex digit that follows it, so a letter from a to f or a digit must
  // not come right after one.
  const std::wstring path = Wide(folder.Path()) + L"\xD55C\xAE00 \x00E9t\x00E9.avi";  // Korean and accented Latin
  const std::string bytes = FileBytes(AviFixturePath("mjpeg_pcm.avi"));
  ASSERT_FALSE(bytes.empty());
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL);
  ::CloseHandle(file);
  {
    // The inner block releases the filter, and with it the open file, before the file is deleted.
    HRESULT hr = E_FAIL;
    CComPtr<IBaseFilter> pSource(static_cast<IBaseFilter*>(new CAviSourceFilter(nullptr, &hr)));
    CComQIPtr<IFileSourceFilter> pLoad(pSource);
    EXPECT_EQ(S_OK, pLoad->Load(path.c_str(), NULL));
    EXPECT_EQ(2u, PinsOf(pSource, PINDIR_OUTPUT).size());
  }
  ::DeleteFileW(path.c_str());
}

TEST(AviSplitterFilter, SplitterFormBehindWinesFileSource) {
  ComScope com;
  CComPtr<IGraphBuilder> pGraph;
  ASSERT_EQ(S_OK, pGraph.CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER));
  CComPtr<IBaseFilter> pSource;
  ASSERT_EQ(S_OK, pGraph->AddSourceFilter(Wide(AviFixturePath("cinepak_pcm.avi")).c_str(), L"File", &pSource));
  HRESULT hr = E_FAIL;
  auto* splitter = new CAviSplitterFilter(nullptr, &hr);
  CComPtr<IBaseFilter> pSplitter(static_cast<IBaseFilter*>(splitter));
  ASSERT_EQ(S_OK, hr);
  CComPtr<IFileSourceFilter> pNoLoad;
  // Only the source form loads files by name. The splitter form does not offer the interface and
  // takes its data through the input pin.
  EXPECT_EQ(E_NOINTERFACE, pSplitter->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&pNoLoad)));
  ASSERT_EQ(S_OK, pGraph->AddFilter(pSplitter, L"Avi Splitter"));
  std::vector<CComPtr<IPin>> inputs = PinsOf(pSplitter, PINDIR_INPUT);
  ASSERT_EQ(1u, inputs.size());
  ASSERT_EQ(S_OK, pGraph->ConnectDirect(PinsOf(pSource, PINDIR_OUTPUT)[0], inputs[0], NULL));
  // Listed after the input is connected, because the streams are known only once there is a file
  // to read.
  std::vector<CComPtr<IPin>> outputs = PinsOf(pSplitter, PINDIR_OUTPUT);
  ASSERT_EQ(2u, outputs.size());
  // The input pin comes last.
  CComPtr<IEnumPins> pEnum;
  pSplitter->EnumPins(&pEnum);
  CComPtr<IPin> pins[3];
  ULONG got = 0;
  // A CComPtr holds nothing but its pointer, so the array can be passed as three plain IPin
  // pointers. They must be empty, as Next overwrites them without releasing.
  pEnum->Next(3, &pins[0], &got);
  ASSERT_EQ(3u, got);
  EXPECT_TRUE(pins[2] == inputs[0].p);
  for (auto& p : pins) p.Release();
  for (CComPtr<IPin>& pOut : outputs) ASSERT_EQ(S_OK, graphrun::ConnectNullRenderer(pGraph, pOut));
  ASSERT_EQ(S_OK, graphrun::RemoveClock(pGraph));
  ASSERT_TRUE(RunGraphToCompletion(pGraph));
  EXPECT_EQ(50, splitter->GetOutputPinOfTrack(0)->DeliveredSamples());
  EXPECT_EQ(44, splitter->GetOutputPinOfTrack(1)->DeliveredSamples());
  // Run again from the start after Stop.
  LONGLONG zero = 0;
  // The first run left the position at the end, so it is set back to 0 before the second.
  CComQIPtr<IMediaSeeking>(pGraph)->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, NULL, AM_SEEKING_NoPositioning);
  ASSERT_TRUE(RunGraphToCompletion(pGraph));
  // The count goes on over both runs: 50 from the first and 50 from the second.
  EXPECT_EQ(100, splitter->GetOutputPinOfTrack(0)->DeliveredSamples());
}

}  // namespace
