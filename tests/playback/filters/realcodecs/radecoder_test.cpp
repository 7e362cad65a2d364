// Our RealAudio decoder in Wine's real Filter Graph Manager behind our RealMedia source, over the
// codec library's stand-in copied into codec folders that the test's own registry view names:
// which library loads and what it is told, the corpus's COOK stream decoded to the PCM that
// ffmpeg makes of it with contiguous times, DNET decoded, hostile headers and outputs, and hostile
// samples pushed into a streaming decoder whose output samples end against guard pages.
#include "playback/filters/realcodecs/radecoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "comsupport/comptr.h"
#include "playback/filters/catalogue.h"
#include "playback/filters/realmedia/rmsplitter.h"
#include "playback/filters/support/bytereader.h"
#include "playback/filters/support/fourcc.h"
#include "tests/playback/filters/realcodecs/codecstandin_support.h"
#include "tests/playback/filters/realcodecs/decodergraph.h"
#include "tests/standins/racodecstandin.h"
#include "tests/support/comscope.h"
#include "tests/support/ffmpegfixture.h"
#include "tests/support/graphrun.h"
#include "tests/support/guardedfeed.h"
#include "tests/support/mutationdriver.h"
#include "tests/support/recordingsink.h"
#include "tests/support/tempfolder.h"

namespace {

std::string CorpusFile(const std::string& name) { return std::string(TIDELARK_CORPORA) + "\\media\\" + name; }

struct CodecFolders : RealCodecFolders {
  static void Place(const TestTempFolder& folder, const std::string& name) {
    PlaceStandIn(folder, name, "racodec_standin.dll");
  }
};

// The stand-in that a decoder loaded, found by its path.
struct StandIn {
  HMODULE hModule = NULL;
  FPRASTANDINRECORD record = nullptr;
  FPRASTANDINADDANSWER addAnswer = nullptr;
  FPRASTANDINSETUNKNOWN setUnknown = nullptr;
  FPRASTANDININPUT input = nullptr;

  explicit StandIn(const std::string& path) : hModule(::GetModuleHandleA(path.c_str())) {
    if (!hModule) return;
    record = Export<FPRASTANDINRECORD>("StandInRaRecord");
    addAnswer = Export<FPRASTANDINADDANSWER>("StandInRaAddAnswer");
    setUnknown = Export<FPRASTANDINSETUNKNOWN>("StandInRaSetUnknown");
    input = Export<FPRASTANDININPUT>("StandInRaInput");
  }
  bool Loaded() const { return record && addAnswer && setUnknown && input; }
  std::string Input() const {
    ULONG cb = 0;
    const BYTE* p = input(&cb);
    return std::string(reinterpret_cast<const char*>(p), cb);
  }
  template <class Function>
  Function Export(const char* name) const {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(hModule, name)));
  }
};

using RaGraph = RealDecoderGraph<CRaDecoderFilter>;

// The stand-in under that name in one of the folders, and a graph from the file's pin through the
// decoder to the sink.
void ConnectThroughStandIn(CodecFolders& folders, const TestTempFolder& folder, const std::string& codecFile,
                           const std::string& media, size_t pin, RaGraph& g) {
  ASSERT_NO_FATAL_FAILURE(folders.Name());
  ASSERT_NO_FATAL_FAILURE(CodecFolders::Place(folder, codecFile));
  ASSERT_EQ(S_OK, g.Load(CorpusFile(media)));
  ASSERT_EQ(S_OK, g.ConnectDecoder(pin));
  ASSERT_EQ(S_OK, g.ConnectSink());
}

std::string Concatenated(const std::vector<RecordedSample>& samples) {
  std::string bytes;
  for (const RecordedSample& s : samples) bytes += s.bytes;
  return bytes;
}

// Within a block of framesPerBlock outputs each starts where the one before stopped; a block
// starts at its first packet's time, which the file gives in whole milliseconds.
void ExpectContiguousTimes(const std::vector<RecordedSample>& samples, size_t framesPerBlock) {
  REFERENCE_TIME expected = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(samples[i].bHasTime);
    if (i % framesPerBlock == 0) {
      EXPECT_NEAR(expected, samples[i].start, 20000);
    } else {
      EXPECT_EQ(expected, samples[i].start);
    }
    EXPECT_GT(samples[i].stop, samples[i].start);
    expected = samples[i].stop;
  }
}

TEST(RaDecoder, IsInTheCatalogueAndRefusesItsInputWithoutAnInstalledCodec) {
  ComScope com;
  const OwnFilterRow* row = FindConstructibleOwnFilter(CLSID_RealAudioDecoder);
  ASSERT_NE(nullptr, row);
  EXPECT_STREQ(L"RealAudio Decoder", row->pszName);
  EXPECT_EQ(6u, row->types.size());
  TestClassesRoot root;
  ASSERT_TRUE(root.Ready());
  RaGraph g;
  ASSERT_EQ(S_OK, g.Load(CorpusFile("hachoir\\firstrun.rm")));
  EXPECT_TRUE(FAILED(g.ConnectDecoder(0)));
  CComPtr<IPin> pOut = graphrun::PinsOf(g.pDecoder, PINDIR_OUTPUT)[0];
  CComPtr<IEnumMediaTypes> pEnum;
  ASSERT_EQ(S_OK, pOut->EnumMediaTypes(&pEnum));
  AM_MEDIA_TYPE* pmt = nullptr;
  EXPECT_NE(S_OK, pEnum->Next(1, &pmt, NULL));
}

TEST(RaDecoder, LoadsTheFirstLibraryOfItsOrderAndTellsItTheStreamsParameters) {
  ComScope com;
  struct Case {
    const char* helixFile;
    const char* realFile;
    bool bLoadsHelix;
    const char* loaded;
  } cases[] = {
      {"COOK3260.dll", "COOK.dll", false, "COOK.dll"},  // the short name first, in either folder
      {"COOK.dll", "COOK.dll", true, "COOK.dll"},
      {"COOK3260.dll", "COOK3260.dll", true, "COOK3260.dll"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.helixFile) + " " + c.realFile);
    CodecFolders folders;
    ASSERT_NO_FATAL_FAILURE(folders.Name());
    ASSERT_NO_FATAL_FAILURE(CodecFolders::Place(folders.helix, c.helixFile));
    ASSERT_NO_FATAL_FAILURE(CodecFolders::Place(folders.real, c.realFile));
    const TestTempFolder& expected = c.bLoadsHelix ? folders.helix : folders.real;
    RaGraph g;
    ASSERT_EQ(S_OK, g.Load(CorpusFile("hachoir\\firstrun.rm")));
    ASSERT_EQ(S_OK, g.ConnectDecoder(0));
    StandIn standIn(expected.PathOf(c.loaded));
    ASSERT_TRUE(standIn.Loaded());
    const RAStandInRecord& r = *standIn.record();
    EXPECT_STREQ(("DT_Codecs=" + expected.Path()).c_str(), r.accessPath);
    EXPECT_EQ(1, r.opens2);
    EXPECT_EQ(0, r.opens);
    EXPECT_STREQ(expected.Path().c_str(), r.openFolder);
    EXPECT_EQ(1, r.inits);
    EXPECT_EQ(44100u, r.samplesPerSec);
    EXPECT_EQ(16, r.bitsPerSample);
    EXPECT_EQ(1, r.channels);
    EXPECT_EQ(100, r.quality);
    EXPECT_EQ(93u, r.subPacketSize);
    EXPECT_EQ(651u, r.codedFrameSize);
    // Read big-endian: little-endian it would be 134,217,728.
    EXPECT_EQ(8u, r.extraDataLength);
    EXPECT_EQ(std::string("\x01\x00\x00\x01\x04\x00\x00\x25", 8), std::string(reinterpret_cast<const char*>(r.extraData), 8));
    EXPECT_EQ(1, r.flavours);
    EXPECT_EQ(4, r.flavour);
  }
}

TEST(RaDecoder, FirstRunGivesTheCodecFfmpegsBytesAndDeliversItsPcmWithContiguousTimes) {
  ComScope com;
  CodecFolders folders;
  TestTempFolder oracle;
  const std::string input = "-i '" + ffmpeg_fixture::UnixPathOf(CorpusFile("hachoir\\firstrun.rm")) + "' -map 0:a ";
  ASSERT_TRUE(ffmpeg_fixture::Make(input + "-c copy -f data", oracle.PathOf("copy.bin")));
  ASSERT_TRUE(ffmpeg_fixture::Make(input + "-f s16le", oracle.PathOf("pcm.raw")));
  const std::string coded = oracle.ReadBytes("copy.bin"), pcm = oracle.ReadBytes("pcm.raw");
  // ffmpeg's packets are the 93-byte sub-packets, 7 to a 651-byte frame, 1024 samples each; its
  // decoder keeps the first two to itself, which the oracle answers with silence.
  const size_t cbFrame = 651, cbPacketPcm = 2048;
  ASSERT_EQ(784u * 93, coded.size());
  ASSERT_EQ(782u * cbPacketPcm, pcm.size());
  const std::string expectedPcm = std::string(2 * cbPacketPcm, '\0') + pcm;

  RaGraph g;
  ASSERT_NO_FATAL_FAILURE(ConnectThroughStandIn(folders, folders.real, "COOK.dll", "hachoir\\firstrun.rm", 0, g));
  StandIn standIn(folders.real.PathOf("COOK.dll"));
  ASSERT_TRUE(standIn.Loaded());
  const size_t cbFramePcm = 7 * cbPacketPcm;
  for (size_t k = 0; k * cbFrame < coded.size(); ++k) {
    standIn.addAnswer(reinterpret_cast<const BYTE*>(coded.data() + k * cbFrame), cbFrame,
                      reinterpret_cast<const BYTE*>(expectedPcm.data() + k * cbFramePcm), cbFramePcm);
  }
  ASSERT_TRUE(graphrun::RunGraphToCompletion(g.graph));
  EXPECT_EQ(0, standIn.record()->unknownFrames);
  EXPECT_EQ(112, standIn.record()->decodes);
  EXPECT_TRUE(standIn.Input() == coded);
  const std::vector<RecordedSample> out = g.sink->Samples();
  ASSERT_EQ(112u, out.size());
  EXPECT_TRUE(Concatenated(out) == expectedPcm);
  ExpectContiguousTimes(out, 14);
  // In 100-ns units: 14,336 bytes at 88,200 bytes a second.
  EXPECT_EQ(1625396, out[0].stop - out[0].start);
}

TEST(RaDecoder, RmvbsDnetStreamIsDecodedThoughEveryPacketIsAKeyPacket) {
  ComScope com;
  CodecFolders folders;
  RaGraph g;
  ASSERT_NO_FATAL_FAILURE(ConnectThroughStandIn(folders, folders.helix, "DNET.dll", "mimetype\\rmvb.rmvb", 1, g));
  StandIn standIn(folders.helix.PathOf("DNET.dll"));
  ASSERT_TRUE(standIn.Loaded());
  standIn.setUnknown(1536);
  ASSERT_TRUE(graphrun::RunGraphToCompletion(g.graph));
  const std::vector<RecordedSample> out = g.sink->Samples();
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(standIn.record()->decodes, static_cast<LONG>(out.size()));
  // Each packet is a block of its own and starts at its packet's time.
  for (size_t i = 1; i < out.size(); ++i) EXPECT_GT(out[i].start, out[i - 1].start) << i;
}

TEST(RaDecoder, OutputLongerThanItsSampleIsDropped) {
  ComScope com;
  CodecFolders folders;
  RaGraph g;
  ASSERT_NO_FATAL_FAILURE(ConnectThroughStandIn(folders, folders.real, "COOK.dll", "hachoir\\firstrun.rm", 0, g));
  StandIn standIn(folders.real.PathOf("COOK.dll"));
  ASSERT_TRUE(standIn.Loaded());
  standIn.setUnknown(0x7FFFFFFF);
  ASSERT_TRUE(graphrun::RunGraphToCompletion(g.graph));
  EXPECT_EQ(112, standIn.record()->decodes);
  // One second of PCM is what each output sample holds.
  EXPECT_EQ(88200u, standIn.record()->lastOfferedOutput);
  EXPECT_TRUE(g.sink->Samples().empty());
}

// A copy of firstrun's type with a 16-bit field of its RealAudio header (offsets from the
// header's start) set to a value.
CMediaType WithHeaderField(const CMediaType& mt, size_t offset, WORD value) {
  CMediaType changed(mt);
  BYTE* p = changed.Format() + sizeof(WAVEFORMATEX);
  const BYTE* pEnd = changed.Format() + changed.FormatLength();
  while (p + 3 <= pEnd && !(p[0] == 0x2E && p[1] == 0x72 && p[2] == 0x61)) ++p;
  p[offset] = static_cast<BYTE>(value >> 8);
  p[offset + 1] = static_cast<BYTE>(value);
  return changed;
}

TEST(RaDecoder, RefusesHeadersWithoutBlocksOrWithSubPacketsThatDoNotDivideTheFrame) {
  ComScope com;
  CodecFolders folders;
  ASSERT_NO_FATAL_FAILURE(folders.Name());
  ASSERT_NO_FATAL_FAILURE(CodecFolders::Place(folders.real, "COOK.dll"));
  RaGraph g;
  ASSERT_EQ(S_OK, g.Load(CorpusFile("hachoir\\firstrun.rm")));
  ASSERT_EQ(S_OK, g.ConnectDecoder(0));
  const CMediaType good = g.InputType();
  struct Case {
    const char* what;
    size_t offset;
    WORD value;
  } cases[] = {
      {"sub-packet height 0", 40, 0}, {"coded frame size 0", 26, 0}, {"sub-packet size 100", 44, 100},
      {"version 3", 16, 3},
      // 65535 rows of the stream's frames: a block buffer of many megabytes from a few bytes.
      {"sub-packet height 65535", 40, 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HRESULT hr = S_OK;
    CComPtr<IBaseFilter> pDecoder(static_cast<IBaseFilter*>(new CRaDecoderFilter(nullptr, &hr)));
    CComPtr<IPin> pIn = graphrun::PinsOf(pDecoder, PINDIR_INPUT)[0];
    EXPECT_EQ(S_OK, pIn->QueryAccept(&good));
    const CMediaType bad = WithHeaderField(good, c.offset, c.value);
    EXPECT_NE(S_OK, pIn->QueryAccept(&bad));
  }
  // Extra data that the block does not hold is cut to what it holds.
  HRESULT hr = S_OK;
  CComPtr<IBaseFilter> pDecoder(static_cast<IBaseFilter*>(new CRaDecoderFilter(nullptr, &hr)));
  CComPtr<IPin> pIn = graphrun::PinsOf(pDecoder, PINDIR_INPUT)[0];
  CMediaType cut(good);
  RaStreamHeader header;
  ASSERT_TRUE(ReadRaStreamHeader(good.Format(), good.FormatLength(), header));
  cut.SetFormat(good.Format(), good.FormatLength() - 5);
  ASSERT_TRUE(ReadRaStreamHeader(cut.Format(), cut.FormatLength(), header));
  EXPECT_EQ(3u, header.extraData.size());
  EXPECT_EQ(S_OK, pIn->QueryAccept(&cut));
}

// The formats of the corpus's COOK and DNET streams as the source offers them.
std::vector<std::string> CorpusFormats() {
  std::vector<std::string> formats;
  for (const char* name : {"hachoir\\firstrun.rm", "mimetype\\rmvb.rmvb"}) {
    HRESULT hr = S_OK;
    CComPtr<IBaseFilter> pSource(static_cast<IBaseFilter*>(new CRmSourceFilter(nullptr, &hr)));
    CComQIPtr<IFileSourceFilter> pLoad(pSource);
    if (FAILED(pLoad->Load(graphrun::Wide(CorpusFile(name)).c_str(), nullptr))) continue;
    for (const CComPtr<IPin>& pin : graphrun::PinsOf(pSource, PINDIR_OUTPUT)) {
      CComPtr<IEnumMediaTypes> pEnum;
      AM_MEDIA_TYPE* pmt = nullptr;
      if (FAILED(pin->EnumMediaTypes(&pEnum)) || pEnum->Next(1, &pmt, NULL) != S_OK) continue;
      if (pmt->majortype == MEDIATYPE_Audio)
        formats.emplace_back(reinterpret_cast<const char*>(pmt->pbFormat), pmt->cbFormat);
      DeleteMediaType(pmt);
    }
  }
  return formats;
}

TEST(RaDecoder, DamagedHeadersAreReadOnlyWithinTheirFormatBlock) {
  ComScope com;
  const std::vector<std::string> seeds = CorpusFormats();
  ASSERT_EQ(2u, seeds.size());
  // The header's fields and the extra data's length, from the type-specific bytes' start.
  const std::vector<size_t> places = {18 + 16, 18 + 24, 18 + 40, 18 + 44, 18 + 56, 18 + 74, 16};
  const mutation::Report report = mutation::Run(
      seeds, mutation::Runs(10000), 20261216,
      [&](const std::string& seed, size_t, std::mt19937& random) {
        std::string bytes = seed;
        mutation::FlipBitsNear(bytes, places, 4, 1 + mutation::Pick(random, 4), random);
        if (mutation::Pick(random, 3) == 0) mutation::Truncate(bytes, random);
        return bytes;
      },
      [&](const BYTE* data, size_t size) {
        RaStreamHeader header;
        const bool bRead = ReadRaStreamHeader(data, size, header);
        if (bRead && header.extraData.size() > size) ADD_FAILURE() << "extra data past the block";
        return bRead;
      });
  report.Print("RealAudio formats");
  EXPECT_EQ(mutation::Runs(10000), report.runs);
  EXPECT_GT(report.opened, 0);
  EXPECT_GT(report.refused, 0);
}

TEST(RaDecoder, UndoesTheSubPacketAndNibbleInterleaving) {
  // Rows of h = 4 sub-packets: row 1's first goes to position 2, row 2's first to position 1.
  const size_t h = 4, f = 6, g = 2;
  std::vector<BYTE> in(h * f), out(h * f, 0xEE);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<BYTE>(i);
  DeinterleaveSubPackets(in.data(), out.data(), h, f, g);
  const std::vector<BYTE> expected = {0, 1, 12, 13, 6, 7, 18, 19, 2, 3, 14, 15, 8, 9, 20, 21, 4, 5, 16, 17, 10, 11, 22, 23};
  EXPECT_EQ(expected, out);
  // SIPR: a 480-byte block swaps blocks of 10 nibbles; the first pair is (0, 63).
  std::vector<BYTE> sipr(480, 0);
  for (size_t i = 0; i < 5; ++i) sipr[i] = 0x11;
  DeinterleaveSipr(sipr.data(), sipr.size());
  EXPECT_EQ(0, sipr[0]);
  EXPECT_EQ(0x11, sipr[315]);  // nibble 630 = byte 315
  EXPECT_EQ(0x11, sipr[319]);
}

struct Packet {
  std::string bytes;
  bool bSync = false;
  bool bTimed = true;
  REFERENCE_TIME start = 0;
};

// The COOK stream of firstrun.rm as our source delivers it: its type and its packets.
struct CorpusStream {
  CMediaType type;
  std::vector<Packet> packets;
};

void ReadFirstRun(CorpusStream& stream) {
  CComPtr<IGraphBuilder> graph = graphrun::NewGraph();
  ASSERT_TRUE(graph);
  CRecordingSink* sink = new CRecordingSink;
  CComPtr<IBaseFilter> pSink(static_cast<IBaseFilter*>(sink));
  HRESULT hr = S_OK;
  CComPtr<IBaseFilter> pSource(static_cast<IBaseFilter*>(new CRmSourceFilter(nullptr, &hr)));
  CComQIPtr<IFileSourceFilter> pLoad(pSource);
  ASSERT_EQ(S_OK, pLoad->Load(graphrun::Wide(CorpusFile("hachoir\\firstrun.rm")).c_str(), nullptr));
  ASSERT_EQ(S_OK, graph->AddFilter(pSource, L"source"));
  ASSERT_EQ(S_OK, graph->AddFilter(pSink, L"sink"));
  ASSERT_EQ(S_OK, graph->ConnectDirect(graphrun::PinsOf(pSource, PINDIR_OUTPUT)[0], sink->Input(), NULL));
  ASSERT_EQ(S_OK, graphrun::RemoveClock(graph));
  AM_MEDIA_TYPE mt = {};
  ASSERT_EQ(S_OK, sink->Input()->ConnectionMediaType(&mt));
  stream.type = CMediaType(mt);
  FreeMediaType(mt);
  ASSERT_TRUE(graphrun::RunGraphToCompletion(graph));
  for (const RecordedSample& s : sink->Samples()) stream.packets.push_back({s.bytes, s.bSyncPoint, s.bHasTime, s.start});
}

// Our decoder between the feed source and the guarded sink, over the stand-in as COOK.dll,
// running without a clock. Push hands its input pin one sample whose bytes end against a guard
// page, so that a read past them faults as well.
class RaFeed {
 public:
  explicit RaFeed(const CMediaType& type) : m_graph(type, MEDIATYPE_Audio) {}

  void Connect() {
    ASSERT_NO_FATAL_FAILURE(m_folders.Name());
    ASSERT_NO_FATAL_FAILURE(CodecFolders::Place(m_folders.real, "COOK.dll"));
    HRESULT hr = S_OK;
    CComPtr<IBaseFilter> pDecoder(static_cast<IBaseFilter*>(new CRaDecoderFilter(nullptr, &hr)));
    ASSERT_EQ(S_OK, m_graph.Connect(pDecoder));
    m_standIn.reset(new StandIn(m_folders.real.PathOf("COOK.dll")));
    ASSERT_TRUE(m_standIn->Loaded());
    m_clear = m_standIn->Export<FPRASTANDINCLEAR>("StandInRaClear");
    ASSERT_TRUE(m_clear);
  }
  // Streaming afresh: the stand-in forgets its calls and answers every frame with a claim of
  // cbClaimed bytes (0: a failure).
  void Run(ULONG cbClaimed) {
    SetClaim(cbClaimed);
    ASSERT_EQ(S_OK, m_graph.Run());
  }
  // The stand-in forgets its calls (the frames it was given included) and claims cbClaimed.
  void SetClaim(ULONG cbClaimed) {
    m_clear();
    m_standIn->setUnknown(cbClaimed);
  }
  HRESULT Push(const BYTE* p, size_t cb, bool bSync, bool bTimed, REFERENCE_TIME start) {
    return m_graph.Push(p, cb, bSync, bTimed, start);
  }
  HRESULT Push(const Packet& packet) {
    return Push(reinterpret_cast<const BYTE*>(packet.bytes.data()), packet.bytes.size(), packet.bSync, packet.bTimed,
                packet.start);
  }
  HRESULT NewSegment() { return m_graph.NewSegment(0); }

  const RAStandInRecord& Record() const { return *m_standIn->record(); }
  std::string CodecInput() const { return m_standIn->Input(); }
  CGuardedSink& Sink() { return m_graph.Sink(); }

 private:
  CodecFolders m_folders;
  CGuardedFeedGraph m_graph;
  std::unique_ptr<StandIn> m_standIn;
  FPRASTANDINCLEAR m_clear = nullptr;
};

// firstrun's COOK stream: blocks of 14 packets of one 651-byte frame each, the frames cut into
// 93-byte sub-packets; each frame decodes to 14,336 bytes; the output samples hold 88,200.
const size_t kPacketsPerBlock = 14, kBlockBytes = 14 * 651;
const ULONG kFramePcm = 14336, kOutputSample = 88200;

std::vector<Packet> BlockOf(const CorpusStream& corpus, size_t block) {
  return std::vector<Packet>(corpus.packets.begin() + block * kPacketsPerBlock,
                             corpus.packets.begin() + (block + 1) * kPacketsPerBlock);
}
std::vector<Packet> Cat(std::initializer_list<std::vector<Packet>> pieces) {
  std::vector<Packet> all;
  for (const std::vector<Packet>& piece : pieces) all.insert(all.end(), piece.begin(), piece.end());
  return all;
}
std::vector<Packet> Slice(const std::vector<Packet>& packets, size_t from, size_t to) {
  return std::vector<Packet>(packets.begin() + from, packets.begin() + to);
}
std::vector<Packet> WithoutSyncPoints(std::vector<Packet> packets) {
  for (Packet& p : packets) p.bSync = false;
  return packets;
}
std::vector<Packet> AtTime(std::vector<Packet> packets, REFERENCE_TIME start) {
  for (Packet& p : packets) p.start = start;
  return packets;
}
std::string BytesOf(const std::vector<Packet>& packets) {
  std::string bytes;
  for (const Packet& p : packets) bytes += p.bytes;
  return bytes;
}
// The bytes as samples of cb bytes each, the first a sync point.
std::vector<Packet> CutInto(const std::string& bytes, size_t cb, REFERENCE_TIME start) {
  std::vector<Packet> packets;
  for (size_t at = 0; at < bytes.size(); at += cb) packets.push_back({bytes.substr(at, cb), at == 0, true, start});
  return packets;
}
std::vector<Packet> One(const std::string& bytes, bool bSync, REFERENCE_TIME start) { return {{bytes, bSync, true, start}}; }

// ffmpeg's frames of firstrun's COOK stream in decoding order: what the codec must be handed.
void FfmpegFrames(std::string& coded) {
  TestTempFolder oracle;
  const std::string input = "-i '" + ffmpeg_fixture::UnixPathOf(CorpusFile("hachoir\\firstrun.rm")) + "' -map 0:a ";
  ASSERT_TRUE(ffmpeg_fixture::Make(input + "-c copy -f data", oracle.PathOf("copy.bin")));
  coded = oracle.ReadBytes("copy.bin");
  ASSERT_EQ(8 * kBlockBytes, coded.size());
}

TEST(RaDecoder, HostileSamplesNeverWritePastTheOutputSamples) {
  ComScope com;
  CorpusStream corpus;
  ASSERT_NO_FATAL_FAILURE(ReadFirstRun(corpus));
  ASSERT_EQ(8 * kPacketsPerBlock, corpus.packets.size());
  std::string coded;
  ASSERT_NO_FATAL_FAILURE(FfmpegFrames(coded));
  auto codedBlock = [&](size_t block) { return coded.substr(block * kBlockBytes, kBlockBytes); };
  const std::vector<Packet> b0 = BlockOf(corpus, 0), b1 = BlockOf(corpus, 1), b2 = BlockOf(corpus, 2);
  const REFERENCE_TIME t1 = b1[0].start, t2 = b2[0].start;
  const std::string twoBlocksAndAByte = BytesOf(Cat({b0, b1})) + '\x5A';
  const std::string blockAndAHalf = BytesOf(b0) + BytesOf(b1).substr(0, kBlockBytes / 2);
  const std::string megabyte(1 << 20, '\xA5');
  const REFERENCE_TIME kNone = -1;
  struct Case {
    const char* what;
    std::vector<Packet> samples;
    ULONG cbClaimed;          // what the codec says of every frame
    LONG decodes;             // frames handed to the codec
    std::string codecInput;   // what they were, when the case says
    size_t outputs;
    REFERENCE_TIME firstStart;
    bool bContiguous;         // every output starts where the one before stopped
  } cases[] = {
      {"a sample larger than the block buffer, then a block", Cat({One(twoBlocksAndAByte, true, 0), b2}),
       kFramePcm, 14, codedBlock(2), 14, t2, true},
      {"a sample larger than the block buffer drops the block's packets up to the next sync point",
       Cat({One(twoBlocksAndAByte, true, 0), WithoutSyncPoints(b1), b2}), kFramePcm, 14, codedBlock(2), 14, t2, true},
      {"a megabyte sample, then a block", Cat({One(megabyte, true, 0), b2}), kFramePcm, 14, codedBlock(2), 14, t2,
       true},
      {"a block and a half in one sample decodes the block, not the half", One(blockAndAHalf, true, 0), kFramePcm,
       14, codedBlock(0), 14, 0, true},
      {"no sync point in eight blocks", WithoutSyncPoints(corpus.packets), kFramePcm, 112, coded, 112, 0, true},
      {"a sync point in the middle of a block starts it afresh", Cat({Slice(b0, 0, 7), b1}), kFramePcm, 14,
       codedBlock(1), 14, t1, true},
      {"a sync point a packet before the block ends", Cat({Slice(b0, 0, 13), b1, b2}), kFramePcm, 28,
       codedBlock(1) + codedBlock(2), 28, t1, false},
      {"an empty sync point inside a block changes nothing",
       Cat({Slice(b0, 0, 7), One("", true, t2), Slice(b0, 7, 14)}), kFramePcm, 14, codedBlock(0), 14, 0, true},
      {"empty samples alone", Cat({One("", true, 0), One("", false, 0)}), kFramePcm, 0, "", 0, kNone, true},
      {"a block in one-byte samples", CutInto(BytesOf(b0), 1, 0), kFramePcm, 14, codedBlock(0), 14, 0, true},
      {"a block in samples of 1000 bytes", CutInto(BytesOf(b1), 1000, t1), kFramePcm, 14, codedBlock(1), 14, t1,
       true},
      {"the codec failing every frame", b0, 0, 14, codedBlock(0), 0, kNone, true},
      {"the codec filling the output sample", b0, kOutputSample, 14, codedBlock(0), 14, 0, true},
      {"the codec claiming a byte more than offered", b0, kOutputSample + 1, 14, codedBlock(0), 0, kNone, true},
      {"the codec claiming 2^31 - 1 bytes", b0, 0x7FFFFFFF, 14, codedBlock(0), 0, kNone, true},
      {"the codec claiming 2^32 - 1 bytes", b0, 0xFFFFFFFF, 14, codedBlock(0), 0, kNone, true},
      {"a block at the latest time there is stops there", AtTime(b0, MAXLONGLONG - 1), kFramePcm, 14, codedBlock(0),
       14, MAXLONGLONG - 1, true},
  };
  RaFeed feed(corpus.type);
  ASSERT_NO_FATAL_FAILURE(feed.Connect());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(feed.Run(c.cbClaimed));
    for (const Packet& p : c.samples) EXPECT_EQ(S_OK, feed.Push(p));
    EXPECT_EQ(c.decodes, feed.Record().decodes);
    if (!c.codecInput.empty()) {
      EXPECT_TRUE(feed.CodecInput() == c.codecInput);
    }
    // The stand-in writes no more than it is offered: what it is offered is the sample's size.
    if (c.decodes > 0) {
      EXPECT_EQ(kOutputSample, feed.Record().lastOfferedOutput);
    }
    EXPECT_EQ(0, feed.Sink().LengthsPastTheBuffer());
    EXPECT_EQ(0, feed.Sink().StopsBeforeStarts());
    const std::vector<Output>& out = feed.Sink().Outputs();
    EXPECT_EQ(c.outputs, out.size());
    for (size_t i = 0; i < out.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(std::min(c.cbClaimed, kOutputSample), out[i].bytes.size());
      ASSERT_TRUE(out[i].bTimed);
      if (i == 0) {
        EXPECT_EQ(c.firstStart, out[i].start);
      } else if (c.bContiguous) {
        EXPECT_EQ(out[i - 1].stop, out[i].start);
      }
    }
  }
}

// A packet stream as the mutation run's input: for each packet its length (4 bytes), its flags
// (1 byte: 1 a sync point, 2 timed), its start (8 bytes), then its bytes; little-endian.
const size_t kRecordHeader = 13;

std::string Serialized(const std::vector<Packet>& packets, std::vector<size_t>* pHeaders = nullptr) {
  std::string bytes;
  for (const Packet& p : packets) {
    if (pHeaders) pHeaders->push_back(bytes.size());
    const uint32_t cb = static_cast<uint32_t>(p.bytes.size());
    bytes.append(reinterpret_cast<const char*>(&cb), 4);
    bytes += static_cast<char>((p.bSync ? 1 : 0) | (p.bTimed ? 2 : 0));
    bytes.append(reinterpret_cast<const char*>(&p.start), 8);
    bytes += p.bytes;
  }
  return bytes;
}

// Calls take for each record, its length cut to the bytes there are.
template <class Take>
void ForEachRecord(const BYTE* data, size_t size, Take take) {
  CByteReader reader(data, size);
  uint32_t cb = 0;
  BYTE flags = 0;
  uint64_t start = 0;
  while (reader.ReadLe(cb) && reader.ReadLe(flags) && reader.ReadLe(start)) {
    const size_t cbTaken = std::min<size_t>(cb, reader.Remaining());
    take(reader.Current(), cbTaken, (flags & 1) != 0, (flags & 2) != 0, static_cast<REFERENCE_TIME>(start));
    reader.Skip(cbTaken);
  }
}

std::vector<Packet> Deserialized(const std::string& bytes) {
  std::vector<Packet> packets;
  ForEachRecord(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(),
                [&](const BYTE* p, size_t cb, bool bSync, bool bTimed, REFERENCE_TIME start) {
                  packets.push_back({std::string(reinterpret_cast<const char*>(p), cb), bSync, bTimed, start});
                });
  return packets;
}

std::string RandomBytes(size_t cb, std::mt19937& random) {
  std::string bytes(cb, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  return bytes;
}

// Damage a demultiplexer or a network can do to a packet stream: lengths, sync flags, times,
// packets lost, doubled, split, merged or too large, and their bytes.
std::vector<Packet> DamagedPackets(std::vector<Packet> packets, std::mt19937& random) {
  using mutation::Pick;
  const REFERENCE_TIME times[] = {-1, 0, -10000000, MAXLONGLONG, MAXLONGLONG - 10000000, MINLONGLONG};
  for (size_t n = 1 + Pick(random, 4); n > 0 && !packets.empty(); --n) {
    const size_t i = Pick(random, packets.size());
    Packet& p = packets[i];
    switch (Pick(random, 11)) {
      case 0: p.bSync = !p.bSync; break;
      case 1: p.bytes.resize(Pick(random, p.bytes.size() + 1)); break;
      case 2: p.bytes += RandomBytes(1 + Pick(random, 2 * kBlockBytes), random); break;
      case 3: {
        Packet tail = p;
        const size_t at = Pick(random, p.bytes.size() + 1);
        tail.bytes = p.bytes.substr(at);
        tail.bSync = Pick(random, 4) == 0;
        p.bytes.resize(at);
        packets.insert(packets.begin() + i + 1, tail);
        break;
      }
      case 4:
        if (i + 1 < packets.size()) {
          p.bytes += packets[i + 1].bytes;
          packets.erase(packets.begin() + i + 1);
        }
        break;
      case 5: packets.erase(packets.begin() + i); break;
      case 6: packets.insert(packets.begin() + i, p); break;
      case 7:
        packets.insert(packets.begin() + i,
                       Packet{RandomBytes(kBlockBytes + Pick(random, 2 * kBlockBytes), random), Pick(random, 2) == 0,
                              true, p.start});
        break;
      case 8: mutation::FlipBits(p.bytes, 1 + Pick(random, 8), random); break;
      case 9:
        p.bTimed = Pick(random, 5) != 0;
        p.start = times[Pick(random, sizeof times / sizeof times[0])];
        break;
      default: {
        const bool bSync = Pick(random, 2) == 0;
        for (Packet& q : packets) q.bSync = bSync;
        break;
      }
    }
  }
  return packets;
}

// The 10,000 damaged streams in four processes of 2,500, each from a seed of its own: one process
// of them all weighed on the other tests' Wine processes.
class RaDecoderDamage : public ::testing::TestWithParam<unsigned> {};
INSTANTIATE_TEST_SUITE_P(FourQuarters, RaDecoderDamage, ::testing::Values(0u, 1u, 2u, 3u));

TEST_P(RaDecoderDamage, DamagedPacketStreamsStayWithinTheirSamples) {
  const int kRuns = mutation::Runs(2500);
  ComScope com;
  CorpusStream corpus;
  ASSERT_NO_FATAL_FAILURE(ReadFirstRun(corpus));
  ASSERT_EQ(8 * kPacketsPerBlock, corpus.packets.size());
  // Two blocks each, from each block of the file on.
  std::vector<std::string> seeds;
  for (size_t block = 0; block + 1 < 8; ++block)
    seeds.push_back(Serialized(Cat({BlockOf(corpus, block), BlockOf(corpus, block + 1)})));
  RaFeed feed(corpus.type);
  ASSERT_NO_FATAL_FAILURE(feed.Connect());
  ASSERT_NO_FATAL_FAILURE(feed.Run(kFramePcm));
  feed.Sink().Keep(false);
  // What the codec says of each frame, in turn: failure, a frame's PCM, one byte, the whole
  // output sample, a byte past it, and 2^32 - 1.
  const ULONG claims[] = {0, kFramePcm, 1, kOutputSample, kOutputSample + 1, 0xFFFFFFFF};
  size_t run = 0;
  long samples = 0, failures = 0, decodes = 0;
  const auto started = std::chrono::steady_clock::now();
  const mutation::Report report = mutation::Run(
      seeds, kRuns, 20261217 + GetParam(),
      [&](const std::string& seed, size_t, std::mt19937& random) {
        std::vector<size_t> headers;
        std::string bytes = Serialized(DamagedPackets(Deserialized(seed), random), &headers);
        if (mutation::Pick(random, 4) == 0) mutation::FlipBitsNear(bytes, headers, kRecordHeader, 1, random);
        if (mutation::Pick(random, 8) == 0) mutation::Truncate(bytes, random);
        return bytes;
      },
      [&](const BYTE* data, size_t size) {
        // Each run starts a segment of its own, as after a seek.
        feed.NewSegment();
        feed.SetClaim(claims[run++ % (sizeof claims / sizeof claims[0])]);
        const long before = feed.Sink().Count();
        ForEachRecord(data, size, [&](const BYTE* p, size_t cb, bool bSync, bool bTimed, REFERENCE_TIME start) {
          ++samples;
          if (feed.Push(p, cb, bSync, bTimed, start) != S_OK) ++failures;
        });
        decodes += feed.Record().decodes;
        return feed.Sink().Count() > before;
      });
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  report.Print("RealAudio packet streams");
  printf("[ mutation ] %ld samples, %ld frames decoded, %ld outputs in %.1f s\n", samples, decodes,
         feed.Sink().Count(), seconds);
  EXPECT_EQ(kRuns, report.runs);
  EXPECT_GE(samples, 4 * kRuns);
  EXPECT_EQ(0, failures);
  EXPECT_EQ(0, feed.Sink().LengthsPastTheBuffer());
  EXPECT_EQ(0, feed.Sink().StopsBeforeStarts());
  // Not vacuous: frames reached the codec, and output reached the sink.
  EXPECT_GT(decodes, 4 * kRuns);
  EXPECT_GT(report.opened, 0);
  EXPECT_GT(report.refused, 0);
}

}  // namespace
