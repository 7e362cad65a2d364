// The structures that cross into the RealPlayer engine and its codec libraries: those libraries
// exist only as 32-bit DLLs, so each structure must have the size and field offsets a 32-bit
// process gives it, pointers of 4 bytes included.
#include <gtest/gtest.h>

#include <cstddef>

#include "playback/filters/realcodecs/racodec.h"
#include "playback/filters/realcodecs/rvcodec.h"
#include "playback/realmediaengine/rmainterfaces.h"

namespace {

TEST(RealLibraryLayouts, AreThoseOfA32BitProcess) {
#ifdef _WIN64
  GTEST_SKIP() << "the engine and its codecs are 32-bit libraries: this build cannot load them";
#endif
  const struct {
    const char* what;
    size_t actual;
    size_t expected;
  } cases[] = {
      {"RealVideo init parameters", sizeof(RvInitParams), 24},
      {"RealVideo init: first type value", offsetof(RvInitParams, firstTypeValue), 12},
      {"RealVideo init: second type value", offsetof(RvInitParams, secondTypeValue), 20},
      {"RealVideo slice entry", sizeof(RvSlice), 8},
      {"RealVideo transform input", sizeof(RvTransformIn), 24},
      {"RealVideo transform input: slice table", offsetof(RvTransformIn, pSlices), 12},
      {"RealVideo transform input: time", offsetof(RvTransformIn, timeMs), 20},
      {"RealVideo transform output", sizeof(RvTransformOut), 20},
      {"RealVideo custom message", sizeof(RvCustomMessage), 12},
      {"RealVideo custom message: sizes", offsetof(RvCustomMessage, pSizes), 8},
      {"RealAudio init parameters", sizeof(RaInitParams), 26},
      {"RealAudio init: sub-packet size", offsetof(RaInitParams, subPacketSize), 10},
      {"RealAudio init: extra data", offsetof(RaInitParams, pExtraData), 22},
      {"engine bitmap header", sizeof(RMABitmapInfoHeader), 52},
      {"engine audio format: channels", offsetof(RMAAudioFormat, uChannels), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, c.actual) << c.what;
}

}  // namespace
