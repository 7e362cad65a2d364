// CMediaType: copies own their format blocks, partial matching, and peers' broken blocks.
#include "dshowbase/mediatype.h"

#include <gtest/gtest.h>

namespace {

// Checks how CMediaType looks after its format block and how it compares with other types. TypeOf
// builds the inputs from three GUIDs and a string whose characters become the block without the
// terminating zero, so "abcd" gives four bytes; a null string leaves the type with no block. Each
// test makes its own types, so nothing carries over between them.
CMediaType TypeOf(const GUID& major, const GUID& sub, const GUID& format, const char* bytes) {
  CMediaType type(&major);
  type.SetSubtype(&sub);
  type.SetFormatType(&format);
  if (bytes) type.SetFormat(reinterpret_cast<const BYTE*>(bytes), static_cast<ULONG>(strlen(bytes)));
  return type;
}

TEST(CMediaType, CopiesOwnTheirFormatBlock) {
  CMediaType original = TypeOf(MEDIATYPE_Video, MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, "abcd");
  CMediaType copy(original);
  EXPECT_TRUE(copy == original);
  EXPECT_NE(original.Format(), copy.Format());
  // Only this one byte differs, so the inequality below shows that comparison reads the block's
  // contents, and that the write did not reach the original.
  copy.Format()[0] = 'z';
  EXPECT_TRUE(copy != original);
  copy = original;
  EXPECT_TRUE(copy == original);
  copy = copy;  // self-assignment keeps the block
  EXPECT_TRUE(copy == original);

  AM_MEDIA_TYPE* handedOut = CreateMediaType(&original);
  ASSERT_NE(nullptr, handedOut);
  EXPECT_TRUE(CMediaType(*handedOut) == original);
  DeleteMediaType(handedOut);
}

TEST(CMediaType, FormatBufferGrowsKeepingItsBytesAndResets) {
  CMediaType type = TypeOf(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, "xy");
  BYTE* grown = type.ReallocFormatBuffer(8);
  ASSERT_NE(nullptr, grown);
  EXPECT_EQ(8u, type.FormatLength());
  EXPECT_EQ('x', grown[0]);
  EXPECT_EQ('y', grown[1]);
  BYTE* zeroed = type.AllocFormatBuffer(4);
  ASSERT_NE(nullptr, zeroed);
  // This byte held 'x' before the call, so zero shows that the old contents were not kept, unlike
  // with ReallocFormatBuffer.
  EXPECT_EQ(0, zeroed[0]);
  type.ResetFormatBuffer();
  EXPECT_EQ(0u, type.FormatLength());
  EXPECT_EQ(nullptr, type.Format());
}

TEST(CMediaType, SampleSizeZeroMeansVariable) {
  CMediaType type;
  type.SetSampleSize(1024);
  EXPECT_TRUE(type.IsFixedSize());
  EXPECT_EQ(1024u, type.GetSampleSize());
  type.SetSampleSize(0);
  EXPECT_FALSE(type.IsFixedSize());
  EXPECT_EQ(0u, type.GetSampleSize());
}

TEST(CMediaType, MatchesPartialWhereThePartialTypeIsSpecific) {
  const CMediaType full = TypeOf(MEDIATYPE_Video, MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, "abcd");
  struct Case {
    const char* name;
    CMediaType partial;
    bool matches;
  } cases[] = {
      {"all wildcards", TypeOf(GUID_NULL, GUID_NULL, GUID_NULL, nullptr), true},
      {"major only", TypeOf(MEDIATYPE_Video, GUID_NULL, GUID_NULL, nullptr), true},
      {"other major", TypeOf(MEDIATYPE_Audio, GUID_NULL, GUID_NULL, nullptr), false},
      {"other subtype", TypeOf(MEDIATYPE_Video, MEDIASUBTYPE_RGB24, GUID_NULL, nullptr), false},
      {"same format", TypeOf(MEDIATYPE_Video, MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, "abcd"), true},
      {"other format bytes", TypeOf(MEDIATYPE_Video, MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, "abce"), false},
      {"other format type", TypeOf(GUID_NULL, GUID_NULL, FORMAT_VideoInfo2, "abcd"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Direction matters: GUID_NULL is a wildcard in the argument. In "other format type" the major
    // type and subtype are wildcards and the bytes agree, so the format type alone decides.
    EXPECT_EQ(c.matches, static_cast<bool>(full.MatchesPartial(&c.partial)));
  }
  EXPECT_FALSE(full.IsPartiallySpecified());
  // Index 1 is "major only", so the table's order matters here: a set major type does not make up
  // for the null GUIDs beside it.
  EXPECT_TRUE(cases[1].partial.IsPartiallySpecified());
}

TEST(CMediaType, BlockThatClaimsBytesItLacksIsRefused) {
  AM_MEDIA_TYPE broken = {};
  broken.majortype = MEDIATYPE_Video;
  broken.cbFormat = 88;  // and no block
  AM_MEDIA_TYPE copy;
  // copy starts uninitialized, so the zero length and null pointer below must have been written by
  // the failing call itself.
  EXPECT_EQ(E_POINTER, CopyMediaType(&copy, &broken));
  EXPECT_EQ(0u, copy.cbFormat);
  EXPECT_EQ(nullptr, copy.pbFormat);
  CMediaType type;
  EXPECT_HRESULT_FAILED(type.Set(broken));
  EXPECT_EQ(nullptr, CreateMediaType(&broken));
}

}  // namespace
