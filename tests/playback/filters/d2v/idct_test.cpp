// The inverse transforms against the IEEE 1180 accuracy test: 10,000 random blocks for each
// input range and sign, compared with a double-precision transform of the test's own. The limits
// are the standard's; the figures are printed for every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <array>
#include <vector>

#include "playback/filters/d2v/idct.h"

namespace {

const double kPi = 3.14159265358979323846;

// The standard's pseudo-random generator: uniform integers in -low..high.
class Ieee1180Random {
public:
  long Next(long low, long high) {
    // The unsigned product wraps modulo 2^32 by definition, so the sequence is well defined and
    // repeats from the fixed starting state of 1.
    state_ = state_ * 1103515245u + 12345u;
    // The mask clears the top and lowest bits, so x stays in 0 to just under 1 and the cast below
    // can't reach low + high + 1. With low 256 and high 255, x * 512 truncates to 0..511, and
    // subtracting low gives -256..255.
    double x = static_cast<double>(state_ & 0x7ffffffeu) / static_cast<double>(0x7fffffff);
    return static_cast<long>(x * (low + high + 1)) - low;
  }

private:
  uint32_t state_ = 1;
};

double Cosine(int k, int n) {
  static const auto table = [] {
    std::array<std::array<double, 8>, 8> t;
    // Row 0 is scaled by sqrt(1/8) and the others by 1/2, which makes the table orthonormal: its
    // transpose is its inverse, so one table serves both directions.
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 8; ++j) t[i][j] = (i == 0 ? std::sqrt(0.125) : 0.5) * std::cos((2 * j + 1) * i * kPi / 16);
    return t;
  }();
  return table[k][n];
}

// Separable double-precision transforms: out[u][v] = sum of in[y][x] * C(u, y) * C(v, x).
template <typename In>
void Transform2d(const In* in, double out[64], bool forward) {
  double rows[64];
  for (int r = 0; r < 8; ++r)
    for (int j = 0; j < 8; ++j) {
      double sum = 0;
      // Swapping the indices applies the transposed table, the only difference between forward and
      // inverse.
      for (int i = 0; i < 8; ++i) sum += in[8 * r + i] * (forward ? Cosine(j, i) : Cosine(i, j));
      rows[8 * r + j] = sum;
    }
  // The column pass works on the unrounded row results, so rounding happens once, in the callers.
  for (int c = 0; c < 8; ++c)
    for (int j = 0; j < 8; ++j) {
      double sum = 0;
      for (int i = 0; i < 8; ++i) sum += rows[8 * i + c] * (forward ? Cosine(j, i) : Cosine(i, j));
      out[8 * j + c] = sum;
    }
}

void ForwardDct(const long in[64], int16_t out[64]) {
  double f[64];
  Transform2d(in, f, true);
  // Adding 0.5 before floor rounds halves upwards, so -2.5 becomes -2. The clamp to 12 bits comes
  // before the cast, which keeps the value within int16_t.
  for (int i = 0; i < 64; ++i) out[i] = static_cast<int16_t>(std::clamp(std::floor(f[i] + 0.5), -2048.0, 2047.0));
}

void ReferenceInverse(const int16_t in[64], int out[64]) {
  double f[64];
  Transform2d(in, f, false);
  for (int i = 0; i < 64; ++i) out[i] = static_cast<int>(std::clamp(std::floor(f[i] + 0.5), -256.0, 255.0));
}

struct Accuracy {
  int peak = 0;
  double worstPositionMse = 0, overallMse = 0, worstPositionMean = 0, overallMean = 0;
  // The two means are stored as absolute values, so a single upper limit covers bias in either
  // direction.
  bool Meets() const {
    return peak <= 1 && worstPositionMse <= 0.06 && overallMse <= 0.02 && worstPositionMean <= 0.015 &&
           overallMean <= 0.0015;
  }
};

const int kBlocks = 10000;

// The reference outputs of every block of one run, computed once for all transforms.
struct TestRange {
  // low is a magnitude: 256 and 255 stand for -256..255, which a sign of -1 turns into -255..256.
  long low, high;
  int sign;
  std::vector<std::array<int16_t, 64>> coefficients;
  std::vector<std::array<int, 64>> expected;
};

TestRange MakeTestRange(long low, long high, int sign) {
  TestRange run{low, high, sign, {}, {}};
  // A fresh generator per run means that the two signs of a range get exactly negated pixels,
  // whatever order the runs are made in.
  Ieee1180Random random;
  run.coefficients.resize(kBlocks);
  run.expected.resize(kBlocks);
  for (int b = 0; b < kBlocks; ++b) {
    long pixels[64];
    for (long& p : pixels) p = sign * random.Next(low, high);
    ForwardDct(pixels, run.coefficients[b].data());
    ReferenceInverse(run.coefficients[b].data(), run.expected[b].data());
  }
  return run;
}

const std::vector<TestRange>& TestRanges() {
  // Built on first use and then shared, since 60,000 blocks through the slow reference are costly
  // to repeat for each transform.
  static const std::vector<TestRange> runs = [] {
    std::vector<TestRange> r;
    for (int sign : {1, -1}) {
      r.push_back(MakeTestRange(256, 255, sign));
      r.push_back(MakeTestRange(5, 5, sign));
      r.push_back(MakeTestRange(300, 300, sign));
    }
    return r;
  }();
  return runs;
}

Accuracy Measure(const TestRange& run, void (*transform)(int16_t*)) {
  long sum[64] = {}, squares[64] = {};
  Accuracy a;
  for (int b = 0; b < kBlocks; ++b) {
    alignas(64) int16_t block[64];
    // The transform works in place, so it gets a copy; the stored coefficients are needed again
    // for the next transform.
    std::copy(run.coefficients[b].begin(), run.coefficients[b].end(), block);
    transform(block);
    for (int i = 0; i < 64; ++i) {
      // The output is clamped to the same range as the reference, so an overshoot past -256..255
      // that saturation would remove is not counted as an error.
      int e = std::clamp<int>(block[i], -256, 255) - run.expected[b][i];
      a.peak = std::max(a.peak, std::abs(e));
      // Signed errors cancel here and show only bias, while the squares below add up whatever the
      // sign.
      sum[i] += e;
      squares[i] += e * e;
    }
  }
  long total = 0, totalSquares = 0;
  for (int i = 0; i < 64; ++i) {
    // A position that is off by one in 100 of the 10,000 blocks scores 0.01 here.
    a.worstPositionMse = std::max(a.worstPositionMse, squares[i] / double(kBlocks));
    a.worstPositionMean = std::max(a.worstPositionMean, std::abs(sum[i] / double(kBlocks)));
    total += sum[i];
    totalSquares += squares[i];
  }
  a.overallMse = totalSquares / (64.0 * kBlocks);
  // The absolute value is taken after summing over all positions, so opposite biases at different
  // positions cancel, unlike in the worst-position mean.
  a.overallMean = std::abs(total / (64.0 * kBlocks));
  return a;
}

struct Transform {
  const char* name;
  void (*function)(int16_t*);
};

const Transform kTransforms[] = {
  {"integer 16-bit", d2v::IdctAp922},
  {"fast double", d2v::IdctFastDouble},
  {"reference double", d2v::IdctReference},
};

class IdctAccuracy : public testing::TestWithParam<Transform> {};

TEST_P(IdctAccuracy, MeetsTheIeee1180Limits) {
  for (const TestRange& run : TestRanges()) {
    Accuracy a = Measure(run, GetParam().function);
    std::printf("%-16s -%ld..%ld sign %+d: peak %d, position mse %.4f (<= 0.06), overall mse %.5f (<= 0.02), "
                "position mean %.4f (<= 0.015), overall mean %.5f (<= 0.0015)\n",
                GetParam().name, run.low, run.high, run.sign, a.peak, a.worstPositionMse, a.overallMse,
                a.worstPositionMean, a.overallMean);
    EXPECT_TRUE(a.Meets()) << GetParam().name << " range -" << run.low << ".." << run.high << " sign " << run.sign;
  }
}

TEST_P(IdctAccuracy, ZeroInGivesZeroOut) {
  alignas(64) int16_t block[64] = {};
  GetParam().function(block);
  for (int16_t v : block) EXPECT_EQ(v, 0);
}

// Extreme coefficients must neither overrun anything nor leave the 16-bit range; the double
// transforms also keep to -256..255.
TEST_P(IdctAccuracy, ExtremeBlocksStayInBounds) {
  Ieee1180Random random;
  for (int b = 0; b < 2000; ++b) {
    alignas(64) int16_t block[64];
    for (int16_t& v : block) {
      long r = random.Next(1, 1);
      // Block 0 is all 32767 and block 1 all -32767; the rest mix -32767, 0 and 32767, as Next(1,
      // 1) yields -1, 0 or 1.
      v = static_cast<int16_t>(b < 2 ? (b ? -32767 : 32767) : r * 32767);
    }
    GetParam().function(block);
    if (GetParam().function != d2v::IdctAp922) {
      for (int16_t v : block) ASSERT_TRUE(v >= -256 && v <= 255) << v;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllTransforms, IdctAccuracy, testing::ValuesIn(kTransforms),
                         [](const testing::TestParamInfo<Transform>& info) {
                           // Test names may not hold spaces or hyphens: "integer 16-bit" becomes
                           // "integer_16bit".
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

// A block of nothing but the mismatch bit, and a flat intra DC block, under the double transforms.
TEST(IdctEdges, MismatchBitAloneGivesZero) {
  for (auto transform : {d2v::IdctFastDouble, d2v::IdctReference}) {
    alignas(64) int16_t block[64] = {};
    // The highest frequency alone reaches at most about 0.24 in a sample (0.49 * 0.49), which
    // rounds to 0.
    block[63] = 1;
    transform(block);
    for (int16_t v : block) EXPECT_EQ(v, 0);
  }
}

TEST(IdctEdges, FlatDcBlockReconstructsToWhite) {
  alignas(64) int16_t block[64] = {};
  // The DC term is scaled by sqrt(1/8) twice, so 1024 / 8 gives 128 in each sample. The intra
  // offset of 128 then makes 256, which must saturate to 255 rather than wrap to 0.
  block[0] = 1024;
  d2v::IdctReference(block);
  for (int16_t v : block) ASSERT_EQ(v, 128);
  uint8_t picture[8 * 16];
  d2v::PutIntraBlock(block, picture, 16);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(picture[16 * y + x], 255);
}

TEST(IdctEdges, ReconstructionClampsToBytes) {
  alignas(16) int16_t block[64];
  // The values cycle through -300, 0 and 300. Over the background of 100 they give 0, 100 and 255,
  // so both clamps and the plain path are exercised.
  for (int i = 0; i < 64; ++i) block[i] = static_cast<int16_t>((i % 3 - 1) * 300);
  uint8_t picture[8 * 8];
  std::memset(picture, 100, sizeof picture);
  d2v::AddBlock(block, picture, 8);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(picture[i], std::clamp(100 + block[i], 0, 255));
  d2v::PutIntraBlock(block, picture, 8);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(picture[i], std::clamp(128 + block[i], 0, 255));
}

TEST(IdctEdges, UnknownChoiceLeavesTheBlock) {
  alignas(16) int16_t block[64];
  // A ramp gives each position its own value, so a moved coefficient shows as well as a changed
  // one.
  for (int i = 0; i < 64; ++i) block[i] = static_cast<int16_t>(i);
  d2v::InverseTransform(7, block);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(block[i], i);
}

}  // namespace
