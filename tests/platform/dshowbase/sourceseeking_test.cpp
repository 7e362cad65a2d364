// The source-seeking base on its own: each way of moving the start and the stop, one step after
// another on the same stream, and what the getters answer after each.
#include "testfilters.h"

#include "comsupport/comptr.h"
#include "tests/support/comscope.h"

#include <gtest/gtest.h>

namespace {

// Reference times count units of 100 ns, so a frame lasts 40 ms and 100 of them make 40,000,000
// units, the four seconds expected of the duration below.
constexpr REFERENCE_TIME kFrame = 400000;
constexpr REFERENCE_TIME kSecond = 10000000;

TEST(SourceSeeking, AbsoluteRelativeAndIncrementalStartsAndStops) {
  ComScope com;
  auto* source = new CTestSource;
  CComPtr<IBaseFilter> filter(source);
  HRESULT hr = S_OK;
  // Nothing runs this stream: with no streaming thread, a seek only moves the stored positions and
  // counters, with no flush or restart.
  auto* stream = new CFrameStream(&hr, source, MakeVideoType(16, 16, kFrame), 100, kFrame);
  ASSERT_HRESULT_SUCCEEDED(hr);
  CComQIPtr<IMediaSeeking> seeking(static_cast<IPin*>(stream));
  ASSERT_TRUE(seeking);

  LONGLONG duration = 0, start = -1, stop = -1;
  ASSERT_EQ(S_OK, seeking->GetDuration(&duration));
  EXPECT_EQ(4 * kSecond, duration);
  ASSERT_EQ(S_OK, seeking->GetPositions(&start, &stop));
  EXPECT_EQ(0, start);
  EXPECT_EQ(4 * kSecond, stop) << "the stop is the end until it is moved";

  // Each step moves from where the one before left the positions.
  const DWORD kNo = AM_SEEKING_NoPositioning, kAbs = AM_SEEKING_AbsolutePositioning,
              kRel = AM_SEEKING_RelativePositioning, kInc = AM_SEEKING_IncrementalPositioning;
  // The rows depend on their order, since each expectation includes the moves before it. An
  // incremental stop counts from the start, not from the old stop: with the start at 2.5 s and the
  // stop at 3 s, adding 0.2 s gives 2.7 s. When both move, the start goes first: 2.5 + 0.1 = 2.6
  // s, then 2.6 + 1 = 3.6 s.
  struct Step {
    const char* what;
    LONGLONG current;
    DWORD currentFlags;
    LONGLONG stop;
    DWORD stopFlags;
    LONGLONG expectedStart, expectedStop;
  } const steps[] = {
      {"an absolute start", 2 * kSecond, kAbs, 0, kNo, 2 * kSecond, 4 * kSecond},
      {"a start one second on", kSecond, kRel, 0, kNo, 3 * kSecond, 4 * kSecond},
      {"a start half a second back", -kSecond / 2, kRel, 0, kNo, 5 * kSecond / 2, 4 * kSecond},
      {"an absolute stop", 0, kNo, 7 * kSecond / 2, kAbs, 5 * kSecond / 2, 7 * kSecond / 2},
      {"a stop half a second back", 0, kNo, -kSecond / 2, kRel, 5 * kSecond / 2, 3 * kSecond},
      {"a stop counted from the start", 0, kNo, kSecond / 5, kInc, 5 * kSecond / 2, 27 * kSecond / 10},
      {"both: the stop counted from the new start", kSecond / 10, kRel, kSecond, kInc, 26 * kSecond / 10,
       36 * kSecond / 10},
      {"neither moves", 123, kNo, 456, kNo, 26 * kSecond / 10, 36 * kSecond / 10},
      {"both absolute", 0, kAbs, kSecond, kAbs, 0, kSecond},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // SetPositions takes pointers it may write through, so each step passes copies and compares
    // them with the constant table afterwards.
    LONGLONG current = s.current, newStop = s.stop;
    ASSERT_EQ(S_OK, seeking->SetPositions(&current, s.currentFlags, &newStop, s.stopFlags));
    ASSERT_EQ(S_OK, seeking->GetPositions(&start, &stop));
    EXPECT_EQ(s.expectedStart, start);
    EXPECT_EQ(s.expectedStop, stop);
    EXPECT_EQ(S_OK, seeking->GetStopPosition(&stop));
    EXPECT_EQ(s.expectedStop, stop);
    EXPECT_EQ(s.current, current) << "the caller's values are left alone without AM_SEEKING_ReturnTime";
  }

  // With AM_SEEKING_ReturnTime the caller gets the positions the move gave.
  LONGLONG current = kSecond, newStop = kSecond;
  // The last step left 0 s and 1 s, so one second on gives 1 s and 2 s. The stop's change from 1 s
  // to 2 s is what shows the write-back.
  ASSERT_EQ(S_OK, seeking->SetPositions(&current, kRel | AM_SEEKING_ReturnTime, &newStop, kRel | AM_SEEKING_ReturnTime));
  EXPECT_EQ(kSecond, current);
  EXPECT_EQ(2 * kSecond, newStop);
  // A null pointer is refused for a position that is to move, first the start and then the stop.
  EXPECT_EQ(E_POINTER, seeking->SetPositions(nullptr, kAbs, nullptr, kNo));
  EXPECT_EQ(E_POINTER, seeking->SetPositions(nullptr, kNo, nullptr, kRel));
  ASSERT_EQ(S_OK, seeking->GetPositions(&start, &stop));
  EXPECT_EQ(kSecond, start) << "a refused move moves nothing";
  EXPECT_EQ(2 * kSecond, stop);
}

}  // namespace
