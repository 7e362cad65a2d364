#include "playback/filters/mpegvideo/dvdsubpicturelist.h"
#include "playback/filters/mpegvideo/mpegsystemheaders.h"
#include "tests/playback/filters/mpegvideo/syntheticsubpicture.h"
#include "tests/support/allocationwatch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Frame {
  int width, height;
  Bytes y, u, v;
  Frame(int w, int h) : width(w), height(h), y(size_t(w) * h, 16), u(size_t(w / 2) * (h / 2), 128), v(u.size(), 128) {}
  SubPicturePlanes Planes() { return {y.data(), u.data(), v.data(), width, height}; }
  int Lit(RECT* box) const {
    int count = 0;
    *box = {width, height, -1, -1};
    for (int row = 0; row < height; ++row)
      for (int x = 0; x < width; ++x)
        if (y[size_t(row) * width + x] != 16) {
          ++count;
          box->left = std::min<LONG>(box->left, x);
          box->top = std::min<LONG>(box->top, row);
          box->right = std::max<LONG>(box->right, x);
          box->bottom = std::max<LONG>(box->bottom, row);
        }
    return count;
  }
};

// The .idx file's palette (RGB) as a navigator sends it: studio-range Y, Cr, Cb.
void CorpusPalette(CDvdSubPictureList& list) {
  const unsigned rgb[16] = {0x000000, 0xf0f0f0, 0xcccccc, 0x999999, 0x3333fa, 0x1111bb, 0xfa3333, 0xbb1111,
                            0x33fa33, 0x11bb11, 0xfafa33, 0xbbbb11, 0xfa33fa, 0xbb11bb, 0x33fafa, 0x11bbbb};
  SubPicturePaletteEntry palette[16];
  for (int i = 0; i < 16; ++i) {
    double r = rgb[i] >> 16, g = (rgb[i] >> 8) & 255, b = rgb[i] & 255;
    double y = 16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255;
    double cb = 128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255;
    double cr = 128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255;
    palette[i] = {0, uint8_t(y + 0.5), uint8_t(cr + 0.5), uint8_t(cb + 0.5)};
  }
  list.SetPalette(palette);
}

// The corpus's .sub as a splitter would hand it on: one sample per 2048-byte pack, timed by the
// PES header's PTS where it has one.
void AddCorpusPacks(CDvdSubPictureList& list, const Bytes& file) {
  for (size_t at = 0; at + 2048 <= file.size(); at += 2048) {
    const uint8_t* pack = &file[at];
    const uint8_t* pes = pack + 14 + (pack[13] & 7);
    const size_t pesEnd = size_t(pes - pack) + 6 + (pes[4] << 8 | pes[5]);
    bool timed = (pes[7] & 0x80) != 0;
    const uint8_t* p = pes + 9;
    REFERENCE_TIME start = 0;
    if (timed) {
      int64_t pts = int64_t((p[0] >> 1) & 7) << 30 | p[1] << 22 | (p[2] >> 1) << 15 | p[3] << 7 | p[4] >> 1;
      start = pts * 10000 / 90;
    }
    const size_t skip = SkipSubPictureSystemHeaders(pack, pesEnd);
    list.Add(pack + skip, pesEnd - skip, timed, start);
  }
}

TEST(DvdSubPicture, TheCorpusUnitIsAssembledFromItsPacketsAndDrawnLikeFfmpeg) {
  std::ifstream in(std::string(TIDELARK_CORPORA) + "/media/subtitles-rs/example.sub", std::ios::binary);
  Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.empty()) GTEST_SKIP() << "no corpus";
  CDvdSubPictureList list;
  CorpusPalette(list);
  AddCorpusPacks(list, file);
  const REFERENCE_TIME at50s = 500000000;
  ASSERT_TRUE(list.HasDue(at50s));
  Frame frame(1920, 1080);
  list.Render(at50s, frame.Planes());
  RECT box;
  EXPECT_EQ(frame.Lit(&box), 5588);
  EXPECT_EQ(box.left, 752);
  EXPECT_EQ(box.top, 918);
  EXPECT_EQ(box.right, 1167);
  EXPECT_EQ(box.bottom, 961);
}


void GreyPalette(CDvdSubPictureList& list) {
  SubPicturePaletteEntry palette[16] = {};
  palette[1] = {0, 235, 128, 128};
  palette[2] = {0, 50, 128, 128};
  palette[3] = {0, 100, 128, 128};
  list.SetPalette(palette);
}

TEST(DvdSubPicture, RunLengthCodesColoursAndContrasts) {
  CDvdSubPictureList list;
  GreyPalette(list);
  Bytes unit = SyntheticUnit(false);
  list.Add(unit.data(), unit.size(), true, 1000);
  Frame frame(16, 4);
  list.Render(1000, frame.Planes());
  // 16 - ((16 - 235) x 15 >> 4) = 222; code 3 over 16 gives 95, code 2 gives 48.
  const int want[2][8] = {{222, 95, 95, 95, 95, 95, 95, 95}, {48, 48, 48, 48, 48, 48, 48, 48}};
  for (int row = 0; row < 2; ++row)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(frame.y[row * 16 + x], x < 8 ? want[row][x] : 16) << row << "," << x;
  // The stop command: 10 x 10000 / 90 x 1024 after the start.
  const REFERENCE_TIME stop = 1000 + (10 * 10000 / 90) * 1024;
  EXPECT_TRUE(list.HasDue(stop - 1));
  EXPECT_FALSE(list.HasDue(stop));
}

TEST(DvdSubPicture, OnlyForcedUnitsWithShowAllOff) {
  for (bool forced : {false, true}) {
    CDvdSubPictureList list;
    GreyPalette(list);
    list.SetShowAll(false);
    Bytes unit = SyntheticUnit(forced);
    list.Add(unit.data(), unit.size(), true, 0);
    EXPECT_EQ(list.HasDue(0), forced);
    list.SetShowAll(true);
    EXPECT_TRUE(list.HasDue(0));
  }
}

TEST(DvdSubPicture, UnitsThatNeverFallDueAreDroppedOnceEnded) {
  // Forced-only mode over a stream of unforced units: the decoder only asks whether one is due
  // at each picture, and none ever is. The ended ones must not pile up.
  CDvdSubPictureList list;
  list.SetShowAll(false);
  const Bytes unit = SyntheticUnit(false);
  const REFERENCE_TIME unitSpacing = 2000000, pictureSpacing = 400000;
  allocation_watch::Start();
  for (int n = 0; n < 5000; ++n) {
    list.Add(unit.data(), unit.size(), true, n * unitSpacing);
    for (REFERENCE_TIME t = n * unitSpacing; t < (n + 1) * unitSpacing; t += pictureSpacing)
      ASSERT_FALSE(list.HasDue(t));
  }
  allocation_watch::Stop();
  // One or two live units and the deque's block; 5000 kept ones hold over 250 KB.
  EXPECT_LT(allocation_watch::MostHeld(), size_t(16384));
}

TEST(DvdSubPicture, UnitsSplitOverSamplesAndUnitsWithoutAStop) {
  CDvdSubPictureList list;
  GreyPalette(list);
  Bytes unit = SyntheticUnit(false);
  list.Add(unit.data(), 5, true, 0);
  EXPECT_FALSE(list.HasDue(0));  // incomplete: its size says more than it holds
  list.Add(unit.data() + 5, 10, false, 0);
  list.Add(unit.data() + 15, unit.size() - 15, false, 0);
  EXPECT_TRUE(list.HasDue(0));
  // A unit without a stop command stays until the next timed sample, which drops it.
  Bytes open = SyntheticUnit(false);
  open[open.size() - 2] = 0x01;  // a start command where the stop command was
  CDvdSubPictureList another;
  another.Add(open.data(), open.size(), true, 0);
  EXPECT_TRUE(another.HasDue(1000000000));
  another.Add(unit.data(), unit.size(), true, 2000000000);
  EXPECT_FALSE(another.HasDue(1000000000));
}

TEST(DvdSubPicture, DamagedUnitsAreNeverDrawn) {
  struct Case {
    const char* name;
    size_t at;
    uint8_t value;
  } cases[] = {
      {"control offset past the size", 2, 0xFF},
      {"first field below 4", 29, 0x02},
      {"first field after the second", 29, 0x08},
      {"second field after the control offset", 31, 0x20},
      {"next sequence before the control offset", 12, 0x02},
  };
  for (const Case& c : cases) {
    Bytes unit = SyntheticUnit(false);
    unit[c.at] = c.value;
    CDvdSubPictureList list;
    list.Add(unit.data(), unit.size(), true, 0);
    EXPECT_FALSE(list.HasDue(0)) << c.name;
  }
  Bytes three = {0, 3, 0};
  CDvdSubPictureList list;
  list.Add(three.data(), three.size(), true, 0);
  EXPECT_FALSE(list.HasDue(0));
}

TEST(DvdSubPicture, HighlightsClipAndRecolourTheirUnitOrWaitForIt) {
  CDvdSubPictureList list;
  GreyPalette(list);
  AM_PROPERTY_SPHLI hli = {};
  hli.HLISS = 1;
  hli.StartPTM = 90;  // 1 ms, the unit's start
  hli.StartX = 2; hli.StopX = 4; hli.StartY = 0; hli.StopY = 1;
  hli.ColCon = {1, 1, 1, 1, 15, 15, 15, 15};  // every code: colour 1, contrast 15
  EXPECT_FALSE(list.SetHighlight(hli));  // no unit yet: held until its unit arrives
  Bytes unit = SyntheticUnit(false);
  list.Add(unit.data(), unit.size(), true, 10000);
  Frame frame(16, 4);
  list.Render(10000, frame.Planes());
  for (int x = 0; x < 16; ++x) EXPECT_EQ(frame.y[x], x == 2 || x == 3 ? 222 : 16) << x;
  for (int x = 0; x < 16; ++x) EXPECT_EQ(frame.y[16 + x], 16) << x;
  hli.HLISS = 0;
  EXPECT_TRUE(list.SetHighlight(hli));  // removed: the picture is drawn again without it
  Frame again(16, 4);
  list.Render(10000, again.Planes());
  EXPECT_EQ(again.y[0], 222);
}

TEST(DvdSubPicture, MutatedUnitsDrawOnlyInsideThePlanes) {
  // A small picture with no slack after it: every draw must stay inside.
  Bytes base = SyntheticUnit(false);
  unsigned seed = 7;
  for (int round = 0; round < 20000; ++round) {
    Bytes unit = base;
    for (int flips = 0; flips < 3; ++flips) {
      seed = seed * 1103515245 + 12345;
      unit[(seed >> 8) % unit.size()] = uint8_t(seed >> 20);
    }
    CDvdSubPictureList list;
    GreyPalette(list);
    list.Add(unit.data(), unit.size(), true, 0);
    Frame frame(6, 2);
    list.Render(0, frame.Planes());
  }
}

}  // namespace
