// The decoder in the real Filter Graph Manager: ffmpeg's streams and the corpus's, pushed as
// samples (elementary or PES, with or without times), decoded into each kind of output and
// compared with ffmpeg's own decode.
#include "playback/filters/mpegvideo/mpegvideodecoder.h"

#include "comsupport/comptr.h"
#include "playback/filters/pixelconvert/pixelconvert.h"
#include "tests/playback/filters/mpegvideo/mpegtestsource.h"
#include "tests/support/comscope.h"
#include "tests/support/guardedbuffer.h"
#include "tests/support/guardedfeed.h"
#include "tests/support/mutationdriver.h"
#include "tests/playback/filters/mpegvideo/syntheticsubpicture.h"
#include "tests/playback/filters/mpegvideo/videorecordingsink.h"

EXTERN_C const GUID AM_KSPROPSETID_DvdSubPic;

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <tuple>

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double sum = 0;
  for (size_t i = 0; i < n; ++i) sum += double(int(a[i]) - int(b[i])) * double(int(a[i]) - int(b[i]));
  return sum == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 * double(n) / sum);
}

struct StreamCase {
  const char* name;
  bool mpeg2, pes, timed, interlaced;
  REFERENCE_TIME period;
};
const StreamCase kStreams[] = {
    {"mpeg1_352x240", false, false, true, false, 333666},
    {"mpeg2_720x576i", true, true, true, true, 400000},
    {"mpeg2_1920x1080", true, false, false, false, 400000},
    {"corpus_mpeg", true, false, true, false, 400000},
};
const GUID* const kOutputs[] = {&MEDIASUBTYPE_YV12, &MEDIASUBTYPE_I420, &MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_RGB32};
const char* const kOutputNames[] = {"YV12", "I420", "YUY2", "RGB32"};

// ffmpeg's picture, as the decoder is to show it: field-blended when the stream is interlaced.
struct ReferencePicture {
  int width, height;
  std::vector<uint8_t> y, u, v;
};

ReferencePicture Reference(const std::vector<uint8_t>& yuv, size_t index, int w, int h, bool interlaced) {
  ReferencePicture p{w, h, {}, {}, {}};
  const size_t luma = size_t(w) * h, chroma = luma / 4, at = index * (luma + 2 * chroma);
  p.y.assign(yuv.begin() + at, yuv.begin() + at + luma);
  p.u.assign(yuv.begin() + at + luma, yuv.begin() + at + luma + chroma);
  p.v.assign(yuv.begin() + at + luma + chroma, yuv.begin() + at + luma + 2 * chroma);
  if (interlaced) {
    std::vector<uint8_t> y = p.y, u = p.u, v = p.v;
    BlendFieldsOfPlane(p.y.data(), y.data(), w, h, w);
    BlendFieldsOfPlane(p.u.data(), u.data(), w / 2, h / 2, w / 2);
    BlendFieldsOfPlane(p.v.data(), v.data(), w / 2, h / 2, w / 2);
  }
  return p;
}

// The PSNR of a recorded picture against the reference, in the output's own terms: the luma of
// the YUV outputs (and the planar chroma's order), every byte of RGB32.
double PictureQuality(const RecordedPicture& got, const ReferencePicture& ref, const GUID& subtype) {
  const size_t w = size_t(ref.width), h = size_t(ref.height);
  if (subtype == MEDIASUBTYPE_RGB32) {
    std::vector<uint8_t> rgb(w * h * 4);
    ConvertYuv420ToRgb(rgb.data() + (h - 1) * w * 4, -int(w * 4), ref.y.data(), ref.u.data(), ref.v.data(), int(w),
                       int(h), 32, int(w));
    return got.bytes.size() >= rgb.size() ? Psnr(got.bytes.data(), rgb.data(), rgb.size()) : 0;
  }
  if (subtype == MEDIASUBTYPE_YUY2) {
    if (got.bytes.size() < w * h * 2) return 0;
    std::vector<uint8_t> luma(w * h);
    for (size_t i = 0; i < luma.size(); ++i) luma[i] = got.bytes[2 * i];
    return Psnr(luma.data(), ref.y.data(), luma.size());
  }
  if (got.bytes.size() < w * h * 3 / 2) return 0;
  const uint8_t* first = got.bytes.data() + w * h;
  const std::vector<uint8_t>& wantFirst = subtype == MEDIASUBTYPE_YV12 ? ref.v : ref.u;
  return std::min(Psnr(got.bytes.data(), ref.y.data(), w * h), Psnr(first, wantFirst.data(), wantFirst.size()));
}

// Source, decoder and sink in a graph without a clock, connected.
struct DecodeGraph {
  CComPtr<IGraphBuilder> graph;
  CComPtr<IBaseFilter> source, decoder, sink;
  CMpegTestSource* sourceObject = nullptr;
  CMpegVideoDecoderFilter* decoderObject = nullptr;
  CVideoRecordingSink* sinkObject = nullptr;
  const CMediaType* carriedType = nullptr;  // put on every sample of the sink's allocator

  HRESULT Build(const CMediaType& type, std::vector<PushedSample> samples, const GUID& output) {
    HRESULT hr = graph.CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER);
    if (FAILED(hr)) return hr;
    sourceObject = new CMpegTestSource(type, std::move(samples));
    source = static_cast<IBaseFilter*>(sourceObject);
    HRESULT created = S_OK;
    decoderObject = new CMpegVideoDecoderFilter(nullptr, &created);
    decoder = static_cast<IBaseFilter*>(decoderObject);
    sinkObject = new CVideoRecordingSink(output);
    sink = static_cast<IBaseFilter*>(sinkObject);
    if (carriedType) sinkObject->CarryTypeOnSamples(*carriedType);
    if (FAILED(created)) return created;
    graph->AddFilter(source, L"source");
    graph->AddFilter(decoder, L"decoder");
    graph->AddFilter(sink, L"sink");
    CComQIPtr<IMediaFilter>(graph)->SetSyncSource(NULL);
    CComPtr<IPin> sourceOut, video, decoded, sinkIn;
    source->FindPin(L"Out", &sourceOut);
    decoder->FindPin(L"In", &video);
    decoder->FindPin(L"Out", &decoded);
    sink->FindPin(L"In", &sinkIn);
    hr = graph->ConnectDirect(sourceOut, video, nullptr);
    if (SUCCEEDED(hr)) hr = graph->ConnectDirect(decoded, sinkIn, nullptr);
    return hr;
  }
  bool PlayToEnd() {
    CComQIPtr<IMediaControl> control(graph);
    if (FAILED(control->Run())) return false;
    bool ended = sinkObject->WaitEnd();
    control->Stop();
    return ended;
  }
};

// The samples of a fixture stream, its type, and ffmpeg's pictures.
struct Fixture {
  std::vector<uint8_t> es, yuv;
  SequenceHeader seq;
  explicit Fixture(const char* name) {
    const std::string base = std::string(MPEG_FIXTURES) + "/" + name;
    es = ReadFile(base + ".es");
    yuv = ReadFile(base + ".yuv");
    seq = ReadSequenceHeader(es);
  }
  size_t FrameBytes() const { return size_t(seq.width) * seq.height * 3 / 2; }
};

class MpegVideoDecoderStreams : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(MpegVideoDecoderStreams, EveryPictureWithin60DbOfFfmpegAtItsTime) {
  ComScope com;
  const StreamCase& stream = kStreams[std::get<0>(GetParam())];
  const GUID& output = *kOutputs[std::get<1>(GetParam())];
  const std::string base = std::string(MPEG_FIXTURES) + "/" + stream.name;
  std::vector<uint8_t> es = ReadFile(base + ".es"), yuv = ReadFile(base + ".yuv");
  if (es.empty() && std::string(stream.name) == "corpus_mpeg") GTEST_SKIP() << "no corpus";
  ASSERT_FALSE(es.empty());
  SequenceHeader seq = ReadSequenceHeader(es);
  ASSERT_GT(seq.width, 0);
  std::vector<PushedSample> samples = SplitIntoPictures(es, stream.period, stream.timed);
  if (stream.pes)
    for (PushedSample& s : samples) s.bytes = InPesPacket(s);
  const size_t frameBytes = size_t(seq.width) * seq.height * 3 / 2;
  const size_t expectedPictures = yuv.size() / frameBytes;

  DecodeGraph g;
  ASSERT_EQ(S_OK, g.Build(MpegInputType(seq, stream.mpeg2, stream.period), samples, output));
  ASSERT_TRUE(g.PlayToEnd());
  std::vector<RecordedPicture> pictures = g.sinkObject->Pictures();
  ASSERT_EQ(pictures.size(), expectedPictures) << "every picture, the last ones after the end-of-stream flush";
  for (size_t i = 0; i < pictures.size(); ++i) {
    ReferencePicture ref = Reference(yuv, i, seq.width, seq.height, stream.interlaced);
    EXPECT_GE(PictureQuality(pictures[i], ref, output), 60.0) << "picture " << i;
    EXPECT_EQ(pictures[i].start, REFERENCE_TIME(i) * stream.period) << "picture " << i;
    EXPECT_EQ(pictures[i].stop - pictures[i].start, stream.period);
  }
}

INSTANTIATE_TEST_SUITE_P(AllStreams, MpegVideoDecoderStreams,
                         ::testing::Combine(::testing::Range(0, 4), ::testing::Range(0, 4)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
                           return std::string(kStreams[std::get<0>(info.param)].name) + "_" +
                                  kOutputNames[std::get<1>(info.param)];
                         });

// Each recorded picture is ffmpeg's picture of the same time: what is shown is never damaged.
void ExpectPicturesMatchTheirTimes(const std::vector<RecordedPicture>& pictures, const Fixture& f,
                                   REFERENCE_TIME period) {
  for (const RecordedPicture& p : pictures) {
    ASSERT_EQ(p.start % period, 0);
    const size_t index = size_t(p.start / period);
    ASSERT_LT(index, f.yuv.size() / f.FrameBytes());
    EXPECT_GE(PictureQuality(p, Reference(f.yuv, index, f.seq.width, f.seq.height, false), MEDIASUBTYPE_I420), 60.0)
        << "picture at " << index;
  }
}

TEST(MpegVideoDecoder, ADiscontinuityOrATypeChangeDropsThePicturesUntilTheNextIPicture) {
  ComScope com;
  Fixture f("mpeg1_352x240");
  ASSERT_FALSE(f.es.empty());
  const REFERENCE_TIME period = 333666;
  for (bool typeChange : {false, true}) {
    std::vector<PushedSample> samples = SplitIntoPictures(f.es, period, true);
    const size_t total = f.yuv.size() / f.FrameBytes();
    PushedSample& mid = samples[samples.size() / 2 + 1];  // inside a GOP of 12
    (typeChange ? mid.typeChange : mid.discontinuity) = true;
    DecodeGraph g;
    ASSERT_EQ(S_OK, g.Build(MpegInputType(f.seq, false, period), samples, MEDIASUBTYPE_I420));
    ASSERT_TRUE(g.PlayToEnd());
    std::vector<RecordedPicture> pictures = g.sinkObject->Pictures();
    EXPECT_LT(pictures.size(), total - 2) << "the pictures up to the next I picture go";
    EXPECT_GT(pictures.size(), total / 2);
    ExpectPicturesMatchTheirTimes(pictures, f, period);
  }
}

// The sequence headers (with their extensions) of samples[from] onwards taken out.
void DropSequenceHeaders(std::vector<PushedSample>& samples, size_t from) {
  for (size_t i = from; i < samples.size(); ++i) {
    std::vector<uint8_t>& b = samples[i].bytes;
    for (size_t at = 0; at + 4 <= b.size(); ++at) {
      if (!IsStartCode(b, at, 0xB3)) continue;
      size_t end = at + 4;
      while (end + 4 <= b.size() && !IsStartCode(b, end, 0xB8) && !IsStartCode(b, end, 0x00)) ++end;
      b.erase(b.begin() + at, b.begin() + end);
    }
  }
}

// The sequence header of the type is the stream's only one, but its count claims more bytes than
// the format block holds: the decoder connects and reads nothing past the block, so the header
// is not taken and no picture can be shown.
TEST(MpegVideoDecoder, ASequenceHeaderCountPastTheFormatBlockIsNotRead) {
  ComScope com;
  Fixture f("mpeg1_352x240");
  ASSERT_FALSE(f.es.empty());
  const REFERENCE_TIME period = 333666;
  std::vector<PushedSample> samples = SplitIntoPictures(f.es, period, true);
  DropSequenceHeaders(samples, 0);
  for (DWORD extra : {0u, 1u, 4096u}) {
    CMediaType type = MpegInputType(f.seq, false, period);
    reinterpret_cast<MPEG1VIDEOINFO*>(type.Format())->cbSequenceHeader += extra;
    DecodeGraph g;
    ASSERT_EQ(S_OK, g.Build(type, samples, MEDIASUBTYPE_I420)) << extra;
    ASSERT_TRUE(g.PlayToEnd()) << extra;
    if (extra == 0)
      EXPECT_EQ(g.sinkObject->Pictures().size(), f.yuv.size() / f.FrameBytes()) << "the type's header serves";
    else
      EXPECT_EQ(g.sinkObject->Pictures().size(), 0u) << extra;
  }
}

// A stream whose type carries no sequence header and that sends its own only once: a
// discontinuity (a seek) keeps the sequence, and the pictures come back at the next I picture.
TEST(MpegVideoDecoder, ADiscontinuityKeepsASequenceTheTypeDoesNotCarry) {
  ComScope com;
  Fixture f("mpeg1_352x240");
  ASSERT_FALSE(f.es.empty());
  const REFERENCE_TIME period = 333666;
  std::vector<PushedSample> samples = SplitIntoPictures(f.es, period, true);
  DropSequenceHeaders(samples, 1);  // every one but the first
  const size_t seek = samples.size() / 2 + 1;
  samples[seek].discontinuity = true;
  SequenceHeader bare = f.seq;
  bare.bytes.clear();
  DecodeGraph g;
  ASSERT_EQ(S_OK, g.Build(MpegInputType(bare, false, period), samples, MEDIASUBTYPE_I420));
  ASSERT_TRUE(g.PlayToEnd());
  std::vector<RecordedPicture> pictures = g.sinkObject->Pictures();
  size_t after = 0;
  for (const RecordedPicture& p : pictures) after += p.start > samples[seek].start;
  EXPECT_GT(after, 0u) << "pictures after the discontinuity";
  ExpectPicturesMatchTheirTimes(pictures, f, period);
}

TEST(MpegVideoDecoder, FilmTimesInANtscStreamGiveFilmFrames) {
  ComScope com;
  Fixture f("mpeg1_352x240");
  ASSERT_FALSE(f.es.empty());
  const REFERENCE_TIME film = 417083;
  DecodeGraph g;
  ASSERT_EQ(S_OK, g.Build(MpegInputType(f.seq, false, film), SplitIntoPictures(f.es, film, true), MEDIASUBTYPE_I420));
  ASSERT_TRUE(g.PlayToEnd());
  std::vector<RecordedPicture> pictures = g.sinkObject->Pictures();
  ASSERT_EQ(pictures.size(), f.yuv.size() / f.FrameBytes());
  EXPECT_EQ(pictures[0].stop - pictures[0].start, 333666);  // the sequence's own period
  for (size_t i = 1; i < pictures.size(); ++i) {
    EXPECT_EQ(pictures[i].start, REFERENCE_TIME(i) * film);
    EXPECT_EQ(pictures[i].stop - pictures[i].start, film) << i;
  }
}

// The twelve YV12 pictures of a fixture of two sequences, six pictures each, the first 720 wide.
void PlayTwoSequences(const char* name, DecodeGraph& g, std::vector<RecordedPicture>& pictures) {
  Fixture f(name);
  ASSERT_EQ(f.seq.width, 720);
  ASSERT_EQ(S_OK, g.Build(MpegInputType(f.seq, true, 400000), SplitIntoPictures(f.es, 400000, false),
                          MEDIASUBTYPE_YV12));
  ASSERT_TRUE(g.PlayToEnd());
  pictures = g.sinkObject->Pictures();
  ASSERT_EQ(pictures.size(), 12u);
}

TEST(MpegVideoDecoder, ASmallerPictureReconnectsTheOutputAndSaysSo) {
  ComScope com;
  DecodeGraph g;
  std::vector<RecordedPicture> pictures;
  PlayTwoSequences("mpeg2_sizechange", g, pictures);
  if (HasFatalFailure()) return;
  EXPECT_EQ(g.sinkObject->reconnections, 1);
  for (size_t i = 0; i < pictures.size(); ++i) {
    const bool small = i >= 6;
    EXPECT_EQ(pictures[i].header.biWidth, small ? 352 : 720) << i;
    EXPECT_EQ(std::abs(pictures[i].header.biHeight), small ? 240 : 480) << i;
    EXPECT_EQ(pictures[i].bytes.size(), small ? 352u * 240 * 3 / 2 : 720u * 480 * 3 / 2) << i;
  }
  CComPtr<IMediaEvent> events;  // mingw-w64 declares no uuidof for IMediaEvent
  ASSERT_EQ(S_OK, g.graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events)));
  long code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  bool sizeChanged = false;
  while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
    if (code == EC_VIDEO_SIZE_CHANGED) sizeChanged = p1 == MAKELPARAM(352, 240);
    events->FreeEventParams(code, p1, p2);
  }
  EXPECT_TRUE(sizeChanged);
}

// 720 then 704 wide at 576 lines: the output keeps its 720-wide buffers (no reconnection), and
// the 16 columns the narrower pictures leave are black, not the wider pictures' last columns.
TEST(MpegVideoDecoder, ANarrowerPictureOfTheSameHeightLeavesBlackColumns) {
  ComScope com;
  DecodeGraph g;
  std::vector<RecordedPicture> pictures;
  PlayTwoSequences("mpeg2_widthshrink", g, pictures);
  if (HasFatalFailure()) return;
  EXPECT_EQ(g.sinkObject->reconnections, 0);
  for (size_t i = 6; i < pictures.size(); ++i) {
    ASSERT_EQ(pictures[i].header.biWidth, 720) << i;
    ASSERT_EQ(pictures[i].bytes.size(), 720u * 576 * 3 / 2) << i;
    int stale = 0;
    for (int row = 0; row < 576; ++row)
      for (int x = 704; x < 720; ++x) stale += pictures[i].bytes[size_t(row) * 720 + x] != 16;
    EXPECT_EQ(stale, 0) << "picture " << i;
  }
}

// Damaged pictures, damaged PES headers and cut samples, 10,000 of them through one decoder:
// it neither crashes nor hangs, and what it shows has the stream's size.
TEST(MpegVideoDecoder, TenThousandMutatedSamplesInOneRun) {
  ComScope com;
  Fixture f("mpeg1_352x240");
  ASSERT_FALSE(f.es.empty());
  std::vector<PushedSample> clean = SplitIntoPictures(f.es, 333666, true), samples;
  unsigned seed = 2026;
  auto next = [&seed] { return seed = seed * 1103515245 + 12345, seed >> 8; };
  while (samples.size() < static_cast<size_t>(mutation::Runs(10000))) {
    for (const PushedSample& original : clean) {
      PushedSample s = original;
      if (next() % 2) s.bytes = InPesPacket(s);
      switch (next() % 4) {
        case 0: for (int i = 0; i < 4; ++i) s.bytes[next() % s.bytes.size()] = uint8_t(next()); break;
        case 1: s.bytes.resize(next() % s.bytes.size() + 1); break;
        case 2: s.bytes[next() % std::min<size_t>(s.bytes.size(), 16)] = uint8_t(next()); break;
        default: break;
      }
      s.discontinuity = next() % 50 == 0;
      samples.push_back(std::move(s));
    }
  }
  DecodeGraph g;
  CMediaType type = MpegInputType(f.seq, true, 333666);
  ASSERT_EQ(S_OK, g.Build(type, samples, MEDIASUBTYPE_YV12));
  g.sinkObject->keepBytes = false;
  ASSERT_TRUE(g.PlayToEnd());
  std::vector<RecordedPicture> pictures = g.sinkObject->Pictures();
  EXPECT_GT(pictures.size(), 100u);
  for (const RecordedPicture& p : pictures) {
    ASSERT_LE(p.header.biWidth, 4095);
    ASSERT_LE(std::abs(p.header.biHeight), 4095);
  }
}

// The first sequence header of an MPEG-2 stream and its extension rewritten to a width of 8200,
// beyond what the decoder keeps planes for.
void WidenFirstSequence(std::vector<uint8_t>& bytes) {
  size_t header = 0;
  while (!IsStartCode(bytes, header, 0xB3)) ++header;
  size_t extension = header;
  while (!IsStartCode(bytes, extension, 0xB5)) ++extension;
  bytes[header + 4] = 0x00;                                         // horizontal_size: 0x008 ...
  bytes[header + 5] = uint8_t(0x80 | (bytes[header + 5] & 0x0F));
  bytes[extension + 5] |= 0x01;                                     // ... with extension 2: 8200
  bytes[extension + 6] &= 0x7F;
}

TEST(MpegVideoDecoder, ASequenceBeyondTheSizeCapIsPassedOverAndTheNextOnePlays) {
  ComScope com;
  Fixture f("mpeg2_720x576i");
  ASSERT_FALSE(f.es.empty());
  std::vector<PushedSample> samples = SplitIntoPictures(f.es, 400000, true);
  const size_t total = samples.size();
  WidenFirstSequence(samples[0].bytes);
  DecodeGraph g;
  ASSERT_EQ(S_OK, g.Build(MpegInputType(f.seq, true, 400000), samples, MEDIASUBTYPE_YV12));
  ASSERT_TRUE(g.PlayToEnd());
  std::vector<RecordedPicture> pictures = g.sinkObject->Pictures();
  EXPECT_GT(pictures.size(), 0u) << "the second GOP's sequence header starts the pictures again";
  EXPECT_LT(pictures.size(), total);
  for (const RecordedPicture& p : pictures) EXPECT_EQ(p.header.biWidth, 720);
  EXPECT_EQ(g.sinkObject->reconnections, 0);
}

// A delivery that fails leaves libmpeg2 in the middle of a sample that the upstream filter then
// takes back: the samples here end against guard pages, and the big one's pages go as it returns.
TEST(MpegVideoDecoder, AFailedDeliveryLeavesNothingPointingIntoTheSample) {
  ComScope com;
  Fixture f("mpeg2_720x576i");
  ASSERT_GT(f.es.size(), size_t(CSampleFeeder::kArena));  // a sample of its own pages
  HRESULT created = S_OK;
  CComPtr<IBaseFilter> decoder(static_cast<IBaseFilter*>(new CMpegVideoDecoderFilter(nullptr, &created)));
  ASSERT_EQ(S_OK, created);
  CGuardedFeedGraph graph(MpegInputType(f.seq, true, 400000), MEDIATYPE_Video);
  ASSERT_EQ(S_OK, graph.Connect(decoder));
  ASSERT_EQ(S_OK, graph.Run());
  // The renderer alone stops: the decoder's output buffers are gone, every delivery fails.
  ASSERT_EQ(S_OK, static_cast<IBaseFilter*>(&graph.Sink())->Stop());
  EXPECT_TRUE(FAILED(graph.Push(f.es.data(), f.es.size(), true, true, 0)));
  const size_t tail = 64;
  graph.Push(f.es.data() + f.es.size() - tail, tail, false, false, 0);
  EXPECT_EQ(graph.Sink().Count(), 0);
}

// The renderer's samples carry a type too narrow for the pictures: none can be written, so none
// may be delivered as a picture, and the graph hears that the stream failed rather than ended.
TEST(MpegVideoDecoder, ASampleThePictureDoesNotFitIsNotDeliveredAndTheStreamAborts) {
  ComScope com;
  Fixture f("mpeg1_352x240");
  ASSERT_FALSE(f.es.empty());
  const REFERENCE_TIME period = 333666;
  CMediaType narrow;
  narrow.SetType(&MEDIATYPE_Video);
  narrow.SetSubtype(&MEDIASUBTYPE_I420);
  narrow.SetFormatType(&FORMAT_VideoInfo2);
  VIDEOINFOHEADER2 vih = {};
  vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih.bmiHeader.biWidth = 16;
  vih.bmiHeader.biHeight = 16;
  vih.bmiHeader.biPlanes = 1;
  vih.bmiHeader.biBitCount = 12;
  vih.bmiHeader.biCompression = MEDIASUBTYPE_I420.Data1;
  vih.bmiHeader.biSizeImage = 16 * 16 * 3 / 2;
  narrow.SetFormat(reinterpret_cast<BYTE*>(&vih), sizeof(vih));
  DecodeGraph g;
  g.carriedType = &narrow;
  ASSERT_EQ(S_OK, g.Build(MpegInputType(f.seq, false, period), SplitIntoPictures(f.es, period, true),
                          MEDIASUBTYPE_I420));
  CComQIPtr<IMediaControl> control(g.graph);
  ASSERT_EQ(S_OK, control->Run());
  CComPtr<IMediaEvent> events;  // mingw-w64 declares no uuidof for IMediaEvent
  ASSERT_EQ(S_OK, g.graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events)));
  long code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  bool aborted = false;
  // Wine's GetEvent may come back before its timeout with nothing: wait to a deadline instead.
  const DWORD deadline = ::GetTickCount() + 30000;
  while (!aborted && LONG(deadline - ::GetTickCount()) > 0) {
    if (events->GetEvent(&code, &p1, &p2, 1000) != S_OK) continue;
    aborted = code == EC_ERRORABORT;
    events->FreeEventParams(code, p1, p2);
  }
  control->Stop();
  EXPECT_TRUE(aborted);
  EXPECT_EQ(g.sinkObject->Pictures().size(), 0u);
}

// A source of one synthetic sub-picture unit from time 0, about 11 minutes long, connected to
// the decoder's "SubPicture"; that pin's properties, null when it does not connect.
CComPtr<IKsPropertySet> ConnectUnitFrom0(DecodeGraph& g) {
  CMediaType unitType(&MEDIATYPE_MPEG2_PES);
  unitType.SetSubtype(&MEDIASUBTYPE_DVD_SUBPICTURE);
  PushedSample unit;
  unit.bytes = SyntheticUnit(false, 60000);
  unit.timed = true;
  CComPtr<IBaseFilter> units = static_cast<IBaseFilter*>(new CMpegTestSource(unitType, {unit}));
  g.graph->AddFilter(units, L"units");
  CComPtr<IPin> unitsOut, subPicture;
  CComPtr<IKsPropertySet> properties;
  units->FindPin(L"Out", &unitsOut);
  if (FAILED(g.decoder->FindPin(L"SubPicture", &subPicture)) ||
      FAILED(g.graph->ConnectDirect(unitsOut, subPicture, nullptr)))
    return properties;
  subPicture->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&properties));
  return properties;
}

// The stream has ended and the graph is paused: a highlight that changes the unit on screen must
// not wait in the paused renderer for Run or Stop (the caller is the UI thread, as a rule).
TEST(MpegVideoDecoder, AHighlightWhilePausedDoesNotWaitForThePausedRenderer) {
  ComScope com;
  Fixture f("mpeg1_352x240");
  ASSERT_FALSE(f.es.empty());
  const REFERENCE_TIME period = 333666;
  DecodeGraph g;
  ASSERT_EQ(S_OK, g.Build(MpegInputType(f.seq, false, period), SplitIntoPictures(f.es, period, true),
                          MEDIASUBTYPE_I420));
  g.sinkObject->holdWhilePaused = true;
  CComPtr<IKsPropertySet> properties = ConnectUnitFrom0(g);
  ASSERT_TRUE(properties);
  CComQIPtr<IMediaControl> control(g.graph);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(g.sinkObject->WaitEnd());
  ASSERT_TRUE(SUCCEEDED(control->Pause()));
  const size_t shown = g.sinkObject->Pictures().size();
  AM_PROPERTY_SPHLI hli = {};
  hli.HLISS = 1;
  hli.StartPTM = 0;  // the unit's start
  hli.StopX = 8;
  hli.StopY = 2;
  CAMEvent returned(TRUE);
  std::thread caller([&] {
    properties->Set(AM_KSPROPSETID_DvdSubPic, AM_PROPERTY_DVDSUBPIC_HLI, nullptr, 0, &hli, sizeof(hli));
    returned.Set();
  });
  const bool inTime = returned.Wait(10000) != FALSE;
  control->Stop();  // lets a delivery the renderer holds go
  caller.join();
  EXPECT_TRUE(inTime);
  EXPECT_EQ(g.sinkObject->Pictures().size(), shown);
}

// A unit that arrives on "SubPicture" before the pictures it covers is drawn on each of them.
TEST(MpegVideoDecoder, ASubPictureUnitIsDrawnOverThePicturesItCovers) {
  ComScope com;
  Fixture f("corpus_mpeg");
  if (f.es.empty()) GTEST_SKIP() << "no corpus";
  DecodeGraph g;
  ASSERT_EQ(S_OK, g.Build(MpegInputType(f.seq, true, 400000), SplitIntoPictures(f.es, 400000, true),
                          MEDIASUBTYPE_I420));
  g.sourceObject->Stream()->CloseGate();  // the pictures wait until the unit is in
  CComPtr<IKsPropertySet> properties = ConnectUnitFrom0(g);
  ASSERT_TRUE(properties);
  uint8_t palette[64] = {};
  const uint8_t grey[4] = {235, 50, 100};  // entries 1, 2, 3
  for (int i = 0; i < 3; ++i) {
    palette[4 * (i + 1) + 1] = grey[i];
    palette[4 * (i + 1) + 2] = palette[4 * (i + 1) + 3] = 128;
  }
  ASSERT_EQ(S_OK, properties->Set(AM_KSPROPSETID_DvdSubPic, 0, nullptr, 0, palette, sizeof(palette)));

  CComPtr<IMediaControl> control;
  ASSERT_EQ(S_OK, g.graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)));
  ASSERT_TRUE(SUCCEEDED(control->Pause()));
  auto* pin = static_cast<CDvdSubPictureInputPin*>(g.decoderObject->GetPin(2));
  for (int i = 0; i < 500 && !pin->HasSubPicture(0); ++i) ::Sleep(10);
  ASSERT_TRUE(pin->HasSubPicture(0));
  g.sourceObject->Stream()->OpenGate();
  ASSERT_TRUE(g.PlayToEnd());

  std::vector<RecordedPicture> pictures = g.sinkObject->Pictures();
  ASSERT_EQ(pictures.size(), f.yuv.size() / f.FrameBytes());
  const int width = f.seq.width;
  for (size_t i = 0; i < pictures.size(); ++i) {
    ReferencePicture ref = Reference(f.yuv, i, width, f.seq.height, false);
    auto drawn = [](int y, int paletteY) { return y - (((y - paletteY) * 15) >> 4); };
    for (int x = 0; x < 10; ++x) {
      const int top = ref.y[x], second = ref.y[width + x];
      const int wantTop = x == 0 ? drawn(top, 235) : x < 8 ? drawn(top, 100) : top;
      const int wantSecond = x < 8 ? drawn(second, 50) : second;
      EXPECT_NEAR(pictures[i].bytes[x], wantTop, 1) << "picture " << i << " x " << x;
      EXPECT_NEAR(pictures[i].bytes[width + x], wantSecond, 1) << "picture " << i << " x " << x;
    }
  }
}

TEST(MpegVideoDecoder, SubPicturePropertiesCheckTheirBuffers) {
  ComScope com;
  HRESULT hr = S_OK;
  CComPtr<IBaseFilter> decoder = static_cast<IBaseFilter*>(new CMpegVideoDecoderFilter(nullptr, &hr));
  ASSERT_EQ(S_OK, hr);
  CComPtr<IPin> pin;
  ASSERT_EQ(S_OK, decoder->FindPin(L"SubPicture", &pin));
  CComPtr<IKsPropertySet> properties;
  ASSERT_EQ(S_OK, pin->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&properties)));
  // Each property's data ends against a page with nothing behind it: a read past its length faults.
  struct Case {
    DWORD id, length;
    HRESULT expected;
  } cases[] = {
      {0, 64, S_OK}, {0, 63, E_INVALIDARG}, {1, 24, S_OK}, {1, 23, E_INVALIDARG}, {1, 0, E_INVALIDARG},
      {2, 4, S_OK},  {2, 3, E_INVALIDARG},  {3, 4, E_PROP_ID_UNSUPPORTED},
  };
  for (const Case& c : cases) {
    CGuardedBuffer data{std::string(c.length, '\0')};
    EXPECT_EQ(properties->Set(AM_KSPROPSETID_DvdSubPic, c.id, nullptr, 0, data.Data(), c.length), c.expected)
        << c.id << " " << c.length;
  }
  EXPECT_EQ(properties->Set(AM_KSPROPSETID_DvdSubPic, 0, nullptr, 0, nullptr, 64), E_POINTER);
  CGuardedBuffer palette{std::string(64, '\0')};
  EXPECT_EQ(properties->Set(AM_KSPROPSETID_DvdSubPic, 0, nullptr, 0, palette.Data(), 64), S_OK);
  DWORD returned = 0, support = 0;
  EXPECT_EQ(properties->Get(AM_KSPROPSETID_DvdSubPic, 0, nullptr, 0, palette.Data(), 64, &returned),
            E_PROP_ID_UNSUPPORTED);
  EXPECT_EQ(properties->QuerySupported(AM_KSPROPSETID_DvdSubPic, 1, &support), S_OK);
  EXPECT_EQ(support, DWORD(KSPROPERTY_SUPPORT_SET));
  EXPECT_EQ(properties->QuerySupported(AM_KSPROPSETID_DvdSubPic, 7, &support), E_PROP_ID_UNSUPPORTED);
  EXPECT_EQ(properties->QuerySupported(GUID_NULL, 1, &support), E_PROP_SET_UNSUPPORTED);
}

TEST(MpegVideoDecoder, PinsAndCaptionType) {
  ComScope com;
  HRESULT hr = S_OK;
  CMpegVideoDecoderFilter* filter = new CMpegVideoDecoderFilter(nullptr, &hr);
  CComPtr<IBaseFilter> decoder = static_cast<IBaseFilter*>(filter);
  ASSERT_EQ(filter->GetPinCount(), 4);
  const wchar_t* names[] = {L"Video", L"Output", L"SubPicture", L"~CC"};
  for (int i = 0; i < 4; ++i) {
    PIN_INFO info;
    ASSERT_EQ(S_OK, filter->GetPin(i)->QueryPinInfo(&info));
    EXPECT_STREQ(info.achName, names[i]);
    info.pFilter->Release();
  }
  EXPECT_EQ(filter->GetPin(4), nullptr);
  CBasePin* captions = filter->GetPin(3);
  CMediaType type;
  ASSERT_EQ(S_OK, captions->GetMediaType(0, &type));
  EXPECT_EQ(*type.Type(), MEDIATYPE_AUXLine21Data);
  EXPECT_EQ(*type.Subtype(), MEDIASUBTYPE_Line21_GOPPacket);
  EXPECT_EQ(captions->GetMediaType(1, &type), VFW_S_NO_MORE_ITEMS);
  EXPECT_EQ(captions->GetMediaType(-1, &type), E_INVALIDARG);
}

}  // namespace
