#include "playback/filters/support/int128.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

const uint64_t kMaxU64 = std::numeric_limits<uint64_t>::max();
const int64_t kMaxI64 = std::numeric_limits<int64_t>::max();
const int64_t kMinI64 = std::numeric_limits<int64_t>::min();

// Products far past 64 bits (up to 2^127) come back whole through a division, with the signs of
// C's integers.
TEST(Int128, MultipliesPast64BitsAndDividesBack) {
  const struct {
    Int128 a;
    Int128 b;
  } cases[] = {
      {kMaxU64, 10000000},
      {kMaxU64, int64_t(1) << 62},
      {kMinI64, 4294967295u},
      {-3, kMaxI64},
      {0x123456789ABCDEFull, 0xFEDCBA987654321ull},
      {1, 1},
  };
  for (const auto& c : cases) {
    const Int128 product = c.a * c.b;
    EXPECT_TRUE(product / c.b == c.a);
    EXPECT_TRUE(product / c.a == c.b);
    EXPECT_TRUE((product + c.b) / c.b == c.a + 1);
    EXPECT_TRUE(product - product == 0);
  }
}

TEST(Int128, DividesTowardZeroAndComparesBySign) {
  EXPECT_EQ(-3, static_cast<int>(Int128(-7) / 2));
  EXPECT_EQ(3, static_cast<int>(Int128(-7) / -2));
  EXPECT_EQ(-3, static_cast<int>(Int128(7) / -2));
  // (2^64 - 1) x 10^7 + 5 x 10^6, over 10^7: the rounding of a time rule at the top of 64 bits.
  EXPECT_TRUE((Int128(kMaxU64) * 10000000 + 5000000) / 10000000 == Int128(kMaxU64));
  EXPECT_TRUE(Int128(kMaxU64) > Int128(kMaxI64));
  EXPECT_TRUE(Int128(kMinI64) * 2 < Int128(kMinI64));
  EXPECT_TRUE(Int128(-1) < Int128(0));
  EXPECT_TRUE(Int128(0) <= Int128(0) && Int128(0) >= Int128(0) && Int128(1) != Int128(0));
  EXPECT_EQ(kMinI64, static_cast<int64_t>(Int128(kMinI64)));
  EXPECT_EQ(kMaxU64, static_cast<uint64_t>(Int128(kMaxU64)));
}

}  // namespace
