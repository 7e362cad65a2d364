// Our RealMedia source and splitter in Wine's real Filter Graph Manager, over the corpus and over
// the files that ffmpeg and the fixture script made for this run: the pins and their types, every
// video sample byte-equal and at the time of what ffmpeg reads, the AC-3 pin equal to ffmpeg's
// AC-3, seeks that land on the last key packet, and the index built with its open progress.
#include "playback/filters/realmedia/rmsplitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "comsupport/comptr.h"
#include "dshowbase/amevent.h"
#include "playback/filters/catalogue.h"
#include "playback/filters/support/filterguids.h"
#include "playback/filters/support/fourcc.h"
#include "tests/playback/filters/realmedia/rmtest_support.h"
#include "tests/support/comscope.h"
#include "tests/support/graphrun.h"
#include "tests/support/memoryasyncsource.h"
#include "tests/support/recordingsink.h"

namespace {

// The same 0x2000 that the AC-3 type has as its wave format tag, so a type can be found by its
// subtype.
const GUID kAc3Subtype = FourCCGuid(0x2000);

// Our source over a file, in a graph of its own with a recording sink on each output pin.
struct RmGraph {
  CComPtr<IGraphBuilder> graph = graphrun::NewGraph();
  // A plain pointer for calls that the interfaces do not offer; pSource owns the filter. The sinks
  // are held in the same way, with sinks pointing at what pSinks owns, so neither plain pointer
  // may outlive the struct.
  CRmSourceFilter* source = nullptr;
  CComPtr<IBaseFilter> pSource;
  std::vector<CRecordingSink*> sinks;  // one per output pin, in pin order
  std::vector<CComPtr<IBaseFilter>> pSinks;

  HRESULT Load(const std::string& path) {
    HRESULT hr = S_OK;
    source = new CRmSourceFilter(nullptr, &hr);
    // The reference is taken before hr is looked at, so a source whose constructor failed is still
    // freed with the struct.
    pSource = static_cast<IBaseFilter*>(source);
    if (FAILED(hr)) return hr;
    CComQIPtr<IFileSourceFilter> pLoad(pSource);
    return pLoad->Load(graphrun::Wide(path).c_str(), nullptr);
  }
  std::vector<CComPtr<IPin>> Outputs() { return graphrun::PinsOf(pSource, PINDIR_OUTPUT); }
  // Each output pin connected to a sink with its first type, or with the AC-3 type where it has one.
  void Connect() {
    // An ASSERT that fails in here returns from Connect only, and the test that called it goes on.
    // A caller that indexes sinks should check their number first.
    ASSERT_EQ(S_OK, graph->AddFilter(pSource, L"source"));
    for (const CComPtr<IPin>& out : Outputs()) {
      auto* sink = new CRecordingSink;
      pSinks.emplace_back(static_cast<IBaseFilter*>(sink));
      sinks.push_back(sink);
      ASSERT_EQ(S_OK, graph->AddFilter(pSinks.back(), NULL));
      CMediaType ac3;
      const bool bAc3 = TypeOf(out, kAc3Subtype, ac3);
      // With a type given, the pins must agree on exactly that one; with NULL they work through
      // what they offer. An AC-3 pin lists another type first, so without this the sink would get
      // the stream in that other form.
      ASSERT_EQ(S_OK, graph->ConnectDirect(out, sink->Input(), bAc3 ? &ac3 : NULL));
    }
    // Without a clock the samples are not held back until their time, so a run lasts as long as
    // the work and not as long as the film.
    ASSERT_EQ(S_OK, graphrun::RemoveClock(graph));
  }
  static bool TypeOf(IPin* pin, const GUID& subtype, CMediaType& found) {
    CComPtr<IEnumMediaTypes> pEnum;
    if (FAILED(pin->EnumMediaTypes(&pEnum))) return false;
    AM_MEDIA_TYPE* pmt = nullptr;
    bool bFound = false;
    while (!bFound && pEnum->Next(1, &pmt, NULL) == S_OK) {
      bFound = pmt->subtype == subtype;
      // The type is copied before DeleteMediaType frees the original. When no type matches, found
      // is left as it was and the return value says so.
      if (bFound) found = *pmt;
      DeleteMediaType(pmt);
    }
    return bFound;
  }
  CComQIPtr<IMediaSeeking> Seeking() { return CComQIPtr<IMediaSeeking>(pSource); }
};

std::vector<CMediaType> TypesOf(IPin* pin) {
  std::vector<CMediaType> types;
  CComPtr<IEnumMediaTypes> pEnum;
  EXPECT_EQ(S_OK, pin->EnumMediaTypes(&pEnum));
  AM_MEDIA_TYPE* pmt = nullptr;
  while (pEnum && pEnum->Next(1, &pmt, NULL) == S_OK) {
    types.emplace_back(*pmt);
    DeleteMediaType(pmt);
  }
  return types;
}

std::string PinName(IPin* pin) {
  PIN_INFO info = {};
  pin->QueryPinInfo(&info);
  // QueryPinInfo hands back the filter with a reference added, which the caller must release or
  // the filter would stay alive after its graph.
  if (info.pFilter) info.pFilter->Release();
  return std::string(CString(CStringW(info.achName)));
}

// Joins the samples so that they can be compared with a plain dump of the stream, whatever the
// borders between the samples are.
std::string Concatenated(const std::vector<RecordedSample>& samples) {
  std::string bytes;
  for (const RecordedSample& s : samples) bytes += s.bytes;
  return bytes;
}

TEST(RmSource, CorpusFirstRunOffersItsCookStreamAndItsIndex) {
  const std::string path = CorpusPath("hachoir\\firstrun.rm");
  if (FileBytes(path).empty()) GTEST_SKIP() << "corpus absent";
  ComScope com;
  RmGraph g;
  ASSERT_EQ(S_OK, g.Load(path));
  const auto outputs = g.Outputs();
  ASSERT_EQ(1u, outputs.size());
  EXPECT_EQ("Output 00 (Audio Stream)", PinName(outputs[0]));
  const std::vector<CMediaType> types = TypesOf(outputs[0]);
  ASSERT_EQ(1u, types.size());
  EXPECT_EQ(MEDIATYPE_Audio, types[0].majortype);
  EXPECT_EQ(FourCCGuid(MakeFourCC("COOK")), types[0].subtype);
  ASSERT_EQ(FORMAT_WaveFormatEx, types[0].formattype);
  const auto* wfe = reinterpret_cast<const WAVEFORMATEX*>(types[0].Format());
  EXPECT_EQ(0x2004, wfe->wFormatTag);
  EXPECT_EQ(44100u, wfe->nSamplesPerSec);
  EXPECT_EQ(16, wfe->wBitsPerSample);
  EXPECT_EQ(1, wfe->nChannels);
  EXPECT_EQ(651, wfe->nBlockAlign);
  CComQIPtr<IKeyFrameInfo> pKeys(g.pSource);
  UINT count = 0;
  ASSERT_EQ(S_OK, pKeys->CountKeyFrames(&count));
  // The graph is not connected or paused here, so these eight entries can only come from the index
  // in the file.
  EXPECT_EQ(8u, count);
  LONGLONG duration = 0;
  ASSERT_EQ(S_OK, g.Seeking()->GetDuration(&duration));
  // The file's duration of 17066 ms in units of 100 ns.
  EXPECT_EQ(170660000, duration);
}

TEST(RmSource, CorpusRmvbOffersRv10AndBothAudioTypesAndPlaysToItsEnd) {
  const std::string path = CorpusPath("mimetype\\rmvb.rmvb");
  if (FileBytes(path).empty()) GTEST_SKIP() << "corpus absent";
  ComScope com;
  RmGraph g;
  ASSERT_EQ(S_OK, g.Load(path));
  const auto outputs = g.Outputs();
  ASSERT_EQ(2u, outputs.size());
  EXPECT_EQ("Output 00 (The Video Stream)", PinName(outputs[0]));
  EXPECT_EQ("Output 01 (The Audio Stream)", PinName(outputs[1]));
  const std::vector<CMediaType> video = TypesOf(outputs[0]);
  ASSERT_EQ(1u, video.size());
  EXPECT_EQ(FourCCGuid(MakeFourCC("RV10")), video[0].subtype);
  ASSERT_EQ(FORMAT_VideoInfo, video[0].formattype);
  const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(video[0].Format());
  EXPECT_EQ(560, vih->bmiHeader.biWidth);
  EXPECT_EQ(320, vih->bmiHeader.biHeight);
  // One frame in units of 100 ns: 10,000,000 divided by 30 frames a second, rounded down.
  EXPECT_EQ(333333, vih->AvgTimePerFrame);
  EXPECT_EQ(MakeFourCC("RV10"), vih->bmiHeader.biCompression);
  // The stream's 34 byte RealVideo header follows the format structure unchanged, so a decoder can
  // find it there.
  EXPECT_EQ(sizeof(VIDEOINFOHEADER) + 34, video[0].FormatLength());
  const std::vector<CMediaType> audio = TypesOf(outputs[1]);
  // One audio stream is offered in two forms, tag 0x2005 first and AC-3 second. Connect asks for
  // the second, which is why the samples checked below are AC-3.
  ASSERT_EQ(2u, audio.size());
  EXPECT_EQ(0x2005, reinterpret_cast<const WAVEFORMATEX*>(audio[0].Format())->wFormatTag);
  EXPECT_EQ(0x2000, reinterpret_cast<const WAVEFORMATEX*>(audio[1].Format())->wFormatTag);
  EXPECT_EQ(kAc3Subtype, audio[1].subtype);

  g.Connect();
  ASSERT_TRUE(graphrun::RunGraphToCompletion(g.graph));
  const std::vector<RecordedSample> frames = g.sinks[0]->Samples();
  EXPECT_EQ(166u, frames.size());
  // AC-3 frames start with their sync word once the byte pairs are swapped back.
  const std::vector<RecordedSample> ac3 = g.sinks[1]->Samples();
  ASSERT_FALSE(ac3.empty());
  EXPECT_EQ(std::string("\x0B\x77", 2), ac3[0].bytes.substr(0, 2));
  // The index was built from the video key packets during the first pause.
  CComQIPtr<IKeyFrameInfo> pKeys(g.pSource);
  UINT count = 0;
  ASSERT_EQ(S_OK, pKeys->CountKeyFrames(&count));
  // The file has no index of its own, so this number exists only after the graph has been paused
  // or run.
  EXPECT_EQ(14u, count);
}

TEST(RmSource, EveryVideoSampleEqualsFfmpegsAndTheAc3PinFfmpegsAc3) {
  ComScope com;
  const std::vector<RmFixture> fixtures = RmFixtures();
  ASSERT_FALSE(fixtures.empty());
  for (const RmFixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    RmGraph g;
    ASSERT_EQ(S_OK, g.Load(RmFixturePath(f.name)));
    g.Connect();
    ASSERT_EQ(2u, g.sinks.size());
    ASSERT_TRUE(graphrun::RunGraphToCompletion(g.graph));
    const std::vector<RecordedSample> video = g.sinks[0]->Samples();
    // Compared inside EXPECT_TRUE, so a mismatch does not print two whole streams. The reference
    // may belong to another fixture, named by bytesFrom, when two files hold the same video.
    EXPECT_TRUE(Concatenated(video) == FileBytes(RmFixturePath(f.bytesFrom + ".video")));
    const std::vector<ProbedPacket> probed = ProbedPackets(f.timesFrom);
    // The numbers must agree before the loop, since it reads both lists with one index.
    ASSERT_EQ(probed.size(), video.size());
    for (size_t i = 0; i < video.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_TRUE(video[i].bHasTime);
      // ffprobe gives milliseconds and the samples have 100 ns units, so 40 ms must arrive as
      // 400000.
      EXPECT_EQ(probed[i].dtsMs * 10000, video[i].start);
      EXPECT_EQ(probed[i].bKey, video[i].bSyncPoint);
    }
    const std::string ac3 = FileBytes(RmFixturePath(f.name + ".ac3"));
    // Only some fixtures have an AC-3 reference; for the others the file is absent, reads as empty
    // and the comparison is left out.
    if (!ac3.empty()) {
      EXPECT_TRUE(Concatenated(g.sinks.at(1)->Samples()) == ac3);
    }
    // RealAudio 1's 14.4 streams, which ffmpeg and real files name "lpcJ", have their pin.
    if (f.name == "rv20_real144.rm") {
      const std::vector<CMediaType> types = TypesOf(g.Outputs()[1]);
      ASSERT_EQ(1u, types.size());
      EXPECT_EQ(FourCCGuid(MakeFourCC("14_4")), types[0].subtype);
      EXPECT_EQ(0x2002, reinterpret_cast<const WAVEFORMATEX*>(types[0].Format())->wFormatTag);
      // The list of audio packets holds their number as text, and the pin must deliver one sample
      // for each of them.
      EXPECT_EQ(std::stoul(FileBytes(RmFixturePath(f.name + ".audiopackets"))), g.sinks[1]->Samples().size());
    }
  }
}

TEST(RmSource, RealVideo4WithAnotherCodedSizeOffersVideoInfo2First) {
  ComScope com;
  RmGraph g;
  ASSERT_EQ(S_OK, g.Load(RmFixturePath("rv40.rm")));
  const std::vector<CMediaType> types = TypesOf(g.Outputs()[0]);
  ASSERT_EQ(2u, types.size());
  // The first type has the size the frames are coded in, 320 x 240, and keeps the header's 176 x
  // 144 as the picture's aspect. The second is for decoders that accept only VideoInfo and has the
  // header's size. The frame time of 400000 is 25 frames a second.
  ASSERT_EQ(FORMAT_VideoInfo2, types[0].formattype);
  const auto* vih2 = reinterpret_cast<const VIDEOINFOHEADER2*>(types[0].Format());
  EXPECT_EQ(320, vih2->bmiHeader.biWidth);
  EXPECT_EQ(240, vih2->bmiHeader.biHeight);
  EXPECT_EQ(176u, vih2->dwPictAspectRatioX);
  EXPECT_EQ(144u, vih2->dwPictAspectRatioY);
  EXPECT_EQ(400000, vih2->AvgTimePerFrame);
  ASSERT_EQ(FORMAT_VideoInfo, types[1].formattype);
  EXPECT_EQ(176, reinterpret_cast<const VIDEOINFOHEADER*>(types[1].Format())->bmiHeader.biWidth);
  EXPECT_EQ(FourCCGuid(MakeFourCC("RV40")), types[0].subtype);
}

TEST(RmSource, SeeksLandOnTheLastKeyPacketAtOrBeforeTheTime) {
  ComScope com;
  const std::vector<ProbedPacket> probed = ProbedPackets("rv10_ac3.rm");
  // With the index the file has (chunks.rm) and with the one built at the first pause.
  for (const char* name : {"rv10_ac3.rm", "chunks.rm"}) {
    for (LONGLONG ms : {0LL, 390LL, 400LL, 1250LL, 2990LL}) {
      SCOPED_TRACE(std::string(name) + " at " + std::to_string(ms));
      // Finds the expected answer from ffprobe's list: the last key packet whose time is not after
      // the one asked for. It starts at 0, the place to land when no later key packet qualifies.
      LONGLONG keyMs = 0;
      for (const ProbedPacket& p : probed) {
        if (p.bKey && p.dtsMs <= ms) keyMs = p.dtsMs;
      }
      RmGraph g;
      ASSERT_EQ(S_OK, g.Load(RmFixturePath(name)));
      g.Connect();
      // Asked for while stopped: the first pass starts there, after the index is built.
      LONGLONG start = ms * 10000;
      ASSERT_EQ(S_OK, g.Seeking()->SetPositions(&start, AM_SEEKING_AbsolutePositioning, NULL,
                                                 AM_SEEKING_NoPositioning));
      ASSERT_TRUE(graphrun::RunGraphToCompletion(g.graph));
      const std::vector<RecordedSample> video = g.sinks[0]->Samples();
      const std::vector<RecordedSegment> segments = g.sinks[0]->Segments();
      ASSERT_FALSE(segments.empty());
      EXPECT_EQ(start, segments.back().start);
      // The sink may hold samples from before the seek, so only those of the last segment count,
      // and the first of them shows where the seek landed.
      auto first = std::find_if(video.begin(), video.end(),
                                [&](const RecordedSample& s) { return s.segment == segments.size() - 1; });
      ASSERT_NE(video.end(), first);
      // Sample times are relative to the segment, so a key packet before the time asked for has a
      // negative start. If the key packet were at 1200 ms and 1250 ms was asked for, the sample
      // would start at -500000, and adding the start gives the 1200 ms again.
      EXPECT_EQ(keyMs * 10000, first->start + start);
      EXPECT_TRUE(first->bSyncPoint);
      EXPECT_TRUE(first->bDiscontinuity);
    }
  }
}

// A stream whose reads, once armed, each wait until the test lets one go: the index built at the
// first pause stops at every read, where its open progress can be seen.
class CGatedStream : public CMemoryStream {
 public:
  using CMemoryStream::CMemoryStream;
  HRESULT Read(PBYTE buffer, DWORD bytesToRead, BOOL bAlign, LPDWORD bytesRead) override {
    // The gate is an event that resets itself, so one Set lets one read through. A Set while
    // nobody waits is kept for the next read, but two in a row count as one.
    if (m_bArmed) m_gate.Wait();
    return CMemoryStream::Read(buffer, bytesToRead, bAlign, bytesRead);
  }
  void Arm() { m_bArmed = true; }
  void LetOneGo() { m_gate.Set(); }
  void Disarm() {
    // The flag is cleared before the gate is opened: a read already waiting goes on, and later
    // reads do not stop. In the other order the next read could find the flag still set and wait
    // with nobody left to let it go.
    m_bArmed = false;
    m_gate.Set();
  }

 private:
  volatile bool m_bArmed = false;
  CAMEvent m_gate;
};

class CGatedReader : public CAsyncReader {
 public:
  // The base class is built before m_stream, so it is handed no more than an address and must not
  // read through it yet. The bytes are moved in only afterwards.
  explicit CGatedReader(std::vector<BYTE> bytes)
      : CAsyncReader("gated reader", nullptr, &m_stream, &m_hr, CLSID_NULL), m_stream(std::move(bytes)) {
    m_mt.SetType(&MEDIATYPE_Stream);
  }
  // The worker thread reads from m_stream, and members are destroyed before the base class, so the
  // thread has to end here first.
  ~CGatedReader() override { m_Io.StopThread(); }
  CGatedStream& Stream() { return m_stream; }
  HRESULT m_hr = S_OK;

 private:
  CGatedStream m_stream;
};

TEST(RmSplitter, BuildsTheIndexAtTheFirstPauseWithProgressFromZeroTo100) {
  ComScope com;
  const std::string bytes = FileBytes(RmFixturePath("rv10_ac3.rm"));
  CComPtr<IGraphBuilder> graph = graphrun::NewGraph();
  // The reader is a filter in the graph here and is connected by its pin, unlike in the tests that
  // pass a reader straight to CreateStreamPins.
  auto* reader = new CGatedReader(std::vector<BYTE>(bytes.begin(), bytes.end()));
  CComPtr<IBaseFilter> pReader(static_cast<IBaseFilter*>(reader));
  HRESULT hr = S_OK;
  auto* splitter = new CRmSplitterFilter(nullptr, &hr);
  CComPtr<IBaseFilter> pSplitter(static_cast<IBaseFilter*>(splitter));
  ASSERT_EQ(S_OK, hr);
  ASSERT_EQ(S_OK, graph->AddFilter(pReader, L"reader"));
  ASSERT_EQ(S_OK, graph->AddFilter(pSplitter, L"splitter"));
  const auto readerOut = graphrun::PinsOf(pReader, PINDIR_OUTPUT);
  const auto splitterIn = graphrun::PinsOf(pSplitter, PINDIR_INPUT);
  ASSERT_EQ(S_OK, graph->ConnectDirect(readerOut[0], splitterIn[0], NULL));
  const auto outputs = graphrun::PinsOf(pSplitter, PINDIR_OUTPUT);
  ASSERT_EQ(2u, outputs.size());
  std::vector<CComPtr<IBaseFilter>> sinks;
  for (const CComPtr<IPin>& out : outputs) {
    sinks.emplace_back(static_cast<IBaseFilter*>(new CRecordingSink));
    ASSERT_EQ(S_OK, graph->AddFilter(sinks.back(), NULL));
    ASSERT_EQ(S_OK, graph->ConnectDirect(out, graphrun::PinsOf(sinks.back(), PINDIR_INPUT)[0], NULL));
  }
  CComPtr<IAMOpenProgress> pProgress;  // mingw's headers give IAMOpenProgress no __uuidof
  ASSERT_EQ(S_OK, pSplitter->QueryInterface(IID_IAMOpenProgress, reinterpret_cast<void**>(&pProgress)));
  CComQIPtr<IKeyFrameInfo> pKeys(pSplitter);
  UINT count = 99;
  // With no index in the file and no pause yet, the call succeeds and gives 0; the 99 put in
  // before shows that the value was really written.
  ASSERT_EQ(S_OK, pKeys->CountKeyFrames(&count));
  EXPECT_EQ(0u, count);

  CComQIPtr<IMediaControl> pControl(graph);
  // Armed only now, because the connection above already read the file and would have stopped at
  // the gate. Pause has to return while the index is still waiting for its first read, or the loop
  // below would not be reached.
  reader->Stream().Arm();
  ASSERT_TRUE(SUCCEEDED(pControl->Pause()));
  // Starts with the 100 that is reported before the build begins, so the first value recorded is
  // the drop from it.
  std::vector<LONGLONG> seen = {100};
  // The limit of 20 seconds ends the test if the progress gets stuck. The subtraction is unsigned,
  // so it stays right when the tick count wraps around.
  for (const DWORD started = ::GetTickCount(); ::GetTickCount() - started < 20000; ::Sleep(1)) {
    LONGLONG total = 0, current = 0;
    ASSERT_EQ(S_OK, pProgress->QueryProgress(&total, &current));
    EXPECT_EQ(100, total);
    // A read is let go only after a new value has been seen, so the build cannot run ahead of the
    // recording. An unchanged value just means polling again a millisecond later.
    if (current == seen.back()) continue;
    seen.push_back(current);
    if (current == 100) break;
    reader->Stream().LetOneGo();
  }
  // The gate is opened before Stop, so that no read is left waiting at it while the graph stops.
  reader->Stream().Disarm();
  pControl->Stop();
  // Down from 100 before the pause, then up with each read of the file, to 100 at the end.
  ASSERT_GE(seen.size(), 4u);
  EXPECT_LT(seen[1], 50);
  // Begins at the second value, because the 100 in front is from before the build and would break
  // the order.
  EXPECT_TRUE(std::is_sorted(seen.begin() + 1, seen.end()));
  EXPECT_EQ(100, seen.back());
  size_t keys = 0;
  for (const ProbedPacket& p : ProbedPackets("rv10_ac3.rm")) keys += p.bKey ? 1 : 0;
  ASSERT_EQ(S_OK, pKeys->CountKeyFrames(&count));
  EXPECT_EQ(keys, count);
  std::vector<REFERENCE_TIME> times(count);
  // Goes in as the room in the array and comes back as the number of times written, so it must be
  // set before the call.
  UINT filled = count;
  ASSERT_EQ(S_OK, pKeys->FillKeyFrameTimes(&TIME_FORMAT_MEDIA_TIME, times.data(), &filled));
  EXPECT_EQ(count, filled);
  EXPECT_EQ(0, times[0]);
  // Key frame times are given as media time only; a request for frame numbers is refused.
  EXPECT_EQ(E_INVALIDARG, pKeys->FillKeyFrameTimes(&TIME_FORMAT_FRAME, times.data(), &filled));
}

TEST(RmSplitter, AFileWithoutADurationTakesItsStreamsAndItsStopAgrees) {
  using namespace rmwrite;
  // The record says 2500 ms while the file's own properties say 0, so the expected 25000000 can
  // only come from the stream.
  const std::string video = MediaProperties(1, "", "video/x-pn-realvideo", RealVideoHeader("RV20", 176, 144), 2500);
  auto* reader = new MemoryAsyncReader(FileHeader() + Properties(0) + video + Data({}));
  HRESULT hr = S_OK;
  CRmSplitterFilter splitter(nullptr, &hr);
  splitter.NonDelegatingAddRef();
  ASSERT_EQ(S_OK, splitter.CreateStreamPins(reader));
  reader->Release();
  // The number in the name is the stream's, not the pin's position: the first pin belongs to
  // stream 1. A stream without a name gets no brackets behind it.
  EXPECT_EQ("Output 01", PinName(splitter.GetPin(0)));
  LONGLONG duration = 0, stop = 0;
  ASSERT_EQ(S_OK, splitter.GetDuration(&duration));
  ASSERT_EQ(S_OK, splitter.GetStopPosition(&stop));
  EXPECT_EQ(25000000, duration);
  EXPECT_EQ(duration, stop);
}

// A file of `head` at its start and `tail` from `tailAt` on, zeros between: a file of more than
// 4 GB without the memory.
class CSparseReader : public MemoryAsyncReader {
 public:
  // The base class gets an empty string because both calls that would use its bytes are replaced
  // here.
  CSparseReader(std::string head, UINT64 tailAt, std::string tail)
      : MemoryAsyncReader(std::string()), m_head(std::move(head)), m_tailAt(tailAt), m_tail(std::move(tail)) {}
  STDMETHODIMP SyncRead(LONGLONG pos, LONG length, BYTE* buffer) override {
    const UINT64 end = m_tailAt + m_tail.size();
    // A read that reaches past the end fails as a whole and is not shortened. The signs are
    // checked first, since a negative position would turn into a huge one once converted to
    // unsigned.
    if (pos < 0 || length < 0 || static_cast<UINT64>(pos) + length > end) return E_FAIL;
    for (LONG i = 0; i < length; ++i) {
      const UINT64 at = static_cast<UINT64>(pos) + i;
      // Zeros are made up for the gap, so walking the chunk headers costs nothing however large
      // the gap is.
      buffer[i] = at < m_head.size() ? m_head[at] : at >= m_tailAt ? m_tail[at - m_tailAt] : 0;
    }
    return S_OK;
  }
  STDMETHODIMP Length(LONGLONG* total, LONGLONG* available) override {
    const LONGLONG length = static_cast<LONGLONG>(m_tailAt + m_tail.size());
    // Either pointer may be null when the caller wants only one of the values; the whole file
    // counts as available.
    if (total) *total = length;
    if (available) *available = length;
    return S_OK;
  }

 private:
  std::string m_head;
  UINT64 m_tailAt;
  std::string m_tail;
};

TEST(RmSplitter, ASeekInAFileOfMoreThan4GbLandsOnItsKeyPacket) {
  ComScope com;
  using namespace rmwrite;
  // The header, then a chunk of no known kind that reaches past 4 GB, then the data: ten whole
  // RealVideo frames, 100 ms apart, each a key packet.
  const std::string head = FileHeader() + Properties(1000) +
                           MediaProperties(0, "", "video/x-pn-realvideo", RealVideoHeader("RV10", 176, 144));
  // A chunk's size counts its own ten byte header, so the chunk after the junk starts exactly
  // 0xFFFFFFF0 bytes behind the head. That is 16 bytes short of 4 GB, and the head is longer than
  // 16 bytes, so the data lies past the 32-bit limit.
  const UINT64 dataAt = head.size() + 0xFFFFFFF0ull;
  const std::string junk = "JUNK" + Be32(0xFFFFFFF0u) + Be16(0);
  std::vector<std::string> packets;
  for (int i = 0; i < 10; ++i)
    packets.push_back(rmwrite::Packet(0, i * 100, 2, std::string("\x40\x00", 2) + "frame " + char('0' + i)));
  auto* reader = new CSparseReader(head + junk, dataAt, Data(packets));
  HRESULT hr = S_OK;
  auto* splitter = new CRmSplitterFilter(nullptr, &hr);
  CComPtr<IBaseFilter> pSplitter(static_cast<IBaseFilter*>(splitter));
  ASSERT_EQ(S_OK, splitter->CreateStreamPins(reader));
  // The splitter has its own reference by now and goes on reading through it, so the test gives up
  // the one from new.
  reader->Release();
  CComPtr<IGraphBuilder> graph = graphrun::NewGraph();
  ASSERT_EQ(S_OK, graph->AddFilter(pSplitter, L"splitter"));
  auto* sink = new CRecordingSink;
  CComPtr<IBaseFilter> pSink(static_cast<IBaseFilter*>(sink));
  ASSERT_EQ(S_OK, graph->AddFilter(pSink, L"sink"));
  ASSERT_EQ(S_OK, graph->ConnectDirect(splitter->GetPin(0), sink->Input(), NULL));
  ASSERT_EQ(S_OK, graphrun::RemoveClock(graph));
  // 500 ms, the time of packet 5 exactly. Packets 5 to 9 are left, which makes the five samples,
  // and the first starts at 0 because no time lies between the key packet and the one asked for. A
  // packet position cut to 32 bits would miss this place.
  LONGLONG start = 5000000;
  ASSERT_EQ(S_OK, CComQIPtr<IMediaSeeking>(pSplitter)->SetPositions(&start, AM_SEEKING_AbsolutePositioning, NULL,
                                                                    AM_SEEKING_NoPositioning));
  ASSERT_TRUE(graphrun::RunGraphToCompletion(graph));
  const std::vector<RecordedSample> samples = sink->Samples();
  ASSERT_EQ(5u, samples.size());
  // Only the end of the sample is compared, as the splitter may put bytes of its own in front of
  // the frame.
  EXPECT_EQ("frame 5", samples[0].bytes.substr(samples[0].bytes.size() - 7));
  EXPECT_EQ(0, samples[0].start);
}

TEST(RmSource, RefusesWhatItCannotOfferAndIsTriedBeforeTheAviSource) {
  ComScope com;
  using namespace rmwrite;
  const std::string event = MediaProperties(0, "e", "application/x-pn-realevent", "");
  // One byte short of the 34 byte RealVideo header, so there is no complete header to make a type
  // from.
  const std::string shortVideo = MediaProperties(0, "v", "video/x-pn-realvideo", RealVideoHeader("RV10", 8, 8).substr(0, 33));
  // RealAudio headers that end before their codec code: version 5 reads up to byte 69, version 4
  // up to the code after its first text.
  std::string audio5 = std::string(".ra\xfd", 4) + Be16(5) + std::string(10, '\0') + Be16(5);
  audio5.resize(66, '\0');
  // The three letters take bytes 66 to 68, so byte 69, the last of the code, is missing.
  audio5 += "coo";
  std::string audio4 = std::string(".ra\xfd", 4) + Be16(4) + std::string(10, '\0') + Be16(4);
  audio4.resize(56, '\0');
  audio4 += "\x04Int0\x04dne";
  const std::vector<std::string> refused = {
      "RIFF    AVI ", FileHeader() + Properties(0) + event, FileHeader() + Properties(0) + shortVideo,
      FileHeader() + Properties(0) + MediaProperties(0, "a", "audio/x-pn-realaudio", audio5),
      FileHeader() + Properties(0) + MediaProperties(0, "a", "audio/x-pn-realaudio", audio4)};
  for (const std::string& bytes : refused) {
    auto* reader = new MemoryAsyncReader(bytes);
    HRESULT hr = S_OK;
    CRmSplitterFilter splitter(nullptr, &hr);
    splitter.NonDelegatingAddRef();
    EXPECT_EQ(E_FAIL, splitter.CreateStreamPins(reader));
    // Only the input pin is left: a stream that cannot be offered must not leave an output pin
    // behind.
    EXPECT_EQ(1, splitter.GetPinCount());
    reader->Release();
  }
  std::vector<std::wstring> sources;
  // Keeps the sources in the order of the catalogue, so comparing two positions in this list
  // compares which of them is tried first.
  for (const OwnFilterRow& row : OwnFilterCatalogue()) {
    if (row.bSource) sources.push_back(row.pszName);
  }
  auto rm = std::find(sources.begin(), sources.end(), L"RealMedia Source");
  auto avi = std::find(sources.begin(), sources.end(), L"Avi Source");
  ASSERT_NE(sources.end(), rm);
  EXPECT_LT(rm, avi);
}

}  // namespace
