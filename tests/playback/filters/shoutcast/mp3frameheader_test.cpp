// MPEG audio frame headers as the SHOUTcast source syncs on them.
#include <gtest/gtest.h>

#include "playback/filters/shoutcast/mp3frameheader.h"

namespace {

TEST(Mp3FrameHeader, LayerThreeHeadersGiveRateChannelsAndLength) {
  struct Case {
    BYTE header[4];
    int kbps, rate, channels, length;
  } cases[] = {
      {{0xFF, 0xFB, 0x90, 0x64}, 128, 44100, 2, 417},  // MPEG-1, joint stereo
      {{0xFF, 0xFB, 0x92, 0xC4}, 128, 44100, 1, 418},  // single channel, extra slot
      {{0xFF, 0xFB, 0xE4, 0x00}, 320, 48000, 2, 960},
      {{0xFF, 0xF3, 0x80, 0x64}, 64, 22050, 2, 208},  // MPEG-2 stereo
      {{0xFF, 0xF3, 0x80, 0xC4}, 64, 22050, 1, 208},
      {{0xFF, 0xE3, 0x28, 0x00}, 16, 8000, 2, 144},  // MPEG-2.5
      {{0xFF, 0xFB, 0x00, 0x00}, 1, 44100, 2, 3},    // free format counts as 1 kbit/s
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kbps);
    Mp3FrameHeader frame;
    ASSERT_TRUE(ParseMp3FrameHeader(c.header, frame));
    EXPECT_EQ(frame.bitRateKbps, c.kbps);
    EXPECT_EQ(frame.sampleRate, c.rate);
    EXPECT_EQ(frame.channels, c.channels);
    EXPECT_EQ(frame.frameLength, c.length);
  }
}

TEST(Mp3FrameHeader, WhatIsNoLayerThreeFrameIsRefused) {
  const BYTE refused[][4] = {
      {0xFF, 0xF0 | 0x0B, 0xF0, 0x00},  // bit-rate index 15
      {0xFF, 0xFB, 0x9C, 0x00},         // sample-rate index 3
      {0xFF, 0xEB, 0x90, 0x00},         // version 01, reserved
      {0xFF, 0xFD, 0x90, 0x00},         // layer II
      {0xFF, 0xF9, 0x90, 0x00},         // layer bits 00
      {0xFE, 0xFB, 0x90, 0x00},         // no sync
      {0xFF, 0xDB, 0x90, 0x00},
  };
  for (const auto& header : refused) {
    Mp3FrameHeader frame;
    EXPECT_FALSE(ParseMp3FrameHeader(header, frame)) << std::hex << int(header[1]) << " " << int(header[2]);
  }
}

}  // namespace
