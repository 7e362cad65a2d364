// The reader, the stream types and the RealVideo payload headers over ten thousand damaged files
// made from real and written ones: bit flips, truncations, and huge values over the sizes, counts
// and lengths of chunks, records and packets. No file may crash or hang them, and no single
// allocation may be larger than the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "playback/filters/realmedia/rmsplitter.h"
#include "playback/filters/realmedia/rvframeassembler.h"
#include "playback/filters/realmedia/rvpacket.h"
#include "tests/playback/filters/realmedia/rmtest_support.h"
#include "tests/support/mutationdriver.h"

namespace {

using rmwrite::Be16;
using rmwrite::Be32;
using rmwrite::Chunk;

// The fields are placed by counting bytes: the block size 651 lands at byte 42, the sample rate at
// 54, the sample bits at 58 and the channels at 60. They end at 62, and the resize pads with zeros
// to 66, so a four-letter codec code takes bytes 66 to 69.
std::string RealAudioHeader5(const std::string& codec) {
  std::string h = std::string(".ra\xfd", 4) + Be16(5) + std::string(10, '\0') + Be16(5) + std::string(22, '\0') +
                  Be16(1) + Be16(651) + std::string(10, '\0') + Be16(44100) + Be16(0) + Be16(16) + Be16(1);
  h.resize(66, '\0');
  return h + codec;
}

// Laid out as version 5 up to the block size, but with only four zeros behind it, so the rate
// comes at byte 48 and the fixed part ends at 56. Two texts with a length byte each follow, which
// puts the codec at byte 62. Its length byte is fixed at 4, so codec must have four characters.
std::string RealAudioHeader4(const std::string& codec) {
  std::string h = std::string(".ra\xfd", 4) + Be16(4) + std::string(10, '\0') + Be16(4) + std::string(22, '\0') +
                  Be16(1) + Be16(384) + std::string(4, '\0') + Be16(48000) + Be16(0) + Be16(16) + Be16(2);
  return h + "\x04Int0\x04" + codec;
}

// Both numbers share their 16 bits with the 0x4000 flag, so they must stay below 0x4000 or they
// would run into it. The callers keep to that: the largest length is 142 and the largest time 470.
// A 0xC0 part has no second byte, so its header is one byte shorter than the others.
std::string Rv(int type, unsigned length, unsigned second, const std::string& bytes) {
  std::string part(1, static_cast<char>(type));
  if (type != 0xC0) part += '\x01';
  return part + Be16(0x4000 | length) + Be16(0x4000 | second) + '\x05' + bytes;
}

// A file with every kind of RealVideo part, two audio codes and an index.
std::string WrittenSeed(const std::string& codec) {
  std::vector<std::string> packets;
  unsigned ms = 0;
  // One round writes six packets. Round 0 sends 60 bytes of 'a' twice, as the two halves of a 120
  // byte frame, then audio, two small frames sharing one packet with times of their own, more
  // audio, and a whole frame.
  for (int frame = 0; frame < 12; ++frame, ms += 40) {
    const std::string bytes(60 + frame, static_cast<char>('a' + frame));
    const unsigned key = frame % 4 == 0 ? 2 : 0;
    packets.push_back(rmwrite::Packet(0, ms, key, Rv(0x00, 2 * static_cast<unsigned>(bytes.size()), 0, bytes)));
    packets.push_back(rmwrite::Packet(0, ms, key, Rv(0x80, 2 * static_cast<unsigned>(bytes.size()),
                                            static_cast<unsigned>(bytes.size()), bytes)));
    packets.push_back(rmwrite::Packet(1, ms, 2, std::string(100, 'A')));
    packets.push_back(rmwrite::Packet(0, ms + 20, 0, Rv(0xC0, 5, ms + 20, "xxxxx") + Rv(0xC0, 3, ms + 30, "yyy")));
    packets.push_back(rmwrite::Packet(2, ms, 2, std::string(64, 'D')));
    packets.push_back(rmwrite::Packet(0, ms + 35, 0, std::string("\x40\x01", 2) + "whole"));
  }
  const std::string head = rmwrite::FileHeader() + rmwrite::Properties(480, 200) +
                           rmwrite::MediaProperties(0, "Video", "video/x-pn-realvideo", rmwrite::RealVideoHeader(codec, 176, 144)) +
                           rmwrite::MediaProperties(1, "Cook", "audio/x-pn-realaudio", RealAudioHeader5("cook")) +
                           rmwrite::MediaProperties(2, "Dnet", "audio/x-pn-realaudio", RealAudioHeader4("dnet")) +
                           Chunk("CONT", Be16(5) + "Title" + Be16(6) + "Author" + Be16(0) + Be16(0));
  const std::string data = rmwrite::Data(packets);
  std::string entries;
  // Rounds 0, 4 and 8 hold the key packets, at 0, 160 and 320 ms, and four rounds of six packets
  // make the packet numbers 0, 24 and 48. The offset is the same in the three entries: the first
  // packet, 18 bytes into the data chunk.
  for (unsigned i = 0; i < 3; ++i) entries += rmwrite::IndexEntry(i * 160, static_cast<unsigned>(head.size() + 18), i * 24);
  return head + data + rmwrite::Index(0, 3, entries);
}

// Offsets into an undamaged seed. They are found once per seed and still hold for the copy that a
// mutation starts from.
struct Places {
  std::vector<size_t> chunks;   // chunk headers
  std::vector<size_t> packets;  // packet headers
};

Places PlacesIn(const std::string& bytes) {
  Places places;
  // Ten bytes must be left, so the four size bytes can be read without another check. Any seed of
  // ten bytes or more gives at least the chunk at 0, which lets Mutate pick from chunks without
  // looking for an empty list.
  for (size_t pos = 0; pos + 10 <= bytes.size() && places.chunks.size() < 64;) {
    const unsigned size = static_cast<BYTE>(bytes[pos + 4]) << 24 | static_cast<BYTE>(bytes[pos + 5]) << 16 |
                          static_cast<BYTE>(bytes[pos + 6]) << 8 | static_cast<BYTE>(bytes[pos + 7]);
    places.chunks.push_back(pos);
    if (bytes.compare(pos, 4, "DATA") == 0) {
      for (size_t p = pos + 18; p + 12 <= bytes.size() && places.packets.size() < 4096;) {
        places.packets.push_back(p);
        const size_t length = static_cast<BYTE>(bytes[p + 2]) << 8 | static_cast<BYTE>(bytes[p + 3]);
        // The length counts the 12 byte header, so a smaller one ends the walk; a length of 0
        // would keep it on the same spot.
        if (length < 12) break;
        p += length;
      }
    }
    if (size < 10) break;
    pos += size;
  }
  return places;
}

std::string Mutate(const std::string& seed, const Places& places, std::mt19937& random) {
  std::string bytes = seed;
  const auto pick = [&](size_t n) { return mutation::Pick(random, n); };
  // Falls back to the chunks where a seed has no packets, since picking from an empty list would
  // read outside it. It must stay a reference: the address comparison further down tells by it
  // which list was chosen.
  const auto& where = pick(2) || places.packets.empty() ? places.chunks : places.packets;
  switch (pick(5)) {
    case 0:
      mutation::FlipBits(bytes, 1 + pick(16), random);
      break;
    case 1:  // in the chunk and packet headers, and the first bytes of a payload
      mutation::FlipBitsNear(bytes, where, 24, 1 + pick(8), random);
      break;
    case 2:
      mutation::Truncate(bytes, random);
      break;
    default: {  // huge or off-by-some values over the sizes, counts and lengths a reader trusts
      static const unsigned values[] = {0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 0x3FFFFFFF, 0xFFFF, 0x4000, 0, 1, 12, 13};
      const std::string value = Be32(values[pick(10)]);
      // For a chunk the offsets are 4, 8 and so on to 32, starting at its size field; for a packet
      // they are the even ones from 0 to 18, with its length at 2.
      const size_t at = where[pick(where.size())] + (&where == &places.chunks ? 4 + 4 * pick(8) : 2 * pick(10));
      const size_t width = pick(2) ? 4 : 2;
      // A two byte write takes the low half of the value, so 0x7FFFFFFF becomes FFFF and
      // 0x80000000 becomes 0000. The file keeps its size, and a place too near the end leaves the
      // copy as it was.
      if (at + width <= bytes.size()) bytes.replace(at, width, value.substr(4 - width));
      break;
    }
  }
  return bytes;
}

// What the splitter does with a file short of playing it: its pins and types, then every packet
// read and every RealVideo payload joined into frames.
bool Exercise(const BYTE* data, size_t size, size_t& frames) {
  auto* reader = new MemoryAsyncReader(data, size);
  HRESULT hr = S_OK;
  bool bOpened = false;
  {
    CRmSplitterFilter splitter(nullptr, &hr);
    // The filter lives on the stack, so it gets a reference of its own; otherwise a matching
    // AddRef and Release inside could take the count to zero and delete it.
    splitter.NonDelegatingAddRef();
    bOpened = splitter.CreateStreamPins(reader) == S_OK;
    if (const CRmFileReader* cfile = splitter.File()) {
      auto* file = const_cast<CRmFileReader*>(cfile);
      // The limit handed over is the file's size where that is below kMaxFrameLength, and count
      // then checks that no joined frame came out larger than the file.
      CRvFrameAssembler assembler(static_cast<DWORD>(std::min<UINT64>(RvPacketHeader::kMaxFrameLength, size)));
      const auto count = [&](std::unique_ptr<Packet> frame) {
        EXPECT_LE(frame->pData.size(), size);
        ++frames;
        return S_OK;
      };
      CRmFileReader::PacketRecord record;
      for (const CRmFileReader::DataChunk& chunk : file->m_dataChunks) {
        file->Seek(chunk.firstPacket);
        // packetCount comes from the damaged file and may be huge, so the first read that fails
        // ends the loop too.
        for (DWORD n = 0; n < chunk.packetCount && SUCCEEDED(file->ReadPacket(record, true)); ++n) {
          Packet p;
          p.rtStart = static_cast<REFERENCE_TIME>(record.timestamp) * 10000;
          p.pData = std::move(record.payload);
          // The stream number is not looked at, so audio payloads go through the RealVideo parser
          // as well. The time was turned from milliseconds into 100 ns units: 40 becomes 400000.
          assembler.Add(p, 0, count);
        }
      }
    }
  }
  reader->Release();
  return bOpened;
}

TEST(RmFileMutation, TenThousandDamagedFiles) {
  std::vector<std::string> seeds = {WrittenSeed("RV40"), WrittenSeed("RV20")};
  const std::string corpus = FileBytes(CorpusPath("hachoir\\firstrun.rm"));
  if (!corpus.empty()) seeds.push_back(corpus);
  for (const char* name : {"split.rm", "several.rm"}) seeds.push_back(FileBytes(RmFixturePath(name)).substr(0, 24000));
  // The corpus file may be absent, but a fixture that is missing or nearly empty stops the test
  // here, before its places are looked for.
  for (const std::string& seed : seeds) ASSERT_GT(seed.size(), 1000u);
  std::vector<Places> places;
  // Kept in the order of the seeds, because the mutation callback finds the places of a seed by
  // the seed's number.
  for (const std::string& seed : seeds) places.push_back(PlacesIn(seed));

  int withFrames = 0;
  const mutation::Report report = mutation::Run(
      seeds, mutation::Runs(10000), 20261216,
      [&](const std::string& seed, size_t n, std::mt19937& random) { return Mutate(seed, places[n], random); },
      [&](const BYTE* data, size_t size) {
        size_t frames = 0;
        const bool bOpened = Exercise(data, size, frames);
        withFrames += frames > 0;
        return bOpened;
      });
  report.Print("RealMedia files");
  printf("[ mutation ] %d of them gave RealVideo frames\n", withFrames);
  EXPECT_EQ(mutation::Runs(10000), report.runs);
  // These bounds keep the damage useful: with 10000 runs, more than 2500 files must still open and
  // more than 2500 must give frames, while at least one is refused.
  EXPECT_GT(report.opened, report.runs / 4);
  EXPECT_GT(report.refused, 0);
  EXPECT_GT(withFrames, report.runs / 4);
}

}  // namespace
