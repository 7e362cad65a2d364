// Four-character codes as files store them, their media-type GUIDs and their text.
#include "playback/filters/support/fourcc.h"

#include <gtest/gtest.h>

#include "dshowbase/dshowdecls.h"

namespace {

TEST(FourCC, CodesGuidsAndTextAgree) {
  // 'R' is 0x52 and ends up lowest, so a DWORD read straight from a little-endian file compares
  // equal to the code.
  static_assert(MakeFourCC("RIFF") == 0x46464952, "the first character is the lowest byte");
  const struct {
    DWORD fourcc;
    GUID guid;
  } known[] = {
      {MakeFourCC("YV12"), MEDIASUBTYPE_YV12},
      {MakeFourCC("YUY2"), MEDIASUBTYPE_YUY2},
      {WAVE_FORMAT_PCM, MEDIASUBTYPE_PCM},
      {MakeFourCC("vids"), MEDIATYPE_Video},
      {MakeFourCC("auds"), MEDIATYPE_Audio},
  };
  // Each pair is checked in both directions, code to GUID and back.
  for (const auto& k : known) {
    EXPECT_EQ(k.guid, FourCCGuid(k.fourcc));
    DWORD fourcc = 0;
    EXPECT_TRUE(IsFourCCGuid(k.guid, &fourcc));
    EXPECT_EQ(k.fourcc, fourcc);
  }
  // These GUIDs lack the tail that the code-based ones share. The code pointer is left out here.
  EXPECT_FALSE(IsFourCCGuid(MEDIASUBTYPE_RGB32));
  EXPECT_FALSE(IsFourCCGuid(MEDIATYPE_Stream));
  EXPECT_FALSE(IsFourCCGuid(GUID_NULL));

  EXPECT_STREQ("YV12", FourCCText(MakeFourCC("YV12")));
  EXPECT_STREQ("P...", FourCCText(0x50));
  // The lowest byte prints first: 0x7F becomes a dot, while 0x7E is still printable.
  EXPECT_STREQ(".ab~", FourCCText(0x7E62617F));
}

}  // namespace
