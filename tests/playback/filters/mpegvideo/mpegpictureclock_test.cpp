#include "playback/filters/mpegvideo/mpegpictureclock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Stamped {
  REFERENCE_TIME start, stop;
};

// (has time, time) per picture in; (start, stop) per picture out.
std::vector<Stamped> StampAll(CMpegPictureClock& clock, const std::vector<std::pair<bool, REFERENCE_TIME>>& in) {
  std::vector<Stamped> out;
  for (auto [hasTime, time] : in) {
    Stamped s;
    clock.Stamp(hasTime, time, &s.start, &s.stop);
    out.push_back(s);
  }
  return out;
}

TEST(MpegPictureClock, PicturesWithoutTimesFollowTheAnchorAtThePeriod) {
  CMpegPictureClock clock;
  clock.SetSequencePeriod(1080000);  // 25 frames a second
  auto s = StampAll(clock, {{false, 0}, {false, 0}, {true, 1000000}, {false, 0}, {false, 0}});
  const REFERENCE_TIME want[] = {0, 400000, 1000000, 1400000, 1800000};
  for (size_t i = 0; i < s.size(); ++i) {
    EXPECT_EQ(s[i].start, want[i]) << i;
    EXPECT_EQ(s[i].stop, want[i] + 400000) << i;
  }
  clock.Restart();
  EXPECT_EQ(StampAll(clock, {{false, 0}})[0].start, 0);
}

TEST(MpegPictureClock, FilmTimesInANtscSequenceSwitchThePeriod) {
  CMpegPictureClock clock;
  clock.SetSequencePeriod(900900);
  EXPECT_EQ(clock.Period(), 333666);
  // Anchors two pictures apart, 2 x 417083 between them.
  auto s = StampAll(clock, {{true, 0}, {false, 0}, {true, 834166}, {false, 0}});
  EXPECT_EQ(s[1].start, 333666);
  EXPECT_EQ(clock.Period(), 417083);
  EXPECT_EQ(s[3].start, 834166 + 417083);
  // A new sequence header sets it back.
  clock.SetSequencePeriod(900900);
  EXPECT_EQ(clock.Period(), 333666);
}

TEST(MpegPictureClock, NtscTimesLeaveThePeriodAlone) {
  CMpegPictureClock clock;
  clock.SetSequencePeriod(900900);
  StampAll(clock, {{true, 0}, {false, 0}, {true, 667332}, {true, 1001000}});
  EXPECT_EQ(clock.Period(), 333666);
  // The rule is for 30000/1001 sequences only.
  clock.SetSequencePeriod(1080000);
  StampAll(clock, {{true, 0}, {true, 417083}});
  EXPECT_EQ(clock.Period(), 400000);
}

}  // namespace
