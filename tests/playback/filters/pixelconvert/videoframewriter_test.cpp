/*
 * Checks the writer that turns planar YUV pictures into output frames by comparing its bytes with
 * ones worked out here from the same planes. A test builds source planes and a bitmap header,
 * sizes an output buffer from that header, calls the writer, then compares rows or the whole
 * frame. Small pictures use plain vectors with predictable bytes; the wider sweeps use planes and
 * buffers that end at an inaccessible page, so a stray read or write faults. Output starts as 0xAB
 * throughout, which is how bytes that must stay untouched are told from written ones.
 */
#include "playback/filters/pixelconvert/videoframewriter.h"

#include "playback/filters/pixelconvert/pixelconvert.h"

#include <gtest/gtest.h>

#include "tests/support/guardedbuffer.h"

#include <algorithm>
#include <cstdlib>
#include <string>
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
    // Each plane gets one row more than the picture has, so height 5 gives (5 + 1) / 2 + 1 = 4
    // chroma rows. A read one row too far stays inside the vector here; GuardedPlane is what makes
    // such a read fault.
    const int chromaRows = (h + 1) / 2 + 1;
    y.resize(size_t(p) * (h + 1));
    u.resize(size_t(p / 2) * chromaRows);
    v.resize(u.size());
    // The multipliers are odd, so a plane runs through all 256 byte values before it repeats. At a
    // luma pitch of 32 a row first equals an earlier one eight rows down, so a mixed-up row shows
    // at the heights used with it.
    for (size_t i = 0; i < y.size(); ++i) y[i] = BYTE(i * 7 + 3);
    for (size_t i = 0; i < u.size(); ++i) u[i] = BYTE(i * 5 + 101);
    for (size_t i = 0; i < v.size(); ++i) v[i] = BYTE(i * 11 + 57);
  }
  // The pointers lead into this picture's own vectors, so they hold only while the picture lives
  // and its vectors are not resized.
  YuvPlanes Planes() const { return {y.data(), u.data(), v.data()}; }
};

// Fields not set here stay zero, biSizeImage among them, so the frame size has to follow from
// width, height, depth and compression. The height keeps its sign: a negative one asks for a
// top-down RGB frame.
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

  // Members are initialised in the order they are declared, whatever the constructor's list says:
  // guarded is built from size, and data is taken from guarded. Moving one of them would read a
  // member before it has a value.
  size_t size;
  CGuardedBuffer guarded;
  BYTE* data;
};

TEST(VideoFrameWriter, PlanarFormatsCopyEveryRowAndOrderTheirChroma) {
  // An odd height, an even one and a single row. Chroma rows are rounded up, so 5 and 6 both have
  // 3 and a height of 1 still has 1.
  for (int height : {5, 6, 1}) {
    for (DWORD compression : {kYv12, kI420}) {
      // The pitch exceeds the width, so source rows lie 32 bytes apart (16 for chroma) while
      // output rows are packed at 24 and 12. Copying a plane in one piece would carry the padding
      // along and fail.
      TestPicture pic(24, height, 32);
      BITMAPINFOHEADER h = Header(24, height, 12, compression);
      OutputBuffer out(h);
      // For height 5 this is 120 bytes of luma and two chroma planes of 12 * 3 = 36, 192 in all.
      ASSERT_EQ(out.size, size_t(24 * height + 2 * 12 * ((height + 1) / 2)));
      WriteOutputFrame(pic.Planes(), 24, height, 32, h, false, out.data, out.size);
      const BYTE* o = out.data;
      for (int row = 0; row < height; ++row)
        for (int x = 0; x < 24; ++x) ASSERT_EQ(o[row * 24 + x], pic.y[row * 32 + x]);
      const BYTE* first = o + 24 * height;
      const BYTE* second = first + 12 * ((height + 1) / 2);
      // YV12 stores V before U and I420 stores U before V; nothing else differs between the two
      // layouts.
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
      // An odd row lies between two chroma rows and takes their mean, unless its chroma row is the
      // last. With height 6, rows 1 and 3 are averaged, but row 5 has k = 2 and 4 < 4 fails, so it
      // uses chroma row 2 alone.
      const bool between = row % 2 == 1 && 2 * k < height - 2;
      for (int x = 0; x < 16; x += 2) {
        // Two pixels share four bytes in the order Y, U, Y, V, so a row of 16 pixels takes 32
        // bytes and the pair at x = 6 starts at byte 12.
        const BYTE* o = &out.data[row * 32 + 2 * x];
        int c = k * 8 + x / 2;
        // The sum is formed as int, so it cannot wrap at 255, and the division drops the half: 3
        // and 4 give 3. A rounding average would fail here.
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

// Bytes of a plane that a picture's reads may reach and no more: rows pitch apart, the last one
// only as long as what is read of it, against an inaccessible page; pseudo-random content.
struct GuardedPlane {
  // Pitch 33 with 6 rows and 24 bytes read of the last gives 33 * 5 + 24 = 189 bytes. The minimum
  // of 1 keeps the buffer from being empty when nothing is read, as for a picture one pixel wide.
  GuardedPlane(int pitch, int rows, int lastRowBytes, unsigned seed)
      : guarded(Bytes(size_t(pitch) * (rows - 1) + std::max(lastRowBytes, 1), seed)) {}
  // The same seed gives the same bytes on each run, so a failure repeats. The byte is taken from
  // the high bits because the low bits of such a generator repeat after short cycles.
  static std::string Bytes(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (char& b : bytes) {
      seed = seed * 1103515245u + 12345u;
      b = char(seed >> 23);
    }
    return bytes;
  }
  CGuardedBuffer guarded;
};

TEST(VideoFrameWriter, Yuy2IsThePlainRuleForOddWidthsStridesAndEdgeSizes) {
  struct Case {
    int width, height, pitch, outWidth, outHeight;
  };
  const Case cases[] = {
      {8, 2, 8, 8, 2},        {16, 4, 16, 16, 4},     {6, 3, 6, 6, 3},         {10, 5, 12, 10, 5},
      {14, 1, 14, 14, 1},     {18, 7, 20, 18, 7},     {24, 6, 33, 24, 6},      {7, 4, 7, 7, 4},
      {9, 5, 9, 9, 5},        {17, 3, 17, 17, 3},     {25, 2, 27, 25, 2},      {2, 1, 2, 2, 1},
      {1, 3, 1, 1, 3},        {30, 5, 31, 40, 6},     {22, 4, 22, 26, 4},      {26, 9, 64, 26, 9},
      {1920, 6, 1920, 1920, 6}, {1918, 5, 1936, 1920, 5}, {720, 3, 736, 720, 4},
  };
  for (const Case& t : cases) {
    // YUY2 holds whole pairs only, so an odd width is rounded down: 7 gives 6. The seventh pixel's
    // two bytes are then expected to keep their 0xAB, as that picture fills its frame and no black
    // is laid down first.
    const int pixels = std::min(t.width, t.outWidth) & ~1;
    const int chromaRows = (t.height + 1) / 2;
    GuardedPlane y(t.pitch, t.height, pixels, 1), u(t.pitch / 2, chromaRows, pixels / 2, 2),
        v(t.pitch / 2, chromaRows, pixels / 2, 3);
    const YuvPlanes planes = {y.guarded.Data(), u.guarded.Data(), v.guarded.Data()};
    BITMAPINFOHEADER h = Header(t.outWidth, t.outHeight, 16, kYuy2);
    OutputBuffer out(h);
    ASSERT_TRUE(WriteOutputFrame(planes, t.width, t.height, t.pitch, h, false, out.data, out.size)) << t.width;

    // The rule: what the picture does not cover is black when it is smaller than the frame; each
    // pair of pixels takes its chroma row's samples, or on an odd row with a chroma row below it
    // the truncated mean of the two.
    std::vector<BYTE> want(out.size, 0xAB);
    // Black is luma 16 with chroma 128, laid over the whole frame before the picture's rows go on
    // top. A picture 22 wide in a frame of 26 leaves bytes 44 to 51 of each row black.
    if (t.width < t.outWidth || t.height < t.outHeight)
      for (size_t i = 0; i + 1 < want.size(); i += 2) want[i] = 16, want[i + 1] = 128;
    const int chromaPitch = t.pitch / 2;
    for (int row = 0; row < t.height; ++row) {
      const int k = row / 2;
      const bool between = row % 2 == 1 && 2 * k < t.height - 2;
      for (int x = 0; x < pixels; x += 2) {
        const int c = k * chromaPitch + x / 2;
        BYTE* o = &want[size_t(row) * 2 * t.outWidth + 2 * x];
        o[0] = planes.y[row * t.pitch + x];
        o[1] = between ? BYTE((planes.u[c] + planes.u[c + chromaPitch]) / 2) : planes.u[c];
        o[2] = planes.y[row * t.pitch + x + 1];
        o[3] = between ? BYTE((planes.v[c] + planes.v[c + chromaPitch]) / 2) : planes.v[c];
      }
    }
    // The whole frame is compared, so a write outside the picture's area is caught too. The
    // failure message reads through both iterators, but it is evaluated only when they stopped
    // before the end.
    const auto differs = std::mismatch(want.begin(), want.end(), out.data);
    ASSERT_TRUE(differs.first == want.end())
        << t.width << "x" << t.height << " pitch " << t.pitch << " in " << t.outWidth << "x" << t.outHeight
        << ": byte " << (differs.first - want.begin()) << " is " << int(*differs.second) << ", not "
        << int(*differs.first);
  }
}

// Planes of a megabyte and more are written with streaming stores from the first 16-byte boundary
// of each row on: rows that start anywhere, and widths that leave a tail, come out whole.
TEST(VideoFrameWriter, LargePlanarPicturesAreCopiedExactlyWhateverTheirRowsAlignment) {
  struct Case {
    int width, height, pitch;
  };
  // Widths 1922 and 2050 are 2 more than a multiple of 16, so each row's start shifts against the
  // 16-byte boundaries and leaves a different head and tail. The last case is also tight: 2051 / 2
  // = 1025 is both its chroma pitch and its chroma width.
  for (const Case& t : {Case{1920, 548, 1920}, Case{1922, 547, 1936}, Case{2050, 513, 2051}}) {
    for (DWORD compression : {kYv12, kI420}) {
      const int chromaRows = (t.height + 1) / 2, chromaOut = t.width / 2;
      const int lumaBytes = std::min(t.pitch, t.width), chromaBytes = std::min(t.pitch / 2, chromaOut);
      GuardedPlane y(t.pitch, t.height, lumaBytes, 4), u(t.pitch / 2, chromaRows, chromaBytes, 5),
          v(t.pitch / 2, chromaRows, chromaBytes, 6);
      const YuvPlanes planes = {y.guarded.Data(), u.guarded.Data(), v.guarded.Data()};
      BITMAPINFOHEADER h = Header(t.width, t.height, 12, compression);
      OutputBuffer out(h);
      // Keeps the cases above the size at which the large-picture path is meant to be taken: 1922
      // * 547 is 1,051,334 against 1,048,576. A smaller case added later stops here instead of
      // passing without testing it.
      ASSERT_GE(size_t(t.width) * t.height, size_t(1) << 20);
      ASSERT_TRUE(WriteOutputFrame(planes, t.width, t.height, t.pitch, h, false, out.data, out.size));
      const BYTE* first = out.data + size_t(t.width) * t.height;
      const BYTE* second = first + size_t(chromaOut) * chromaRows;
      const BYTE* wantFirst = compression == kYv12 ? planes.v : planes.u;
      const BYTE* wantSecond = compression == kYv12 ? planes.u : planes.v;
      for (int row = 0; row < t.height; ++row)
        ASSERT_TRUE(std::equal(planes.y + size_t(row) * t.pitch, planes.y + size_t(row) * t.pitch + lumaBytes,
                               out.data + size_t(row) * t.width))
            << t.width << " luma row " << row;
      for (int row = 0; row < chromaRows; ++row) {
        const size_t at = size_t(row) * (t.pitch / 2);
        ASSERT_TRUE(std::equal(wantFirst + at, wantFirst + at + chromaBytes, first + size_t(row) * chromaOut))
            << t.width << " first chroma row " << row;
        ASSERT_TRUE(std::equal(wantSecond + at, wantSecond + at + chromaBytes, second + size_t(row) * chromaOut))
            << t.width << " second chroma row " << row;
      }
    }
  }
}

// An interlaced picture blended on its way into the frame is the frame of the planes blended first.
TEST(VideoFrameWriter, AFieldBlendedWriteEqualsWritingPlanesBlendedFirst) {
  struct Case {
    int width, height, pitch, outWidth, outHeight;
  };
  const Case cases[] = {{16, 6, 16, 16, 6}, {720, 9, 720, 720, 9},   {22, 1, 24, 22, 1}, {30, 2, 32, 30, 2},
                        {18, 5, 33, 18, 5}, {26, 7, 26, 30, 8},     {9, 4, 9, 9, 4},    {1920, 12, 1920, 1920, 12}};
  for (const Case& t : cases) {
    const int chromaRows = (t.height + 1) / 2;
    // The last row has the full pitch here, unlike in the tests above, because BlendFieldsOfPlane
    // is given the pitch and no narrower width.
    GuardedPlane y(t.pitch, t.height, t.pitch, 7), u(t.pitch / 2, chromaRows, t.pitch / 2, 8),
        v(t.pitch / 2, chromaRows, t.pitch / 2, 9);
    const YuvPlanes interlaced = {y.guarded.Data(), u.guarded.Data(), v.guarded.Data()};
    std::vector<BYTE> by(y.guarded.Size()), bu(u.guarded.Size()), bv(v.guarded.Size());
    BlendFieldsOfPlane(by.data(), interlaced.y, t.pitch, t.height, t.pitch);
    // Chroma is blended among its own rows, so its height is the chroma row count: 5 for a picture
    // of 9 rows.
    BlendFieldsOfPlane(bu.data(), interlaced.u, t.pitch / 2, chromaRows, t.pitch / 2);
    BlendFieldsOfPlane(bv.data(), interlaced.v, t.pitch / 2, chromaRows, t.pitch / 2);
    const YuvPlanes blended = {by.data(), bu.data(), bv.data()};
    for (DWORD compression : {kYuy2, kYv12, kI420}) {
      BITMAPINFOHEADER h = Header(t.outWidth, t.outHeight, compression == kYuy2 ? 16 : 12, compression);
      // Both buffers start with the same filler, so bytes that neither call writes compare equal
      // and a byte that only one writes shows.
      OutputBuffer want(h), got(h);
      ASSERT_TRUE(WriteOutputFrame(blended, t.width, t.height, t.pitch, h, false, want.data, want.size));
      ASSERT_TRUE(WriteFieldBlendedOutputFrame(interlaced, t.width, t.height, t.pitch, h, got.data, got.size));
      const auto differs = std::mismatch(want.data, want.data + want.size, got.data);
      EXPECT_TRUE(differs.first == want.data + want.size)
          << t.width << "x" << t.height << " pitch " << t.pitch << " compression " << std::hex << compression << std::dec << ": byte "
          << (differs.first - want.data);
    }
    BITMAPINFOHEADER rgb = Header(t.outWidth, t.outHeight, 32, BI_RGB);
    OutputBuffer untouched(rgb);
    // RGB is refused by the blending writer: it must return false and leave the buffer as it was,
    // so a caller can still take another route.
    EXPECT_FALSE(WriteFieldBlendedOutputFrame(interlaced, t.width, t.height, t.pitch, rgb, untouched.data, untouched.size));
    EXPECT_TRUE(untouched.All(0xAB, untouched.size));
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
    // Each case breaks one condition alone: 104 is 13 * 8 but 5 is odd, while 4 is even but 100 is
    // no multiple of 8.
    TestPicture odd(width, height, 112);
    BITMAPINFOHEADER h = Header(width, height, 32, BI_RGB);
    OutputBuffer out(h);
    WriteOutputFrame(odd.Planes(), width, height, 112, h, false, out.data, out.size);
    // Zeros where 0xAB stood prove that the frame was painted black and not merely skipped.
    EXPECT_TRUE(out.All(0, out.size));
  }
}

TEST(VideoFrameWriter, Rgb565PacksSixBitsOfGreen) {
  TestPicture pic(8, 2, 8);
  // With both chroma planes at the neutral 128, luma alone decides the colour and the three
  // components come out equal.
  std::fill(pic.y.begin(), pic.y.end(), 235);
  std::fill(pic.u.begin(), pic.u.end(), 128);
  std::fill(pic.v.begin(), pic.v.end(), 128);
  BITMAPINFOHEADER h = Header(8, -2, 16, BI_BITFIELDS);
  OutputBuffer out(h);
  WriteOutputFrame(pic.Planes(), 8, 2, 8, h, true, out.data, out.size);
  // 253 in each component: 31 << 11 | 63 << 5 | 31.
  EXPECT_EQ(out.data[0] | out.data[1] << 8, 0xFFFF);
  // The header is the same, so the flag alone picks the layout: without it green has five bits, 31
  // << 10 | 31 << 5 | 31 = 0x7FFF. The earlier 0xFFFF is still in the buffer, so a call that wrote
  // nothing would fail.
  WriteOutputFrame(pic.Planes(), 8, 2, 8, h, false, out.data, out.size);
  EXPECT_EQ(out.data[0] | out.data[1] << 8, 0x7FFF);
}

TEST(VideoFrameWriter, WritesNothingIntoTooSmallABufferOrForAPictureLargerThanItsHeader) {
  TestPicture pic(16, 6, 16);
  for (DWORD compression : {kYv12, kYuy2, DWORD(BI_RGB)}) {
    WORD bits = compression == kYv12 ? 12 : compression == kYuy2 ? 16 : 32;
    BITMAPINFOHEADER h = Header(16, 6, bits, compression);
    OutputBuffer out(h);
    // Only the size passed is one byte short; the buffer itself is whole, so even a partly written
    // frame would show as changed bytes.
    WriteOutputFrame(pic.Planes(), 16, 6, 16, h, false, out.data, out.size - 1);
    EXPECT_TRUE(out.All(0xAB, out.size));
    // The buffer is more than large enough for this narrower header, so the picture's width is the
    // sole reason to refuse. A picture smaller than its frame is accepted and surrounded with
    // black instead.
    BITMAPINFOHEADER small = Header(8, 6, bits, compression);
    WriteOutputFrame(pic.Planes(), 16, 6, 16, small, false, out.data, out.size);
    EXPECT_TRUE(out.All(0xAB, out.size));
  }
  // Zero stands for a size that cannot be given: this frame would need 40,000,000,000 bytes,
  // beyond 32 bits. An unsupported compression gets the same answer below.
  EXPECT_EQ(OutputFrameSize(Header(100000, 100000, 32, BI_RGB)), 0u);
  // A bitmap's rows are padded to 4 bytes: 10 pixels of 24 bits take 32 bytes, of 16 bits 20.
  EXPECT_EQ(OutputFrameSize(Header(10, 2, 24, BI_RGB)), 64u);
  // A negative height counts by its magnitude: 3 rows of 20 bytes are 60.
  EXPECT_EQ(OutputFrameSize(Header(10, -3, 16, BI_BITFIELDS)), 60u);
  EXPECT_EQ(OutputFrameSize(Header(10, 2, 32, BI_RGB)), 80u);
  EXPECT_EQ(OutputFrameSize(Header(16, 6, 16, MAKEFOURCC('U', 'Y', 'V', 'Y'))), 0u);
}

}  // namespace
