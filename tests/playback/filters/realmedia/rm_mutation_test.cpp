// The reader, the stream types and the RealVideo payload headers over ten thousand damaged files
// made from real and written ones: bit flips, truncations, and huge values over the sizes, counts
// and lengths of chunks, records and packets. No file may crash or hang them, and no single
// allocation may be larger than the file (but for a frame sample's slice table).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>

#include "playback/filters/realmedia/rmsplitter.h"
#include "playback/filters/realmedia/rvframeassembler.h"
#include "playback/filters/realmedia/rvpacket.h"
#include "tests/playback/filters/realmedia/rmtest_support.h"

namespace {

std::atomic<bool> g_bWatching{false};
std::atomic<size_t> g_largestAllocation{0};

void NoteAllocation(size_t size) {
  if (!g_bWatching) return;
  size_t largest = g_largestAllocation;
  while (size > largest && !g_largestAllocation.compare_exchange_weak(largest, size)) {
  }
}

}  // namespace

// The replaced operators pair malloc with free themselves; GCC sees only the inlined halves.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size) {
  NoteAllocation(size);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using rmwrite::Be16;
using rmwrite::Be32;
using rmwrite::Chunk;

// A frame sample may carry a slice table of up to 256 entries beyond the frame's own bytes.
constexpr size_t kSampleTable = 1 + 8 * CRvFrameAssembler::kMaxSlices;

std::string RealAudioHeader5(const std::string& codec) {
  std::string h = std::string(".ra\xfd", 4) + Be16(5) + std::string(10, '\0') + Be16(5) + std::string(22, '\0') +
                  Be16(1) + Be16(651) + std::string(10, '\0') + Be16(44100) + Be16(0) + Be16(16) + Be16(1);
  h.resize(66, '\0');
  return h + codec;
}

std::string RealAudioHeader4(const std::string& codec) {
  std::string h = std::string(".ra\xfd", 4) + Be16(4) + std::string(10, '\0') + Be16(4) + std::string(22, '\0') +
                  Be16(1) + Be16(384) + std::string(4, '\0') + Be16(48000) + Be16(0) + Be16(16) + Be16(2);
  return h + "\x04Int0\x04" + codec;
}

std::string Rv(int type, unsigned length, unsigned second, const std::string& bytes) {
  std::string part(1, static_cast<char>(type));
  if (type != 0xC0) part += '\x01';
  return part + Be16(0x4000 | length) + Be16(0x4000 | second) + '\x05' + bytes;
}

// A file with every kind of RealVideo part, two audio codes and an index.
std::string WrittenSeed(const std::string& codec) {
  std::vector<std::string> packets;
  unsigned ms = 0;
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
  for (unsigned i = 0; i < 3; ++i) entries += rmwrite::IndexEntry(i * 160, static_cast<unsigned>(head.size() + 18), i * 24);
  return head + data + rmwrite::Index(0, 3, entries);
}

struct Places {
  std::vector<size_t> chunks;   // chunk headers
  std::vector<size_t> packets;  // packet headers
};

Places PlacesIn(const std::string& bytes) {
  Places places;
  for (size_t pos = 0; pos + 10 <= bytes.size() && places.chunks.size() < 64;) {
    const unsigned size = static_cast<BYTE>(bytes[pos + 4]) << 24 | static_cast<BYTE>(bytes[pos + 5]) << 16 |
                          static_cast<BYTE>(bytes[pos + 6]) << 8 | static_cast<BYTE>(bytes[pos + 7]);
    places.chunks.push_back(pos);
    if (bytes.compare(pos, 4, "DATA") == 0) {
      for (size_t p = pos + 18; p + 12 <= bytes.size() && places.packets.size() < 4096;) {
        places.packets.push_back(p);
        const size_t length = static_cast<BYTE>(bytes[p + 2]) << 8 | static_cast<BYTE>(bytes[p + 3]);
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
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
  const auto& where = pick(2) || places.packets.empty() ? places.chunks : places.packets;
  switch (pick(5)) {
    case 0:  // bit flips anywhere
      for (size_t i = 1 + pick(16); i > 0; --i) bytes[pick(bytes.size())] ^= static_cast<char>(1 << pick(8));
      break;
    case 1:  // bit flips in the chunk and packet headers, and the first bytes of a payload
      for (size_t i = 1 + pick(8); i > 0; --i) {
        const size_t at = where[pick(where.size())] + pick(24);
        if (at < bytes.size()) bytes[at] ^= static_cast<char>(1 << pick(8));
      }
      break;
    case 2:  // truncation
      bytes.resize(pick(bytes.size()));
      break;
    default: {  // huge or off-by-some values over the sizes, counts and lengths a reader trusts
      static const unsigned values[] = {0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 0x3FFFFFFF, 0xFFFF, 0x4000, 0, 1, 12, 13};
      const unsigned value = values[pick(10)];
      const size_t at = where[pick(where.size())] + (&where == &places.chunks ? 4 + 4 * pick(8) : 2 * pick(10));
      if (at + 4 <= bytes.size()) bytes.replace(at, pick(2) ? 4 : 2, Be32(value).substr(0, pick(2) ? 4 : 2));
      break;
    }
  }
  return bytes;
}

// What the splitter does with a file short of playing it: its pins and types, then every packet
// read and every RealVideo payload joined into frames.
size_t Exercise(const std::string& bytes) {
  auto* reader = new MemoryAsyncReader(bytes);
  HRESULT hr = S_OK;
  size_t frames = 0;
  {
    CRmSplitterFilter splitter(nullptr, &hr);
    splitter.NonDelegatingAddRef();
    splitter.CreateStreamPins(reader);
    if (const CRmFileReader* cfile = splitter.File()) {
      auto* file = const_cast<CRmFileReader*>(cfile);
      CRvFrameAssembler assembler(static_cast<DWORD>(std::min<UINT64>(RvPacketHeader::kMaxFrameLength, bytes.size())));
      const auto count = [&](std::unique_ptr<Packet> frame) {
        EXPECT_LE(frame->pData.size(), bytes.size() + kSampleTable);
        ++frames;
        return S_OK;
      };
      CRmFileReader::PacketRecord record;
      for (const CRmFileReader::DataChunk& chunk : file->m_dataChunks) {
        file->Seek(chunk.firstPacket);
        for (DWORD n = 0; n < chunk.packetCount && SUCCEEDED(file->ReadPacket(record, true)); ++n) {
          Packet p;
          p.rtStart = static_cast<REFERENCE_TIME>(record.timestamp) * 10000;
          p.pData = std::move(record.payload);
          assembler.Add(p, 0, count);
        }
      }
    }
  }
  reader->Release();
  return frames;
}

TEST(RmFileMutation, TenThousandDamagedFiles) {
  std::vector<std::string> seeds = {WrittenSeed("RV40"), WrittenSeed("RV20")};
  const std::string corpus = ReadWholeFile(CorpusPath("hachoir\\firstrun.rm"));
  if (!corpus.empty()) seeds.push_back(corpus);
  for (const char* name : {"split.rm", "several.rm"}) seeds.push_back(ReadWholeFile(RmFixturePath(name)).substr(0, 24000));
  for (const std::string& seed : seeds) ASSERT_GT(seed.size(), 1000u);
  std::vector<Places> places;
  for (const std::string& seed : seeds) places.push_back(PlacesIn(seed));

  std::mt19937 random(20261216);
  const int kRuns = 10000;
  int opened = 0, withFrames = 0;
  size_t worstAllocation = 0, worstFile = 1;
  for (int run = 0; run < kRuns; ++run) {
    const size_t n = run % seeds.size();
    const std::string bytes = Mutate(seeds[n], places[n], random);
    g_largestAllocation = 0;
    g_bWatching = true;
    const size_t frames = Exercise(bytes);
    g_bWatching = false;
    ASSERT_LE(g_largestAllocation, std::max<size_t>(bytes.size(), 1024) + kSampleTable) << "run " << run;
    if (g_largestAllocation * worstFile > worstAllocation * std::max<size_t>(bytes.size(), 1)) {
      worstAllocation = g_largestAllocation;
      worstFile = std::max<size_t>(bytes.size(), 1);
    }
    opened += OpenRmBytes(bytes).hr == S_OK;
    withFrames += frames > 0;
  }
  printf("[ mutation ] %d damaged files: %d opened, %d gave frames; largest allocation %zu bytes for a file of %zu\n",
         kRuns, opened, withFrames, worstAllocation, worstFile);
  EXPECT_GT(opened, kRuns / 4);
  EXPECT_GT(withFrames, kRuns / 4);
  EXPECT_LT(opened, kRuns);
}

}  // namespace
