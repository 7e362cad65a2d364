// Format blocks at their structures' offsets: the bitmap header, the sequence header and the wave
// format land where the structures put them, short inputs are padded, and counts never claim
// bytes that are not there.
#include "playback/filters/support/mediatypebuilders.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// A 40-byte bitmap header of the size given, with `extra` bytes of codec data behind it.
std::vector<BYTE> BitmapInfo(LONG width, LONG height, size_t extra) {
  BITMAPINFOHEADER bih = {};
  bih.biSize = sizeof(bih);
  bih.biWidth = width;
  bih.biHeight = height;
  bih.biCompression = MAKEFOURCC('M', 'J', 'P', 'G');
  // The 0xC5 fill marks the codec bytes, so a test can tell copied data from zeroed padding.
  std::vector<BYTE> bytes(sizeof(bih) + extra, 0xC5);
  std::memcpy(bytes.data(), &bih, sizeof(bih));
  return bytes;
}

TEST(MediaTypeBuilders, VideoInfoHeadersHoldTheBitmapHeaderAndWhatFollows) {
  const std::vector<BYTE> bitmap = BitmapInfo(320, 240, 4);
  CMediaType mt;
  // Frame times are in 100 ns units: 400000 is 40 ms, or 25 frames a second.
  VIDEOINFOHEADER* vih = SetVideoInfoFormat(mt, bitmap.data(), bitmap.size(), 400000);
  ASSERT_NE(nullptr, vih);
  EXPECT_EQ(FORMAT_VideoInfo, mt.formattype);
  // The bitmap header starts at offset 48, so the block is 48 + 40 + 4 = 92 bytes. Using sizeof
  // the structure plus the whole input would count the 40-byte header twice.
  EXPECT_EQ(offsetof(VIDEOINFOHEADER, bmiHeader) + bitmap.size(), mt.FormatLength());
  EXPECT_EQ(400000, vih->AvgTimePerFrame);
  EXPECT_EQ(320, vih->bmiHeader.biWidth);
  EXPECT_EQ(240, vih->bmiHeader.biHeight);
  EXPECT_EQ(0xC5, mt.Format()[mt.FormatLength() - 1]);
  // The source rectangle stays empty; it is not derived from the bitmap's width of 320.
  EXPECT_EQ(0, vih->rcSource.right);

  CMediaType mt2;
  VIDEOINFOHEADER2* vih2 = SetVideoInfo2Format(mt2, bitmap.data(), bitmap.size(), 333667);
  ASSERT_NE(nullptr, vih2);
  EXPECT_EQ(FORMAT_VideoInfo2, mt2.formattype);
  // The second form has more fields ahead of the bitmap header, which moves to offset 72: 72 + 40
  // + 4 = 116 bytes.
  EXPECT_EQ(offsetof(VIDEOINFOHEADER2, bmiHeader) + bitmap.size(), mt2.FormatLength());
  EXPECT_EQ(333667, vih2->AvgTimePerFrame);
  EXPECT_EQ(320, vih2->bmiHeader.biWidth);
}

TEST(MediaTypeBuilders, AShortBitmapHeaderIsPaddedToAWholeOne) {
  const std::vector<BYTE> bitmap = BitmapInfo(16, 16, 0);
  CMediaType mt;
  // Twelve bytes cover just biSize, biWidth and biHeight. The width must therefore survive, and
  // the fields after the height must read as zero although the source array holds more.
  VIDEOINFOHEADER* vih = SetVideoInfoFormat(mt, bitmap.data(), 12, 0);
  ASSERT_NE(nullptr, vih);
  EXPECT_EQ(sizeof(VIDEOINFOHEADER), mt.FormatLength());
  EXPECT_EQ(16, vih->bmiHeader.biWidth);
  EXPECT_EQ(0u, vih->bmiHeader.biCompression);  // beyond the 12 bytes given

  CMediaType none;
  // A null pointer counts as no data whatever length comes with it, so the claimed 100 bytes are
  // neither read nor added to the block.
  ASSERT_NE(nullptr, SetVideoInfoFormat(none, nullptr, 100, 0));
  EXPECT_EQ(sizeof(VIDEOINFOHEADER), none.FormatLength());
}

TEST(MediaTypeBuilders, MpegVideoInfosCarryTheSequenceHeader) {
  const BYTE sequence[] = {0x00, 0x00, 0x01, 0xB3, 0x14, 0x00, 0xF0, 0x13, 0xFF, 0xFF};
  VIDEOINFOHEADER header = {};
  header.bmiHeader.biWidth = 320;
  CMediaType mt1;
  MPEG1VIDEOINFO* mpeg1 = SetMpeg1VideoFormat(mt1, header, sequence, sizeof(sequence));
  ASSERT_NE(nullptr, mpeg1);
  EXPECT_EQ(FORMAT_MPEGVideo, mt1.formattype);
  // The structure declares a one-element array at its end and the sequence header runs on past it.
  // The length is therefore counted from the array's offset: 96 + 10 = 106 bytes.
  EXPECT_EQ(offsetof(MPEG1VIDEOINFO, bSequenceHeader) + sizeof(sequence), mt1.FormatLength());
  EXPECT_EQ(sizeof(sequence), mpeg1->cbSequenceHeader);
  EXPECT_EQ(320, mpeg1->hdr.bmiHeader.biWidth);
  EXPECT_EQ(0, std::memcmp(mpeg1->bSequenceHeader, sequence, sizeof(sequence)));

  VIDEOINFOHEADER2 header2 = {};
  header2.dwPictAspectRatioX = 16;
  CMediaType mt2;
  MPEG2VIDEOINFO* mpeg2 = SetMpeg2VideoFormat(mt2, header2, sequence, sizeof(sequence));
  ASSERT_NE(nullptr, mpeg2);
  EXPECT_EQ(FORMAT_MPEG2Video, mt2.formattype);
  // Here the array is made of DWORDs, yet the length stays in bytes and is not rounded up to a
  // multiple of four: 132 + 10 = 142.
  EXPECT_EQ(offsetof(MPEG2VIDEOINFO, dwSequenceHeader) + sizeof(sequence), mt2.FormatLength());
  EXPECT_EQ(16u, mpeg2->hdr.dwPictAspectRatioX);
  EXPECT_EQ(0, std::memcmp(mpeg2->dwSequenceHeader, sequence, sizeof(sequence)));

  // Without a sequence header the block is the bare structure and counts none.
  CMediaType bare;
  // As with the bitmap header, a null pointer overrides the length of 64. The block still keeps
  // the one array element that sizeof includes.
  MPEG2VIDEOINFO* empty = SetMpeg2VideoFormat(bare, header2, nullptr, 64);
  ASSERT_NE(nullptr, empty);
  EXPECT_EQ(0u, empty->cbSequenceHeader);
  EXPECT_EQ(sizeof(MPEG2VIDEOINFO), bare.FormatLength());
}

TEST(MediaTypeBuilders, WaveFormatsNeverCountExtraBytesThatAreNotThere) {
  WAVEFORMATEX wfx = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  // A claim larger than the data is cut to what is there: 22 claimed with 2 present gives 2. A
  // smaller claim stands, and the block still keeps all the bytes given, as in the last row with
  // 22 bytes and a cbSize of 2.
  const struct {
    size_t cbGiven;
    WORD cbSizeWritten;
    WORD cbSizeExpected;
    size_t cbFormatExpected;
  } cases[] = {
      {16, 0xAAAA, 0, sizeof(WAVEFORMATEX)},      // the PCM form without cbSize
      {18, 22, 0, sizeof(WAVEFORMATEX)},          // claims 22 extra bytes, has none
      {18 + 2, 22, 2, sizeof(WAVEFORMATEX) + 2},  // claims 22, has 2
      {18 + 4, 2, 2, sizeof(WAVEFORMATEX) + 4},   // claims fewer than it has
  };
  for (const auto& c : cases) {
    // Two 0xEE bytes lie behind the length passed on. In the 16-byte case they sit where cbSize
    // would be, so a builder that read the field without checking the length would find 0xEEEE
    // instead of giving 0.
    std::vector<BYTE> bytes(c.cbGiven + 2, 0xEE);
    wfx.cbSize = c.cbSizeWritten;
    // Copies no more than the case gives: with 16 bytes, the cbSize written above never reaches
    // the input.
    std::memcpy(bytes.data(), &wfx, std::min(sizeof(wfx), c.cbGiven));
    CMediaType mt;
    WAVEFORMATEX* pWave = SetWaveFormat(mt, bytes.data(), c.cbGiven);
    ASSERT_NE(nullptr, pWave);
    EXPECT_EQ(FORMAT_WaveFormatEx, mt.formattype);
    EXPECT_EQ(c.cbFormatExpected, mt.FormatLength()) << c.cbGiven;
    EXPECT_EQ(c.cbSizeExpected, pWave->cbSize) << c.cbGiven;
    EXPECT_EQ(44100u, pWave->nSamplesPerSec);
  }

  CMediaType built;
  // The byte rate is stored as passed: 56000 is not the 48000 that sample rate times block align
  // would give.
  WAVEFORMATEX* pWave = SetWaveFormat(built, 0x2000, 2, 48000, 56000, 1, 0);
  ASSERT_NE(nullptr, pWave);
  EXPECT_EQ(18u, built.FormatLength());
  EXPECT_EQ(0x2000, pWave->wFormatTag);
  EXPECT_EQ(56000u, pWave->nAvgBytesPerSec);
  EXPECT_EQ(1, pWave->nBlockAlign);
  EXPECT_EQ(0, pWave->cbSize);
}

// A builder replaces the block that was there, format type included.
TEST(MediaTypeBuilders, ReplaceTheFormatBlockBefore) {
  CMediaType mt;
  const std::vector<BYTE> bitmap = BitmapInfo(8, 8, 200);
  // The first block is large, 48 + 40 + 200 = 288 bytes, so a length left over from it would show
  // once the 18-byte wave format takes its place.
  ASSERT_NE(nullptr, SetVideoInfoFormat(mt, bitmap.data(), bitmap.size(), 0));
  ASSERT_NE(nullptr, SetWaveFormat(mt, WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16));
  EXPECT_EQ(FORMAT_WaveFormatEx, mt.formattype);
  EXPECT_EQ(sizeof(WAVEFORMATEX), mt.FormatLength());
}

}  // namespace
