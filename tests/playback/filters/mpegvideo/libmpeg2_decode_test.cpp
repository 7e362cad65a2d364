// libmpeg2 as the build makes it (cross-built, MMXEXT): every picture of ffmpeg's streams and of
// the corpus's program stream, against ffmpeg's own decode.
#include "playback/filters/mpegvideo/libmpeg2decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> luma;
};

// Feeds the stream in chunks, then the sequence end code, collecting each displayed picture.
std::vector<Picture> DecodeAll(const std::vector<uint8_t>& stream) {
  std::vector<Picture> pictures;
  Mpeg2DecoderPtr decoder = CreateMpeg2Decoder();
  if (!decoder) return pictures;
  const mpeg2_info_t* info = mpeg2_info(decoder.get());
  const size_t chunk = 4096;
  size_t fed = 0;
  bool ended = false;
  for (;;) {
    mpeg2_state_t state = mpeg2_parse(decoder.get());
    if (state == STATE_BUFFER) {
      if (fed < stream.size()) {
        size_t n = std::min(chunk, stream.size() - fed);
        mpeg2_buffer(decoder.get(), const_cast<uint8_t*>(&stream[fed]), const_cast<uint8_t*>(&stream[fed + n]));
        fed += n;
      } else if (!ended) {
        ended = true;
        mpeg2_buffer(decoder.get(), const_cast<uint8_t*>(kMpegSequenceEndCode),
                     const_cast<uint8_t*>(kMpegSequenceEndCode + 4));
      } else {
        return pictures;
      }
    } else if ((state == STATE_SLICE || state == STATE_END || state == STATE_INVALID_END) && info->display_fbuf) {
      const mpeg2_sequence_t* seq = info->sequence;
      Picture p;
      p.width = int(seq->picture_width);
      p.height = int(seq->picture_height);
      for (int row = 0; row < p.height; ++row) {
        const uint8_t* line = info->display_fbuf->buf[0] + size_t(row) * seq->width;
        p.luma.insert(p.luma.end(), line, line + p.width);
      }
      pictures.push_back(std::move(p));
    }
  }
}

double LumaPsnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double sum = 0;
  for (size_t i = 0; i < n; ++i) sum += double(int(a[i]) - int(b[i])) * double(int(a[i]) - int(b[i]));
  if (sum == 0) return INFINITY;
  return 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

class Libmpeg2Decode : public ::testing::TestWithParam<const char*> {};

TEST_P(Libmpeg2Decode, EveryPictureWithin60DbOfFfmpeg) {
  const std::string base = std::string(MPEG_FIXTURES) + "/" + GetParam();
  std::vector<uint8_t> stream = ReadFile(base + ".es");
  std::vector<uint8_t> reference = ReadFile(base + ".yuv");
  if (stream.empty() && std::string(GetParam()) == "corpus_mpeg") GTEST_SKIP() << "no corpus";
  ASSERT_FALSE(stream.empty());
  std::vector<Picture> pictures = DecodeAll(stream);
  ASSERT_FALSE(pictures.empty());
  const size_t frameBytes = size_t(pictures[0].width) * pictures[0].height * 3 / 2;
  ASSERT_EQ(pictures.size(), reference.size() / frameBytes) << "pictures decoded against ffmpeg's";
  for (size_t i = 0; i < pictures.size(); ++i) {
    const Picture& p = pictures[i];
    ASSERT_EQ(p.luma.size(), size_t(pictures[0].width) * pictures[0].height);
    double psnr = LumaPsnr(p.luma.data(), &reference[i * frameBytes], p.luma.size());
    EXPECT_GE(psnr, 60.0) << "picture " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, Libmpeg2Decode,
                         ::testing::Values("mpeg1_352x240", "mpeg2_720x576i", "mpeg2_1920x1080", "corpus_mpeg"));

}  // namespace
