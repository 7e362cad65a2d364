// Each picture decoded in two halves on two threads, against the same stream decoded by one
// decoder on one thread: every displayed picture byte for byte, for ffmpeg's streams, the
// corpus's, field pictures of our own writer (some with slices that run on into the next row) and
// streams with slices missing, cut short or garbled, fed in packets of several sizes and reset in
// the middle, and with the halves meeting at rows all down the picture; and streams damaged at
// random, which both ways get through alike.
#include "playback/filters/mpegvideo/halvedmpeg2decoder.h"

#include "tests/support/filebytes.h"
#include "tests/support/mutationdriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
  const std::string bytes = FileBytes(path);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

struct Picture {
  unsigned width = 0, height = 0;
  uint32_t flags = 0, tag = 0;
  std::vector<uint8_t> planes;  // the whole coded frame: Y, U, V
};

// Where a decode is reset (partially, the sequence kept): after the n-th picture shown (at the
// stop that showed it) or before the n-th packet; -1 for never.
struct ResetAt {
  int picture = -1, packet = -1;
};

struct Decoded {
  std::vector<Picture> pictures;
  bool halvedToTheEnd = false;
  // The pictures whose planes changed while they were shown, the worker let rest meanwhile.
  std::vector<size_t> changedWhileShown;
};

// The planes of the picture shown at this stop, appended.
void AppendShownPlanes(const mpeg2_info_t* info, std::vector<uint8_t>* planes) {
  const mpeg2_sequence_t* seq = info->sequence;
  const size_t luma = size_t(seq->width) * seq->height, chroma = size_t(seq->chroma_width) * seq->chroma_height;
  const uint8_t* const* buf = info->display_fbuf->buf;
  planes->insert(planes->end(), buf[0], buf[0] + luma);
  planes->insert(planes->end(), buf[1], buf[1] + chroma);
  planes->insert(planes->end(), buf[2], buf[2] + chroma);
}

// `whileShown`: at each picture shown, the worker goes as far as it may before the picture is read
// again, as a filter's delivery gives it time to.
Decoded DecodeAll(const std::vector<uint8_t>& stream, int halves, size_t packet, ResetAt reset,
                  int upperShare = CHalvedMpeg2Decoder::kShareOfTheBytes, bool whileShown = false) {
  Decoded decoded;
  std::unique_ptr<CHalvedMpeg2Decoder> decoder = CHalvedMpeg2Decoder::Create(halves, upperShare);
  if (!decoder) return decoded;
  const mpeg2_info_t* info = decoder->Info();
  size_t fed = 0;
  int packets = 0;
  bool ended = false;
  for (;;) {
    const mpeg2_state_t state = decoder->Parse();
    if (state == STATE_BUFFER) {
      if (packets == reset.packet) decoder->Reset(false);
      if (fed < stream.size()) {
        const size_t n = std::min(packet, stream.size() - fed);
        decoder->TagPicture(uint32_t(++packets));
        decoder->Buffer(&stream[fed], &stream[fed + n]);
        fed += n;
      } else if (!ended) {
        ended = true;
        decoder->Buffer(kMpegSequenceEndCode, kMpegSequenceEndCode + 4);
      } else {
        decoded.halvedToTheEnd = decoder->Halved();
        return decoded;
      }
    } else if ((state == STATE_SLICE || state == STATE_END || state == STATE_INVALID_END) && info->display_fbuf) {
      const mpeg2_sequence_t* seq = info->sequence;
      Picture p;
      p.width = seq->width;
      p.height = seq->height;
      p.flags = info->display_picture->flags;
      p.tag = info->display_picture->tag;
      AppendShownPlanes(info, &p.planes);
      if (whileShown) {
        decoder->WaitForWorkerToRest();
        std::vector<uint8_t> again;
        AppendShownPlanes(info, &again);
        if (again != p.planes) decoded.changedWhileShown.push_back(decoded.pictures.size());
      }
      decoded.pictures.push_back(std::move(p));
      if (int(decoded.pictures.size()) == reset.picture) decoder->Reset(false);
    }
  }
}

struct HalvingCase {
  const char* stream;
  size_t packet;
  ResetAt reset;
};

std::string CaseName(const ::testing::TestParamInfo<HalvingCase>& info) {
  std::string name = std::string(info.param.stream) + "_" + std::to_string(info.param.packet);
  if (info.param.reset.picture >= 0) name += "_resetafterpicture" + std::to_string(info.param.reset.picture);
  if (info.param.reset.packet >= 0) name += "_resetbeforepacket" + std::to_string(info.param.reset.packet);
  return name;
}

class HalvedMpeg2Decoder : public ::testing::TestWithParam<HalvingCase> {};

std::vector<uint8_t> FixtureStream(const char* name) {
  return ReadFile(std::string(MPEG_FIXTURES) + "/" + name + ".es");
}

// The line of the picture (in luma lines) that holds byte `offset` of its planes.
size_t LineOf(const Picture& p, size_t offset) {
  const size_t luma = size_t(p.width) * p.height;
  if (offset < luma) return offset / p.width;
  const size_t chroma = (p.planes.size() - luma) / 2;
  return ((offset - luma) % chroma) * p.height / chroma;
}

// Every picture the halved decoder showed, as the whole one showed it: size, flags, time tag and
// all three planes byte for byte.
void ExpectSamePictures(const Decoded& whole, const Decoded& halved) {
  ASSERT_FALSE(whole.pictures.empty());
  EXPECT_TRUE(halved.halvedToTheEnd) << "the two halves parted";
  ASSERT_EQ(halved.pictures.size(), whole.pictures.size());
  for (size_t i = 0; i < whole.pictures.size(); ++i) {
    const Picture &a = whole.pictures[i], &b = halved.pictures[i];
    ASSERT_EQ(b.width, a.width) << "picture " << i;
    ASSERT_EQ(b.height, a.height) << "picture " << i;
    EXPECT_EQ(b.flags, a.flags) << "picture " << i;
    EXPECT_EQ(b.tag, a.tag) << "picture " << i;
    const auto differs = std::mismatch(a.planes.begin(), a.planes.end(), b.planes.begin());
    const size_t first = size_t(differs.first - a.planes.begin());
    EXPECT_TRUE(differs.first == a.planes.end())
        << "picture " << i << " of " << a.width << "x" << a.height << " differs first at byte " << first
        << " (line " << LineOf(a, first) << ")";
  }
}

TEST_P(HalvedMpeg2Decoder, ShowsEveryPictureAsOneDecoderDoes) {
  const HalvingCase& c = GetParam();
  const std::vector<uint8_t> stream = FixtureStream(c.stream);
  if (stream.empty() && std::string(c.stream) == "corpus_mpeg") GTEST_SKIP() << "no corpus";
  ASSERT_FALSE(stream.empty());
  ExpectSamePictures(DecodeAll(stream, 1, c.packet, c.reset), DecodeAll(stream, 2, c.packet, c.reset));
}

// Packets of 2048 bytes are a DVD's; 1 MB takes most streams whole, so that the halves meet at
// every stop within one range.
INSTANTIATE_TEST_SUITE_P(
    Streams, HalvedMpeg2Decoder,
    ::testing::Values(HalvingCase{"mpeg1_352x240", 2048, {}}, HalvingCase{"mpeg1_352x240", 1 << 20, {}},
                      HalvingCase{"mpeg2_720x576i", 2048, {}}, HalvingCase{"mpeg2_720x480", 2048, {}},
                      HalvingCase{"mpeg2_1920x1080", 2048, {}}, HalvingCase{"mpeg2_1920x1080", 1 << 20, {}},
                      HalvingCase{"mpeg2_1920x1080i", 65536, {}}, HalvingCase{"mpeg2_1920x1088", 2048, {}},
                      HalvingCase{"mpeg2_64x2912", 2048, {}},
                      HalvingCase{"mpeg2_720x576fields", 2048, {}}, HalvingCase{"mpeg2_720x576fields", 1 << 20, {}},
                      HalvingCase{"mpeg2_720x480fields", 1000, {}}, HalvingCase{"mpeg2_720x576overruns", 2048, {}},
                      HalvingCase{"mpeg2_sizechange", 2048, {}},
                      HalvingCase{"mpeg2_widthshrink", 1 << 20, {}}, HalvingCase{"mpeg2_slicesmissing", 2048, {}},
                      HalvingCase{"mpeg2_slicesmissing", 1 << 20, {}}, HalvingCase{"mpeg2_slicescutshort", 2048, {}},
                      HalvingCase{"mpeg2_slicescutshort", 1 << 20, {}}, HalvingCase{"mpeg2_slicesgarbled", 2048, {}},
                      HalvingCase{"mpeg2_slicesgarbled", 1 << 20, {}}, HalvingCase{"corpus_mpeg", 2048, {}},
                      HalvingCase{"mpeg2_1920x1080", 2048, {3, -1}}, HalvingCase{"mpeg2_1920x1080", 1 << 20, {3, -1}},
                      HalvingCase{"mpeg2_1920x1080", 2048, {-1, 200}}, HalvingCase{"mpeg2_720x576fields", 2048, {4, -1}},
                      HalvingCase{"mpeg2_720x576i", 4096, {-1, 30}}, HalvingCase{"mpeg2_720x480fields", 1000, {-1, 7}},
                      HalvingCase{"mpeg2_1920x1080i", 65536, {-1, 5}}, HalvingCase{"mpeg2_720x480", 2048, {-1, 50}},
                      HalvingCase{"mpeg2_slicesgarbled", 2048, {-1, 77}}),
    CaseName);

// Wherever the halves meet, the pictures are one decoder's: the seam swept down each stream of the
// table in sixteenths of its slice rows, so that it falls just below damaged rows too (a slice cut
// short or garbled, a row whose slices are missing). The table's cases meet where the slice bytes
// say, which moves from picture to picture.
class HalvedMpeg2DecoderSeam : public ::testing::TestWithParam<const char*> {};

TEST_P(HalvedMpeg2DecoderSeam, ShowsEveryPictureAsOneDecoderDoesWhereverTheHalvesMeet) {
  const std::vector<uint8_t> stream = FixtureStream(GetParam());
  if (stream.empty() && std::string(GetParam()) == "corpus_mpeg") GTEST_SKIP() << "no corpus";
  ASSERT_FALSE(stream.empty());
  const Decoded whole = DecodeAll(stream, 1, 2048, {});
  const int sixteenth = CHalvedMpeg2Decoder::kWholeShare / 16;
  for (int share = 1; share < 16; ++share) {
    SCOPED_TRACE("the upper half's share of the rows: " + std::to_string(share) + "/16");
    ExpectSamePictures(whole, DecodeAll(stream, 2, 2048, {}, share * sixteenth));
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, HalvedMpeg2DecoderSeam,
                         ::testing::Values("mpeg1_352x240", "mpeg2_720x576i", "mpeg2_720x480", "mpeg2_1920x1080",
                                           "mpeg2_1920x1080i", "mpeg2_1920x1088", "mpeg2_64x2912",
                                           "mpeg2_720x576fields", "mpeg2_720x480fields", "mpeg2_720x576overruns",
                                           "mpeg2_sizechange",
                                           "mpeg2_widthshrink", "mpeg2_slicesmissing", "mpeg2_slicescutshort",
                                           "mpeg2_slicesgarbled", "corpus_mpeg"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// While a picture is shown, the worker goes on into the next picture's lower rows: the picture
// shown stays as it is until the caller goes on, B pictures (which share a frame) and field
// pictures too, with packets that hold a picture's start and those that cut it.
class HalvedMpeg2DecoderWhileShown : public ::testing::TestWithParam<HalvingCase> {};

TEST_P(HalvedMpeg2DecoderWhileShown, ShownPictureStaysAsItIsWhileTheWorkerGoesOn) {
  const HalvingCase& c = GetParam();
  const std::vector<uint8_t> stream = FixtureStream(c.stream);
  ASSERT_FALSE(stream.empty());
  const Decoded halved = DecodeAll(stream, 2, c.packet, c.reset, CHalvedMpeg2Decoder::kShareOfTheBytes, true);
  EXPECT_TRUE(halved.changedWhileShown.empty())
      << halved.changedWhileShown.size() << " pictures changed while shown, the first picture " << halved.changedWhileShown[0];
  ExpectSamePictures(DecodeAll(stream, 1, c.packet, c.reset), halved);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, HalvedMpeg2DecoderWhileShown,
    ::testing::Values(HalvingCase{"mpeg2_1920x1080", 1 << 20, {}}, HalvingCase{"mpeg2_1920x1080", 2048, {}},
                      HalvingCase{"mpeg2_720x480", 65536, {}}, HalvingCase{"mpeg2_720x576fields", 1 << 20, {}},
                      HalvingCase{"mpeg2_1920x1080i", 65536, {}}, HalvingCase{"mpeg2_1920x1080", 1 << 20, {5, -1}},
                      HalvingCase{"mpeg2_slicesgarbled", 1 << 20, {}}),
    CaseName);

// Damage anywhere (headers too) changes where the stops fall for both decoders alike, since they
// come from the headers alone: both ways show the same pictures with the same flags and times,
// and neither thread hangs or parts from the other.
TEST(HalvedMpeg2DecoderDamage, DamagedStreamsGiveTheSamePicturesBothWays) {
  std::vector<std::string> seeds;
  for (const char* name : {"mpeg2_720x576i", "mpeg2_720x576fields", "mpeg1_352x240"}) {
    const std::vector<uint8_t> stream = FixtureStream(name);
    ASSERT_FALSE(stream.empty()) << name;
    seeds.emplace_back(stream.begin(), std::min(stream.end(), stream.begin() + 120000));
  }
  std::mt19937 random(52);
  const int runs = mutation::Runs(500);
  int damagedRuns = 0;
  for (int run = 0; run < runs; ++run) {
    std::string bytes = seeds[run % seeds.size()];
    std::vector<size_t> startCodes;
    for (size_t i = 0; i + 3 < bytes.size(); ++i)
      if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) startCodes.push_back(i + 3);
    mutation::FlipBitsNear(bytes, startCodes, 12, 1 + mutation::Pick(random, 8), random);
    mutation::FlipBits(bytes, mutation::Pick(random, 20), random);
    if (run % 4 == 0) mutation::Truncate(bytes, random);
    const std::vector<uint8_t> stream(bytes.begin(), bytes.end());
    const size_t packet = run % 2 ? 2048 : 1 << 20;
    const Decoded whole = DecodeAll(stream, 1, packet, {});
    const Decoded halved = DecodeAll(stream, 2, packet, {});
    EXPECT_TRUE(halved.halvedToTheEnd) << "run " << run;
    ASSERT_EQ(halved.pictures.size(), whole.pictures.size()) << "run " << run;
    for (size_t i = 0; i < whole.pictures.size(); ++i) {
      ASSERT_EQ(halved.pictures[i].flags, whole.pictures[i].flags) << "run " << run << ", picture " << i;
      ASSERT_EQ(halved.pictures[i].tag, whole.pictures[i].tag) << "run " << run << ", picture " << i;
    }
    ++damagedRuns;
  }
  EXPECT_EQ(damagedRuns, runs);
}

}  // namespace
