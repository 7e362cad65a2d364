// Where the slice bytes of a stream's pictures lie: the share of the rows from the top holding
// half of them (or another share asked for), for each coding type, from streams of our own making; the same however the bytes
// are split; what a restart forgets.
#include "playback/filters/mpegvideo/slicerowbytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
const int kWhole = CSliceRowBytes::kWholeShare;
const int kI = 1, kP = 2, kB = 3;

void Append(Bytes* to, const Bytes& bytes) { to->insert(to->end(), bytes.begin(), bytes.end()); }
Bytes operator+(Bytes a, const Bytes& b) {
  Append(&a, b);
  return a;
}

// Slices of the given sizes (start code included), in the order given: {row from 0, bytes}.
Bytes Slices(const std::vector<std::pair<int, int>>& slices) {
  Bytes b;
  for (const auto& slice : slices) {
    Append(&b, {0, 0, 1, uint8_t(slice.first + 1)});
    b.insert(b.end(), size_t(slice.second - 4), 0x55);
  }
  return b;
}

// A picture header of this coding type and its picture coding extension, then its slices.
Bytes Picture(int codingType, const std::vector<std::pair<int, int>>& slices) {
  const Bytes header = {0, 0, 1, 0x00, 0x00, uint8_t(codingType << 3), 0xFF, 0xF8,
                        0, 0, 1, 0xB5, 0x8F, 0xFF, 0xF3, 0x41, 0x80};
  return header + Slices(slices);
}
const Bytes kSequenceEnd = {0, 0, 1, 0xB7};

struct Shares {
  int i, p, b;
};

Shares SharesOf(const CSliceRowBytes& bytes) {
  return {bytes.UpperShareOfTheBytes(kI), bytes.UpperShareOfTheBytes(kP), bytes.UpperShareOfTheBytes(kB)};
}

Shares SharesOfWhole(const Bytes& stream) {
  CSliceRowBytes bytes;
  bytes.Add(stream.data(), stream.data() + stream.size());
  return SharesOf(bytes);
}

TEST(SliceRowBytes, GivesTheShareOfRowsHoldingHalfTheBytesOfEachKind) {
  struct Case {
    const char* name;
    Bytes stream;
    Shares shares;
  } cases[] = {
      {"even rows: half of them", Picture(kI, {{0, 100}, {1, 100}, {2, 100}, {3, 100}}) + kSequenceEnd,
       {kWhole / 2, -1, -1}},
      {"the bytes at the foot: three rows of four", Picture(kP, {{0, 50}, {1, 50}, {2, 50}, {3, 850}}) + kSequenceEnd,
       {-1, kWhole * 3 / 4, -1}},
      {"several slices a row add up", Picture(kB, {{0, 300}, {1, 100}, {1, 100}, {1, 100}, {2, 300}}) + kSequenceEnd,
       {-1, -1, kWhole / 3}},
      {"each kind its own last picture",
       Picture(kI, {{0, 900}, {1, 100}}) + Picture(kP, {{0, 100}, {1, 100}, {2, 100}, {3, 100}}) +
           Picture(kI, {{0, 100}, {1, 100}, {2, 100}, {3, 900}}) + Picture(kB, {{0, 10}, {1, 10}}) + kSequenceEnd,
       {kWhole * 3 / 4, kWhole / 2, kWhole / 2}},
      {"a picture whose slices have not all gone by is not counted", Picture(kI, {{0, 100}, {1, 100}}),
       {-1, -1, -1}},
      {"zeros before a start code go to the slice before: two rows of six", [] {
         Bytes b = Picture(kI, {{0, 10}, {1, 10}});
         b.insert(b.end(), 600, 0);
         return b + Slices({{2, 10}, {3, 10}, {4, 10}, {5, 300}}) + kSequenceEnd;
       }(),
       {kWhole * 2 / 6, -1, -1}},
      {"a picture of a kind not counted leaves the others", Picture(4, {{0, 100}, {1, 100}}) + kSequenceEnd,
       {-1, -1, -1}},
  };
  for (const Case& c : cases) {
    const Shares got = SharesOfWhole(c.stream);
    EXPECT_EQ(got.i, c.shares.i) << c.name;
    EXPECT_EQ(got.p, c.shares.p) << c.name;
    EXPECT_EQ(got.b, c.shares.b) << c.name;
  }
}

// A share of the bytes other than half moves the rows: on four even rows a third of the bytes lies
// nearest to one row, two thirds to three; where the first row alone holds far more than the share,
// no row is nearest.
TEST(SliceRowBytes, GivesTheRowsNearestToTheShareOfTheBytesAskedFor) {
  const Bytes stream = Picture(kI, {{0, 100}, {1, 100}, {2, 100}, {3, 100}}) +
                       Picture(kP, {{0, 700}, {1, 100}, {2, 100}, {3, 100}}) + kSequenceEnd;
  const struct {
    int upperBytes;
    int i, p;
  } cases[] = {{kWhole / 3, kWhole / 4, 0}, {kWhole * 2 / 3, kWhole * 3 / 4, kWhole / 4},
               {kWhole * 35 / 100, kWhole / 4, 0}, {kWhole * 9 / 10, kWhole, kWhole * 3 / 4}};
  for (const auto& c : cases) {
    CSliceRowBytes bytes(c.upperBytes);
    bytes.Add(stream.data(), stream.data() + stream.size());
    EXPECT_EQ(bytes.UpperShareOfTheBytes(kI), c.i) << "share " << c.upperBytes;
    EXPECT_EQ(bytes.UpperShareOfTheBytes(kP), c.p) << "share " << c.upperBytes;
  }
}

TEST(SliceRowBytes, GivesTheSameSharesHoweverTheBytesAreSplit) {
  Bytes stream = Picture(kI, {{0, 40}, {1, 30}, {2, 90}}) + Picture(kB, {{0, 9}, {1, 7}, {2, 5}, {3, 60}}) +
                 Picture(kP, {{0, 12}, {1, 80}, {2, 6}});
  Append(&stream, {0, 0, 0, 0, 1, 0xB3});
  const Shares whole = SharesOfWhole(stream);
  ASSERT_NE(whole.i, -1);
  ASSERT_NE(whole.p, -1);
  ASSERT_NE(whole.b, -1);
  for (size_t step = 1; step <= 7; ++step) {
    CSliceRowBytes bytes;
    for (size_t at = 0; at < stream.size(); at += step)
      bytes.Add(stream.data() + at, stream.data() + std::min(stream.size(), at + step));
    const Shares got = SharesOf(bytes);
    EXPECT_EQ(got.i, whole.i) << "in pieces of " << step;
    EXPECT_EQ(got.p, whole.p) << "in pieces of " << step;
    EXPECT_EQ(got.b, whole.b) << "in pieces of " << step;
  }
}

TEST(SliceRowBytes, ARestartForgetsThePictureBeingCountedAndACutStartCode) {
  CSliceRowBytes bytes;
  const Bytes first = Picture(kI, {{0, 100}, {1, 100}, {2, 100}, {3, 900}}) + kSequenceEnd;
  bytes.Add(first.data(), first.data() + first.size());
  // A picture cut off with a start code's first bytes at the end; after the restart the stream
  // goes on with bytes that would have ended that start code as a slice of row 1.
  const Bytes cut = Picture(kI, {{0, 1000}, {1, 10}}) + Bytes{0, 0};
  bytes.Add(cut.data(), cut.data() + cut.size());
  bytes.Restart();
  const Bytes after = Bytes{1, 0x02, 0x55, 0x55} + kSequenceEnd;
  bytes.Add(after.data(), after.data() + after.size());
  EXPECT_EQ(bytes.UpperShareOfTheBytes(kI), kWhole * 3 / 4) << "the share of the picture before the restart";
}

}  // namespace
