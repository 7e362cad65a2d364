// The RealVideo packet header, the RealVideo 4 frame size, and the joining of frame parts into
// samples, over bytes written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "playback/filters/realmedia/rvframeassembler.h"
#include "playback/filters/realmedia/rvpacket.h"

namespace {

// Feeds handwritten bytes to the packet header reader, the RealVideo 4 size decoder and the frame
// assembler, and compares the results with worked-out values. Bytes and Bits make raw input, while
// Part and PacketOf wrap a piece of a frame in a header and a timed packet. The assembler tests
// pass such packets in order to one CRvFrameAssembler, which keeps an unfinished frame between Add
// calls, and collect the finished samples through a callback. The order and the start times of the
// packets therefore decide which parts are joined.
std::vector<BYTE> Bytes(std::initializer_list<int> values) {
  std::vector<BYTE> bytes;
  for (int v : values) bytes.push_back(static_cast<BYTE>(v));
  return bytes;
}

TEST(RvPacketHeader, ReadsEachTypeWithShortAndLongNumbers) {
  // The type is the top two bits of the first byte. In a number, 0x40 in the first byte means two
  // bytes, otherwise four: 40 10 is 16, and 00 01 00 00 is 0x10000. In a frame length, 0x80 is the
  // single slice flag, so C0 10 is also 16. A last part gives its offset from the end: length 16
  // and field 6 make offset 10. Type 0xC0 has no second byte, and its second number is the time:
  // 41 2C is 300.
  const struct {
    const char* name;
    std::vector<BYTE> bytes;
    bool bRead;
    BYTE type;
    DWORD frameLength, offset, timestamp;
    bool bSingleSlice;
    // The header's own length, where the payload starts: 2 + 2 + 2 + 1 = 7 with short numbers, 2 +
    // 4 + 4 + 1 = 11 with long ones.
    size_t size;
  } cases[] = {
      {"whole frame", Bytes({0x40, 0x01, 1, 2, 3}), true, 0x40, 3, 0, 0, false, 2},
      {"part, short numbers", Bytes({0x02, 0x01, 0x40, 0x10, 0x40, 0x08, 0x07, 9}), true, 0x00, 16, 8, 0, false, 7},
      {"part, long numbers", Bytes({0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x07}), true, 0x00,
       0x10000, 0x8000, 0, false, 11},
      {"last part: offset from the end", Bytes({0x81, 0x02, 0x40, 0x10, 0x40, 0x06, 0x07}), true, 0x80, 16, 10, 0,
       false, 7},
      {"single slice flag", Bytes({0x81, 0x02, 0xC0, 0x10, 0x40, 0x10, 0x07}), true, 0x80, 16, 0, 0, true, 7},
      {"one of several frames", Bytes({0xC0, 0x40, 0x05, 0x41, 0x2C, 0x03}), true, 0xC0, 5, 0, 300, false, 6},
      {"offset beyond the frame", Bytes({0x00, 0x01, 0x40, 0x10, 0x40, 0x11, 0x07}), false, 0, 0, 0, 0, false, 0},
      {"last part longer than its frame", Bytes({0x80, 0x01, 0x40, 0x10, 0x40, 0x11, 0x07}), false, 0, 0, 0, 0,
       false, 0},
      {"frame above the cap", Bytes({0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x40, 0x00, 0x07}), false, 0, 0, 0, 0,
       false, 0},
      {"cut inside the numbers", Bytes({0x00, 0x01, 0x00, 0x01, 0x00}), false, 0, 0, 0, 0, false, 0},
      {"cut before the sequence byte", Bytes({0x00, 0x01, 0x40, 0x10, 0x40, 0x00}), false, 0, 0, 0, 0, false, 0},
      {"one byte", Bytes({0x40}), false, 0, 0, 0, 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RvPacketHeader h;
    ASSERT_EQ(c.bRead, h.Read(c.bytes.data(), c.bytes.size()));
    // A refused header leaves nothing to compare; the zeros in those rows are only fillers.
    if (!c.bRead) continue;
    EXPECT_EQ(c.type, h.type);
    EXPECT_EQ(c.frameLength, h.frameLength);
    EXPECT_EQ(c.offset, h.offset);
    EXPECT_EQ(c.timestamp, h.timestamp);
    EXPECT_EQ(c.bSingleSlice, h.bSingleSlice);
    EXPECT_EQ(c.size, h.size);
  }
}

// Bits written most significant first.
std::vector<BYTE> Bits(const std::string& bits) {
  // The size is rounded up to whole bytes and the spare bits stay zero. The 37 bits of the cut-off
  // width become 40, which still leaves too few for the next 8-bit piece.
  std::vector<BYTE> bytes((bits.size() + 7) / 8, 0);
  for (size_t i = 0; i < bits.size(); ++i) {
    if (bits[i] == '1') bytes[i / 8] |= static_cast<BYTE>(0x80 >> (i % 8));
  }
  return bytes;
}

TEST(Rv40FrameSize, DecodesTheCodedSizesAndStopsAtTheEndOfTheData) {
  // The decoder passes over 26 bits before the 3-bit width and height codes. Width code 111 adds
  // up bytes times 4 and goes on after a 255: 255 and 1 give 1020 + 4 = 1024. Height codes 110 and
  // 111 take one more bit: 110 with 1 is 360, and 111 with 1 reads a byte, where 2 gives 8.
  const std::string skip(26, '0');
  const struct {
    const char* name;
    std::string bits;
    bool bDecoded;
    DWORD width, height;
  } cases[] = {
      {"320 x 240", skip + "011" + "011", true, 320, 240},
      {"704 x 480", skip + "110" + "101", true, 704, 480},
      {"height from the extra bit", skip + "000" + "110" + "1", true, 160, 360},
      {"extended width and height", skip + "111" + "11111111" + "00000001" + "111" + "1" + "00000010", true,
       4 * 255 + 4, 8},
      {"extended width cut off", skip + "111" + "11111111", false, 0, 0},
      {"fixed fields cut off", std::string(24, '0'), false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<BYTE> bytes = Bits(c.bits);
    DWORD width = 0, height = 0;
    ASSERT_EQ(c.bDecoded, DecodeRv40FrameSize(bytes.data(), bytes.size(), width, height));
    if (!c.bDecoded) continue;
    EXPECT_EQ(c.width, width);
    EXPECT_EQ(c.height, height);
  }
}

struct Delivered {
  std::vector<std::unique_ptr<Packet>> frames;
  // The callback holds a pointer to this object, so the object must stay in place while the
  // callback is in use. Each call makes a new callback, but they all append to the same frames,
  // which take over the packets.
  CRvFrameAssembler::Deliver Sink() {
    return [this](std::unique_ptr<Packet> p) {
      frames.push_back(std::move(p));
      return S_OK;
    };
  }
};

Packet PacketOf(REFERENCE_TIME start, const std::vector<BYTE>& payload, bool bSync = false) {
  Packet p;
  p.rtStart = start;
  // A stop time one unit after the start lets a test see that the stop was carried over as well.
  p.rtStop = start + 1;
  p.bSyncPoint = bSync;
  p.pData = payload;
  return p;
}

std::vector<BYTE> Part(BYTE type, DWORD frameLength, DWORD offsetField, const std::vector<BYTE>& bytes) {
  // Both numbers are written in the short form, which holds up to 0x3FFF: 3000 is 0x0BB8 and
  // becomes 4B B8. For type 0x80, offsetField is the distance from the frame's end, not from its
  // start.
  const BYTE header[] = {type, 0x01, static_cast<BYTE>(0x40 | frameLength >> 8), static_cast<BYTE>(frameLength),
                         static_cast<BYTE>(0x40 | offsetField >> 8), static_cast<BYTE>(offsetField), 0x05};
  std::vector<BYTE> payload(sizeof(header) + bytes.size());
  std::copy(std::begin(header), std::end(header), payload.begin());
  std::copy(bytes.begin(), bytes.end(), payload.begin() + sizeof(header));
  return payload;
}

DWORD Le32At(const std::vector<BYTE>& bytes, size_t pos) {
  // The top byte is widened to DWORD before the shift, because a value of 0x80 or more would not
  // fit a signed int.
  return bytes[pos] | bytes[pos + 1] << 8 | bytes[pos + 2] << 16 | static_cast<DWORD>(bytes[pos + 3]) << 24;
}

TEST(RvFrameAssembler, ThreePartsMakeOneSampleWithThreeSlices) {
  CRvFrameAssembler assembler(1 << 20);
  Delivered out;
  std::vector<BYTE> frame(3000);
  // The pattern repeats every 256 bytes, and 1000 is no multiple of that. The slices start with 0,
  // 88 and 176, so swapped slices would show.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<BYTE>(i * 7);
  const auto slice = [&](size_t from) { return std::vector<BYTE>(frame.begin() + from, frame.begin() + from + 1000); };
  ASSERT_EQ(S_OK, assembler.Add(PacketOf(400000, Part(0x00, 3000, 0, slice(0)), true), 0, out.Sink()));
  ASSERT_EQ(S_OK, assembler.Add(PacketOf(400000, Part(0x00, 3000, 1000, slice(1000))), 0, out.Sink()));
  EXPECT_TRUE(out.frames.empty());
  // For the last part, 1000 counts from the end: 3000 - 1000 puts it at 2000.
  ASSERT_EQ(S_OK, assembler.Add(PacketOf(400000, Part(0x80, 3000, 1000, slice(2000))), 0, out.Sink()));
  ASSERT_EQ(1u, out.frames.size());
  const Packet& sample = *out.frames[0];
  // A sample is one byte holding the slice count less one, then 8 bytes for each slice (a 1 and
  // its offset, little-endian), then the frame. With three slices the frame starts at 1 + 24 = 25.
  ASSERT_EQ(1u + 3 * 8 + 3000, sample.pData.size());
  EXPECT_EQ(2, sample.pData[0]);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(1u, Le32At(sample.pData, 1 + 8 * i));
    EXPECT_EQ(1000u * i, Le32At(sample.pData, 5 + 8 * i));
  }
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), sample.pData.begin() + 25));
  EXPECT_EQ(400000, sample.rtStart);
  EXPECT_EQ(400001, sample.rtStop);
  // The sync point is the last packet's, as the frame's parts all carry their packet's flag.
  EXPECT_FALSE(sample.bSyncPoint);
}

TEST(RvFrameAssembler, FramesOfOnePacketTakeTheirOwnTimesAndANewTimeEndsAFrame) {
  CRvFrameAssembler assembler(1 << 20);
  Delivered out;
  // Two frames in one packet, at 300 and 340 ms, in a segment that starts at 100 ms.
  std::vector<BYTE> payload = {0xC0, 0x40, 0x02, 0x41, 0x2C, 0x00, 'a', 'b', 0xC0, 0x40, 0x01, 0x41, 0x54, 0x01, 'c'};
  ASSERT_EQ(S_OK, assembler.Add(PacketOf(2000000, payload), 1000000, out.Sink()));
  ASSERT_EQ(2u, out.frames.size());
  EXPECT_EQ(2000000, out.frames[0]->rtStart);
  // The frame's own time less the segment's start: 340 ms is 3,400,000 units, less 1,000,000. The
  // packet's start alone would give 2,000,000 for both frames.
  EXPECT_EQ(2400000, out.frames[1]->rtStart);
  EXPECT_EQ(1u + 8 + 2, out.frames[0]->pData.size());
  // A frame left without its last part goes out when a packet of another time comes.
  ASSERT_EQ(S_OK, assembler.Add(PacketOf(5000000, Part(0x00, 100, 0, std::vector<BYTE>(40, 'x'))), 0, out.Sink()));
  ASSERT_EQ(S_OK, assembler.Add(PacketOf(5400000, Bytes({0x40, 0x00, 'z'})), 0, out.Sink()));
  ASSERT_EQ(4u, out.frames.size());
  EXPECT_EQ(5000000, out.frames[2]->rtStart);
  // Only 40 of the 100 bytes came, and the sample ends after them instead of being filled up to
  // 100.
  EXPECT_EQ(1u + 8 + 40, out.frames[2]->pData.size());
  EXPECT_EQ(5400000, out.frames[3]->rtStart);
}

TEST(RvFrameAssembler, DamagedPartsAreDroppedNotWrittenOutside) {
  const struct {
    const char* name;
    DWORD maxSampleLength;
    std::vector<std::vector<BYTE>> payloads;
    // The samples expected from the damaged payloads alone. The first row has a valid header, but
    // its 100-byte frame exceeds the limit of 50. In the last row the slice count is one more than
    // the sample's count byte can express, as it stores the count less one and so reaches 256.
    size_t frames;
  } cases[] = {
      {"frame longer than the file", 50, {Part(0x80, 100, 100, std::vector<BYTE>(100, 1))}, 0},
      {"offset beyond the frame", 1000, {Part(0x00, 100, 200, std::vector<BYTE>(10, 1))}, 0},
      {"header cut off", 1000, {Bytes({0x00, 0x01, 0x40})}, 0},
      {"257 slices", 100000, std::vector<std::vector<BYTE>>(257, Part(0x00, 3000, 0, std::vector<BYTE>(1, 1))), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CRvFrameAssembler assembler(c.maxSampleLength);
    Delivered out;
    for (const auto& payload : c.payloads) ASSERT_EQ(S_OK, assembler.Add(PacketOf(0, payload), 0, out.Sink()));
    // A whole frame at another time pushes out whatever was left pending and shows that the
    // assembler still works after the damage, hence the one extra sample.
    ASSERT_EQ(S_OK, assembler.Add(PacketOf(10, Bytes({0x40, 0x00, 'z'})), 0, out.Sink()));
    ASSERT_EQ(c.frames + 1, out.frames.size());
  }
}

TEST(RvFrameAssembler, PartsThatLeaveTheirFrameUnfilledCostNoMoreThanTheirBytes) {
  // A last part whose offset from the frame's end is 0 carries no bytes but finishes a frame of
  // its whole length: 11 bytes each, 6,000 of them in one 66 KB packet, each claiming 1 MB.
  const BYTE lastPart[] = {0x80, 0x01, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05};
  std::vector<BYTE> payload;
  for (int i = 0; i < 6000; ++i) payload.insert(payload.end(), std::begin(lastPart), std::end(lastPart));

  // The limit is above the 1 MB that each part claims, so the parts cannot be refused for their
  // length alone.
  CRvFrameAssembler assembler(4 * 1024 * 1024);
  size_t frames = 0, bytes = 0;
  const auto count = [&](std::unique_ptr<Packet> p) {
    ++frames;
    bytes += p->pData.size();
    return S_OK;
  };
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_EQ(S_OK, assembler.Add(PacketOf(0, payload), 0, count));
  // A frame of two parts, each in a packet of its own, with most of the frame between them.
  ASSERT_EQ(S_OK, assembler.Add(PacketOf(10, Part(0x00, 10000, 0, std::vector<BYTE>(100, 1))), 0, count));
  // This part lands at 10,000 - 100 = 9,900, so 200 of 10,000 bytes are covered and the frame is
  // dropped although its last part came.
  ASSERT_EQ(S_OK, assembler.Add(PacketOf(10, Part(0x80, 10000, 100, std::vector<BYTE>(100, 2))), 0, count));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  // The time is only printed; the test judges by the counts, which do not depend on the machine's
  // speed.
  printf("%zu bytes of empty last parts: %zu frames, %zu bytes delivered, %.3f s\n", payload.size(), frames, bytes,
         seconds);
  EXPECT_EQ(0u, frames);
  // Parts that cover half their frame or more are still joined, the rest zero-filled.
  ASSERT_EQ(S_OK, assembler.Add(PacketOf(20, Part(0x00, 200, 0, std::vector<BYTE>(100, 3))), 0, count));
  // An empty last part finishes the frame with 100 of 200 bytes covered, exactly the half that is
  // enough.
  ASSERT_EQ(S_OK, assembler.Add(PacketOf(20, Part(0x80, 200, 0, {})), 0, count));
  EXPECT_EQ(1u, frames);
  // The empty part still has a slice entry: 1 + 16 + 200 = 217. As bytes sums all deliveries, this
  // also shows that the earlier frames added nothing.
  EXPECT_EQ(1u + 2 * 8 + 200, bytes);
}

}  // namespace
