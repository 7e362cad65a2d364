/*
 * Holds the YUV to RGB converter, the field blender and the media type fix-up against results
 * worked out independently in plain arithmetic. The colour tests fill 4:2:0 planes, convert them
 * and compare the pixels with Model's colours packed by ExpectedPixel, or with constants worked by
 * hand. The blending tests compare whole planes with ModelBlend or with fixed values. The last
 * test builds media types of several layouts and sizes and checks which of them grow by three
 * colour masks. The tests share only constants and helper functions, so they can run in any order.
 */
#include "playback/filters/pixelconvert/pixelconvert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

int Clamp(int value, int low, int high) { return std::min(std::max(value, low), high); }

// The conversion in exact integer arithmetic: what the converters must give for every sample.
struct ModelPixel {
  int red, green, blue, green10;
};

// The factors are in 64ths, so >> 6 gives 8-bit values, while >> 4 keeps two more bits of green.
// Clamping comes after the shift, which rounds negative sums down. For Y 128 with neutral chroma
// the sum is 74 x 112 = 8288, giving 129 for each colour and 518 for green10.
ModelPixel Model(int Y, int U, int V) {
  int y = Y - 16, u = U - 128, v = V - 128;
  return {Clamp((74 * y + 102 * v) >> 6, 0, 255), Clamp((74 * y - 25 * u - 52 * v) >> 6, 0, 255),
          Clamp((74 * y + 129 * u) >> 6, 0, 255), Clamp((74 * y - 25 * u - 52 * v) >> 4, 0, 1023)};
}

struct Output {
  int bitsPerPixel;
  Rgb16Packing packing;
  const char* name;
};

// The packing matters only for the 16-bit entries. The bottom-up test takes entry 0 as the 32-bit
// format, so that one must stay first.
const Output kOutputs[] = {{32, Rgb16Packing::Rgb555, "32"},
                           {24, Rgb16Packing::Rgb555, "24"},
                           {16, Rgb16Packing::Rgb555, "555"},
                           {16, Rgb16Packing::Rgb565, "565"}};

// Packs a model colour as the converter should store it. In 555 the top five bits of green10
// already lie at bits 5 to 9, so a mask is enough. The grey of Y 128 (129, green10 518) becomes
// 0x4210 in 555 and 0x8410 in 565. Green is made unsigned before the shift by 24, which could
// overflow an int.
unsigned ExpectedPixel(const Output& out, const ModelPixel& m) {
  if (out.bitsPerPixel == 32) return m.blue | m.green << 8 | m.red << 16 | unsigned(m.green) << 24;
  if (out.bitsPerPixel == 24) return m.blue | m.green << 8 | m.red << 16;
  if (out.packing == Rgb16Packing::Rgb565) return (m.red >> 3) << 11 | (m.green >> 2) << 5 | m.blue >> 3;
  return (m.red >> 3) << 10 | (m.green10 & 0x3E0) | m.blue >> 3;
}

// Copies only the pixel's own 2, 3 or 4 bytes into the low end of a zeroed value, as a
// little-endian machine stores them. This needs no alignment and never reads past the last 24-bit
// pixel.
unsigned ReadPixel(const BYTE* p, int bitsPerPixel) {
  unsigned value = 0;
  std::memcpy(&value, p, bitsPerPixel / 8);
  return value;
}

// A picture in which every (Y, V) pair occurs once with the given U: chroma row r, column c
// holds V = 4 r + c / 64, and its 2 x 2 luma block the four Y values 4 (c % 64) + 0..3.
constexpr int kWidth = 512, kHeight = 128;
struct Planes {
  std::vector<BYTE> y = std::vector<BYTE>(kWidth * kHeight);
  std::vector<BYTE> u = std::vector<BYTE>(kWidth * kHeight / 4);
  std::vector<BYTE> v = std::vector<BYTE>(kWidth * kHeight / 4);
};

// For example, row 1, x 131 lies in chroma column 65, so Y = 4 x 1 + 1 + 2 = 7 and V = 0 + 1 = 1.
// The last block reaches Y 255 and V 255, so the 65536 luma samples cover the 256 x 256 pairs
// exactly.
void FillEveryYv(Planes& planes, int U) {
  for (int row = 0; row < kHeight; ++row)
    for (int x = 0; x < kWidth; ++x) {
      int c = x / 2;
      planes.y[row * kWidth + x] = BYTE(4 * (c % 64) + x % 2 + 2 * (row % 2));
    }
  for (int r = 0; r < kHeight / 2; ++r)
    for (int c = 0; c < kWidth / 2; ++c) {
      planes.u[r * kWidth / 2 + c] = BYTE(U);
      planes.v[r * kWidth / 2 + c] = BYTE(4 * r + c / 64);
    }
}

TEST(ConvertYuv420ToRgb, EverySampleTripleMatchesTheExactModel) {
  Planes planes;
  for (const Output& out : kOutputs) {
    const int bytes = out.bitsPerPixel / 8;
    std::vector<BYTE> rgb(size_t(kWidth) * kHeight * bytes);
    int mismatches = 0;
    // One picture for each U takes every output format through all 16777216 triples.
    for (int U = 0; U < 256; ++U) {
      FillEveryYv(planes, U);
      // The luma pitch of 0 goes with rows packed at the picture's width, as Planes holds them.
      ASSERT_TRUE(ConvertYuv420ToRgb(rgb.data(), kWidth * bytes, planes.y.data(), planes.u.data(), planes.v.data(),
                                     kWidth, kHeight, out.bitsPerPixel, 0, out.packing));
      for (int row = 0; row < kHeight; ++row)
        for (int x = 0; x < kWidth; ++x) {
          // Each chroma sample is expected unchanged over its whole 2 x 2 block, with no smoothing
          // between neighbours.
          int Y = planes.y[row * kWidth + x], V = planes.v[(row / 2) * kWidth / 2 + x / 2];
          unsigned got = ReadPixel(&rgb[(size_t(row) * kWidth + x) * bytes], out.bitsPerPixel);
          unsigned want = ExpectedPixel(out, Model(Y, U, V));
          // Every mismatch is counted, but only the first five of a format are printed.
          if (got != want && ++mismatches <= 5)
            ADD_FAILURE() << out.name << " bits: Y " << Y << " U " << U << " V " << V << " gave " << std::hex << got
                          << " not " << want;
        }
    }
    EXPECT_EQ(mismatches, 0) << out.name;
  }
}

// One 8 x 2 picture of a single colour; answers its first pixel.
unsigned ConvertOneColour(int Y, int U, int V, int bitsPerPixel) {
  // The output has room for the widest pixel, 4 bytes. The check is an EXPECT because an ASSERT
  // cannot be used in a function that returns a value.
  std::vector<BYTE> y(16, BYTE(Y)), u(4, BYTE(U)), v(4, BYTE(V)), rgb(8 * 2 * 4);
  EXPECT_TRUE(ConvertYuv420ToRgb(rgb.data(), 8 * bitsPerPixel / 8, y.data(), u.data(), v.data(), 8, 2, bitsPerPixel, 0));
  return ReadPixel(rgb.data(), bitsPerPixel);
}

// The 16-bit cases leave out the packing argument; 0x7FFF is white in 555, so they also fix the
// default.
TEST(ConvertYuv420ToRgb, KnownColours) {
  struct Case {
    int Y, U, V, bits;
    unsigned pixel;
  } cases[] = {
      {16, 128, 128, 32, 0x00000000},   // black
      {235, 128, 128, 32, 0xFDFDFDFD},  // 74 x 219 >> 6 = 253
      {128, 128, 128, 32, 0x81818181},  // the fourth byte repeats green
      {81, 90, 240, 24, 0xFD0000},      // red; green and blue clamped up from -1 and -2
      {255, 128, 128, 16, 0x7FFF},
      {16, 128, 128, 16, 0x0000},
      {255, 255, 128, 32, 0xE2FFE2FF},  // 74 x 239 + 129 x 127 passes 16 bits: blue saturates, not 0
      {255, 255, 255, 24, 0xFF7BFF},    // green 7907 >> 6 = 123
      {0, 0, 0, 24, 0x008700},          // only green lit: (-1184 + 3200 + 6656) >> 6 = 135
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConvertOneColour(c.Y, c.U, c.V, c.bits), c.pixel) << c.Y << " " << c.U << " " << c.V;
  }
}

TEST(ConvertYuv420ToRgb, RefusesSizesItCannotConvertAndWritesNothing) {
  struct Case {
    int width, height;
  } cases[] = {{100, 2}, {8, 3}, {0, 2}, {8, 0}, {-8, 2}, {8, -2}};
  // The buffers hold 128 x 4 pixels, more than 100 x 2 or 8 x 3 needs, so a conversion wrongly
  // carried out at those sizes shows up as changed 0xAB bytes, not as an overrun.
  std::vector<BYTE> y(128 * 4, 100), u(64 * 2, 128), v(64 * 2, 128);
  for (const Case& c : cases) {
    std::vector<BYTE> rgb(128 * 4 * 4, 0xAB);
    EXPECT_FALSE(ConvertYuv420ToRgb(rgb.data(), 128 * 4, y.data(), u.data(), v.data(), c.width, c.height, 32, 128))
        << c.width << "x" << c.height;
    EXPECT_TRUE(std::all_of(rgb.begin(), rgb.end(), [](BYTE b) { return b == 0xAB; }));
  }
}

TEST(ConvertYuv420ToRgb, NegativeStrideWritesBottomUpAndLumaPitchSkipsPadding) {
  // 8 x 4 picture in planes of pitch 16: rows of Y 16, 81, 128, 235; padding holds 255.
  const int rowsY[] = {16, 81, 128, 235};
  // Padding of 255 would turn up as bright pixels if the pitch were ignored. Chroma is neutral
  // throughout, so only the placing of luma rows is tested.
  std::vector<BYTE> y(16 * 4, 255), u(8 * 2, 128), v(8 * 2, 128);
  for (int r = 0; r < 4; ++r) std::fill_n(&y[r * 16], 8, BYTE(rowsY[r]));
  std::vector<BYTE> rgb(8 * 4 * 4 + 32, 0xAB);  // 32 guard bytes after the image
  // The first picture row goes to offset 96 and each later one 32 bytes lower, ending at offset 0.
  BYTE* lastRow = rgb.data() + 3 * 32;
  ASSERT_TRUE(ConvertYuv420ToRgb(lastRow, -32, y.data(), u.data(), v.data(), 8, 4, 32, 16));
  for (int r = 0; r < 4; ++r) {
    ModelPixel m = Model(rowsY[r], 128, 128);
    unsigned want = ExpectedPixel(kOutputs[0], m);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(ReadPixel(lastRow - r * 32 + 4 * x, 32), want) << "row " << r;
  }
  EXPECT_TRUE(std::all_of(rgb.end() - 32, rgb.end(), [](BYTE b) { return b == 0xAB; }));
}

// Field blending in plain arithmetic, byte by byte.
std::vector<BYTE> ModelBlend(const std::vector<BYTE>& src, int width, int height, int pitch) {
  // Starts at zero and writes only the first width bytes of a row, so padding stays 0, as in the
  // test's destination.
  std::vector<BYTE> out(src.size(), 0);
  for (int row = 0; row < height; ++row)
    for (int x = 0; x < width; ++x) {
      auto at = [&](int r) { return int(src[r * pitch + x]); };
      int value;
      // A single row must be caught first, since row 0 otherwise reads row 1. Each term is divided
      // before the sum and so loses its own fraction: three rows of 3 give 0 + 1 + 0 = 1, not 3.
      if (height == 1) value = at(0);
      else if (row == 0) value = at(0) / 2 + at(1) / 2;
      else if (row == height - 1) value = at(row - 1) / 2 + at(row) / 2;
      else value = at(row - 1) / 4 + at(row) / 2 + at(row + 1) / 4;
      out[row * pitch + x] = BYTE(value);
    }
  return out;
}

TEST(BlendFieldsOfPlane, MatchesTheModelForAnyWidthAndHeight) {
  // The widths lie on and around multiples of 4, 8 and 16, to exercise the leftover bytes of code
  // that works in blocks; heights 1 and 2 have no middle row.
  const int widths[] = {1, 3, 4, 5, 7, 8, 12, 15, 16, 17, 31, 33, 100};
  const int heights[] = {1, 2, 3, 4, 7};
  unsigned seed = 12345;
  for (int width : widths)
    for (int height : heights) {
      const int pitch = width + 5;
      std::vector<BYTE> src(pitch * height);
      // The fixed seed gives the same bytes on every run. The shift takes higher bits because the
      // lowest bits of such a generator repeat quickly.
      for (BYTE& b : src) b = BYTE((seed = seed * 1103515245 + 12345) >> 16);
      std::vector<BYTE> dst(src.size(), 0);
      BlendFieldsOfPlane(dst.data(), src.data(), width, height, pitch);
      EXPECT_EQ(dst, ModelBlend(src, width, height, pitch)) << width << "x" << height;  // padding stays 0
    }
}

TEST(BlendFieldsOfPlane, AlternatingRowsOfBlackAndWhite) {
  const int width = 21, height = 6;
  // The destination starts at 1, which is no expected result, so a byte left unwritten fails.
  std::vector<BYTE> src(width * height), dst(width * height, 1);
  for (int row = 0; row < height; ++row) std::fill_n(&src[row * width], width, BYTE(row % 2 ? 255 : 0));
  BlendFieldsOfPlane(dst.data(), src.data(), width, height, width);
  for (int row = 0; row < height; ++row)
    for (int x = 0; x < width; ++x) {
      // Edges 127 + 0 or 0 + 127; a white middle row 0 + 127 + 0, a black one 63 + 0 + 63.
      int want = (row == 0 || row == height - 1) ? 127 : (src[row * width] == 255 ? 127 : 126);
      ASSERT_EQ(dst[row * width + x], want) << "row " << row << " byte " << x;
    }
}

// A VIDEOINFOHEADER or VIDEOINFOHEADER2 type with the given subtype and compression.
CMediaType VideoType(const GUID& formatType, const GUID& subtype, DWORD compression, ULONG formatSize) {
  CMediaType type(&MEDIATYPE_Video);
  type.SetSubtype(&subtype);
  type.SetFormatType(&formatType);
  BYTE* format = type.AllocFormatBuffer(formatSize);
  BITMAPINFOHEADER* bitmap = formatType == FORMAT_VideoInfo2 ? &reinterpret_cast<VIDEOINFOHEADER2*>(format)->bmiHeader
                                                             : &reinterpret_cast<VIDEOINFOHEADER*>(format)->bmiHeader;
  // A format shorter than its header gets no bitmap fields, as they would be written past its end:
  // a VIDEOINFOHEADER2 needs 112 bytes, a VIDEOINFOHEADER 88.
  if (formatSize >= (formatType == FORMAT_VideoInfo2 ? sizeof(VIDEOINFOHEADER2) : sizeof(VIDEOINFOHEADER))) {
    bitmap->biSize = sizeof(BITMAPINFOHEADER);
    bitmap->biWidth = 320;
    bitmap->biHeight = 240;
    bitmap->biCompression = compression;
  }
  return type;
}

DWORD MaskAt(const CMediaType& type, ULONG offset, int index) {
  DWORD mask;
  std::memcpy(&mask, type.Format() + offset + 4 * index, 4);
  return mask;
}

// Three masks of 4 bytes, in the order red, green, blue, follow the header, so 112 grows to 124
// and 88 to 100. The other cases each miss one condition: the compression, the format type or the
// full header length.
TEST(FixUpVideoMediaType, BitfieldTypesGainTheirMasksOthersStayAsTheyAre) {
  const DWORD yuy2 = MAKEFOURCC('Y', 'U', 'Y', '2');
  struct Case {
    const GUID* formatType;
    const GUID* subtype;
    DWORD compression;
    ULONG sizeBefore, sizeAfter;
    DWORD masks[3];
  } cases[] = {
      {&FORMAT_VideoInfo2, &MEDIASUBTYPE_RGB565, BI_BITFIELDS, 112, 124, {0xF800, 0x07E0, 0x001F}},
      {&FORMAT_VideoInfo, &MEDIASUBTYPE_RGB565, BI_BITFIELDS, 88, 100, {0xF800, 0x07E0, 0x001F}},
      {&FORMAT_VideoInfo2, &MEDIASUBTYPE_RGB555, BI_BITFIELDS, 112, 124, {0x7C00, 0x03E0, 0x001F}},
      {&FORMAT_VideoInfo, &MEDIASUBTYPE_RGB32, BI_BITFIELDS, 88, 100, {0xFF0000, 0xFF00, 0xFF}},
      {&FORMAT_VideoInfo2, &MEDIASUBTYPE_ARGB32, BI_BITFIELDS, 112, 124, {0xFF0000, 0xFF00, 0xFF}},
      {&FORMAT_VideoInfo2, &MEDIASUBTYPE_RGB24, BI_BITFIELDS, 112, 124, {0xFF0000, 0xFF00, 0xFF}},
      {&FORMAT_VideoInfo2, &MEDIASUBTYPE_YUY2, yuy2, 112, 112, {}},
      {&FORMAT_VideoInfo, &MEDIASUBTYPE_RGB32, BI_RGB, 88, 88, {}},
      {&FORMAT_VideoInfo2, &MEDIASUBTYPE_RGB565, BI_RGB, 112, 112, {}},
      {&FORMAT_VideoInfo2, &MEDIASUBTYPE_RGB565, yuy2, 112, 112, {}},   // no row: untouched
      {&FORMAT_MPEGVideo, &MEDIASUBTYPE_RGB565, BI_BITFIELDS, 112, 112, {}},
      {&FORMAT_VideoInfo2, &MEDIASUBTYPE_RGB565, BI_BITFIELDS, 100, 100, {}},  // shorter than its header
      {&FORMAT_VideoInfo, &MEDIASUBTYPE_RGB565, BI_BITFIELDS, 40, 40, {}},
  };
  for (const Case& c : cases) {
    CMediaType type = VideoType(*c.formatType, *c.subtype, c.compression, c.sizeBefore);
    CMediaType before(type);
    FixUpVideoMediaType(&type);
    // This must stop the test on a wrong length, because MaskAt below reads beyond the old end of
    // the format.
    ASSERT_EQ(type.FormatLength(), c.sizeAfter);
    const ULONG header = c.sizeBefore;
    // The header's own bytes must survive the growth unchanged, biSize included.
    EXPECT_EQ(std::memcmp(type.Format(), before.Format(), std::min(c.sizeBefore, c.sizeAfter)), 0);
    if (c.sizeAfter > c.sizeBefore) {
      for (int i = 0; i < 3; ++i) EXPECT_EQ(MaskAt(type, header, i), c.masks[i]);
    }
  }
  // A null type must be tolerated; getting past the call is the whole check.
  FixUpVideoMediaType(nullptr);
}

}  // namespace
