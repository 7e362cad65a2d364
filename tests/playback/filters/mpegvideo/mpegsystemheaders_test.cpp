#include "playback/filters/mpegvideo/mpegsystemheaders.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Mpeg2Pack(int stuffing) {
  Bytes b = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, uint8_t(0xF8 | stuffing)};
  b.insert(b.end(), stuffing, 0xFF);
  return b;
}
Bytes Mpeg1Pack() { return {0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0x1B, 0x91}; }
Bytes SystemHeader(int bodyLength) {
  Bytes b = {0, 0, 1, 0xBB, uint8_t(bodyLength >> 8), uint8_t(bodyLength)};
  b.insert(b.end(), bodyLength, 0x55);
  return b;
}
Bytes Mpeg2Pes(int headerDataLength) {
  Bytes b = {0, 0, 1, 0xE0, 0x10, 0x00, 0x81, 0x80, uint8_t(headerDataLength)};
  b.insert(b.end(), headerDataLength, 0x21);
  return b;
}
const Bytes kPicture = {0, 0, 1, 0x00, 0x12, 0x34};

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(SkipMpegSystemHeaders, SkipsEachHeaderThatIsThere) {
  struct Case {
    const char* name;
    Bytes sample;
    MpegPesHeaders pes;
    size_t payload;
  } cases[] = {
      {"MPEG-2 pack, 3 stuffing bytes, PES with 5 header bytes", Join({Mpeg2Pack(3), Mpeg2Pes(5), kPicture}),
       MpegPesHeaders::Mpeg2, 14 + 3 + 9 + 5},
      // An MPEG-1 pack is 12 bytes: read as MPEG-2's, the skip would land in the system header.
      {"MPEG-1 pack and system header", Join({Mpeg1Pack(), SystemHeader(12), kPicture}), MpegPesHeaders::None,
       12 + 6 + 12},
      {"MPEG-1 packet loses 18 bytes", Join({Mpeg1Pack(), Mpeg2Pes(9), kPicture}), MpegPesHeaders::Mpeg1Packet, 12 + 18},
      {"other subtypes skip no PES header", Join({Mpeg2Pes(5), kPicture}), MpegPesHeaders::None, 0},
      {"elementary stream", kPicture, MpegPesHeaders::Mpeg2, 0},
      {"a system header longer than the sample is clamped", Join({Mpeg2Pack(0), SystemHeader(40)}),
       MpegPesHeaders::Mpeg2, 14 + 46},
      {"a PES header length past the end is clamped", Join({Mpeg2Pes(0), Bytes{}}), MpegPesHeaders::Mpeg2, 9},
      {"a pack cut short skips nothing", Bytes{0, 0, 1, 0xBA, 0x44, 0, 4}, MpegPesHeaders::Mpeg2, 0},
      {"a PES header cut short skips nothing", Bytes{0, 0, 1, 0xE0, 0x10, 0x00}, MpegPesHeaders::Mpeg2, 0},
      {"an MPEG-1 packet cut short is clamped", Bytes{0, 0, 1, 0xE0, 0x10, 0x00}, MpegPesHeaders::Mpeg1Packet, 6},
      {"three bytes", Bytes{0, 0, 1}, MpegPesHeaders::Mpeg2, 0},
  };
  for (const Case& c : cases) {
    Bytes sample = c.sample;
    EXPECT_EQ(SkipMpegSystemHeaders(sample.data(), sample.size(), c.pes), c.payload) << c.name;
  }
  // A header whose length runs past the end stops at the end.
  Bytes longPes = Mpeg2Pes(200);
  longPes.resize(30);
  EXPECT_EQ(SkipMpegSystemHeaders(longPes.data(), longPes.size(), MpegPesHeaders::Mpeg2), 30u);
}

}  // namespace
