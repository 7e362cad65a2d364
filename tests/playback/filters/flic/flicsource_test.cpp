// The FLIC animation source: its frame index and decoders against ffmpeg's decoding of the corpus
// and of our writer's files, the sub-chunk decoders on hand-made frames inside a guarded canvas,
// and the filter under Wine's Filter Graph Manager into a recording sink.
#include "playback/filters/flic/flicsource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "comsupport/comptr.h"
#include "playback/filters/flic/flicanimation.h"
#include "playback/filters/flic/flicdecoder.h"
#include "tests/support/allocationwatch.h"
#include "tests/support/comscope.h"
#include "tests/support/filebytes.h"
#include "tests/support/graphrun.h"
#include "tests/support/mutationdriver.h"
#include "tests/support/recordingsink.h"
#include "tests/support/tempfolder.h"

namespace {

const std::string kFixtures = FLIC_FIXTURES;

std::wstring FixturePath(const std::string& name) { return graphrun::Wide(kFixtures + "/" + name); }

// Frame n of the animation as RGB32, top row first.
std::string FrameRgb32(CFlicAnimation& animation, int nFrame) {
  animation.ShowFrame(nFrame);
  std::string out(static_cast<size_t>(animation.Width()) * animation.Height() * 4, '\xAA');
  animation.CopyRgb32(reinterpret_cast<BYTE*>(&out[0]), animation.Width() * 4, animation.Height(), false);
  return out;
}

// ffmpeg's pixels carry alpha 255 and, for FLI's 6-bit palettes, its own low bits.
std::string Comparable(std::string pixels, bool bSixBit) {
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i + 3] = 0;
    if (bSixBit) {
      for (int c = 0; c < 3; ++c) pixels[i + c] = static_cast<char>(pixels[i + c] & 0xFC);
    }
  }
  return pixels;
}

TEST(FlicAnimation, EveryFrameEqualsFfmpegsDecoding) {
  struct Case {
    const char* file;
    int frames;
    REFERENCE_TIME rtFrame;
    bool bSixBit;
  };
  const Case cases[] = {
      {"hopper.fli", 1, 400000, false},   // FLC despite its name; its one frame runs past the file
      {"a.fli", 385, 714285, true},       // 384 frames and the ring frame
      {"2422.flc", 28, 1710000, false},   // behind a prefix chunk
      {"keys.flc", 48, 400000, false},
      {"keys.fli", 24, 714285, true},
  };
  for (const Case& c : cases) {
    CFlicAnimation animation;
    ASSERT_EQ(S_OK, animation.Open(FixturePath(c.file).c_str())) << c.file;
    EXPECT_EQ(c.frames, animation.FrameCount()) << c.file;
    EXPECT_EQ(c.rtFrame, animation.FrameDuration()) << c.file;
    const std::string expected = FileBytes(kFixtures + "/" + c.file + ".bgra");
    const size_t cbFrame = static_cast<size_t>(animation.Width()) * animation.Height() * 4;
    ASSERT_EQ(cbFrame * c.frames, expected.size()) << c.file;
    for (int n = 0; n < c.frames; ++n) {
      ASSERT_EQ(Comparable(expected.substr(n * cbFrame, cbFrame), c.bSixBit),
                Comparable(FrameRgb32(animation, n), c.bSixBit))
          << c.file << " frame " << n;
    }
    EXPECT_EQ(c.frames, animation.FramesDecoded()) << c.file << ": one decoding a frame in order";
  }
}

TEST(FlicAnimation, ASeekDecodesFromTheLastKeyFrameAndEqualsPlayingInOrder) {
  CFlicAnimation inOrder, seeking;
  ASSERT_EQ(S_OK, inOrder.Open(FixturePath("keys.flc").c_str()));
  ASSERT_EQ(S_OK, seeking.Open(FixturePath("keys.flc").c_str()));
  for (int n = 0; n <= 47; ++n) EXPECT_EQ(n % 30 == 0, inOrder.IsKeyFrame(n)) << n;
  for (int n = 0; n < 40; ++n) inOrder.ShowFrame(n);
  const std::string expected = FrameRgb32(inOrder, 40);
  EXPECT_EQ(expected, FrameRgb32(seeking, 40));
  EXPECT_EQ(11, seeking.FramesDecoded()) << "frames 30 to 40";
  // Back to 35: from 30 again, with the canvas and palette of a fresh start.
  EXPECT_EQ(FrameRgb32(inOrder, 35), FrameRgb32(seeking, 35));
  EXPECT_EQ(11 + 6, seeking.FramesDecoded());
  // Back to the start, which black and the palette's zeros begin.
  CFlicAnimation fresh;
  ASSERT_EQ(S_OK, fresh.Open(FixturePath("keys.flc").c_str()));
  EXPECT_EQ(FrameRgb32(fresh, 3), FrameRgb32(seeking, 3));
  // Frame numbers outside the animation show its first or last frame.
  EXPECT_EQ(FrameRgb32(fresh, 47), FrameRgb32(seeking, 5000));
  EXPECT_EQ(FrameRgb32(fresh, 0), FrameRgb32(seeking, -7));
}

// The canvas as it stands, without bringing it to a frame.
std::string CanvasRgb32(const CFlicAnimation& animation) {
  std::string out(static_cast<size_t>(animation.Width()) * animation.Height() * 4, '\xAA');
  animation.CopyRgb32(reinterpret_cast<BYTE*>(&out[0]), animation.Width() * 4, animation.Height(), false);
  return out;
}

// A catch-up asked to stop gives up before its next frame: the canvas shows the last frame it
// decoded, and the next call goes on from there to the picture an uninterrupted one shows.
TEST(FlicAnimation, ACatchUpAskedToStopGivesUpAndTheNextGoesOnFromThere) {
  CFlicAnimation fresh, cut;
  ASSERT_EQ(S_OK, fresh.Open(FixturePath("keys.flc").c_str()));
  ASSERT_EQ(S_OK, cut.Open(FixturePath("keys.flc").c_str()));
  int asked = 0;
  EXPECT_FALSE(cut.ShowFrame(29, [&asked] { return ++asked > 10; }));
  EXPECT_EQ(10, cut.FramesDecoded());
  EXPECT_EQ(FrameRgb32(fresh, 9), CanvasRgb32(cut));
  EXPECT_EQ(FrameRgb32(fresh, 29), FrameRgb32(cut, 29));
  EXPECT_EQ(30, cut.FramesDecoded()) << "frames 10 to 29, on from where it stopped";
  // Stopped before the first frame of a jump to the key frame 30: nothing is decoded, and the
  // next call starts at that key frame.
  EXPECT_FALSE(cut.ShowFrame(40, [] { return true; }));
  EXPECT_EQ(30, cut.FramesDecoded());
  EXPECT_EQ(FrameRgb32(fresh, 40), FrameRgb32(cut, 40));
  EXPECT_EQ(30 + 11, cut.FramesDecoded());
  EXPECT_TRUE(cut.ShowFrame(40, [] { return true; })) << "the frame shown needs no catch-up";
}

std::string FlicHeader(WORD magic, WORD width, WORD height, WORD depth, WORD speed) {
  std::string header(128, '\0');
  auto put16 = [&header](size_t at, WORD v) {
    header[at] = static_cast<char>(v);
    header[at + 1] = static_cast<char>(v >> 8);
  };
  put16(4, magic);
  put16(8, width);
  put16(10, height);
  put16(12, depth);
  put16(16, speed);
  return header;
}

std::string Chunk(DWORD size, WORD type, WORD subChunks, const std::string& body = "") {
  std::string chunk(16, '\0');
  std::memcpy(&chunk[0], &size, 4);
  std::memcpy(&chunk[4], &type, 2);
  std::memcpy(&chunk[6], &subChunks, 2);
  return chunk + body;
}

TEST(FlicAnimation, RefusesWhatIsNotAnAnimationWithAFrame) {
  const std::string black = Chunk(22, 0xF1FA, 1, std::string("\x06\x00\x00\x00\x0D\x00", 6));
  struct Case {
    const char* name;
    std::string bytes;
    HRESULT hr;
    int frames;
    REFERENCE_TIME rtFrame;
  };
  const Case cases[] = {
      {"fli-speed-5", FlicHeader(0xAF11, 8, 8, 8, 5) + black, S_OK, 1, 714285},
      {"flc-speed-0", FlicHeader(0xAF12, 8, 8, 8, 0) + black, S_OK, 1, 10000},
      {"prefix", FlicHeader(0xAF12, 8, 8, 8, 10) + Chunk(20, 0xF100, 0, "abcd") + black + black, S_OK, 2, 100000},
      {"prefix-then-other", FlicHeader(0xAF12, 8, 8, 8, 10) + Chunk(16, 0xF100, 0) + Chunk(16, 0x1234, 0), E_FAIL},
      {"magic", FlicHeader(0xAF13, 8, 8, 8, 10) + black, E_FAIL},
      {"depth", FlicHeader(0xAF12, 8, 8, 16, 10) + black, E_FAIL},
      {"width-0", FlicHeader(0xAF12, 0, 8, 8, 10) + black, E_FAIL},
      {"height-0", FlicHeader(0xAF12, 8, 0, 8, 10) + black, E_FAIL},
      {"too-many-pixels", FlicHeader(0xAF12, 65535, 65535, 8, 10) + black, E_FAIL},
      {"short-header", FlicHeader(0xAF12, 8, 8, 8, 10).substr(0, 127), E_FAIL},
      {"no-frame", FlicHeader(0xAF12, 8, 8, 8, 10), E_FAIL},
      // A chunk size below its header would index one chunk for ever.
      {"chunk-size-0", FlicHeader(0xAF12, 8, 8, 8, 10) + Chunk(0, 0xF1FA, 0), E_FAIL},
      {"second-chunk-size-8", FlicHeader(0xAF12, 8, 8, 8, 10) + black + Chunk(8, 0xF1FA, 0) + black, S_OK, 1},
      // A frame whose announced sub-chunks are not there ends the animation before it.
      {"missing-sub-chunk", FlicHeader(0xAF12, 8, 8, 8, 10) + black + Chunk(22, 0xF1FA, 2, black.substr(16)), S_OK,
       1},
      {"truncated-frame", FlicHeader(0xAF12, 8, 8, 8, 10) + black + black.substr(0, 15), S_OK, 1},
  };
  const std::string folder = kFixtures + "/made";
  ::CreateDirectoryA(folder.c_str(), NULL);
  for (const Case& c : cases) {
    const std::string path = folder + "/" + c.name + ".flc";
    std::ofstream(path, std::ios::binary) << c.bytes;
    CFlicAnimation animation;
    EXPECT_EQ(c.hr, animation.Open(graphrun::Wide(path).c_str())) << c.name;
    if (c.hr != S_OK) continue;
    EXPECT_EQ(c.frames, animation.FrameCount()) << c.name;
    if (c.rtFrame != 0) {
      EXPECT_EQ(c.rtFrame, animation.FrameDuration()) << c.name;
    }
  }
  for (const char* name : {"fli_oob_02r00.fli", "fli_oob_04r00.fli"}) {
    CFlicAnimation animation;
    EXPECT_EQ(E_FAIL, animation.Open(graphrun::Wide(std::string(TIDELARK_CORPORA) + "/media/pillow/" + name).c_str()))
        << name << ": depth 255";
  }
}

// A canvas with guard bytes before and after it: every write must stay between them.
class CGuardedCanvas {
public:
  CGuardedCanvas(int width, int height)
      : m_bytes(kGuard * 2 + static_cast<size_t>(width) * height, kGuardByte), m_width(width), m_height(height) {
    std::memset(&m_bytes[kGuard], 0, static_cast<size_t>(width) * height);
  }
  FlicCanvas Canvas() { return {&m_bytes[kGuard], m_width, m_height, m_palette}; }
  bool GuardsIntact() const {
    for (size_t i = 0; i < kGuard; ++i) {
      if (m_bytes[i] != kGuardByte || m_bytes[m_bytes.size() - 1 - i] != kGuardByte) return false;
    }
    return true;
  }
  std::string Row(int y) const { return std::string(reinterpret_cast<const char*>(&m_bytes[kGuard + y * m_width]), m_width); }
  DWORD Palette(int i) const { return m_palette[i]; }

private:
  static const size_t kGuard = 4096;
  static const BYTE kGuardByte = 0xE7;
  std::vector<BYTE> m_bytes;
  int m_width, m_height;
  DWORD m_palette[256] = {};
};

std::string SubChunk(WORD type, const std::string& body) {
  std::string header(6, '\0');
  const DWORD size = static_cast<DWORD>(6 + body.size());
  std::memcpy(&header[0], &size, 4);
  std::memcpy(&header[4], &type, 2);
  return header + body;
}

// Open tells key frames from their sub-chunk headers and palettes: a frame's pictures are not
// read, however large (here a megabyte of uncompressed picture in a frame of a 64 x 64 canvas).
TEST(FlicAnimation, OpenReadsTheSubChunkHeadersAndPalettesOnly) {
  TestTempFolder folder;
  std::string palette = std::string("\x01\x00\x00\x00", 4) + std::string(768, '\x20');
  const std::string big = SubChunk(11, palette) + SubChunk(16, std::string(1 << 20, '\x07'));
  const std::string delta = SubChunk(12, std::string(4, '\0'));
  std::string file = FlicHeader(0xAF12, 64, 64, 8, 40);
  for (const std::string* frame : {&big, &big, &delta})
    file += Chunk(DWORD(16 + frame->size()), 0xF1FA, 2 - (frame == &delta), *frame);
  folder.WriteBytes("big.flc", file);
  CFlicAnimation animation;
  const std::wstring path = graphrun::Wide(folder.PathOf("big.flc"));
  allocation_watch::Start();
  const HRESULT opened = animation.Open(path.c_str());
  const size_t largest = allocation_watch::Stop();
  ASSERT_EQ(S_OK, opened);
  EXPECT_LT(largest, size_t(64) << 10);
  ASSERT_EQ(3, animation.FrameCount());
  EXPECT_TRUE(animation.IsKeyFrame(0));
  EXPECT_TRUE(animation.IsKeyFrame(1));
  EXPECT_FALSE(animation.IsKeyFrame(2));
}

FlicFrameShape Decode(CGuardedCanvas& canvas, const std::string& frame, int nSubChunks) {
  return DecodeFlicFrame(reinterpret_cast<const BYTE*>(frame.data()), frame.size(), nSubChunks, canvas.Canvas());
}

TEST(FlicDecoder, SubChunksDecodeAndStayInsideTheirRows) {
  using S = std::string;
  struct Case {
    const char* name;
    S frame;
    int row;
    S expected;
  };
  const Case cases[] = {
      // Word delta: 0x8012 puts 0x12 in the last column, then the packet count follows; a run of
      // -3 over 07 09 repeats the pair in file order.
      {"last-pixel", SubChunk(7, S("\x01\x00\x12\x80\x01\x00\x00\xFD\x07\x09", 10)), 0, S("\x07\x09\x07\x09\x07\x09\x00\x12", 8)},
      {"row-skip", SubChunk(7, S("\x01\x00\xFE\xFF\x01\x00\x02\x01\xAB\xCD", 10)), 2, S("\x00\x00\xAB\xCD\x00\x00\x00\x00", 8)},
      {"pairs-past-the-row", SubChunk(7, S("\x01\x00\x01\x00\x06\x7F", 6) + S(254, '\x05')), 0, S("\x00\x00\x00\x00\x00\x00\x05\x05", 8)},
      // Byte run: a run longer than the row and a copy over its end are cut at the row's end.
      {"run-past-the-row", SubChunk(15, S("\x00\x7F\x44", 3)), 0, S(8, '\x44')},
      {"copy-past-the-row", SubChunk(15, S("\x00\x06\x01\x00\xF8", 5) + S("ABCDEFGH", 8)), 0, S("\x01\x01\x01\x01\x01\x01" "AB", 8)},
      // Byte delta: rows from the skip on, column skips and runs cut at the row's end.
      {"byte-delta", SubChunk(12, S("\x01\x00\x01\x00\x02\x02\x02XY\x03\xF0Z", 12)), 1, S("\x00\x00XY\x00\x00\x00Z", 8)},
      {"byte-delta-rows-past", SubChunk(12, S("\x07\x00\xFF\x00\x01\x07\x81Q", 8)), 7, S("\x00\x00\x00\x00\x00\x00\x00Q", 8)},
      {"copy", SubChunk(16, S(64, 'c')), 7, S(8, 'c')},
      {"black", SubChunk(16, S(64, 'c')) + SubChunk(13, ""), 3, S(8, '\0')},
  };
  for (const Case& c : cases) {
    CGuardedCanvas canvas(8, 8);
    Decode(canvas, c.frame, c.name == S("black") ? 2 : 1);
    EXPECT_EQ(c.expected, canvas.Row(c.row)) << c.name;
    EXPECT_TRUE(canvas.GuardsIntact()) << c.name;
  }
}

TEST(FlicDecoder, PalettesAndTheKeyFrameShape) {
  using S = std::string;
  CGuardedCanvas canvas(4, 4);
  // 6-bit: 63 becomes 252; a skip of 250 then a count of 0 sets the entries to the end.
  S palette6 = S("\x02\x00\x00\x01\x3F\x20\x01\xFA\x00", 9) + S(6 * 3, '\x10');
  FlicFrameShape shape = Decode(canvas, SubChunk(11, palette6), 1);
  EXPECT_EQ(0x00FC8004u, canvas.Palette(0));
  EXPECT_EQ(0x00404040u, canvas.Palette(255));
  EXPECT_FALSE(shape.bFullPalette);
  // All 256 through a count of 0, and a byte run: a key frame.
  S palette8 = S("\x01\x00\x00\x00", 4) + S(768, '\x81');
  shape = Decode(canvas, SubChunk(4, palette8) + SubChunk(15, S("\x00\x04\x01\x00\x04\x01\x00\x04\x01\x00\x04\x01", 12)), 2);
  EXPECT_TRUE(shape.bFullPalette && shape.bFullPicture && shape.IsKey());
  EXPECT_EQ(0x00818181u, canvas.Palette(17));
  // A packet that runs past the last entry writes no further.
  CGuardedCanvas wrapped(4, 4);
  Decode(wrapped, SubChunk(4, S("\x01\x00\xFF\x02", 4) + S("\x01\x02\x03\x04\x05\x06", 6)), 1);
  EXPECT_EQ(0x00010203u, wrapped.Palette(255));
  EXPECT_EQ(0u, wrapped.Palette(0));
  EXPECT_TRUE(wrapped.GuardsIntact());
}

// The bytes of the frames of a FLIC file as the test reads them, however damaged.
std::vector<std::pair<std::string, int>> FramesOf(const std::string& file) {
  std::vector<std::pair<std::string, int>> frames;
  for (size_t pos = 128; pos + 16 <= file.size() && frames.size() < 64;) {
    DWORD size = 0;
    WORD subChunks = 0;
    std::memcpy(&size, &file[pos], 4);
    std::memcpy(&subChunks, &file[pos + 6], 2);
    if (size < 16) break;
    frames.push_back({file.substr(pos + 16, size - 16), subChunks});
    pos += size;
  }
  return frames;
}

TEST(FlicAnimation, FuzzedFilesNeitherCrashNorWriteOutsideTheCanvas) {
  std::vector<std::string> seeds;
  for (const char* name : {"small.flc", "small.fli", "depth8-fli_oob_02r00.fli", "depth8-fli_oob_03r00.fli",
                           "depth8-fli_oob_04r00.fli", "depth8-fli_oob_05r00.fli", "depth8-fli_oob_06r00.fli"}) {
    seeds.push_back(FileBytes(kFixtures + "/" + name));
    ASSERT_FALSE(seeds.back().empty()) << name;
  }
  const std::string path = kFixtures + "/made/fuzzed.flc";
  ::CreateDirectoryA((kFixtures + "/made").c_str(), NULL);
  unsigned state = 12345;
  auto next = [&state] { return state = state * 1103515245u + 12345u, state >> 8; };
  int loaded = 0;
  const int kFiles = mutation::Runs(10000);
  for (int i = 0; i < kFiles; ++i) {
    std::string file = seeds[i % seeds.size()];
    const int changes = 1 + next() % 8;
    for (int k = 0; k < changes; ++k) file[next() % file.size()] = static_cast<char>(next());
    if (next() % 4 == 0) file.resize(next() % file.size());
    // The canvas of the header, kept small so that ten thousand of them stay quick.
    const int width = file.size() >= 12 ? std::min(1 + (static_cast<BYTE>(file[8]) | (file[9] & 1) << 8), 300) : 8;
    const int height = file.size() >= 12 ? std::min(1 + (static_cast<BYTE>(file[10]) | (file[11] & 1) << 8), 300) : 8;
    CGuardedCanvas canvas(width, height);
    for (const auto& frame : FramesOf(file)) Decode(canvas, frame.first, frame.second);
    ASSERT_TRUE(canvas.GuardsIntact()) << "file " << i;
    { std::ofstream(path, std::ios::binary | std::ios::trunc) << file; }
    CFlicAnimation animation;
    if (animation.Open(graphrun::Wide(path).c_str()) != S_OK) continue;
    ++loaded;
    std::string rgb(static_cast<size_t>(animation.Width()) * 4 * 2, '\0');
    for (int n = 0; n < std::min(animation.FrameCount(), 64); ++n) {
      animation.ShowFrame(n);
      animation.CopyRgb32(reinterpret_cast<BYTE*>(&rgb[0]), animation.Width() * 4, 2, false);
    }
  }
  EXPECT_GT(loaded, kFiles / 4) << "the mutations should mostly leave loadable files";
}

// The filter in a graph: into a recording sink, played to the end or from a seek.
class FlicSourceGraph : public ::testing::Test {
protected:
  // Connected with the type given, or with the first the sink accepts.
  void Open(const std::string& name, const AM_MEDIA_TYPE* pmt = nullptr) {
    HRESULT hr = E_FAIL;
    m_pSource = static_cast<IBaseFilter*>(new CFlicAnimationSource(nullptr, &hr));
    ASSERT_EQ(S_OK, hr);
    CComQIPtr<IFileSourceFilter> pFile(m_pSource);
    ASSERT_EQ(S_OK, pFile->Load(FixturePath(name).c_str(), nullptr));
    m_pSinkObject = new CRecordingSink(MEDIATYPE_Video);
    m_pSink = static_cast<IBaseFilter*>(m_pSinkObject);
    m_pGraph = graphrun::NewGraph();
    ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pSource, L"source"));
    ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pSink, L"sink"));
    ASSERT_EQ(S_OK, graphrun::RemoveClock(m_pGraph));
    m_pOut = graphrun::PinsOf(m_pSource, PINDIR_OUTPUT)[0];
    ASSERT_EQ(S_OK, m_pGraph->ConnectDirect(m_pOut, m_pSinkObject->Input(), pmt));
  }

  ComScope m_com;
  CComPtr<IBaseFilter> m_pSource, m_pSink;
  CRecordingSink* m_pSinkObject = nullptr;
  CComPtr<IGraphBuilder> m_pGraph;
  CComPtr<IPin> m_pOut;
};

// The output pin's offered types, in order.
std::vector<CMediaType> OfferedTypes(IBaseFilter* pSource) {
  std::vector<CMediaType> types;
  CComPtr<IEnumMediaTypes> pEnum;
  if (FAILED(graphrun::PinsOf(pSource, PINDIR_OUTPUT)[0]->EnumMediaTypes(&pEnum))) return types;
  for (AM_MEDIA_TYPE* pmt = nullptr; pEnum->Next(1, &pmt, nullptr) == S_OK; pmt = nullptr) {
    types.emplace_back(*pmt);
    DeleteMediaType(pmt);
  }
  return types;
}

// A frame of rows bottom row first, turned top row first.
std::string Upright(const std::string& bottomUp, size_t cbRow) {
  std::string upright;
  for (size_t at = bottomUp.size(); at >= cbRow; at -= cbRow) upright.append(bottomUp, at - cbRow, cbRow);
  return upright;
}

// Bottom-up RGB32 first, the one Wine's GDI renderer draws, then top-down; each plays every frame.
TEST_F(FlicSourceGraph, OffersBottomUpThenTopDownRgb32AndPlaysEveryFrameInEither) {
  std::vector<CMediaType> offered;
  {
    HRESULT hr = E_FAIL;
    CComPtr<IBaseFilter> pSource(static_cast<IBaseFilter*>(new CFlicAnimationSource(nullptr, &hr)));
    ASSERT_EQ(S_OK, hr);
    ASSERT_EQ(S_OK, CComQIPtr<IFileSourceFilter>(pSource)->Load(FixturePath("2422.flc").c_str(), nullptr));
    offered = OfferedTypes(pSource);
  }
  ASSERT_EQ(2u, offered.size());
  const std::string expected = FileBytes(kFixtures + "/2422.flc.bgra");
  for (size_t i = 0; i < offered.size(); ++i) {
    SCOPED_TRACE(i);
    const bool bBottomUp = i == 0;
    const CMediaType& mt = offered[i];
    EXPECT_EQ(MEDIASUBTYPE_RGB32, mt.subtype);
    ASSERT_EQ(FORMAT_VideoInfo, mt.formattype);
    const VIDEOINFOHEADER* pvih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
    EXPECT_EQ(1710000, pvih->AvgTimePerFrame);
    EXPECT_EQ(320, pvih->bmiHeader.biWidth);
    EXPECT_EQ(bBottomUp ? 200 : -200, pvih->bmiHeader.biHeight);
    EXPECT_EQ(32, pvih->bmiHeader.biBitCount);
    EXPECT_EQ(256000u, pvih->bmiHeader.biSizeImage);
    EXPECT_EQ(256000u, mt.lSampleSize);
    Open("2422.flc", &mt);
    CComQIPtr<IMediaSeeking> pSeeking(m_pOut);
    REFERENCE_TIME duration = 0;
    EXPECT_EQ(S_OK, pSeeking->GetDuration(&duration));
    EXPECT_EQ(47880000, duration);
    ASSERT_TRUE(graphrun::RunGraphToCompletion(m_pGraph));
    const std::vector<RecordedSample> samples = m_pSinkObject->Samples();
    ASSERT_EQ(28u, samples.size());
    for (size_t n = 0; n < samples.size(); ++n) {
      const std::string frame = bBottomUp ? Upright(samples[n].bytes, 320 * 4) : samples[n].bytes;
      EXPECT_EQ(Comparable(expected.substr(n * 256000, 256000), false), Comparable(frame, false)) << n;
      EXPECT_EQ(static_cast<REFERENCE_TIME>(n) * 1710000, samples[n].start);
      EXPECT_TRUE(samples[n].bSyncPoint);
      EXPECT_EQ(n == 0, samples[n].bDiscontinuity);
    }
  }
}

TEST_F(FlicSourceGraph, ASeekToFrameFortyStartsThere) {
  Open("keys.flc");
  CComQIPtr<IMediaSeeking> pSeeking(m_pOut);
  REFERENCE_TIME start = 40 * 400000;
  ASSERT_EQ(S_OK, pSeeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
  ASSERT_TRUE(graphrun::RunGraphToCompletion(m_pGraph));
  const std::vector<RecordedSample> samples = m_pSinkObject->Samples();
  ASSERT_EQ(8u, samples.size());
  const std::string expected = FileBytes(kFixtures + "/keys.flc.bgra");
  const size_t cbFrame = 160 * 120 * 4;
  for (size_t n = 0; n < samples.size(); ++n) {
    EXPECT_EQ(Comparable(expected.substr((40 + n) * cbFrame, cbFrame), false),
              Comparable(Upright(samples[n].bytes, 160 * 4), false))
        << 40 + n;
  }
  EXPECT_EQ(0, samples[0].start);
}

}  // namespace
