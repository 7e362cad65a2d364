// Each picture decoded in two halves on two threads, against the same stream decoded by one
// decoder on one thread: every displayed picture byte for byte, for ffmpeg's streams, the
// corpus's, field pictures of our own writer and streams with slices missing, cut short or
// garbled, fed in packets of several sizes and reset in the middle; and streams damaged at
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
};

Decoded DecodeAll(const std::vector<uint8_t>& stream, int halves, size_t packet, ResetAt reset) {
  Decoded decoded;
  std::unique_ptr<CHalvedMpeg2Decoder> decoder = CHalvedMpeg2Decoder::Create(halves);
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
      const size_t luma = size_t(seq->width) * seq->height, chroma = size_t(seq->chroma_width) * seq->chroma_height;
      const uint8_t* const* buf = info->display_fbuf->buf;
      p.planes.insert(p.planes.end(), buf[0], buf[0] + luma);
      p.planes.insert(p.planes.end(), buf[1], buf[1] + chroma);
      p.planes.insert(p.planes.end(), buf[2], buf[2] + chroma);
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

TEST_P(HalvedMpeg2Decoder, ShowsEveryPictureAsOneDecoderDoes) {
  const HalvingCase& c = GetParam();
  const std::vector<uint8_t> stream = ReadFile(std::string(MPEG_FIXTURES) + "/" + c.stream + ".es");
  if (stream.empty() && std::string(c.stream) == "corpus_mpeg") GTEST_SKIP() << "no corpus";
  ASSERT_FALSE(stream.empty());
  const Decoded whole = DecodeAll(stream, 1, c.packet, c.reset);
  const Decoded halved = DecodeAll(stream, 2, c.packet, c.reset);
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
    EXPECT_TRUE(differs.first == a.planes.end())
        << "picture " << i << " of " << a.width << "x" << a.height << " differs first at byte "
        << (differs.first - a.planes.begin());
  }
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
                      HalvingCase{"mpeg2_720x480fields", 1000, {}}, HalvingCase{"mpeg2_sizechange", 2048, {}},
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

// Damage anywhere (headers too) changes where the stops fall for both decoders alike, since they
// come from the headers alone: both ways show the same pictures with the same flags and times,
// and neither thread hangs or parts from the other.
TEST(HalvedMpeg2DecoderDamage, DamagedStreamsGiveTheSamePicturesBothWays) {
  std::vector<std::string> seeds;
  for (const char* name : {"mpeg2_720x576i", "mpeg2_720x576fields", "mpeg1_352x240"}) {
    const std::vector<uint8_t> stream = ReadFile(std::string(MPEG_FIXTURES) + "/" + name + ".es");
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
