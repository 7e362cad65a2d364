// The disc readers over ten thousand damaged inputs in one process, through the kit's mutation
// driver: title sets whose information file and VOB files are damaged, moved or cut, CDXA files
// of the fixtures with damaged headers and sectors, tables of contents and CD-Text buffers. None
// may crash or hang a reader, no allocation may outgrow its input, and no read may deliver more
// than asked or reach beyond the Size the reader gives.
#include "playback/filters/disc/audiocdreader.h"
#include "playback/filters/disc/titlesetreader.h"
#include "playback/filters/disc/videocdreader.h"

#include "tests/playback/filters/disc/disctest_support.h"
#include "tests/playback/filters/disc/testcddrive.h"
#include "tests/support/mutationdriver.h"
#include "tests/support/tempfolder.h"

#include <cstdio>
#include <random>

namespace {
using Random = std::mt19937;
using mutation::Pick;

// The reads' own random choices, apart from the driver's.
Random g_reads(4148);
char g_readBuffer[80000];

void WriteRaw(const std::string& path, const void* bytes, size_t size) {
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  if (size) ::WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr);
  ::CloseHandle(file);
}

std::string Le32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

const uint32_t kHugeValues[] = {0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFDC, 0x10000, 0, 1, 2352, 2324, 36};

// Reads at positions in and around the stream: each delivers at most what was asked and what
// lies between the position and the end.
template <typename Stream>
void ExpectReadsStayInside(Stream& stream) {
  Random& random = g_reads;
  const LONGLONG size = stream.Size();
  ASSERT_GE(size, 0);
  for (int i = 0; i < 6; ++i) {
    LONGLONG position;
    switch (Pick(random, 4)) {
      case 0: position = size ? static_cast<LONGLONG>(Pick(random, static_cast<size_t>(std::min<LONGLONG>(size, 1LL << 30)))) : 0; break;
      case 1: position = size - static_cast<LONGLONG>(Pick(random, 3000)); break;
      case 2: position = size + static_cast<LONGLONG>(Pick(random, 3)); break;
      default: position = -static_cast<LONGLONG>(Pick(random, 5000)) - 1; break;
    }
    const DWORD length = static_cast<DWORD>(1 + Pick(random, sizeof g_readBuffer));
    stream.Lock();
    const HRESULT seek = stream.SetPointer(position);
    DWORD read = 0;
    if (seek == S_OK) stream.Read(reinterpret_cast<BYTE*>(g_readBuffer), length, FALSE, &read);
    stream.Unlock();
    if (seek != S_OK) continue;
    ASSERT_GE(position, 0);
    ASSERT_LE(read, length);
    ASSERT_LE(position + read, size) << "read " << read << " at " << position;
  }
}

// A title set as one input: five bytes of VOB sizes in sectors (0xFF: no file; bit 7: a partial
// sector more), the VOB to move away after the Load (5 and above: none), then the information file.
constexpr size_t kSetHead = 6;
constexpr size_t kVobSectors = 40;

std::string MutateTitleSet(const std::string& seed, size_t, Random& random) {
  std::string set = seed;
  for (size_t i = 0; i < 5; ++i) {
    const size_t choice = Pick(random, 16);
    set[i] = static_cast<char>(choice < 4 ? 0xFF : choice == 15 ? 0x80 | Pick(random, 12) : Pick(random, 13));
  }
  set[5] = static_cast<char>(Pick(random, 15));
  mutation::FlipBitsNear(set, {kSetHead}, 16, Pick(random, 3), random);
  if (Pick(random, 8) == 0) set.resize(kSetHead + Pick(random, 20));
  return set;
}

mutation::Report DamagedTitleSets(const TestTempFolder& folder) {
  const std::string ifo = FileBytes(DiscFixture("withmenu\\VIDEO_TS\\VTS_01_0.IFO"));
  static const std::string title = FileBytes(DiscFixture("withmenu\\VIDEO_TS\\VTS_01_1.VOB")).substr(0, kVobSectors * 2048);
  EXPECT_FALSE(ifo.empty());
  EXPECT_EQ(title.size(), kVobSectors * 2048);
  const auto parse = [&folder](const BYTE* data, size_t size) {
    if (size < kSetHead) return false;
    WriteRaw(folder.PathOf("VTS_01_0.IFO"), data + kSetHead, size - kSetHead);
    char name[] = "VTS_01_0.VOB";
    for (int i = 0; i < 5; ++i) {
      name[7] = static_cast<char>('0' + i);
      ::DeleteFileA(folder.PathOf(name).c_str());
      if (data[i] == 0xFF) continue;
      const size_t bytes = (data[i] & 0x7F) * 2048 + (data[i] & 0x80 ? 1000 : 0);
      WriteRaw(folder.PathOf(name), title.data(), std::min(bytes, title.size()));
    }
    CTitleSetStream stream;
    if (!stream.Load(folder.PathOf("VTS_01_0.IFO").c_str())) return false;
    if (data[5] < 5) {
      name[7] = static_cast<char>('0' + data[5]);
      ::DeleteFileA(folder.PathOf(name).c_str());
    }
    ExpectReadsStayInside(stream);
    return true;
  };
  return mutation::Run({std::string(kSetHead, '\0') + ifo}, mutation::Runs(2000), 20261216, MutateTitleSet, parse);
}

std::string CdxaSeed(const std::string& file, size_t sectors) {
  std::string bytes = FileBytes(DiscFixture(file));
  const std::string data = bytes.substr(kCdxaHeaderSize, sectors * kRawSectorSize);
  return bytes.substr(0, 4) + Le32(static_cast<uint32_t>(data.size() + 36)) + bytes.substr(8, 32) +
         Le32(static_cast<uint32_t>(data.size())) + data;
}

std::string MutateCdxa(const std::string& seed, size_t, Random& random) {
  std::string bytes = seed;
  const size_t sectors = (bytes.size() - kCdxaHeaderSize) / kRawSectorSize;
  auto sectorAt = [&](size_t s, size_t offset) { return kCdxaHeaderSize + s * kRawSectorSize + offset; };
  switch (Pick(random, 6)) {
    case 0:  // the header
      mutation::FlipBitsNear(bytes, {0}, kCdxaHeaderSize, 1 + Pick(random, 4), random);
      break;
    case 1: {  // sizes that agree with each other but not with the file
      const uint32_t data = kHugeValues[Pick(random, std::size(kHugeValues))];
      bytes.replace(4, 4, Le32(data + 36));
      bytes.replace(40, 4, Le32(data));
      break;
    }
    case 2:  // the first bytes of a sector's payload, where detection looks
      for (size_t n = 1 + Pick(random, 6); n > 0; --n)
        bytes[sectorAt(Pick(random, sectors), kXaPayloadOffset + Pick(random, 12))] ^= static_cast<char>(1 << Pick(random, 8));
      break;
    case 3: {  // a start code written into a sector: a pack, a sequence header of any size, Ogg, EBML, AVI
      static const std::string starts[] = {std::string("\0\0\1\xBA", 4), std::string("\0\0\1\xB3\xFF\xFF\xFF", 7), "OggS",
                                           std::string("\x1A\x45\xDF\xA3", 4), "RIFF\xFF\xFF\xFF\xFF" "AVI "};
      const std::string& start = starts[Pick(random, std::size(starts))];
      bytes.replace(sectorAt(Pick(random, sectors), kXaPayloadOffset + Pick(random, kXaPayloadSize - 12)), start.size(), start);
      break;
    }
    case 4:
      mutation::Truncate(bytes, random);
      break;
    default:  // a stored EDC damaged, or the sector's bytes
      for (size_t n = 1 + Pick(random, 8); n > 0; --n) bytes[sectorAt(Pick(random, sectors), Pick(random, kRawSectorSize))] ^= 0x5A;
      break;
  }
  return bytes;
}

mutation::Report DamagedCdxaFiles(const TestTempFolder& folder) {
  const std::vector<std::string> seeds = {CdxaSeed("VCD.DAT", 40), CdxaSeed("SVCD.DAT", 30), CdxaSeed("MPEG2SMALL.DAT", 20)};
  for (const std::string& seed : seeds) EXPECT_GT(seed.size(), 20u * kRawSectorSize);
  const std::string path = folder.PathOf("track.dat");
  const auto parse = [&path](const BYTE* data, size_t size) {
    WriteRaw(path, data, size);
    CVideoCdStream stream;
    if (!stream.Load(path.c_str())) return false;
    EXPECT_LE(stream.Size(), static_cast<LONGLONG>(size - kCdxaHeaderSize) / kRawSectorSize * kXaPayloadSize);
    ExpectReadsStayInside(stream);
    return true;
  };
  return mutation::Run(seeds, mutation::Runs(4000), 4147, MutateCdxa, parse);
}

mutation::Report DamagedTablesOfContents() {
  const CDROM_TOC toc = MakeToc(1, {{0, 0}, {40, 0}, {90, 4}, {130, 0}}, 160);
  auto disc = std::make_shared<TestDisc>();
  disc->samples = std::string(200 * kCdDaSectorSize, 's');
  // The track asked for first, then the table.
  const std::string seed = std::string(1, '\1') + std::string(reinterpret_cast<const char*>(&toc), sizeof toc);
  const auto mutate = [](const std::string& seed, size_t, Random& random) {
    std::string bytes = seed;
    bytes[0] = static_cast<char>(Pick(random, 4) ? 1 + Pick(random, 4) : Pick(random, 102));
    for (size_t n = 1 + Pick(random, 2); n > 0; --n) {
      const size_t at = 1 + (Pick(random, 4) == 0 ? Pick(random, 4) : 4 + Pick(random, 6 * sizeof(TRACK_DATA)));
      bytes[at] = Pick(random, 2) ? static_cast<char>(bytes[at] ^ (1 << Pick(random, 8))) : static_cast<char>(Pick(random, 256));
    }
    return bytes;
  };
  const auto parse = [&disc](const BYTE* data, size_t size) {
    EXPECT_EQ(size, 1 + sizeof(CDROM_TOC));
    std::memcpy(&disc->toc, data + 1, sizeof(CDROM_TOC));
    disc->openedPaths.clear();
    CAudioCdStream stream(TestDriveOpener(disc));
    char name[32];
    std::snprintf(name, sizeof name, "E:\\Track%02d.cda", data[0]);
    if (!stream.Load(name)) return false;
    EXPECT_GT(stream.Size(), kWaveHeaderSize);
    EXPECT_LE(stream.Size(), kWaveHeaderSize + 450000LL * kCdDaSectorSize);  // 100 minutes at most
    ExpectReadsStayInside(stream);
    return true;
  };
  return mutation::Run({seed}, mutation::Runs(2000), 4148, mutate, parse);
}

mutation::Report DamagedCdText() {
  const std::string corpus = std::string(TIDELARK_CORPORA) + "\\media\\libcdio\\";
  std::vector<std::string> seeds;
  for (const char* name : {"cdtext.cdt", "cdtext-libburnia.cdt"}) {
    std::string packs = FileBytes(corpus + name);
    if (packs.empty()) return {};
    packs.resize(packs.size() / CCdText::kPackSize * CCdText::kPackSize);
    seeds.push_back(WithCdTextHead(packs));
  }
  auto disc = std::make_shared<TestDisc>();
  disc->toc = MakeToc(1, {{0, 0}, {10, 0}, {20, 0}}, 30);
  disc->samples = std::string(30 * kCdDaSectorSize, 's');
  const auto mutate = [](const std::string& seed, size_t, Random& random) {
    std::string text = seed;
    const size_t packs = (text.size() - 4) / CCdText::kPackSize;
    switch (Pick(random, 4)) {
      case 0:  // the head's length
        text[Pick(random, 2)] = static_cast<char>(Pick(random, 256));
        break;
      case 1:  // pack types, tracks, sequence numbers, positions and double-byte flags
        for (size_t n = 1 + Pick(random, 20); n > 0; --n) text[4 + Pick(random, packs) * 18 + Pick(random, 4)] = static_cast<char>(Pick(random, 256));
        break;
      case 2:  // NULs and TABs taken away or added in the texts
        for (size_t n = 1 + Pick(random, 20); n > 0; --n) text[4 + Pick(random, packs) * 18 + 4 + Pick(random, 12)] = "\0\t\x7F"[Pick(random, 3)];
        break;
      default:
        mutation::Truncate(text, random);
        break;
    }
    return text;
  };
  const auto parse = [&disc](const BYTE* data, size_t size) {
    disc->cdText.assign(reinterpret_cast<const char*>(data), size);
    disc->openedPaths.clear();
    HRESULT hr = S_OK;
    CComPtr<IBaseFilter> filter(static_cast<IBaseFilter*>(new CAudioCdReader(nullptr, &hr, TestDriveOpener(disc))));
    CComQIPtr<IFileSourceFilter> source(filter);
    EXPECT_EQ(source->Load(L"E:\\Track02.cda", nullptr), S_OK);
    CComQIPtr<IAMMediaContent> content(filter);
    for (auto get : {&IAMMediaContent::get_Title, &IAMMediaContent::get_AuthorName}) {
      BSTR value = nullptr;
      EXPECT_EQ((content->*get)(&value), S_OK);
      EXPECT_LE(::SysStringLen(value), size);
      ::SysFreeString(value);
    }
    return size > CCdText::kHeadSize + CCdText::kPackSize;
  };
  // The reader asks for as much as the head says, up to the format's 64 KB; the reader itself
  // with its stream is a few kilobytes.
  return mutation::Run(seeds, mutation::Runs(2000), 4149, mutate, parse, 70000);
}

// One process for all ten thousand.
TEST(DiscMutation, TenThousandDamagedInputs) {
  ComScope com;
  TestTempFolder folder;
  const mutation::Report sets = DamagedTitleSets(folder);
  sets.Print("title sets");
  const mutation::Report cdxa = DamagedCdxaFiles(folder);
  cdxa.Print("CDXA files");
  const mutation::Report tocs = DamagedTablesOfContents();
  tocs.Print("tables of contents");
  const mutation::Report texts = DamagedCdText();
  if (texts.runs == 0) GTEST_SKIP() << "no CD-Text corpus";
  texts.Print("CD-Text buffers");
  EXPECT_EQ(sets.runs + cdxa.runs + tocs.runs + texts.runs, mutation::Runs(10000));
  for (const mutation::Report* report : {&sets, &cdxa, &tocs}) {
    EXPECT_GT(report->opened, 0);
    EXPECT_GT(report->refused, 0);
  }
}
}  // namespace
