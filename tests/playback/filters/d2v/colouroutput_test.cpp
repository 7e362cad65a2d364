// The output stage's kernels on small planes whose every output value can be worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "playback/filters/d2v/colouroutput.h"

namespace {

// A chroma plane of `lines` lines of 8 samples, line j holding `value(j)` everywhere.
template <typename F>
std::vector<uint8_t> Lines(int lines, F value) {
  // The 64 spare bytes keep a read slightly past the last line inside the buffer.
  std::vector<uint8_t> plane(8 * lines + 64);
  for (int j = 0; j < lines; ++j) std::fill_n(&plane[8 * j], 8, static_cast<uint8_t>(value(j)));
  return plane;
}

TEST(ChromaUpsampling, ProgressiveLinesWeighThreeToOne) {
  auto in = Lines(8, [](int j) { return 10 * (j + 1); });
  std::vector<uint8_t> out(8 * 16 + 64);
  d2v::UpsampleChroma420To422({in.data(), 8}, out.data(), 8, 8, 8, true);
  // Each inner value is three parts of the nearer input line and one of the next, rounded: (3 * 10
  // + 20 + 2) >> 2 = 13, then (10 + 3 * 20 + 2) >> 2 = 18. The first and last lines have no outer
  // neighbour and copy theirs, 10 and 80.
  const int expected[16] = {10, 13, 18, 23, 28, 33, 38, 43, 48, 53, 58, 63, 68, 73, 78, 80};
  for (int line = 0; line < 16; ++line)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(out[8 * line + x], expected[line]) << line;
}

TEST(ChromaUpsampling, InterlacedLinesStayInTheirField) {
  // Top-field lines 0, 40, 80, ...; bottom-field lines 200, 160, 120, ...
  auto in = Lines(8, [](int j) { return j % 2 ? 200 - 40 * (j / 2) : 40 * (j / 2); });
  std::vector<uint8_t> out(8 * 16 + 64);
  d2v::UpsampleChroma420To422({in.data(), 8}, out.data(), 8, 8, 8, false);
  auto v = [&](int j) { return int(in[8 * j]); };
  std::vector<int> expected = {v(0), (3 * v(0) + 5 * v(1) + 4) >> 3, (5 * v(0) + 3 * v(2) + 4) >> 3,
                               (7 * v(1) + v(3) + 4) >> 3};
  for (int k = 1; k <= 2; ++k) {
    expected.push_back((v(2 * k - 2) + 7 * v(2 * k) + 4) >> 3);
    expected.push_back((3 * v(2 * k - 1) + 5 * v(2 * k + 1) + 4) >> 3);
    expected.push_back((5 * v(2 * k) + 3 * v(2 * k + 2) + 4) >> 3);
    expected.push_back((7 * v(2 * k + 1) + v(2 * k + 3) + 4) >> 3);
  }
  // The last group: the third line copies, the fourth leans on the line above.
  expected.push_back((v(4) + 7 * v(6) + 4) >> 3);
  expected.push_back((3 * v(5) + 5 * v(7) + 4) >> 3);
  expected.push_back(v(6));
  expected.push_back((v(6) + 7 * v(7) + 4) >> 3);
  for (int line = 0; line < 16; ++line) EXPECT_EQ(out[8 * line], expected[line]) << line;
}

TEST(LuminanceFilter, OffsetSixteenAddsSixteenAndSaturates) {
  std::vector<uint8_t> in(24 * 2), out(24 * 2, 0);
  // The ramp reaches 252 at index 42 and then wraps to 2. Only indices 40 to 42, in the second
  // row, are high enough for adding 16 to saturate.
  for (int i = 0; i < 48; ++i) in[i] = static_cast<uint8_t>(i * 6);
  d2v::FilterLuminance({in.data(), 24}, out.data(), 24, 21, 2, 128, 16);  // 21: a scalar tail too
  for (int r = 0; r < 2; ++r)
    for (int x = 0; x < 21; ++x) EXPECT_EQ(out[24 * r + x], std::min(255, in[24 * r + x] + 16)) << x;
  EXPECT_EQ(out[21], 0);                                                   // nothing beyond the width
  // Both clamps are reached: the first sample, 0, would give -10, and the last, 138, would give
  // 266.
  d2v::FilterLuminance({in.data(), 24}, out.data(), 24, 24, 1, 256, -10);  // gain 2, offset -10
  for (int x = 0; x < 24; ++x) EXPECT_EQ(out[x], std::clamp(2 * in[x] - 10, 0, 255)) << x;
}

TEST(Yuy2Packing, InterleavesLumaWithTheChromaOfEachPair) {
  const int width = 22;  // one block of 16 and a tail
  // The output starts as 0xEE, a value no expected sample has, so a write past the 44 bytes of the
  // line would show.
  std::vector<uint8_t> y(32), u(16), v(16), out(2 * width + 8, 0xEE);
  for (int i = 0; i < 32; ++i) y[i] = static_cast<uint8_t>(i);
  for (int i = 0; i < 16; ++i) u[i] = static_cast<uint8_t>(100 + i), v[i] = static_cast<uint8_t>(200 + i);
  d2v::PackYuy2({y.data(), 32}, {u.data(), 16}, {v.data(), 16}, out.data(), 2 * width, width, 1);
  // Each pair of pixels takes four bytes, Y U Y V, and shares one chroma sample. The last pair, x
  // = 20, is 20, 110, 21, 210 at bytes 40 to 43.
  for (int x = 0; x < width; x += 2) {
    EXPECT_EQ(out[2 * x], x);
    EXPECT_EQ(out[2 * x + 1], 100 + x / 2);
    EXPECT_EQ(out[2 * x + 2], x + 1);
    EXPECT_EQ(out[2 * x + 3], 200 + x / 2);
  }
  EXPECT_EQ(out[2 * width], 0xEE);  // the line ends where the width does
}

TEST(Rgb24, GreyAndPrimariesInBothRanges) {
  const uint8_t y[3] = {16, 235, 81}, cb[3] = {128, 128, 90}, cr[3] = {128, 128, 240};
  uint8_t rgb[9];
  d2v::ConvertLineToRgb24(y, cb, cr, rgb, 3, d2v::kTvRangeRgb);
  EXPECT_EQ(rgb[0], 0);
  EXPECT_EQ(rgb[2], 0);
  EXPECT_EQ(rgb[3], 255);
  EXPECT_EQ(rgb[5], 255);
  // Bytes run blue, green, red, so the third pixel's red is at 8 and its green at 7. The bounds
  // leave room for rounding.
  EXPECT_GT(rgb[8], 250);  // TV-range red
  EXPECT_LT(rgb[7], 5);
  const uint8_t line[4] = {10, 20, 30, 40};
  uint8_t doubled[8];
  d2v::UpsampleChromaLine422To444(line, doubled, 4);
  // Even outputs copy a sample and odd ones average it with the next, as 15 lies between 10 and
  // 20. The last sample has no next one and is repeated.
  const uint8_t expected[8] = {10, 15, 20, 25, 30, 35, 40, 40};
  EXPECT_TRUE(std::equal(doubled, doubled + 8, expected));
}

}  // namespace
