// The RealVideo decoder's ground: the codec library's stand-in, loaded here as a decoder would
// load it and called through its exports, answers ffmpeg's frames of the rv20 fixture with
// ffmpeg's pictures and records what it was told.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "classlib/loadedlibrary.h"
#include "comsupport/comptr.h"
#include "dshowbase/dshowutil.h"
#include "playback/filters/catalogue.h"
#include "playback/filters/pixelconvert/videoframewriter.h"
#include "playback/filters/realcodecs/rvdecoder.h"
#include "playback/filters/realmedia/rmsplitter.h"
#include "playback/filters/support/bytereader.h"
#include "playback/filters/support/fourcc.h"
#include "tests/playback/filters/realcodecs/decodergraph.h"
#include "tests/playback/filters/realcodecs/rvoracle.h"
#include "tests/playback/filters/realmedia/rmtest_support.h"
#include "tests/support/comscope.h"
#include "tests/support/graphrun.h"
#include "tests/support/guardedfeed.h"
#include "tests/support/mutationdriver.h"
#include "tests/support/recordingsink.h"

namespace {

// The test opens the library twice by one path: `library` gives the exports to call and `standIn`
// gives the record they write to. Both reach the same loaded module, so a call made through one
// shows up in the other. The steps build on each other: Init's instance is used by the later
// calls, and the totals at the end count all calls since the second clear.
TEST(RvCodecStandIn, AnswersFfmpegsFramesWithItsPicturesAndRecordsEveryCall) {
  const std::string fixture = RmFixturePath("rv20_real144.rm");
  RvOracle oracle;
  ASSERT_TRUE(oracle.Read(fixture));
  EXPECT_EQ(176u, oracle.width);
  EXPECT_EQ(144u, oracle.height);
  // The fixture script's ffprobe listing ("dts size K|_" a packet) agrees with the oracle's packets.
  std::istringstream listing(FileBytes(fixture + ".packets"));
  size_t listed = 0;
  ULONG dts = 0, size = 0;
  for (std::string key; listing >> dts >> size >> key; ++listed) {
    // This stops the test before a listing longer than the oracle could index past its frames. A
    // shorter listing is caught by the count compared after the loop.
    ASSERT_LT(listed, oracle.frames.size());
    EXPECT_EQ(dts, oracle.frames[listed].timeMs);
    EXPECT_EQ(size, oracle.frames[listed].packet.size());
    EXPECT_EQ(key == "K", oracle.frames[listed].bKey);
  }
  EXPECT_EQ(oracle.frames.size(), listed);
  // ffmpeg writes each picture as one slice: the frame follows a table of one entry.
  std::string packets;
  for (const RvOracleFrame& f : oracle.frames) {
    packets += f.packet;
    EXPECT_EQ(0, f.packet[0]);
    // The first byte is the number of slices less one, so 0 means one entry of two 4-byte values.
    // The frame therefore starts at 1 + 8 = 9.
    EXPECT_TRUE(f.packet.substr(9) == f.frame);
  }
  EXPECT_TRUE(packets == FileBytes(fixture + ".video"));
  EXPECT_EQ(oracle.frames.size() * oracle.PictureSize(), oracle.Pictures().size());
  // If the first two pictures were alike, an answer given to the wrong frame could pass unnoticed
  // further down.
  EXPECT_NE(oracle.frames[0].picture, oracle.frames[1].picture);

  // The two builds export the same names but for Transform, under the two codecs' prefixes.
  const struct {
    const char* file;
    bool bTransform;
  } builds[] = {{"rvcodec_standin.dll", true}, {"rvcodec_standin_partial.dll", false}};
  for (const auto& b : builds) {
    SCOPED_TRACE(b.file);
    CLoadedLibrary library(RvStandInPath(b.file).c_str());
    ASSERT_TRUE(library != NULL);
    // Init, Free and HiveMessage carry the RV20 prefix, CustomMessage and Transform the RV40 one.
    // A loader that looks for all five under a single prefix would find some of them missing, so
    // the decoder tests over this library also show that both prefixes are tried.
    for (const char* name : {"RV20toYUV420Init", "RV20toYUV420Free", "RV20toYUV420HiveMessage",
                             "RV40toYUV420CustomMessage"})
      EXPECT_NE(nullptr, library.Export<FARPROC>(name)) << name;
    for (const char* name : {"RV40toYUV420Init", "RV40toYUV420Free", "RV40toYUV420HiveMessage",
                             "RV20toYUV420CustomMessage", "RV20toYUV420Transform"})
      EXPECT_EQ(nullptr, library.Export<FARPROC>(name)) << name;
    EXPECT_EQ(b.bTransform, library.Export<FARPROC>("RV40toYUV420Transform") != nullptr);
  }

  CLoadedLibrary library(RvStandInPath().c_str());
  RvStandIn standIn(RvStandInPath());
  ASSERT_TRUE(standIn.Loaded());
  standIn.clear();
  EXPECT_STRCASEEQ(RvStandInPath().c_str(), standIn.record()->modulePath);
  const auto pfnInit = library.Export<FPRVINIT>("RV20toYUV420Init");
  const auto pfnFree = library.Export<FPRVFREE>("RV20toYUV420Free");
  const auto pfnHive = library.Export<FPRVHIVEMESSAGE>("RV20toYUV420HiveMessage");
  const auto pfnCustom = library.Export<FPRVCUSTOMMESSAGE>("RV40toYUV420CustomMessage");
  const auto pfnTransform = library.Export<FPRVTRANSFORM>("RV40toYUV420Transform");

  // A failing Init hands out no instance; a clear forgets the failure.
  RvInitParams params = {11, 176, 144, 0, 0, 0x08, 1, 0x20103001};
  // The pointer starts out as something other than null, so the null seen after the failing Init
  // must have been written by Init itself.
  void* pInstance = &params;
  standIn.setInitResult(E_OUTOFMEMORY);
  EXPECT_EQ(E_OUTOFMEMORY, pfnInit(&params, &pInstance));
  EXPECT_EQ(nullptr, pInstance);
  standIn.clear();
  ASSERT_EQ(S_OK, pfnInit(&params, &pInstance));
  ASSERT_NE(nullptr, pInstance);
  // The reference looks straight into the library's own record, so later calls and clears are seen
  // through it without fetching it again.
  const RVStandInRecord& r = *standIn.record();
  // The failing Init came before the clear, so this counts the successful one alone.
  EXPECT_EQ(1, r.inits);
  EXPECT_EQ(176, r.init.width);
  EXPECT_EQ(144, r.init.height);
  EXPECT_EQ(0x08u, r.init.firstTypeValue);
  EXPECT_EQ(0x20103001u, r.init.secondTypeValue);

  // The sizes as given, at most four pairs of them, whatever the count says.
  const ULONG sizes[8] = {176, 144, 88, 72, 352, 288, 44, 36};
  const struct {
    ULONG count;
    HRESULT hr;
    size_t recorded;
  } messages[] = {{3, E_FAIL, 6}, {1, S_OK, 2}, {0xFFFFFFFF, S_OK, 8}};
  // The order of the rows matters. The first records three pairs although it returns a failure;
  // the second, with one pair, must leave no trace of the other two; the third claims 0xFFFFFFFF
  // pairs, but `sizes` holds eight values, so reading more than four pairs would run off the
  // array.
  for (const auto& m : messages) {
    SCOPED_TRACE(m.count);
    standIn.setCustomMessageResult(m.hr);
    RvCustomMessage message = {kRvSizesMessage, m.count, sizes};
    EXPECT_EQ(m.hr, pfnCustom(&message, pInstance));
    EXPECT_EQ(kRvSizesMessage, r.messageId);
    EXPECT_EQ(m.count, r.messageCount);
    const std::vector<ULONG> recorded(r.messageSizes, r.messageSizes + 8);
    // For a count of 1 this is 176, 144 and then six zeros.
    std::vector<ULONG> expected(sizes, sizes + m.recorded);
    expected.resize(8);  // the rest cleared
    EXPECT_EQ(expected, recorded);
  }
  EXPECT_EQ(3, r.customMessages);

  ULONG hiveMessage[2] = {20, 0};
  EXPECT_EQ(S_OK, pfnHive(hiveMessage, pInstance));
  EXPECT_EQ(1, r.hiveMessages);
  EXPECT_EQ(20u, r.hive[0]);
  EXPECT_EQ(0u, r.hive[1]);

  // Each frame gets its own picture at its own time; a frame of other bytes gets what was set for
  // unknown frames, and the buffer keeps what it held.
  oracle.HandTo(standIn);
  // No ready flag, but a size unlike the fixture's, so the size and flag reported for an unknown
  // frame can be told from those of an answered one.
  standIn.setUnknown(0, 352, 288);
  const std::string unknown = oracle.frames[1].frame + "x";
  std::vector<const std::string*> given;
  for (const RvOracleFrame& f : oracle.frames) given.push_back(&f.frame);
  // The unknown frame goes between known ones, so the pictures after it show that a miss does not
  // shift the answers that follow.
  given.insert(given.begin() + 2, &unknown);
  std::string delivered, expectedInput;
  std::vector<ULONG> expectedLengths;
  for (size_t k = 0; k < given.size(); ++k) {
    SCOPED_TRACE(k);
    // Told by address, not by content: each entry points at a string of the oracle or at
    // `unknown`.
    const bool bAnswered = given[k] != &unknown;
    const std::string& frame = *given[k];
    // Two slices, so the count passed in `in` is 1, the number less one. The second offset lies
    // halfway through the frame and is looked for in the record below.
    const RvSlice slices[2] = {{1, 0}, {1, static_cast<ULONG>(frame.size() / 2)}};
    RvTransformIn in = {static_cast<ULONG>(frame.size()), 0, 1, slices, 0, static_cast<ULONG>(1000 + k)};
    RvTransformOut out = {};
    // The fill byte shows whether the buffer was written to: an unanswered frame has to leave all
    // of it at 0x5A.
    std::string buffer(oracle.PictureSize(), '\x5A');
    ASSERT_EQ(S_OK, pfnTransform(reinterpret_cast<const BYTE*>(frame.data()), reinterpret_cast<BYTE*>(&buffer[0]),
                              &in, &out, pInstance));
    EXPECT_EQ(bAnswered ? kRvFrameReady : 0u, out.flags);
    EXPECT_EQ(1000 + k, out.timeMs);
    EXPECT_EQ(bAnswered ? 176u : 352u, out.width);
    EXPECT_EQ(bAnswered ? 144u : 288u, out.height);
    if (bAnswered) {
      delivered += buffer;
    } else {
      EXPECT_TRUE(std::string(oracle.PictureSize(), '\x5A') == buffer);
    }
    EXPECT_EQ(frame.size(), r.dataLength);
    EXPECT_EQ(1u, r.sliceCountMinusOne);
    EXPECT_EQ(1000 + k, r.timeMs);
    EXPECT_EQ(frame.size() / 2, r.slices[1].offset);
    expectedInput += frame;
    expectedLengths.push_back(static_cast<ULONG>(frame.size()));
  }
  // Joined in the order they were delivered, the pictures equal the oracle's whole list. The
  // unknown frame added nothing to it.
  EXPECT_TRUE(delivered == oracle.Pictures());
  EXPECT_EQ(static_cast<LONG>(given.size()), r.transforms);
  EXPECT_EQ(1, r.unknownFrames);
  EXPECT_TRUE(standIn.Input() == expectedInput);
  EXPECT_EQ(expectedLengths, standIn.FrameLengths());

  // Every call so far had Init's instance; one that has not is counted.
  EXPECT_EQ(0, r.wrongInstances);
  // Free is deliberately given the address of `params` instead of Init's instance. It still
  // succeeds and is counted as a free, and the wrong instance is counted beside it.
  EXPECT_EQ(S_OK, pfnFree(&params));
  EXPECT_EQ(1, r.frees);
  EXPECT_EQ(1, r.wrongInstances);
  standIn.clear();
  EXPECT_EQ(0, r.transforms);
  EXPECT_EQ(0u, standIn.Input().size());
}

// ---- the decoder ----

const char kRv20Fixture[] = "rv20_real144.rm";

// The rv20 fixture with the RealVideo header's codec code and coded size changed: the splitter
// offers what the header says, and the stand-in answers the same frames.
std::string RewrittenFixture(const TestTempFolder& folder, const char* codec, WORD width, WORD height) {
  std::string bytes = FileBytes(RmFixturePath(kRv20Fixture));
  // The match starts at "VIDO", so the codec code lies 4 bytes on and the coded width and height 8
  // bytes on. Without a match the function returns an empty path, and the caller's check on
  // loading the file then fails.
  const size_t at = bytes.find("VIDORV20");
  if (at == std::string::npos) return {};
  // The whole of `codec` is put in place of four bytes, so it has to be four characters long.
  // Another length would shift the size and all that follows it in the file.
  bytes.replace(at + 4, 4, codec);
  // Big-endian, 16 bits each: a width of 352 becomes the bytes 01 60.
  const char size[4] = {char(width >> 8), char(width), char(height >> 8), char(height)};
  // The length is given because the bytes may hold zeros. A width of 176 starts with one, and a
  // plain C string would end there.
  bytes.replace(at + 8, 4, size, 4);
  folder.WriteBytes("rewritten.rm", bytes);
  return folder.PathOf("rewritten.rm");
}

using RvGraph = RealDecoderGraph<CRvDecoderFilter>;

// The stand-in under that name in one of the folders, answering the oracle's frames, and a graph
// from the file's video pin through the decoder, connected to the sink with output type `type`.
void ConnectThroughStandIn(RvCodecFolders& folders, const TestTempFolder& folder, const std::string& codecFile,
                           const std::string& media, const RvOracle& oracle, size_t type, RvGraph& g) {
  ASSERT_NO_FATAL_FAILURE(folders.Name());
  // The library has to be in its folder before the decoder is connected, since the decoder refuses
  // its input when it finds no codec library. The answers follow after the connection, when the
  // decoder has the library loaded.
  ASSERT_NO_FATAL_FAILURE(RvCodecFolders::Place(folder, codecFile));
  ASSERT_EQ(S_OK, g.Load(media));
  ASSERT_EQ(S_OK, g.ConnectDecoder());
  ASSERT_TRUE(oracle.HandTo(folder.PathOf(codecFile)));
  const std::vector<CMediaType> types = g.OutputTypes();
  // `type` is an index into the decoder's own list, so it is checked before it is used.
  ASSERT_LT(type, types.size());
  ASSERT_EQ(S_OK, g.ConnectSink(&types[type]));
}

const RvOracle& Rv20Oracle() {
  // Both statics are set on the first call alone, so the fixture is read once for all tests. The
  // result is checked on each call, so a failed read fails every test that asks for the oracle,
  // not just the first. The tests then check for an empty frame list before they index it.
  static RvOracle oracle;
  static const bool bRead = oracle.Read(RmFixturePath(kRv20Fixture));
  EXPECT_TRUE(bRead);
  return oracle;
}

TEST(RvDecoder, IsInTheCatalogueAndRefusesItsInputWithoutACompleteCodecLibrary) {
  ComScope com;
  const OwnFilterRow* row = FindConstructibleOwnFilter(CLSID_RealVideoDecoder);
  ASSERT_NE(nullptr, row);
  EXPECT_STREQ(L"RealVideo Decoder", row->pszName);
  ASSERT_EQ(3u, row->types.size());
  for (size_t i = 0; i < 3; ++i) {
    DWORD codec = 0;
    ASSERT_TRUE(IsFourCCGuid(*row->types[i].pSubtype, &codec));
    // The catalogue lists the subtypes in this order: RV20, RV30, RV40.
    EXPECT_EQ(MakeFourCC(i == 0 ? "RV20" : i == 1 ? "RV30" : "RV40"), codec);
  }
  struct Case {
    const char* what;
    const char* standInFile;  // null: no library
    const char* codec;
  } cases[] = {
      {"no library", nullptr, "RV20"},
      {"a library without Transform", "rvcodec_standin_partial.dll", "RV20"},
      {"RealVideo 1", "rvcodec_standin.dll", "RV10"},
  };
  // The last case has a complete library in place, so its refusal comes from the codec code and
  // not from the library.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RvCodecFolders folders;
    ASSERT_NO_FATAL_FAILURE(folders.Name());
    if (c.standInFile) {
      // The library is placed under several names, among them drv2.dll, which the decoder loads
      // for RV20. The refusal is then due to the missing export and not to a missing file.
      for (const char* name : {"drv2.dll", "drvc.dll", "drv23260.dll", "drv13260.dll"})
        ASSERT_NO_FATAL_FAILURE(RvCodecFolders::Place(folders.real, name, c.standInFile));
    }
    TestTempFolder media;
    RvGraph g;
    ASSERT_EQ(S_OK, g.Load(RewrittenFixture(media, c.codec, 176, 144)));
    EXPECT_TRUE(FAILED(g.ConnectDecoder()));
    // Without an accepted input the decoder has no output types to offer.
    EXPECT_TRUE(g.OutputTypes().empty());
  }
}

TEST(RvDecoder, LoadsTheShortNameFirstInEachFolderAndTellsTheCodecTheHeader) {
  ComScope com;
  struct Case {
    const char* codec;
    const char* helixFile;
    const char* realFile;
    bool bLoadsHelix;
    const char* loaded;
  } cases[] = {
      {"RV20", "drv23260.dll", "drv2.dll", false, "drv2.dll"},
      {"RV20", "drv2.dll", "drv2.dll", true, "drv2.dll"},
      {"RV20", "drv23260.dll", "drvc.dll", true, "drv23260.dll"},
      {"RV40", "drv43260.dll", "drvc.dll", false, "drvc.dll"},
      {"RV30", "drv33260.dll", "drv2.dll", true, "drv33260.dll"},
  };
  // The short name is looked for in both folders before the long one. In the first row the long
  // name is in helix and the short one in real, and real wins; with the short name in both, helix
  // wins. The short name depends on the codec: drv2.dll belongs to RV20 and drvc.dll to RV30 and
  // RV40, so a file with the other short name is passed over, as in the third and fifth rows.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.codec) + " " + c.helixFile + " " + c.realFile);
    RvCodecFolders folders;
    ASSERT_NO_FATAL_FAILURE(folders.Name());
    ASSERT_NO_FATAL_FAILURE(RvCodecFolders::Place(folders.helix, c.helixFile));
    ASSERT_NO_FATAL_FAILURE(RvCodecFolders::Place(folders.real, c.realFile));
    TestTempFolder media;
    RvGraph g;
    ASSERT_EQ(S_OK, g.Load(RewrittenFixture(media, c.codec, 176, 144)));
    ASSERT_EQ(S_OK, g.ConnectDecoder());
    const TestTempFolder& expected = c.bLoadsHelix ? folders.helix : folders.real;
    RvStandIn standIn(expected.PathOf(c.loaded));
    ASSERT_TRUE(standIn.Loaded());
    const RVStandInRecord& r = *standIn.record();
    EXPECT_EQ(1, r.inits);
    EXPECT_EQ(11, r.init.eleven);
    EXPECT_EQ(176, r.init.width);
    EXPECT_EQ(144, r.init.height);
    EXPECT_EQ(0, r.init.zero);
    EXPECT_EQ(0u, r.init.zero2);
    EXPECT_EQ(0x08u, r.init.firstTypeValue);
    EXPECT_EQ(1u, r.init.one);
    EXPECT_EQ(0x20103001u, r.init.secondTypeValue);
    // ffmpeg's second type value is below the first version that is told its sizes.
    EXPECT_EQ(0, r.customMessages);
    EXPECT_EQ(0, r.frees);
  }
}

// A FORMAT_VideoInfo (or, with display sizes, FORMAT_VideoInfo2) input type of that codec and coded
// size, its type-specific bytes a RealVideo header with those type values and `extra` after it.
CMediaType RvInputType(const char* codec, LONG width, LONG height, ULONG first, ULONG second,
                       const std::string& extra = "", DWORD displayWidth = 0, DWORD displayHeight = 0) {
  // The fixed part is 34 bytes: length at 0, "VIDO" at 4, codec at 8, width at 12, height at 14
  // and the two type values at 26 and 30. Bytes not set here stay zero, and `extra` starts at 34.
  std::string header(34, '\0');
  header.replace(4, 4, "VIDO");
  header.replace(8, 4, codec);
  const auto putBe = [&](size_t at, ULONG value, int bytes) {
    // The highest byte goes first: 320 in two bytes is written as 01 40. Bits above the given
    // number of bytes are dropped.
    for (int i = 0; i < bytes; ++i) header[at + i] = char(value >> (8 * (bytes - 1 - i)));
  };
  putBe(0, 34 + ULONG(extra.size()), 4);
  putBe(12, ULONG(width), 2);
  putBe(14, ULONG(height), 2);
  putBe(26, first, 4);
  putBe(30, second, 4);
  header += extra;
  // The display width alone picks the format, so a display height without a width has no effect.
  const bool bInfo2 = displayWidth != 0;
  const size_t offset = bInfo2 ? sizeof(VIDEOINFOHEADER2) : sizeof(VIDEOINFOHEADER);
  std::string block(offset, '\0');
  BITMAPINFOHEADER bih = {};
  bih.biSize = sizeof(bih);
  bih.biWidth = width;
  bih.biHeight = height;
  bih.biCompression = LoadLe<DWORD>(reinterpret_cast<const BYTE*>(codec));
  // The bitmap header is the last member of both VIDEOINFOHEADER and VIDEOINFOHEADER2, so counting
  // back from the end of the block places it correctly in either one.
  memcpy(&block[offset - sizeof(bih)], &bih, sizeof(bih));
  if (bInfo2) {
    auto* vih2 = reinterpret_cast<VIDEOINFOHEADER2*>(&block[0]);
    vih2->dwPictAspectRatioX = displayWidth;
    vih2->dwPictAspectRatioY = displayHeight;
  }
  // Appending may move the block, so the aspect ratio is written through its pointer before this
  // line.
  block += header;
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Video);
  const GUID subtype = FourCCGuid(LoadLe<DWORD>(reinterpret_cast<const BYTE*>(codec)));
  mt.SetSubtype(&subtype);
  mt.SetFormatType(bInfo2 ? &FORMAT_VideoInfo2 : &FORMAT_VideoInfo);
  mt.SetFormat(reinterpret_cast<const BYTE*>(block.data()), ULONG(block.size()));
  return mt;
}

CMediaType Truncated(const CMediaType& mt, size_t cb) {
  // The copy keeps the subtype and the format type, so the shortened format block is all that
  // differs. `cb` must not exceed the length of the original block, from which the bytes are read.
  CMediaType cut(mt);
  cut.SetFormat(mt.Format(), ULONG(cb));
  return cut;
}

TEST(RvDecoder, TellsRealVideo2And3StreamsTheirSizesOnlyWhenTheHeaderHoldsThem) {
  ComScope com;
  RvCodecFolders folders;
  ASSERT_NO_FATAL_FAILURE(folders.Name());
  for (const char* name : {"drv2.dll", "drvc.dll"}) ASSERT_NO_FATAL_FAILURE(RvCodecFolders::Place(folders.real, name));
  // Each byte is a quarter of the size it stands for: 0x2C is 44, and 44 x 4 = 176.
  const std::string sizes = "\x2C\x24\x58\x48";  // 176 x 144 and 352 x 288, in fours
  struct Case {
    const char* what;
    CMediaType type;
    bool bAccepted;
    LONG messages;
    ULONG count;
  } cases[] = {
      {"RV30, two sizes", RvInputType("RV30", 320, 240, 0x10000, 0x30202002, sizes), true, 1, 2},
      {"RV20, seven sizes asked, three told", RvInputType("RV20", 320, 240, 0x60000, 0x20200002, sizes), true, 1, 3},
      {"RV20 below the sizes' version", RvInputType("RV20", 320, 240, 0x60000, 0x20200001, sizes), true, 0, 0},
      {"RV40 is never told", RvInputType("RV40", 320, 240, 0x60000, 0x40000000, sizes), true, 0, 0},
      {"the sizes cut off", RvInputType("RV30", 320, 240, 0x10000, 0x30202002, sizes.substr(0, 3)), false, 0, 0},
      {"the header cut off", Truncated(RvInputType("RV40", 320, 240, 0, 0), 88 + 33), false, 0, 0},
      {"a display smaller than the coded size", RvInputType("RV40", 320, 240, 0, 0, "", 320, 200), false, 0, 0},
      {"a display of the coded size", RvInputType("RV40", 320, 240, 0, 0, "", 320, 240), true, 0, 0},
      {"larger than any RealVideo", RvInputType("RV40", 8192, 240, 0, 0), false, 0, 0},
  };
  // The coded size is told first, then the ones from the header. 0x10000 in the first type value
  // asks for two sizes in all and 0x60000 for seven, but four extra bytes hold two pairs, so three
  // are told. For RV20, 0x20200002 is told its sizes and 0x20200001 is not. Cutting at 88 + 33
  // leaves the RealVideo header one byte short of its 34.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RvGraph g;
    // Asking whether the type is acceptable is enough to make the decoder load the library and
    // start the codec: nothing is connected here, yet the record below already holds the messages.
    EXPECT_EQ(c.bAccepted ? S_OK : S_FALSE, g.DecoderIn()->QueryAccept(&c.type));
    // The RealVideo header follows the format structure, which takes 112 bytes for VideoInfo2 and
    // 88 for VideoInfo. The codec code is 8 bytes into it.
    const DWORD codec = LoadLe<DWORD>(c.type.Format() + (c.type.formattype == FORMAT_VideoInfo2 ? 112 : 88) + 8);
    RvStandIn standIn(folders.real.PathOf(codec == MakeFourCC("RV20") ? "drv2.dll" : "drvc.dll"));
    // A type refused before a library is loaded leaves no record to read, which is acceptable for
    // a refused type alone.
    if (!standIn.Loaded()) {
      EXPECT_FALSE(c.bAccepted);
      continue;
    }
    const RVStandInRecord& r = *standIn.record();
    EXPECT_EQ(c.messages, r.customMessages);
    if (c.messages) {
      EXPECT_EQ(kRvSizesMessage, r.messageId);
      EXPECT_EQ(c.count, r.messageCount);
      const ULONG expected[6] = {320, 240, 176, 144, 352, 288};
      for (ULONG i = 0; i < 2 * c.count; ++i) EXPECT_EQ(expected[i], r.messageSizes[i]) << i;
    }
    // The counts start from zero for the next case, even if the library stays loaded between them.
    standIn.clear();
  }
}

// What the decoder should write for a picture in each output form, modelled on its own.
std::string ExpectedPlanar(const std::string& picture, int width, int height, bool vFirst) {
  // A chroma plane is half as wide and half as high as the luma plane: 176 x 144 gives 25344 bytes
  // of luma and 6336 for each chroma plane. The quarter is exact for even sizes.
  const size_t luma = size_t(width) * height, chroma = luma / 4;
  const std::string y = picture.substr(0, luma), u = picture.substr(luma, chroma), v = picture.substr(luma + chroma, chroma);
  return y + (vFirst ? v + u : u + v);
}

std::string ExpectedYuy2(const std::string& picture, int width, int height) {
  const BYTE* y = reinterpret_cast<const BYTE*>(picture.data());
  const BYTE* u = y + width * height;
  const BYTE* v = u + width * height / 4;
  std::string out(size_t(width) * height * 2, '\0');
  const int cw = width / 2;
  for (int row = 0; row < height; ++row) {
    const int k = row / 2;
    // Chroma has half the rows, so an odd row lies between two of them and takes their mean. Row 1
    // mixes chroma rows 0 and 1. The last row, 143 of 144, has no chroma row below it and repeats
    // row 71.
    const bool bBetween = row % 2 == 1 && k + 1 < height / 2;
    for (int x = 0; x < width; x += 2) {
      const int c = k * cw + x / 2;
      char* o = &out[(size_t(row) * width + x) * 2];
      o[0] = char(y[row * width + x]);
      // The mean is rounded down: 3 and 4 give 3.
      o[1] = char(bBetween ? (u[c] + u[c + cw]) >> 1 : u[c]);
      o[2] = char(y[row * width + x + 1]);
      o[3] = char(bBetween ? (v[c] + v[c + cw]) >> 1 : v[c]);
    }
  }
  return out;
}

// The B, G and R of pixel i of a picture written in that RGB form, each as 8 bits.
void PixelOf(const std::string& bytes, size_t i, WORD bits, bool rgb565, int bgr[3]) {
  const BYTE* p = reinterpret_cast<const BYTE*>(bytes.data());
  if (bits == 16) {
    // The pixel is a little-endian 16-bit value with blue in the lowest bits. Each component is
    // moved up to 8 bits with zeros below it, so a full 31 becomes 248; the caller shifts the same
    // bits away again before comparing.
    const int v = p[2 * i] | p[2 * i + 1] << 8;
    const int greenBits = rgb565 ? 6 : 5;
    bgr[0] = (v & 31) << 3;
    bgr[1] = ((v >> 5) & ((1 << greenBits) - 1)) << (8 - greenBits);
    bgr[2] = ((v >> (5 + greenBits)) & 31) << 3;
    return;
  }
  const size_t step = bits / 8;
  // At 32 bits the fourth byte of a pixel is stepped over and not compared.
  for (int c = 0; c < 3; ++c) bgr[c] = p[i * step + c];
}

TEST(RvDecoder, EveryOutputFormatHoldsFfmpegsPicturesAtTheirTimes) {
  ComScope com;
  const RvOracle& oracle = Rv20Oracle();
  ASSERT_FALSE(oracle.frames.empty());
  const int width = int(oracle.width), height = int(oracle.height);
  // ffmpeg's 24-bit BGR of every picture, its rows turned over as a bitmap's are.
  const std::vector<std::string> bgr = oracle.Converted("-vf vflip -pix_fmt bgr24", 3);
  ASSERT_EQ(oracle.frames.size(), bgr.size());
  int worstRgb = 0, worst16 = 0;
  // The index picks a row of the table and the same entry of the decoder's list, so the two have
  // to be in the same order.
  for (size_t type = 0; type < std::size(kVideoOutputTypes); ++type) {
    const VideoOutputType& row = kVideoOutputTypes[type];
    SCOPED_TRACE("output type " + std::to_string(type));
    RvCodecFolders folders;
    RvGraph g;
    ASSERT_NO_FATAL_FAILURE(
        ConnectThroughStandIn(folders, folders.real, "drv2.dll", RmFixturePath(kRv20Fixture), oracle, type, g));
    ASSERT_TRUE(graphrun::RunGraphToCompletion(g.graph));
    const std::vector<RecordedSample> out = g.sink->Samples();
    ASSERT_EQ(oracle.frames.size(), out.size());
    for (size_t k = 0; k < out.size(); ++k) {
      SCOPED_TRACE("picture " + std::to_string(k));
      const std::string& picture = oracle.frames[k].picture;
      ASSERT_TRUE(out[k].bHasTime);
      // Milliseconds to units of 100 ns: a frame at 40 ms starts at 400000.
      EXPECT_EQ(REFERENCE_TIME(oracle.frames[k].timeMs) * 10000, out[k].start);
      EXPECT_EQ(out[k].start + 1, out[k].stop);
      if (row.compression == BI_RGB || row.compression == BI_BITFIELDS) {
        // The size leaves no room for padding, so pixels can be indexed straight through. At 24
        // bits a row of 176 pixels is 528 bytes, already a multiple of four.
        ASSERT_EQ(size_t(width) * height * row.bitCount / 8, out[k].bytes.size());
        const bool rgb565 = *row.subtype == MEDIASUBTYPE_RGB565;
        for (size_t i = 0; i < size_t(width) * height; ++i) {
          int got[3], want[3];
          PixelOf(out[k].bytes, i, row.bitCount, rgb565, got);
          PixelOf(bgr[k], i, 24, false, want);
          for (int c = 0; c < 3; ++c) {
            // In steps of the component's precision.
            const int shift = row.bitCount != 16 ? 0 : rgb565 && c == 1 ? 2 : 3;
            // The 16-bit forms are judged in coarser steps, so their worst difference is kept
            // apart from that of the 24- and 32-bit forms.
            int& worst = row.bitCount == 16 ? worst16 : worstRgb;
            worst = std::max(worst, std::abs((got[c] >> shift) - (want[c] >> shift)));
          }
        }
      } else if (row.compression == MAKEFOURCC('Y', 'U', 'Y', '2')) {
        EXPECT_TRUE(ExpectedYuy2(picture, width, height) == out[k].bytes);
      } else {
        EXPECT_TRUE(ExpectedPlanar(picture, width, height, row.compression == MAKEFOURCC('Y', 'V', '1', '2')) ==
                    out[k].bytes);
      }
    }
  }
  // The converter rounds its own way: no component is off by more than 2 steps of its precision.
  std::printf("worst RGB difference from ffmpeg: %d at 24 and 32 bits, %d at 16\n", worstRgb, worst16);
  EXPECT_LE(worstRgb, 2);
  EXPECT_LE(worst16, 1);
}

// The resize as a model of its own: each row of a plane resampled, then each column.
int ModelSample(const std::vector<int>& in, int k, int m) {
  const int n = int(in.size());
  if (n == m) return in[k];
  // The last output is the last input exactly, whatever the step would have given. This also
  // settles an output of one sample: 9, 8, 7 brought down to one gives 7.
  if (k == m - 1) return in[n - 1];
  // The position in 16.16 fixed point. From 2 samples to 4 the step is 2 x 65536 / 4 = 32768, so
  // output 1 lies halfway between inputs 0 and 1. The product has to fit 32 bits, so `n` must stay
  // below 65536.
  const uint32_t p = uint32_t(k) * (uint32_t(n) * 65536u / uint32_t(m));
  const int i = int(p >> 16), f = int(p & 0xFFFF);
  const int right = in[std::min(i + 1, n - 1)];
  // The weights add up to 0xFFFF, not 0x10000, and the added 0x7FFF makes up for it on flat input:
  // 200 and 200 give 200. For 0 and 255 at the halfway point the sum is 32768 x 255 + 32767 =
  // 8388607, which shifts down to 127. Changing either constant changes results that are compared
  // byte for byte.
  return int(((0xFFFFu - f) * uint32_t(in[i]) + uint32_t(f) * uint32_t(right) + 0x7FFFu) >> 16);
}

std::string ModelResizedPlane(const std::string& plane, int w, int h, int W, int H) {
  // Rows are done before columns, and each pass rounds to whole values. Swapping the passes could
  // change single bytes, and the tests compare for equality.
  std::vector<std::vector<int>> rows(h, std::vector<int>(W));
  for (int y = 0; y < h; ++y) {
    std::vector<int> in(w);
    // Read as unsigned: a plain char above 127 could turn negative and spoil the interpolation.
    for (int x = 0; x < w; ++x) in[x] = BYTE(plane[y * w + x]);
    for (int x = 0; x < W; ++x) rows[y][x] = ModelSample(in, x, W);
  }
  std::string out(size_t(W) * H, '\0');
  for (int x = 0; x < W; ++x) {
    std::vector<int> column(h);
    for (int y = 0; y < h; ++y) column[y] = rows[y][x];
    for (int y = 0; y < H; ++y) out[size_t(y) * W + x] = char(ModelSample(column, y, H));
  }
  return out;
}

std::string ModelResized(const std::string& picture, int w, int h, int W, int H) {
  // The three planes are resized on their own, chroma at half the size each way, and put together
  // in the order Y, U, V. The result therefore matches output type 1 of the decoder and needs even
  // sizes.
  const size_t luma = size_t(w) * h, chroma = luma / 4;
  return ModelResizedPlane(picture.substr(0, luma), w, h, W, H) +
         ModelResizedPlane(picture.substr(luma, chroma), w / 2, h / 2, W / 2, H / 2) +
         ModelResizedPlane(picture.substr(luma + chroma, chroma), w / 2, h / 2, W / 2, H / 2);
}

TEST(RvDecoder, ResamplesLinesInSixteenSixteenFixedPointKeepingTheirEnds) {
  struct Case {
    std::vector<BYTE> in;
    int m;
    std::vector<BYTE> out;
  } cases[] = {
      {{0, 255}, 4, {0, 127, 255, 255}},
      // The left weight is 0xFFFF - f: the second sample is 212, not 213.
      {{255, 0}, 12, {255, 212, 170, 128, 85, 43, 0, 0, 0, 0, 0, 0}},
      {{10, 20, 30, 40, 50, 60, 70, 80}, 16, {10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 80}},
      {{1, 2, 3}, 3, {1, 2, 3}},
      {{9, 8, 7}, 1, {7}},
      {{200}, 5, {200, 200, 200, 200, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m);
    std::vector<BYTE> out(c.m, 0xEE);
    ResampleLine(c.in.data(), 1, int(c.in.size()), out.data(), 1, c.m);
    EXPECT_EQ(c.out, out);
    // The same along a column: every other byte, into every third.
    std::vector<BYTE> spread(2 * c.in.size()), column(3 * c.m, 0xEE);
    for (size_t i = 0; i < c.in.size(); ++i) spread[2 * i] = c.in[i];
    // The steps are counted in bytes between samples, 2 on the input and 3 on the output. With a
    // row's width as the step, the same routine can run down a column.
    ResampleLine(spread.data(), 2, int(c.in.size()), column.data(), 3, c.m);
    for (int k = 0; k < c.m; ++k) EXPECT_EQ(c.out[k], column[3 * k]) << k;
  }
}

TEST(RvDecoder, PicturesCodedSmallerThanTheHeaderAreEnlargedToIt) {
  ComScope com;
  const RvOracle& oracle = Rv20Oracle();
  ASSERT_FALSE(oracle.frames.empty());
  const int w = int(oracle.width), h = int(oracle.height);
  struct Case {
    WORD width, height;
  } cases[] = {{240, 144}, {176, 200}, {352, 288}};
  // The sizes enlarge the width alone, the height alone and then both, so each direction is also
  // tested with the other left as it is.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    TestTempFolder media;
    RvCodecFolders folders;
    RvGraph g;
    ASSERT_NO_FATAL_FAILURE(ConnectThroughStandIn(folders, folders.real, "drv2.dll",
                                                  RewrittenFixture(media, "RV20", c.width, c.height), oracle, 1, g));
    ASSERT_TRUE(graphrun::RunGraphToCompletion(g.graph));
    const std::vector<RecordedSample> out = g.sink->Samples();
    ASSERT_EQ(oracle.frames.size(), out.size());
    // All pictures are counted above, but one in seven is compared with the model.
    for (size_t k = 0; k < out.size(); k += 7) {
      SCOPED_TRACE(k);
      EXPECT_TRUE(ModelResized(oracle.frames[k].picture, w, h, c.width, c.height) == out[k].bytes);
    }
  }
}

// ---- hostile samples ----

// The type our source offers for the rv20 fixture's video.
CMediaType Rv20InputType() {
  HRESULT hr = S_OK;
  CComPtr<IBaseFilter> pSource(static_cast<IBaseFilter*>(new CRmSourceFilter(nullptr, &hr)));
  CComQIPtr<IFileSourceFilter> pLoad(pSource);
  CMediaType type;
  // If the file fails to load, the type is returned empty, and connecting with it fails later in
  // the test that asked for it.
  if (FAILED(pLoad->Load(graphrun::Wide(RmFixturePath(kRv20Fixture)).c_str(), nullptr))) return type;
  CComPtr<IEnumMediaTypes> pEnum;
  AM_MEDIA_TYPE* pmt = nullptr;
  if (SUCCEEDED(graphrun::PinsOf(pSource, PINDIR_OUTPUT)[0]->EnumMediaTypes(&pEnum)) && pEnum->Next(1, &pmt, NULL) == S_OK) {
    // The assignment makes a copy with its own format block, so the enumerator's type can be freed
    // straight after.
    type = CMediaType(*pmt);
    DeleteMediaType(pmt);
  }
  return type;
}

// Our decoder between a feed source of the rv20 type and the guarded sink, over the stand-in as
// drv2.dll answering the oracle's frames, running without a clock; the test pushes the samples.
class RvFeed {
 public:
  // The input type and the codec library's name: the rv20 fixture's, or a type of another codec.
  explicit RvFeed(const CMediaType& input = Rv20InputType(), const char* codecFile = "drv2.dll")
      : m_graph(input, MEDIATYPE_Video), m_codecFile(codecFile) {}

  // Output type `type` of the decoder's list.
  void Connect(size_t type) {
    ASSERT_NO_FATAL_FAILURE(m_folders.Name());
    ASSERT_NO_FATAL_FAILURE(RvCodecFolders::Place(m_folders.real, m_codecFile));
    HRESULT hr = S_OK;
    m_pDecoder = static_cast<IBaseFilter*>(new CRvDecoderFilter(nullptr, &hr));
    // The input is connected first because the decoder's output types depend on it; before that
    // the list would be empty.
    ASSERT_EQ(S_OK, m_graph.ConnectInput(m_pDecoder));
    CComPtr<IEnumMediaTypes> pEnum;
    ASSERT_EQ(S_OK, m_graph.OutputPin()->EnumMediaTypes(&pEnum));
    // Skipping leads to entry `type` of the list, and the checks here and on Next catch an index
    // beyond its end.
    ASSERT_EQ(S_OK, pEnum->Skip(ULONG(type)));
    AM_MEDIA_TYPE* pmt = nullptr;
    ASSERT_EQ(S_OK, pEnum->Next(1, &pmt, NULL));
    CMediaType wanted(*pmt);
    DeleteMediaType(pmt);
    ASSERT_EQ(S_OK, m_graph.ConnectOutput(&wanted));
    // Quality messages enter through the decoder's output pin, the way a renderer downstream sends
    // them, so the interface is asked of the pin and not of the filter.
    m_pQuality = m_graph.OutputPin();
    ASSERT_TRUE(m_pQuality);
    // Opened after the connection, when the decoder has loaded this very file, so that the record
    // and the answers are those of the module the decoder calls.
    m_standIn.reset(new RvStandIn(m_folders.real.PathOf(m_codecFile)));
    ASSERT_TRUE(m_standIn->Loaded());
    Rv20Oracle().HandTo(*m_standIn);
  }
  void Run() { ASSERT_EQ(S_OK, m_graph.Run()); }
  HRESULT Push(const std::string& bytes, REFERENCE_TIME start) {
    return m_graph.Push(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), true, true, start);
  }
  HRESULT NewSegment(REFERENCE_TIME start) { return m_graph.NewSegment(start); }
  void Late(REFERENCE_TIME late) {
    // `late` is in units of 100 ns: 6000000 means 600 ms behind, while a negative value means
    // early.
    Quality q = {Famine, 1000, late, 0};
    m_pQuality->Notify(m_pDecoder, q);
  }

  const RVStandInRecord& Record() const { return *m_standIn->record(); }
  const RvStandIn& StandIn() const { return *m_standIn; }
  CGuardedSink& Sink() { return m_graph.Sink(); }

 private:
  RvCodecFolders m_folders;
  CGuardedFeedGraph m_graph;
  CComPtr<IBaseFilter> m_pDecoder;
  CComQIPtr<IQualityControl> m_pQuality;
  std::unique_ptr<RvStandIn> m_standIn;
  std::string m_codecFile;
};

// A frame sample: the slice count byte, then an entry of (1, offset) for each offset, then bytes.
std::string FrameSample(const std::vector<ULONG>& offsets, const std::string& frame, int countByte = -1) {
  // The byte holds the number of entries less one, so one offset gives 0. A `countByte` of 255
  // claims 256 entries whatever the table holds.
  std::string sample(1, char(countByte >= 0 ? countByte : int(offsets.size()) - 1));
  for (ULONG offset : offsets) {
    const ULONG entry[2] = {1, offset};
    sample.append(reinterpret_cast<const char*>(entry), sizeof(entry));
  }
  return sample + frame;
}

TEST(RvDecoder, HostileSamplesAndClaimsNeverReachPastTheBuffers) {
  ComScope com;
  const RvOracle& oracle = Rv20Oracle();
  ASSERT_FALSE(oracle.frames.empty());
  const std::string& frame = oracle.frames[0].frame;
  const size_t cbI420 = oracle.PictureSize();
  struct Case {
    const char* what;
    std::string sample;
    ULONG claimFlags, claimWidth, claimHeight;  // for frames without an answer
    LONG transforms;
    long outputs;
  } cases[] = {
      {"a frame of ffmpeg's", oracle.frames[0].packet, 0, 0, 0, 1, 1},
      {"the count byte alone", std::string(1, '\0'), 0, 0, 0, 0, 0},
      {"a slice table and no frame", FrameSample({0}, ""), 0, 0, 0, 0, 0},
      {"256 slices in a short sample", FrameSample({0}, frame, 255), 0, 0, 0, 0, 0},
      {"a slice past the frame", FrameSample({0, ULONG(frame.size())}, frame), 0, 0, 0, 0, 0},
      {"a slice far past the frame", FrameSample({0xFFFFFFF0u}, frame), 0, 0, 0, 0, 0},
      {"the last byte a slice", FrameSample({0, ULONG(frame.size() - 1)}, frame), 0, 0, 0, 1, 1},
      {"a picture larger than the stream", FrameSample({0}, frame + "?"), kRvFrameReady, 352, 288, 1, 0},
      {"a picture wider than any", FrameSample({0}, frame + "?"), kRvFrameReady, 0xFFFFFFFF, 144, 1, 0},
      {"a picture of no size", FrameSample({0}, frame + "?"), kRvFrameReady, 0, 0, 1, 0},
      {"a smaller picture, enlarged", FrameSample({0}, frame + "?"), kRvFrameReady, 88, 72, 1, 1},
      {"an odd-sized picture", FrameSample({0}, frame + "?"), kRvFrameReady, 175, 143, 1, 1},
      {"no picture", FrameSample({0}, frame + "?"), 0, 176, 144, 1, 0},
  };
  for (size_t type : {size_t(1), size_t(3), size_t(6), size_t(8)}) {
    SCOPED_TRACE("output type " + std::to_string(type));
    RvFeed feed;
    ASSERT_NO_FATAL_FAILURE(feed.Connect(type));
    // A slice offset has to lie inside the frame: one equal to its size is refused before the
    // codec is called, one a byte lower is decoded. The claims apply to frames ending in the added
    // "?", which no answer matches. For RV20 a claimed picture larger than the stream is decoded
    // but not delivered, while a smaller or odd-sized one is brought to the stream's size.
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      ASSERT_NO_FATAL_FAILURE(feed.Run());
      const LONG before = feed.Record().transforms;
      feed.StandIn().setUnknown(c.claimFlags, c.claimWidth, c.claimHeight);
      // A sample that cannot be used is dropped without an error, so the stream goes on with the
      // next one.
      EXPECT_EQ(S_OK, feed.Push(c.sample, 400000));
      EXPECT_EQ(c.transforms, feed.Record().transforms - before);
      EXPECT_EQ(c.outputs, feed.Sink().Count());
      EXPECT_EQ(0, feed.Sink().LengthsPastTheBuffer());
      if (c.outputs && type == 1) {
        // The smaller pictures fill a whole output picture as well: 176 x 144 x 3 / 2 = 38016
        // bytes.
        ASSERT_EQ(cbI420, feed.Sink().Outputs()[0].bytes.size());
        EXPECT_EQ(40 * 10000, feed.Sink().Outputs()[0].start);
      }
    }
  }
}

// The rv20 fixture's type with another codec code in the subtype, the bitmap and the RealVideo header.
CMediaType InputTypeOfCodec(const char (&codec)[5]) {
  CMediaType type = Rv20InputType();
  const DWORD code = MakeFourCC(codec);
  type.subtype = FourCCGuid(code);
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(type.Format());
  // The codec code in the header ends 12 bytes past the format structure, so a shorter block is
  // returned with just its subtype changed.
  if (vih == nullptr || type.FormatLength() < sizeof(VIDEOINFOHEADER) + 12) return type;
  vih->bmiHeader.biCompression = code;
  // The code has its first character in the lowest byte, so copying its bytes as they lie in
  // memory spells the codec out in order.
  memcpy(type.Format() + sizeof(VIDEOINFOHEADER) + 8, &code, 4);
  return type;
}

TEST(RvDecoder, ARealVideo4FrameCodingALargerPictureThanItsHeaderStaysInTheBuffers) {
  ComScope com;
  const RvOracle& oracle = Rv20Oracle();
  ASSERT_FALSE(oracle.frames.empty());
  RvFeed feed(InputTypeOfCodec("RV40"), "drvc.dll");
  ASSERT_NO_FATAL_FAILURE(feed.Connect(1));
  ASSERT_NO_FATAL_FAILURE(feed.Run());
  // A later key frame of RealVideo 4 codes its own size: here 2048 x 2048 in a stream whose header
  // says 176 x 144. The codec writes the whole picture into the decoder's frame buffer.
  const int w = 2048, h = 2048;
  std::string picture(size_t(w) * h * 3 / 2, '\0');
  // A pattern that keeps changing along the plane, so rows or planes read from the wrong place
  // would change the resized picture.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = char((i * 131) >> 7);
  // The added text makes this a frame of its own, so the new answer does not compete with the one
  // handed over for the first frame.
  const std::string frame = oracle.frames[0].frame + "larger";
  feed.StandIn().addAnswer(reinterpret_cast<const BYTE*>(frame.data()), ULONG(frame.size()),
                           reinterpret_cast<const BYTE*>(picture.data()), ULONG(picture.size()), w, h);
  EXPECT_EQ(S_OK, feed.Push(FrameSample({0}, frame), 400000));
  EXPECT_EQ(1, feed.Record().transforms);
  // The picture is shown at the stream's size.
  ASSERT_EQ(1, feed.Sink().Count());
  EXPECT_EQ(0, feed.Sink().LengthsPastTheBuffer());
  // Unlike the RV20 case above, where a larger picture is dropped, here it is scaled down to 176 x
  // 144, and the model gives the exact bytes.
  EXPECT_TRUE(ModelResized(picture, w, h, int(oracle.width), int(oracle.height)) == feed.Sink().Outputs()[0].bytes);
}

TEST(RvDecoder, FarBehindItSkipsFramesOneMillisecondApartUntilTheRendererCatchesUp) {
  ComScope com;
  const RvOracle& oracle = Rv20Oracle();
  ASSERT_FALSE(oracle.frames.empty());
  RvFeed feed;
  ASSERT_NO_FATAL_FAILURE(feed.Connect(1));
  ASSERT_NO_FATAL_FAILURE(feed.Run());
  ASSERT_EQ(S_OK, feed.NewSegment(0));
  // The new segment is what sends this message; nothing before it did. Its two values are 20 and
  // 0.
  EXPECT_EQ(1, feed.Record().hiveMessages);
  EXPECT_EQ(20u, feed.Record().hive[0]);
  EXPECT_EQ(0u, feed.Record().hive[1]);
  const std::string& sample = oracle.frames[0].packet;
  struct Step {
    REFERENCE_TIME late;  // a quality message first, unless 1
    REFERENCE_TIME ms;
    bool bDecoded;
  } steps[] = {
      // In time every frame is decoded; late, a frame 1 ms after the last one is not, but one 2 ms
      // after it is.
      {1, 100, true}, {1, 101, true}, {6000000, 102, false}, {1, 103, false}, {1, 105, true}, {1, 106, false},
      // A lesser lateness keeps the flag; being early or on time clears it.
      {3000000, 107, false}, {-1, 108, true}, {6000000, 109, false}, {0, 110, true}, {1, 111, true},
  };
  // The distance is measured from the last frame pushed, decoded or not: 102 is skipped, and 103
  // is skipped too because it is 1 ms after 102, not 2 ms after 101. 105 is 2 ms after 103 and so
  // is decoded. 600 ms late starts the skipping, and 300 ms late does not end it.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.ms);
    if (step.late != 1) feed.Late(step.late);
    const LONG before = feed.Record().transforms;
    // A skipped frame still returns S_OK; the transform count is what shows that the codec was not
    // called.
    EXPECT_EQ(S_OK, feed.Push(sample, step.ms * 10000));
    EXPECT_EQ(step.bDecoded ? 1 : 0, feed.Record().transforms - before);
  }
  // A new segment forgets the lateness.
  feed.Late(6000000);
  ASSERT_EQ(S_OK, feed.NewSegment(0));
  const LONG before = feed.Record().transforms;
  // 112 is 1 ms after the last frame and would have been skipped, had the lateness outlived the
  // new segment.
  EXPECT_EQ(S_OK, feed.Push(sample, 112 * 10000));
  EXPECT_EQ(1, feed.Record().transforms - before);
  EXPECT_EQ(2, feed.Record().hiveMessages);
}

TEST(RvDecoder, DamagedFrameSamplesStayWithinTheirBuffers) {
  ComScope com;
  const RvOracle& oracle = Rv20Oracle();
  ASSERT_FALSE(oracle.frames.empty());
  std::vector<std::string> seeds;
  for (size_t k = 0; k < oracle.frames.size(); k += 5) seeds.push_back(oracle.frames[k].packet);
  RvFeed feed;
  ASSERT_NO_FATAL_FAILURE(feed.Connect(6));
  ASSERT_NO_FATAL_FAILURE(feed.Run());
  // With thousands of samples the pictures are not kept; the checks below need the sink's counts
  // alone.
  feed.Sink().Keep(false);
  // What the codec claims for a frame it has no answer to, in turn.
  const ULONG claims[][3] = {{0, 0, 0}, {kRvFrameReady, 176, 144}, {kRvFrameReady, 177, 145},
                             {kRvFrameReady, 88, 72}, {kRvFrameReady, 4096, 4096}, {kRvFrameReady, 2, 2}};
  // Counts the samples pushed. It picks the next claim in turn and sets times 1 ms apart; no
  // quality message is sent here, so that spacing does not make the decoder skip frames.
  size_t run = 0;
  const LONG decodedBefore = feed.Record().transforms;
  // The slice table's count byte and entries, and the frame's first bytes.
  const std::vector<size_t> places = {0, 1, 5, 9};
  const mutation::Report report = mutation::Run(
      seeds, mutation::Runs(10000), 20261217,
      [&](const std::string& seed, size_t, std::mt19937& random) {
        std::string bytes = seed;
        mutation::FlipBitsNear(bytes, places, 4, 1 + mutation::Pick(random, 3), random);
        if (mutation::Pick(random, 4) == 0) mutation::Truncate(bytes, random);
        if (mutation::Pick(random, 8) == 0) bytes[0] = char(mutation::Pick(random, 256));
        return bytes;
      },
      [&](const BYTE* data, size_t size) {
        const ULONG* claim = claims[run++ % std::size(claims)];
        feed.StandIn().setUnknown(claim[0], claim[1], claim[2]);
        const long outputs = feed.Sink().Count();
        const HRESULT hr = feed.Push(std::string(reinterpret_cast<const char*>(data), size), REFERENCE_TIME(run) * 10000);
        // Damage may cost a picture but must not turn into an error from the decoder, so anything
        // but S_OK fails the test together with its run number.
        if (hr != S_OK) ADD_FAILURE() << "run " << run << ": " << std::hex << hr;
        // A run counts as opened when it brought a picture to the sink, and otherwise as refused.
        return feed.Sink().Count() > outputs;
      },
      1 << 16);
  report.Print("RealVideo frame samples");
  EXPECT_EQ(mutation::Runs(10000), report.runs);
  // These lower limits keep the test meaningful: with damage too heavy nothing would reach the
  // codec, with damage too light nothing would be refused. Of 10000 runs, more than 1000 must
  // deliver, more than 1000 must not, and more than 2000 must reach the codec.
  EXPECT_GT(report.opened, report.runs / 10);
  EXPECT_GT(report.refused, report.runs / 10);
  EXPECT_GT(feed.Record().transforms - decodedBefore, report.runs / 5);
  EXPECT_EQ(0, feed.Sink().LengthsPastTheBuffer());
}

}  // namespace
