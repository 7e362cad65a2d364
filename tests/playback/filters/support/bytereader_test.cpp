// The byte loads in both orders, and a reader of hostile bytes that never reads past its end.
#include "playback/filters/support/bytereader.h"

#include <gtest/gtest.h>

namespace {

const BYTE kBytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xFF};

TEST(ByteLoads, LittleAndBigEndianOfEveryWidth) {
  EXPECT_EQ(0x0201u, LoadLe<WORD>(kBytes));
  EXPECT_EQ(0x04030201u, LoadLe<DWORD>(kBytes));
  EXPECT_EQ(0x0807060504030201ull, LoadLe<UINT64>(kBytes));
  EXPECT_EQ(0x0102u, LoadBe<WORD>(kBytes));
  EXPECT_EQ(0x01020304u, LoadBe<DWORD>(kBytes));
  EXPECT_EQ(0x0102030405060708ull, LoadBe<UINT64>(kBytes));
  // Signed loads keep the sign of the top byte.
  EXPECT_EQ(-1, LoadLe<signed char>(kBytes + 8));
  EXPECT_EQ(static_cast<short>(0xFF08), LoadLe<short>(kBytes + 7));
  EXPECT_EQ(static_cast<short>(0x08FF), LoadBe<short>(kBytes + 7));
}

TEST(ByteReader, ReadsInOrderAndRefusesWhatDoesNotFitWithoutMoving) {
  CByteReader reader(kBytes, sizeof(kBytes));
  DWORD be = 0;
  ASSERT_TRUE(reader.ReadBe(be));
  EXPECT_EQ(0x01020304u, be);
  WORD le = 0;
  ASSERT_TRUE(reader.ReadLe(le));
  EXPECT_EQ(0x0605u, le);
  EXPECT_EQ(6u, reader.Position());
  EXPECT_EQ(3u, reader.Remaining());

  UINT64 tooWide = 42;
  EXPECT_FALSE(reader.ReadLe(tooWide));
  EXPECT_FALSE(reader.ReadBe(tooWide));
  EXPECT_EQ(42u, tooWide);
  EXPECT_EQ(6u, reader.Position());
  BYTE out[4] = {};
  EXPECT_FALSE(reader.ReadBytes(out, 4));
  EXPECT_FALSE(reader.Skip(4));
  EXPECT_EQ(6u, reader.Position());

  ASSERT_TRUE(reader.ReadBytes(out, 3));
  EXPECT_EQ(0xFF, out[2]);
  EXPECT_EQ(0u, reader.Remaining());
  EXPECT_TRUE(reader.ReadBytes(out, 0));
  EXPECT_FALSE(reader.Seek(sizeof(kBytes) + 1));
  ASSERT_TRUE(reader.Seek(sizeof(kBytes)));
  ASSERT_TRUE(reader.Seek(1));
  ASSERT_TRUE(reader.Skip(1));
  EXPECT_EQ(0x03, *reader.Current());
}

// A size from a file that would wrap the position around is refused like any other.
TEST(ByteReader, HugeSkipsAndNullBlocksAreRefused) {
  CByteReader reader(kBytes, sizeof(kBytes));
  ASSERT_TRUE(reader.Skip(2));
  EXPECT_FALSE(reader.Skip(static_cast<size_t>(-1)));
  EXPECT_FALSE(reader.HasBytes(static_cast<size_t>(-2)));
  EXPECT_EQ(2u, reader.Position());

  CByteReader none(nullptr, 100);
  EXPECT_EQ(0u, none.Size());
  BYTE b;
  EXPECT_FALSE(none.ReadLe(b));
}

}  // namespace
