#include "playback/filters/pixelconvert/videoframewriter.h"

#include <gtest/gtest.h>

#include "tests/support/guardedbuffer.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

const DWORD kYv12 = MAKEFOURCC('Y', 'V', '1', '2');
const DWORD kI420 = MAKEFOURCC('I', '4', '2', '0');
const DWORD kYuy2 = MAKEFOURCC('Y', 'U', 'Y', '2');

// A picture in planes of the given pitch, every byte telling its plane, row and column.
struct TestPicture {
  int width, height, pitch;
  std::vector<BYTE> y, u, v;
  TestPicture(int w, int h, int p) : width(w), height(h), pitch(p) {
    const int chromaRows = (h + 1) / 2 + 1;
    y.resize(size_t(p) * (h + 1));
    u.resize(size_t(p / 2) * chromaRows);
    v.resize(u.size());
    for (size_t i = 0; i < y.size(); ++i) y[i] = BYTE(i * 7 + 3);
    for (size_t i = 0; i < u.size(); ++i) u[i] = BYTE(i * 5 + 101);
    for (size_t i = 0; i < v.size(); ++i) v[i] = BYTE(i * 11 + 57);
  }
  YuvPlanes Planes() const { return {y.data(), u.data(), v.data()}; }
};

BITMAPINFOHEADER Header(int width, int height, WORD bits, DWORD compression) {
  BITMAPINFOHEADER h = {};
  h.biSize = sizeof(h);
  h.biWidth = width;
  h.biHeight = height;
  h.biBitCount = bits;
  h.biCompression = compression;
  return h;
}

// The buffer of exactly the size the header needs, ending against an inaccessible page (a write
// past its end faults); its bytes start as 0xAB.
struct OutputBuffer {
  explicit OutputBuffer(const BITMAPINFOHEADER& h)
      : size(size_t(OutputFrameSize(h))), guarded(std::string(size, '\xAB')), data(guarded.Data()) {}
  bool All(BYTE value, size_t count) const { return std::all_of(data, data + count, [&](BYTE b) { return b == value; }); }

  size_t size;
  CGuardedBuffer guarded;
  BYTE* data;
};

TEST(VideoFrameWriter, PlanarFormatsCopyEveryRowAndOrderTheirChroma) {
  for (int height : {5, 6, 1}) {
    for (DWORD compression : {kYv12, kI420}) {
      TestPicture pic(24, height, 32);
      BITMAPINFOHEADER h = Header(24, height, 12, compression);
      OutputBuffer out(h);
      ASSERT_EQ(out.size, size_t(24 * height + 2 * 12 * ((height + 1) / 2)));
      WriteOutputFrame(pic.Planes(), 24, height, 32, h, false, out.data, out.size);
      const BYTE* o = out.data;
      for (int row = 0; row < height; ++row)
        for (int x = 0; x < 24; ++x) ASSERT_EQ(o[row * 24 + x], pic.y[row * 32 + x]);
      const BYTE* first = o + 24 * height;
      const BYTE* second = first + 12 * ((height + 1) / 2);
      const std::vector<BYTE>& wantFirst = compression == kYv12 ? pic.v : pic.u;
      const std::vector<BYTE>& wantSecond = compression == kYv12 ? pic.u : pic.v;
      for (int row = 0; row < (height + 1) / 2; ++row)
        for (int x = 0; x < 12; ++x) {
          ASSERT_EQ(first[row * 12 + x], wantFirst[row * 16 + x]) << height;
          ASSERT_EQ(second[row * 12 + x], wantSecond[row * 16 + x]) << height;
        }
          }
  }
}

TEST(VideoFrameWriter, Yuy2PacksRowPairsAndAveragesChromaBetweenThem) {
  for (int height : {6, 5}) {
    TestPicture pic(16, height, 16);
    BITMAPINFOHEADER h = Header(16, height, 16, kYuy2);
    OutputBuffer out(h);
    WriteOutputFrame(pic.Planes(), 16, height, 16, h, false, out.data, out.size);
    for (int row = 0; row < height; ++row) {
      const int k = row / 2;
      const bool between = row % 2 == 1 && 2 * k < height - 2;
      for (int x = 0; x < 16; x += 2) {
        const BYTE* o = &out.data[row * 32 + 2 * x];
        int c = k * 8 + x / 2;
        BYTE u = between ? BYTE((pic.u[c] + pic.u[c + 8]) / 2) : pic.u[c];
        BYTE v = between ? BYTE((pic.v[c] + pic.v[c + 8]) / 2) : pic.v[c];
        ASSERT_EQ(o[0], pic.y[row * 16 + x]);
        ASSERT_EQ(o[1], u) << "row " << row << " x " << x;
        ASSERT_EQ(o[2], pic.y[row * 16 + x + 1]);
        ASSERT_EQ(o[3], v);
      }
    }
  }
}

TEST(VideoFrameWriter, RgbIsBottomUpForAPositiveHeightAndBlackWhenItCannotBeConverted) {
  TestPicture pic(16, 4, 16);
  BITMAPINFOHEADER topDown = Header(16, -4, 32, BI_RGB), bottomUp = Header(16, 4, 32, BI_RGB);
  OutputBuffer a(topDown), b(bottomUp);
  WriteOutputFrame(pic.Planes(), 16, 4, 16, topDown, false, a.data, a.size);
  WriteOutputFrame(pic.Planes(), 16, 4, 16, bottomUp, false, b.data, b.size);
  for (int row = 0; row < 4; ++row)
    EXPECT_TRUE(std::equal(a.data + row * 64, a.data + row * 64 + 64, b.data + (3 - row) * 64)) << row;

  // Width 100 is no multiple of 8, height 5 is odd: every row is black.
  for (auto [width, height] : {std::pair<int, int>{104, 5}, {100, 4}}) {
    TestPicture odd(width, height, 112);
    BITMAPINFOHEADER h = Header(width, height, 32, BI_RGB);
    OutputBuffer out(h);
    WriteOutputFrame(odd.Planes(), width, height, 112, h, false, out.data, out.size);
    EXPECT_TRUE(out.All(0, out.size));
  }
}

TEST(VideoFrameWriter, Rgb565PacksSixBitsOfGreen) {
  TestPicture pic(8, 2, 8);
  std::fill(pic.y.begin(), pic.y.end(), 235);
  std::fill(pic.u.begin(), pic.u.end(), 128);
  std::fill(pic.v.begin(), pic.v.end(), 128);
  BITMAPINFOHEADER h = Header(8, -2, 16, BI_BITFIELDS);
  OutputBuffer out(h);
  WriteOutputFrame(pic.Planes(), 8, 2, 8, h, true, out.data, out.size);
  // 253 in each component: 31 << 11 | 63 << 5 | 31.
  EXPECT_EQ(out.data[0] | out.data[1] << 8, 0xFFFF);
  WriteOutputFrame(pic.Planes(), 8, 2, 8, h, false, out.data, out.size);
  EXPECT_EQ(out.data[0] | out.data[1] << 8, 0x7FFF);
}

TEST(VideoFrameWriter, WritesNothingIntoTooSmallABufferOrForAPictureLargerThanItsHeader) {
  TestPicture pic(16, 6, 16);
  for (DWORD compression : {kYv12, kYuy2, DWORD(BI_RGB)}) {
    WORD bits = compression == kYv12 ? 12 : compression == kYuy2 ? 16 : 32;
    BITMAPINFOHEADER h = Header(16, 6, bits, compression);
    OutputBuffer out(h);
    WriteOutputFrame(pic.Planes(), 16, 6, 16, h, false, out.data, out.size - 1);
    EXPECT_TRUE(out.All(0xAB, out.size));
    BITMAPINFOHEADER small = Header(8, 6, bits, compression);
    WriteOutputFrame(pic.Planes(), 16, 6, 16, small, false, out.data, out.size);
    EXPECT_TRUE(out.All(0xAB, out.size));
  }
  EXPECT_EQ(OutputFrameSize(Header(100000, 100000, 32, BI_RGB)), 0u);
  // A bitmap's rows are padded to 4 bytes: 10 pixels of 24 bits take 32 bytes, of 16 bits 20.
  EXPECT_EQ(OutputFrameSize(Header(10, 2, 24, BI_RGB)), 64u);
  EXPECT_EQ(OutputFrameSize(Header(10, -3, 16, BI_BITFIELDS)), 60u);
  EXPECT_EQ(OutputFrameSize(Header(10, 2, 32, BI_RGB)), 80u);
  EXPECT_EQ(OutputFrameSize(Header(16, 6, 16, MAKEFOURCC('U', 'Y', 'V', 'Y'))), 0u);
}

}  // namespace
