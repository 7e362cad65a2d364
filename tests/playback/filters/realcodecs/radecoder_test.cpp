// Our RealAudio decoder in Wine's real Filter Graph Manager behind our RealMedia source, over the
// codec library's stand-in copied into codec folders that the test's own registry view names:
// which library loads and what it is told, the corpus's COOK stream decoded to the PCM that
// ffmpeg makes of it with contiguous times, DNET decoded, and hostile headers and outputs.
#include "playback/filters/realcodecs/radecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comsupport/comptr.h"
#include "playback/filters/catalogue.h"
#include "playback/filters/realmedia/rmsplitter.h"
#include "playback/filters/support/fourcc.h"
#include "tests/standins/racodecstandin.h"
#include "tests/playback/rmengine_support.h"
#include "tests/support/comscope.h"
#include "tests/support/ffmpegfixture.h"
#include "tests/support/graphrun.h"
#include "tests/support/mutationdriver.h"
#include "tests/support/recordingsink.h"
#include "tests/support/tempfolder.h"

namespace {

const char kHelixCodecsKey[] = "Helix\\HelixSDK\\10.0\\Preferences\\DT_Codecs";

std::string CorpusFile(const std::string& name) { return std::string(TIDELARK_CORPORA) + "\\media\\" + name; }

std::string StandInPath() {
  char path[MAX_PATH];
  const DWORD n = ::GetModuleFileNameA(NULL, path, MAX_PATH);
  std::string folder(path, n);
  return folder.substr(0, folder.find_last_of('\\') + 1) + "standin\\racodec_standin.dll";
}

// Two codec folders, named in this process's registry view only, holding the stand-in under the
// file names a test gives.
struct CodecFolders {
  TestClassesRoot root;
  TestTempFolder helix, real;

  void Name() {
    ASSERT_TRUE(root.Ready());
    ASSERT_EQ(ERROR_SUCCESS, ::RegSetValueA(HKEY_CLASSES_ROOT, kHelixCodecsKey, REG_SZ, helix.Path().c_str(),
                                            static_cast<DWORD>(helix.Path().size())));
    ASSERT_TRUE(root.SetPreference("DT_Codecs", real.Path()));
  }
  static void Place(const TestTempFolder& folder, const std::string& name) {
    ASSERT_TRUE(::CopyFileA(StandInPath().c_str(), folder.PathOf(name).c_str(), FALSE));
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

// Our source over a file, the decoder on one of its pins and a recording sink behind it.
struct RaGraph {
  CComPtr<IGraphBuilder> graph = graphrun::NewGraph();
  CRecordingSink* sink = new CRecordingSink;
  CComPtr<IBaseFilter> pSource, pDecoder, pSink;

  RaGraph() : pSink(static_cast<IBaseFilter*>(sink)) {}

  HRESULT Load(const std::string& path) {
    HRESULT hr = S_OK;
    pSource = static_cast<IBaseFilter*>(new CRmSourceFilter(nullptr, &hr));
    if (FAILED(hr)) return hr;
    pDecoder = static_cast<IBaseFilter*>(new CRaDecoderFilter(nullptr, &hr));
    CComQIPtr<IFileSourceFilter> pLoad(pSource);
    hr = pLoad->Load(graphrun::Wide(path).c_str(), nullptr);
    if (SUCCEEDED(hr)) hr = graph->AddFilter(pSource, L"source");
    if (SUCCEEDED(hr)) hr = graph->AddFilter(pDecoder, L"decoder");
    if (SUCCEEDED(hr)) hr = graph->AddFilter(pSink, L"sink");
    return hr;
  }
  HRESULT ConnectDecoder(size_t pin) {
    const auto outputs = graphrun::PinsOf(pSource, PINDIR_OUTPUT);
    if (pin >= outputs.size()) return E_FAIL;
    return graph->ConnectDirect(outputs[pin], graphrun::PinsOf(pDecoder, PINDIR_INPUT)[0], NULL);
  }
  HRESULT ConnectSink() {
    const HRESULT hr = graph->ConnectDirect(graphrun::PinsOf(pDecoder, PINDIR_OUTPUT)[0], sink->Input(), NULL);
    return SUCCEEDED(hr) ? graphrun::RemoveClock(graph) : hr;
  }
  CMediaType InputType() {
    CComPtr<IPin> pIn = graphrun::PinsOf(pDecoder, PINDIR_INPUT)[0];
    AM_MEDIA_TYPE mt = {};
    pIn->ConnectionMediaType(&mt);
    CMediaType type(mt);
    FreeMediaType(mt);
    return type;
  }
};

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
      seeds, 10000, 20261216,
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
  EXPECT_EQ(10000, report.runs);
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

}  // namespace
