// The 32-bit picture on real DIB sections: pixel rules, blends, lines, scaled copies, loading,
// and supersampled text.
#include "panel/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "classlib/gdi.h"
#include "resources/resource.h"

namespace {

const char kGothic[] = "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ ゴシック
const char kJapanese[] = "\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8";     // あいうえお
// The high byte is 0. Changed compares all 32 bits, so the background passed to it has to match
// the fill in that byte too.
const PIXEL kWhite = 0x00FFFFFF;

// One channel of the blend rule: d + floor(alpha * (s - d) / 256).
PIXEL ExpectedBlend(PIXEL d, PIXEL s, int alpha) {
  PIXEL result = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    int dc = (d >> shift) & 0xFF, sc = (s >> shift) & 0xFF;
    int diff = alpha * (sc - dc);
    // C++ division rounds towards zero, so a negative difference is rounded by hand. From 255 to 0
    // at alpha 128 the difference is -32640, the step -128 and the result 127. From 0 to 255 the
    // step is 32640 / 256 = 127, so both directions give 0x7F.
    int step = diff >= 0 ? diff / 256 : -((-diff + 255) / 256);
    result |= static_cast<PIXEL>(dc + step) << shift;
  }
  return result;
}

// Rows follow one another from the top, so the pixel at x, y has the index x + y * width. The
// expected vectors below are written in that order.
std::vector<PIXEL> Pixels(const CPicture& picture) {
  std::vector<PIXEL> pixels;
  for (int y = 0; y < picture.GetHeight(); ++y)
    for (int x = 0; x < picture.GetWidth(); ++x)
      pixels.push_back(*picture.GetPixelPtr(x, y));
  return pixels;
}

// Bounding box of the pixels that differ from the background.
RECT Changed(const CPicture& picture, PIXEL background) {
  // The box starts inside out, so the first differing pixel sets all four sides. Right and bottom
  // are exclusive: a single changed pixel at 2, 3 gives 2, 3, 3, 4. If nothing differs, right
  // stays -1, which is what NothingChanged looks for.
  RECT rc = {picture.GetWidth(), picture.GetHeight(), -1, -1};
  for (int y = 0; y < picture.GetHeight(); ++y)
    for (int x = 0; x < picture.GetWidth(); ++x)
      if (*picture.GetPixelPtr(x, y) != background) {
        rc.left = std::min<LONG>(rc.left, x);
        rc.top = std::min<LONG>(rc.top, y);
        rc.right = std::max<LONG>(rc.right, x + 1);
        rc.bottom = std::max<LONG>(rc.bottom, y + 1);
      }
  return rc;
}

bool NothingChanged(const CPicture& picture, PIXEL background) {
  return Changed(picture, background).right < 0;
}

TEST(Picture, CreateRefusesEmptySizesAndLeavesThePictureEmpty) {
  CPicture picture;
  ASSERT_TRUE(picture.Create(3, 2));
  // The first refused size also has to drop the 3 x 2 picture created above; the later ones meet a
  // picture that is already empty.
  for (auto size : {std::make_pair(0, 5), std::make_pair(5, 0), std::make_pair(-1, 4)}) {
    EXPECT_FALSE(picture.Create(size.first, size.second));
    EXPECT_TRUE(picture.IsEmpty());
    EXPECT_EQ(0, picture.GetWidth());
    EXPECT_EQ(nullptr, picture.GetPixelPtr(0, 0));
  }
}

TEST(Picture, CreateClearsEveryPixelAndClipsToTheWholePicture) {
  CPicture picture;
  ASSERT_TRUE(picture.Create(5, 4));
  EXPECT_EQ(std::vector<PIXEL>(20, 0), Pixels(picture));
  EXPECT_EQ(0, picture.ClipRect.left);
  EXPECT_EQ(0, picture.ClipRect.top);
  EXPECT_EQ(5, picture.ClipRect.right);
  EXPECT_EQ(4, picture.ClipRect.bottom);
  // The valid range is 0 to width - 1 and 0 to height - 1. Outside it the pointer is NULL, so
  // callers have to stay in range or check.
  EXPECT_EQ(nullptr, picture.GetPixelPtr(5, 0));
  EXPECT_EQ(nullptr, picture.GetPixelPtr(0, -1));
}

TEST(Picture, DrawingIntoAnEmptyPictureDoesNothing) {
  CPicture picture;
  EXPECT_FALSE(picture.SetPixel(0, 0, 1));
  EXPECT_FALSE(picture.BlendPixel(0, 0, 1, 300));
  picture.Fill(1);
  picture.DrawLine(0, 0, 5, 5, 1);
  EXPECT_EQ(0, picture.DrawTextLine("Arial", 90, 8, 0, 0, "x", 0, 100));
  EXPECT_FALSE(picture.DrawTextLines("Arial", 90, 8, 0, 0, "x", 0, 100));
}

TEST(Picture, WritesStayInsideTheClipRectangle) {
  CPicture picture;
  ASSERT_TRUE(picture.Create(4, 4));
  // This clip lets x and y be 1 or 2. The results of the calls tell whether a pixel was written;
  // the fill afterwards overwrites all 16 pixels, inside the clip and outside.
  picture.ClipRect = RECT{1, 1, 3, 3};
  EXPECT_FALSE(picture.SetPixel(0, 1, 7));
  EXPECT_FALSE(picture.SetPixel(3, 1, 7));   // right edge is exclusive
  EXPECT_FALSE(picture.BlendPixel(1, 3, 7, 256));  // bottom edge too
  EXPECT_TRUE(picture.SetPixel(2, 2, 7));
  EXPECT_TRUE(picture.BlendPixel(1, 1, 7, 256));
  picture.Fill(9);  // the fill ignores the clip
  EXPECT_EQ(std::vector<PIXEL>(16, 9), Pixels(picture));
}

// Alpha counts in 256ths and has two special ends: 0 keeps the old pixel whole, and 256 or more
// stores the colour whole, high byte included. In between, the three colour channels are blended
// separately and the high byte becomes 0, even at alpha 1 between two blacks.
TEST(Picture, BlendPixelFollowsTheChannelPairRule) {
  struct Case {
    PIXEL old, colour;
    int alpha;
    PIXEL expected;
  } cases[] = {
      {0xAA102030, 0x00FFFFFF, 0, 0xAA102030},     // alpha 0 leaves the pixel, high byte too
      {0x00102030, 0xAB405060, 256, 0xAB405060},   // 256 and above is the colour as given
      {0x00102030, 0xAB405060, 1000, 0xAB405060},
      {0x00000000, 0x00FFFFFF, 128, 0x007F7F7F},
      {0x00FFFFFF, 0x00000000, 128, 0x007F7F7F},   // rounds towards minus infinity
      {0xFF000000, 0x00000000, 1, 0x00000000},     // any blend clears the high byte
      {0x00FF0000, 0x00000000, 255, ExpectedBlend(0x00FF0000, 0x00000000, 255)},
      {0x00000000, 0x00FF00FF, 255, ExpectedBlend(0x00000000, 0x00FF00FF, 255)},
      {0x00FF00FF, 0x0000FF00, 200, ExpectedBlend(0x00FF00FF, 0x0000FF00, 200)},
      {0x00123456, 0x00FEDCBA, 77, ExpectedBlend(0x00123456, 0x00FEDCBA, 77)},
      {0x00FEDCBA, 0x00123456, 77, ExpectedBlend(0x00FEDCBA, 0x00123456, 77)},
  };
  CPicture picture;
  ASSERT_TRUE(picture.Create(1, 1));
  for (const Case& c : cases) {
    *picture.GetPixelPtr(0, 0) = c.old;
    EXPECT_TRUE(picture.BlendPixel(0, 0, c.colour, c.alpha));
    EXPECT_EQ(c.expected, *picture.GetPixelPtr(0, 0))
        << std::hex << c.old << " " << c.colour << " alpha " << std::dec << c.alpha;
  }
}

// The weight is percent * 255 / 100, rounded down: 50 gives 127, 33 gives 84 and 1 gives 2. 100
// gives 255 rather than 256, so white over black ends at 255 * 255 / 256 = 254 per channel and not
// at full white.
TEST(Picture, BlendPercentScalesThePercentageTo255) {
  struct Case {
    PIXEL old, colour;
    int percent;
    PIXEL expected;
  } cases[] = {
      {0x00102030, 0x00FFFFFF, 0, 0x00102030},
      {0x00000000, 0x00FFFFFF, 100, ExpectedBlend(0, 0x00FFFFFF, 255)},  // 255, not the colour
      {0x00000000, 0x00FFFFFF, 50, ExpectedBlend(0, 0x00FFFFFF, 127)},
      {0x00FFFFFF, 0x00000000, 1, ExpectedBlend(0x00FFFFFF, 0, 2)},
      {0x00FF8040, 0x000080FF, 33, ExpectedBlend(0x00FF8040, 0x000080FF, 84)},
      {0x00ABCDEF, 0x00000000, 0, 0x00ABCDEF},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, BlendPercent(c.old, c.colour, c.percent)) << c.percent;
}

TEST(Picture, BlendAlphaMapDrawsOneColourThroughTheValues) {
  CPicture picture;
  ASSERT_TRUE(picture.Create(3, 2));
  picture.Fill(0x00000000);
  // The map has rows of three values and starts at x 1, so the third value of each row falls
  // outside. The first row leaves 0 and 128, giving black and 0x7F; the second leaves 255 and 1,
  // giving 0xFE and, as 255 / 256 rounds down, black.
  const int alpha[] = {0, 128, 256, 255, 1, 0};
  picture.BlendAlphaMap(1, 0, 3, 2, alpha, 0x00FFFFFF);  // the last column falls off
  EXPECT_EQ((std::vector<PIXEL>{0, 0, 0x007F7F7F, 0, 0x00FEFEFE, 0}), Pixels(picture));
}

struct LineCase {
  int x1, y1, x2, y2;
  // Listed from start to end for the reader; the test compares the finished picture, so the order
  // of drawing is not checked.
  std::vector<POINT> points;
};

TEST(Picture, LinesRunFromStartToEndInAnyDirection) {
  // Both end points are drawn, and a line of no length is one pixel. The line takes one step per
  // pixel of its longer axis. From 0,0 to 4,2 the exact y at x 1 is 0.5, a tie, so it steps to 1;
  // at x 3 it is 1.5 and steps to 2. The same slope run from right to left steps at its ties as
  // well.
  const LineCase cases[] = {
      {0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
      {3, 1, 0, 1, {{3, 1}, {2, 1}, {1, 1}, {0, 1}}},
      {1, 0, 1, 3, {{1, 0}, {1, 1}, {1, 2}, {1, 3}}},
      {0, 3, 0, 0, {{0, 3}, {0, 2}, {0, 1}, {0, 0}}},
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},  // ties step the minor axis
      {4, 0, 0, 2, {{4, 0}, {3, 1}, {2, 1}, {1, 2}, {0, 2}}},
      {0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
      {2, 2, 2, 2, {{2, 2}}},
  };
  for (const LineCase& c : cases) {
    CPicture picture;
    ASSERT_TRUE(picture.Create(5, 4));
    picture.DrawLine(c.x1, c.y1, c.x2, c.y2, 1);
    std::vector<PIXEL> expected(20, 0);
    for (POINT pt : c.points)
      expected[pt.x + pt.y * 5] = 1;
    EXPECT_EQ(expected, Pixels(picture)) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
  }
}

TEST(Picture, LinePixelsOutsideTheClipAreSkipped) {
  CPicture picture;
  ASSERT_TRUE(picture.Create(4, 1));
  picture.ClipRect = RECT{1, 0, 3, 1};
  // The line starts and ends outside the picture. Pixels are dropped singly, so the part between x
  // 1 and x 2 is still drawn.
  picture.DrawLine(-5, 0, 10, 0, 1);
  EXPECT_EQ((std::vector<PIXEL>{0, 1, 1, 0}), Pixels(picture));
}

TEST(Picture, FrameIsLightTopLeftAndDarkBottomRightInsideTheRectangle) {
  CPicture picture;
  ASSERT_TRUE(picture.Create(5, 4));
  // The frame covers x 0 to 3 and y 0 to 2, and the inside stays untouched. The dark sides take
  // the two corners they share with the light ones: 3,0 at the top right and 0,2 at the bottom
  // left.
  picture.DrawFrame(0, 0, 4, 3, 1, 2);
  EXPECT_EQ((std::vector<PIXEL>{1, 1, 1, 2, 0,
                                1, 0, 0, 2, 0,
                                2, 2, 2, 2, 0,
                                0, 0, 0, 0, 0}),
            Pixels(picture));
}

// A source whose pixels name their own position, with a high byte that the shrink drops.
void FillWithPositions(CPicture& source) {
  for (int y = 0; y < source.GetHeight(); ++y)
    for (int x = 0; x < source.GetWidth(); ++x)
      *source.GetPixelPtr(x, y) = 0xAB000000 | (x << 8) | y;
}

TEST(Picture, SmallerPictureIsCopiedAtItsOwnSizeCentred) {
  CPicture source, target;
  ASSERT_TRUE(source.Create(2, 2));
  ASSERT_TRUE(target.Create(6, 4));
  FillWithPositions(source);
  target.DrawScaled(6, 4, source, 0, 0);
  std::vector<PIXEL> expected(24, 0);
  // The margins are (6 - 2) / 2 = 2 columns and (4 - 2) / 2 = 1 row. A copy without scaling keeps
  // the high byte, so 0xAB is expected here, while a shrunk copy has 0 there.
  expected[2 + 1 * 6] = 0xAB000000;
  expected[3 + 1 * 6] = 0xAB000100;
  expected[2 + 2 * 6] = 0xAB000001;
  expected[3 + 2 * 6] = 0xAB000101;
  EXPECT_EQ(expected, Pixels(target));
}

TEST(Picture, LargerPictureIsShrunkKeepingItsAspect) {
  CPicture source, target;
  ASSERT_TRUE(source.Create(8, 4));
  ASSERT_TRUE(target.Create(4, 4));
  FillWithPositions(source);
  target.DrawScaled(4, 4, source, 0, 0);
  // Scale 0.5: 4 x 2 pixels, centred vertically, each the source's nearest pixel.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      // The picture fills rows 1 and 2, and each target step is two source pixels: 3,2 shows the
      // source pixel 6,2, which is 0x0602. Rows 0 and 3 keep the target's zeros.
      PIXEL expected = y == 1 || y == 2 ? static_cast<PIXEL>((2 * x) << 8 | 2 * (y - 1)) : 0;
      EXPECT_EQ(expected, *target.GetPixelPtr(x, y)) << x << "," << y;
    }
}

TEST(Picture, TallPictureIsShrunkToTheBoxHeight) {
  CPicture source, target;
  ASSERT_TRUE(source.Create(4, 8));
  ASSERT_TRUE(target.Create(4, 4));
  FillWithPositions(source);
  target.DrawScaled(4, 4, source, 0, 0);
  RECT rc = Changed(target, 0);
  // Here the height decides the scale: 4 / 8 = 0.5 makes the picture 2 x 4, centred with (4 - 2) /
  // 2 = 1 column on either side. The target pixel 2,3 is column 1, row 3 of the copy and so source
  // pixel 2,6.
  EXPECT_EQ(1, rc.left);
  EXPECT_EQ(3, rc.right);
  EXPECT_EQ(0, rc.top);
  EXPECT_EQ(4, rc.bottom);
  EXPECT_EQ(static_cast<PIXEL>(2 << 8 | 6), *target.GetPixelPtr(2, 3));
}

TEST(Picture, BlitCopiesNoMoreThanThePictureHolds) {
  CPicture source, target;
  ASSERT_TRUE(source.Create(3, 2));
  ASSERT_TRUE(target.Create(5, 5));
  source.Fill(0x00112233);
  target.Fill(0x00FFFFFF);
  HDC hDC = ::CreateCompatibleDC(NULL);
  HGDIOBJ hOld = ::SelectObject(hDC, target.GetBitmap());
  // The call asks for 10 x 10 pixels from source x 1, where the 3 x 2 source has 2 columns and 2
  // rows left. The copy has to stop there, so it ends at 1 + 2 = 3 in both directions.
  EXPECT_TRUE(source.Blit(hDC, 1, 1, 10, 10, 1, 0));
  ::SelectObject(hDC, hOld);
  ::DeleteDC(hDC);
  ::GdiFlush();
  // GDI may still hold drawing calls back, and the pixels are read straight from the bitmap's
  // memory, so the flush has to come before this read.
  RECT rc = Changed(target, 0x00FFFFFF);
  EXPECT_EQ(1, rc.left);
  EXPECT_EQ(1, rc.top);
  EXPECT_EQ(3, rc.right);  // 2 columns from source x 1
  EXPECT_EQ(3, rc.bottom);
  EXPECT_EQ(0x00112233u, *target.GetPixelPtr(2, 2) & 0x00FFFFFF);
}

TEST(Picture, LoadsTheSkinMaskFromTheResources) {
  CPicture picture;
  ASSERT_TRUE(picture.LoadFromResource(IDB_SKIN_MASK));
  EXPECT_EQ(390, picture.GetWidth());
  EXPECT_EQ(74, picture.GetHeight());
  // A failed load does not keep the old picture: the mask loaded above is gone afterwards.
  EXPECT_FALSE(picture.LoadFromResource(4321));
  EXPECT_TRUE(picture.IsEmpty());
}

// A 2 x 2 24-bit BMP file, stored bottom-up: red, green on top; blue, white below.
std::string TwoByTwoBmp() {
  const unsigned char bytes[] = {
      'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,
      40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0,
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0,  // bottom row: blue, white
      0, 0, 0xFF, 0, 0xFF, 0, 0, 0,        // top row: red, green
  };
  // The length is passed explicitly because the data contains zero bytes, at which a plain C
  // string would end.
  return std::string(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

std::string WriteTempFile(const char* name, const std::string& data) {
  char dir[MAX_PATH];
  ::GetTempPathA(MAX_PATH, dir);
  // GetTempPathA returns the directory with a closing backslash, so the name is simply appended.
  // An existing file of that name is overwritten, and deleting the file is up to the caller.
  std::string path = std::string(dir) + name;
  // Binary mode keeps the C library from turning line feed bytes into two bytes.
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
  return path;
}

class PictureFile : public ::testing::Test {
protected:
  // COM is set up on the test's own thread. CoInitialize also succeeds with S_FALSE if the thread
  // already has COM, and that too has to be balanced by the CoUninitialize in TearDown.
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(::CoInitialize(NULL))); }
  void TearDown() override { ::CoUninitialize(); }
};

TEST_F(PictureFile, LoadsAFileUpright) {
  std::string path = WriteTempFile("tidelark_picture_test.bmp", TwoByTwoBmp());
  CPicture picture;
  ASSERT_TRUE(picture.LoadFromFile(path.c_str()));
  ASSERT_EQ(2, picture.GetWidth());
  ASSERT_EQ(2, picture.GetHeight());
  // The file stores its bottom row first, so red at 0,0 shows that the rows were turned the right
  // way up, and blue below it that they were not mixed. The high byte is masked because a 24-bit
  // file has no value for it.
  EXPECT_EQ(0x00FF0000u, *picture.GetPixelPtr(0, 0) & 0x00FFFFFF);
  EXPECT_EQ(0x0000FF00u, *picture.GetPixelPtr(1, 0) & 0x00FFFFFF);
  EXPECT_EQ(0x000000FFu, *picture.GetPixelPtr(0, 1) & 0x00FFFFFF);
  EXPECT_EQ(0x00FFFFFFu, *picture.GetPixelPtr(1, 1) & 0x00FFFFFF);
  ::DeleteFileA(path.c_str());
}

TEST_F(PictureFile, RefusesMissingEmptyAndUndecodableFiles) {
  std::string empty = WriteTempFile("tidelark_empty.bmp", "");
  std::string junk = WriteTempFile("tidelark_junk.jpg", std::string(64, '\x5a'));
  for (const std::string& path : {std::string("Z:\\no\\such\\picture.bmp"), empty, junk}) {
    CPicture picture;
    // Each picture holds pixels before the load, so the test also shows that a failed load clears
    // them.
    ASSERT_TRUE(picture.Create(2, 2));
    EXPECT_FALSE(picture.LoadFromFile(path.c_str())) << path;
    EXPECT_TRUE(picture.IsEmpty());
  }
  EXPECT_FALSE(CPicture().LoadFromMemory(NULL, 10));
  ::DeleteFileA(empty.c_str());
  ::DeleteFileA(junk.c_str());
}

// The count is the number of line feeds plus one, so a closing line feed adds an empty last line;
// NULL and empty text have no lines. A lead byte takes the next byte with it whatever its value,
// so "\x81\n" is one line.
TEST(PictureText, CountLinesSkipsTrailBytes) {
  struct Case {
    const char* text;
    int lines;
  } cases[] = {
      {NULL, 0},
      {"", 0},
      {"a", 1},
      {"a\nb", 2},
      {"a\n", 2},
      {"\n\n", 3},
      {"\x81\n", 1},                 // the line feed is the second byte of a pair
      {"\x95\x5c\n\x8e\xa6", 2},     // 表\n示
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.lines, CPicture::CountLines(c.text)) << (c.text ? c.text : "(null)");
}

// The search walks from the start index in whole characters and returns a byte index, or -1. In
// the fourth case the first 0x41 is the second half of a pair, so the match is the "A" at 2. That
// literal is in two parts because a hex escape would otherwise take the "A" in as another digit.
TEST(PictureText, MbFindByteStepsOverDoubleByteCharacters) {
  struct Case {
    const char* text;
    char byte;
    int start;
    int index;
  } cases[] = {
      {"\x95\x5c\\", '\\', 0, 2},     // 表 ends in 0x5C, the real backslash follows
      {"ab\nc", '\n', 0, 2},
      {"ab\nc", '\n', 3, -1},
      {"\xe0\x41" "A", 'A', 0, 2},     // 0xE0 is a lead byte as well
      {"abc", 'z', 0, -1},
      {NULL, 'a', 0, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.index, MbFindByte(c.text, c.byte, c.start));
}

class TextDrawing : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(picture.Create(120, 40));
    picture.Fill(kWhite);
  }
  // The size is in tenths of a point, so 120 is 12 points, as in CreatePointFont. The result is
  // the height of the line, or 0 if the line could not be drawn.
  int Draw(int x, int y, const char* text, PIXEL colour, int opacity) {
    return picture.DrawTextLine(kGothic, 120, 8, x, y, text, colour, opacity);
  }
  CPicture picture;
};

TEST_F(TextDrawing, OpacityZeroDrawsNothing) {
  // The height is returned even though no pixel changes, so a caller can still use it to place the
  // next line.
  EXPECT_GT(Draw(2, 2, kJapanese, 0x00000000, 0), 10);
  EXPECT_TRUE(NothingChanged(picture, kWhite));
}

TEST_F(TextDrawing, FullOpacityGivesCoveredCellsTheExactColour) {
  const PIXEL colour = 0x00123456;
  int height = Draw(2, 2, "\x81\xa1\x81\xa1", colour, 100);  // ■■: many fully covered cells
  EXPECT_GT(height, 10);
  int exact = 0;
  for (PIXEL p : Pixels(picture)) {
    exact += p == colour;
    // The background is white and no channel of the colour is higher than white's, so a blended
    // cell cannot have a channel below the colour's.
    for (int shift = 0; shift < 24; shift += 8)  // edge cells lie between colour and white
      EXPECT_GE((p >> shift) & 0xFF, (colour >> shift) & 0xFF);
  }
  EXPECT_GT(exact, 20);
  RECT rc = Changed(picture, kWhite);
  EXPECT_GE(rc.left, 2);
  EXPECT_GE(rc.top, 2);
  EXPECT_LE(rc.bottom, 2 + height);
}

TEST_F(TextDrawing, PartialOpacityBlendsTowardsTheColour) {
  Draw(2, 2, kJapanese, 0x00000000, 50);
  bool anyExact = false;
  for (PIXEL p : Pixels(picture)) {
    anyExact |= p == 0;
    // Halving white towards black gives 0x7F at a weight of 128 out of 256 and more at a lower
    // weight. Black on white keeps the three channels equal, so looking at the lowest one is
    // enough.
    EXPECT_GE(p & 0xFF, 0x7Fu);  // no cell darker than half way
  }
  EXPECT_FALSE(anyExact);
  EXPECT_FALSE(NothingChanged(picture, kWhite));
}

TEST_F(TextDrawing, ProtectedPixelsAreNeverDrawnOn) {
  // With the marker as background in the whole picture, even full opacity must leave it unchanged.
  picture.Fill(PROTECTED_PIXEL);
  Draw(2, 2, kJapanese, 0x00000000, 100);
  EXPECT_TRUE(NothingChanged(picture, PROTECTED_PIXEL));
  // Left half protected, right half plain: only the right half takes text.
  for (int y = 0; y < picture.GetHeight(); ++y)
    for (int x = 0; x < picture.GetWidth(); ++x)
      *picture.GetPixelPtr(x, y) = x < 40 ? PROTECTED_PIXEL : kWhite;
  Draw(2, 2, kJapanese, 0x00000000, 100);
  for (int y = 0; y < picture.GetHeight(); ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(PROTECTED_PIXEL, *picture.GetPixelPtr(x, y));
  EXPECT_FALSE(NothingChanged(picture, PROTECTED_PIXEL));
}

TEST_F(TextDrawing, LineStartingOutsideThePictureIsNotDrawn) {
  // These starts are one pixel left of the picture, one above it, and exactly at its width and
  // height. The whole line is dropped, even where part of it would reach into the picture, and the
  // height returned is 0.
  for (POINT start : {POINT{-1, 2}, POINT{2, -1}, POINT{120, 0}, POINT{0, 40}}) {
    EXPECT_EQ(0, Draw(start.x, start.y, kJapanese, 0, 100));
    EXPECT_TRUE(NothingChanged(picture, kWhite));
  }
}

TEST_F(TextDrawing, LinePastTheRightEdgeIsCutAndRowsStayAligned) {
  CPicture narrow;
  ASSERT_TRUE(narrow.Create(30, 40));
  narrow.Fill(kWhite);
  Draw(0, 0, kJapanese, 0, 100);
  narrow.DrawTextLine(kGothic, 120, 8, 0, 0, kJapanese, 0, 100);
  // The first 30 columns must be the same in both pictures. If the cut line were stepped through
  // with the wrong row length, its rows would slide sideways and differ here.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 30; ++x)
      ASSERT_EQ(*picture.GetPixelPtr(x, y), *narrow.GetPixelPtr(x, y)) << x << "," << y;
}

TEST_F(TextDrawing, ClipRectangleStopsTheTextAtItsRightAndBottom) {
  picture.ClipRect = RECT{0, 0, 20, 8};
  Draw(2, 2, kJapanese, 0, 100);
  RECT rc = Changed(picture, kWhite);
  EXPECT_LE(rc.right, 20);
  EXPECT_LE(rc.bottom, 8);
}

TEST_F(TextDrawing, EmptyTextOrUnusableArgumentsDrawNothing) {
  EXPECT_EQ(0, Draw(0, 0, "", 0, 100));
  // The third argument divides the work per pixel and may not be 0; a missing face name is refused
  // in the same way, with a height of 0.
  EXPECT_EQ(0, picture.DrawTextLine(kGothic, 120, 0, 0, 0, "a", 0, 100));
  EXPECT_EQ(0, picture.DrawTextLine(NULL, 120, 8, 0, 0, "a", 0, 100));
  EXPECT_TRUE(NothingChanged(picture, kWhite));
}

TEST_F(TextDrawing, LinesAreStackedByTheirHeight) {
  int height = Draw(0, 0, "A", 0, 100);
  picture.Fill(kWhite);
  ASSERT_TRUE(picture.DrawTextLines(kGothic, 120, 8, 0, 0, "A\nA\nA", 0, 100));
  RECT rc = Changed(picture, kWhite);
  // Ink below twice the height of one line shows that the third line was drawn, and the upper
  // limit shows that no extra space was put between the lines.
  EXPECT_GT(rc.bottom, 2 * height);
  EXPECT_LE(rc.bottom, 3 * height);
}

TEST_F(TextDrawing, JapaneseTextWrapsAtTheWrapWidth) {
  // ten characters, about 16 pixels each at 12 points: at most 3 per 50-pixel line
  const char text[] = "\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8\x82\xa9\x82\xab\x82\xad"
                      "\x82\xaf\x82\xb1";  // あいうえおかきくけこ
  int height = Draw(0, 0, "\x82\xa0", 0, 100);
  picture.Fill(kWhite);
  ASSERT_TRUE(picture.DrawWrappedText(kGothic, 120, 8, 0, 0, text, 0, 100, 50));
  RECT rc = Changed(picture, kWhite);
  // Three characters of about 16 pixels take 48 of the 50; the limit leaves 2 pixels of room for
  // their edges. A fourth would reach about 64.
  EXPECT_LE(rc.right, 52);
  EXPECT_GT(rc.bottom, height);  // more than one line
}

// Wrapping stops once the picture is full: a text of a million characters draws what the first
// lines of it draw, with its line breaks and its wraps, and what lies below is never drawn.
TEST_F(TextDrawing, AWrappedTextDrawsOnlyWhatFitsThePicture) {
  std::string head;
  for (int i = 0; i < 12; ++i) head += kJapanese;
  head += "\nA\n\nB";
  std::string text = head;
  while (text.size() < 2000000) text += "\n" + head;
  // One head has 60 characters in its first paragraph, which at three per line is 20 lines, far
  // more than 40 pixels can show. Two heads are therefore enough for the reference picture below,
  // and the long text has to match it.
  ASSERT_TRUE(picture.DrawWrappedText(kGothic, 120, 8, 0, 0, text.c_str(), 0, 100, 50));
  std::vector<PIXEL> whole = Pixels(picture);
  picture.Fill(kWhite);
  ASSERT_TRUE(picture.DrawWrappedText(kGothic, 120, 8, 0, 0, (head + "\n" + head).c_str(), 0, 100, 50));
  EXPECT_EQ(Pixels(picture), whole);
  EXPECT_FALSE(NothingChanged(picture, kWhite));
}

TEST_F(TextDrawing, CharacterWiderThanTheWrapWidthStaysOnItsOwnLine) {
  // With a wrap width of 0 no character fits. That the call returns shows that each line still
  // takes at least one character instead of trying the same one again and again.
  ASSERT_TRUE(picture.DrawWrappedText(kGothic, 120, 8, 0, 0, "\x82\xa0\x82\xa2", 0, 100, 0));
  EXPECT_FALSE(NothingChanged(picture, kWhite));
}

TEST_F(TextDrawing, FrontEndsTakeFaceAndSizeFromTheFont) {
  CFont font;
  ASSERT_TRUE(font.CreatePointFont(120, kGothic));
  ASSERT_TRUE(picture.DrawText(2, 2, kJapanese, 0, font, 8, 100));
  std::vector<PIXEL> viaFont = Pixels(picture);
  picture.Fill(kWhite);
  picture.DrawTextLine(kGothic, 120, 8, 2, 2, kJapanese, 0, 100);
  EXPECT_EQ(Pixels(picture), viaFont);

  picture.Fill(kWhite);
  // Five characters take about 80 pixels, well below the wrap width of 200, so no wrap happens and
  // the result has to equal the single line.
  EXPECT_TRUE(picture.DrawWrappedTextWithFont(2, 2, 200, kJapanese, 0, font, 8, 100));
  EXPECT_EQ(Pixels(picture), viaFont);

  // A CFont without a created font has no face or size to read, so the call fails.
  CFont none;
  EXPECT_FALSE(picture.DrawText(2, 2, kJapanese, 0, none, 8, 100));
}

TEST_F(TextDrawing, TextToADeviceContextMatchesTheTextInAPicture) {
  CPicture target;
  ASSERT_TRUE(target.Create(120, 40));
  target.Fill(kWhite);
  HDC hDC = ::CreateCompatibleDC(NULL);
  HGDIOBJ hOld = ::SelectObject(hDC, target.GetBitmap());
  CFont font;
  ASSERT_TRUE(font.CreatePointFont(120, kGothic));
  EXPECT_TRUE(target.DrawTextToDC(hDC, 2, 2, kJapanese, 0x00204080, font, 8, 100));
  ::SelectObject(hDC, hOld);
  ::DeleteDC(hDC);
  ::GdiFlush();
  // The same line is drawn straight into the fixture's picture as the reference. Only the pixels
  // that went through GDI are masked when compared, because their high byte is not dependable.
  picture.DrawTextLine(kGothic, 120, 8, 2, 2, kJapanese, 0x00204080, 100);
  std::vector<PIXEL> expected = Pixels(picture), actual = Pixels(target);
  for (size_t i = 0; i < expected.size(); ++i)
    ASSERT_EQ(expected[i], actual[i] & 0x00FFFFFF) << i;
}

TEST_F(TextDrawing, AmpersandsAreDrawnAsText) {
  CFont font;
  ASSERT_TRUE(font.CreatePointFont(120, "Arial"));
  picture.DrawGdiText(0, 0, "&", RGB(0, 0, 0), font);
  LONG one = Changed(picture, kWhite).right;
  picture.Fill(kWhite);
  picture.DrawGdiText(0, 0, "&&", RGB(0, 0, 0), font);
  // GDI's prefix handling would hide a single "&" and draw "&&" as one. Drawn as plain text, the
  // second one adds its own width, so the right edge has to move by more than 3 pixels.
  EXPECT_GT(Changed(picture, kWhite).right, one + 3);
}

}  // namespace
