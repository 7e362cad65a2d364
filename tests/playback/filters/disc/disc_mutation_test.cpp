// The disc readers over ten thousand damaged inputs in one process: title sets whose information
// file and VOB files are damaged, moved or cut, CDXA files of the fixtures with damaged headers
// and sectors, tables of contents and CD-Text buffers. None may crash or hang a reader, and no
// read may deliver more than asked or reach beyond the Size the reader gives.
#include "playback/filters/disc/audiocdreader.h"
#include "playback/filters/disc/titlesetreader.h"
#include "playback/filters/disc/videocdreader.h"

#include "tests/playback/filters/disc/disctest_support.h"
#include "tests/playback/filters/disc/testcddrive.h"
#include "tests/support/tempfolder.h"

#include <cstdio>
#include <random>

namespace {
using Random = std::mt19937;

size_t Pick(Random& random, size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); }

std::string Le32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

const uint32_t kHugeValues[] = {0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFDC, 0x10000, 0, 1, 2352, 2324, 36};

// Reads at positions in and around the stream: each delivers at most what was asked and what
// lies between the position and the end.
template <typename Stream>
void ExpectReadsStayInside(Stream& stream, Random& random, int run) {
  const LONGLONG size = stream.Size();
  ASSERT_GE(size, 0) << "run " << run;
  std::string buffer(80000, '\0');
  for (int i = 0; i < 6; ++i) {
    LONGLONG position;
    switch (Pick(random, 4)) {
      case 0: position = size ? static_cast<LONGLONG>(Pick(random, static_cast<size_t>(std::min<LONGLONG>(size, 1LL << 30)))) : 0; break;
      case 1: position = size - static_cast<LONGLONG>(Pick(random, 3000)); break;
      case 2: position = size + static_cast<LONGLONG>(Pick(random, 3)); break;
      default: position = -static_cast<LONGLONG>(Pick(random, 5000)) - 1; break;
    }
    const DWORD length = static_cast<DWORD>(1 + Pick(random, buffer.size()));
    stream.Lock();
    const HRESULT seek = stream.SetPointer(position);
    DWORD read = 0;
    if (seek == S_OK) stream.Read(reinterpret_cast<BYTE*>(&buffer[0]), length, FALSE, &read);
    stream.Unlock();
    if (seek != S_OK) continue;
    ASSERT_GE(position, 0) << "run " << run;
    ASSERT_LE(read, length) << "run " << run;
    ASSERT_LE(position + read, size) << "run " << run << " read " << read << " at " << position;
  }
}

void DamagedTitleSets(const TestTempFolder& folder, Random& random) {
  const std::string ifo = FileBytes(DiscFixture("withmenu\\VIDEO_TS\\VTS_01_0.IFO"));
  const std::string title = FileBytes(DiscFixture("withmenu\\VIDEO_TS\\VTS_01_1.VOB")).substr(0, 40 * 2048);
  ASSERT_FALSE(ifo.empty());
  ASSERT_EQ(title.size(), 40u * 2048);
  const int kRuns = 2000;
  int opened = 0;
  for (int run = 0; run < kRuns; ++run) {
    std::string info = ifo;
    for (size_t n = Pick(random, 3); n > 0; --n) info[Pick(random, 16)] ^= static_cast<char>(1 << Pick(random, 8));
    if (Pick(random, 8) == 0) info.resize(Pick(random, 20));
    WriteFileBytes(folder.PathOf("VTS_01_0.IFO"), info);
    for (int i = 0; i < 5; ++i) {
      const std::string name = folder.PathOf("VTS_01_" + std::to_string(i) + ".VOB");
      ::DeleteFileA(name.c_str());
      if (Pick(random, 3) == 0) continue;
      size_t size = Pick(random, 12) * 2048;
      if (Pick(random, 10) == 0) size += 1 + Pick(random, 2047);  // no multiple of a sector
      WriteFileBytes(name, title.substr(0, std::min(size, title.size())) + std::string(size > title.size() ? size - title.size() : 0, 'v'));
    }
    CTitleSetStream stream;
    if (!stream.Load(folder.PathOf("VTS_01_0.IFO").c_str())) continue;
    ++opened;
    if (Pick(random, 3) == 0) ::DeleteFileA(folder.PathOf("VTS_01_" + std::to_string(Pick(random, 5)) + ".VOB").c_str());
    ExpectReadsStayInside(stream, random, run);
    if (::testing::Test::HasFatalFailure()) return;
  }
  std::printf("[ mutation ] %d damaged title sets: %d opened\n", kRuns, opened);
  EXPECT_GT(opened, 0);
  EXPECT_LT(opened, kRuns);
}

std::string CdxaSeed(const std::string& file, size_t sectors) {
  std::string bytes = FileBytes(DiscFixture(file));
  const std::string data = bytes.substr(kCdxaHeaderSize, sectors * kRawSectorSize);
  return bytes.substr(0, 4) + Le32(static_cast<uint32_t>(data.size() + 36)) + bytes.substr(8, 32) +
         Le32(static_cast<uint32_t>(data.size())) + data;
}

std::string MutateCdxa(std::string bytes, Random& random) {
  const size_t sectors = (bytes.size() - kCdxaHeaderSize) / kRawSectorSize;
  auto sectorAt = [&](size_t s, size_t offset) { return kCdxaHeaderSize + s * kRawSectorSize + offset; };
  switch (Pick(random, 6)) {
    case 0:  // the header
      for (size_t n = 1 + Pick(random, 4); n > 0; --n) bytes[Pick(random, kCdxaHeaderSize)] ^= static_cast<char>(1 << Pick(random, 8));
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
    case 4:  // cut anywhere
      bytes.resize(Pick(random, bytes.size()));
      break;
    default:  // a stored EDC damaged, or the sector's bytes
      for (size_t n = 1 + Pick(random, 8); n > 0; --n) bytes[sectorAt(Pick(random, sectors), Pick(random, kRawSectorSize))] ^= 0x5A;
      break;
  }
  return bytes;
}

void DamagedCdxaFiles(const TestTempFolder& folder, Random& random) {
  const std::vector<std::string> seeds = {CdxaSeed("VCD.DAT", 40), CdxaSeed("SVCD.DAT", 30), CdxaSeed("MPEG2SMALL.DAT", 20)};
  for (const std::string& seed : seeds) ASSERT_GT(seed.size(), 20u * kRawSectorSize);
  const int kRuns = 4000;
  int opened = 0;
  const std::string path = folder.PathOf("track.dat");
  for (int run = 0; run < kRuns; ++run) {
    WriteFileBytes(path, MutateCdxa(seeds[run % seeds.size()], random));
    CVideoCdStream stream;
    if (!stream.Load(path.c_str())) continue;
    ++opened;
    LARGE_INTEGER fileSize = {};
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ::GetFileSizeEx(file, &fileSize);
    ::CloseHandle(file);
    ASSERT_LE(stream.Size(), (fileSize.QuadPart - kCdxaHeaderSize) / kRawSectorSize * kXaPayloadSize) << "run " << run;
    ExpectReadsStayInside(stream, random, run);
    if (::testing::Test::HasFatalFailure()) return;
  }
  std::printf("[ mutation ] %d damaged CDXA files: %d opened\n", kRuns, opened);
  EXPECT_GT(opened, 0);
  EXPECT_LT(opened, kRuns);
}

void DamagedTablesOfContents(Random& random) {
  const CDROM_TOC seed = MakeToc(1, {{0, 0}, {40, 0}, {90, 4}, {130, 0}}, 160);
  auto disc = std::make_shared<TestDisc>();
  disc->samples = std::string(200 * kCdDaSectorSize, 's');
  const int kRuns = 2000;
  int opened = 0;
  for (int run = 0; run < kRuns; ++run) {
    CDROM_TOC toc = seed;
    BYTE* bytes = reinterpret_cast<BYTE*>(&toc);
    for (size_t n = 1 + Pick(random, 2); n > 0; --n) {
      const size_t at = Pick(random, 4) == 0 ? Pick(random, 4) : 4 + Pick(random, 6 * sizeof(TRACK_DATA));
      bytes[at] = Pick(random, 2) ? static_cast<BYTE>(bytes[at] ^ (1 << Pick(random, 8))) : static_cast<BYTE>(Pick(random, 256));
    }
    disc->toc = toc;
    disc->rawReads = 0;
    CAudioCdStream stream(TestDriveOpener(disc));
    char name[32];
    std::snprintf(name, sizeof name, "E:\\Track%02d.cda", static_cast<int>(Pick(random, 4) ? 1 + Pick(random, 4) : Pick(random, 102)));
    if (!stream.Load(name)) continue;
    ++opened;
    ASSERT_GT(stream.Size(), kWaveHeaderSize) << "run " << run;
    ASSERT_LE(stream.Size(), kWaveHeaderSize + 450000LL * kCdDaSectorSize) << "run " << run;  // 100 minutes at most
    ExpectReadsStayInside(stream, random, run);
    if (::testing::Test::HasFatalFailure()) return;
  }
  std::printf("[ mutation ] %d damaged tables of contents: %d opened\n", kRuns, opened);
  EXPECT_GT(opened, 0);
  EXPECT_LT(opened, kRuns);
}

void DamagedCdText(Random& random) {
  const std::string corpus = std::string(TIDELARK_CORPORA) + "\\media\\libcdio\\";
  std::vector<std::string> seeds;
  for (const char* name : {"cdtext.cdt", "cdtext-libburnia.cdt"}) {
    std::string packs = FileBytes(corpus + name);
    if (packs.empty()) GTEST_SKIP() << "no CD-Text corpus in " << corpus;
    packs.resize(packs.size() / CCdText::kPackSize * CCdText::kPackSize);
    seeds.push_back(WithCdTextHead(packs));
  }
  auto disc = std::make_shared<TestDisc>();
  disc->toc = MakeToc(1, {{0, 0}, {10, 0}, {20, 0}}, 30);
  disc->samples = std::string(30 * kCdDaSectorSize, 's');
  const int kRuns = 2000;
  size_t longest = 0;
  for (int run = 0; run < kRuns; ++run) {
    std::string text = seeds[run % seeds.size()];
    switch (Pick(random, 4)) {
      case 0:  // the head's length
        text[Pick(random, 2)] = static_cast<char>(Pick(random, 256));
        break;
      case 1:  // pack types, tracks, sequence numbers, positions and double-byte flags
        for (size_t n = 1 + Pick(random, 20); n > 0; --n)
          text[4 + Pick(random, (text.size() - 4) / 18) * 18 + Pick(random, 4)] = static_cast<char>(Pick(random, 256));
        break;
      case 2:  // NULs and TABs taken away or added in the texts
        for (size_t n = 1 + Pick(random, 20); n > 0; --n)
          text[4 + Pick(random, (text.size() - 4) / 18) * 18 + 4 + Pick(random, 12)] = "\0\t\x7F"[Pick(random, 3)];
        break;
      default:
        text.resize(Pick(random, text.size()));
        break;
    }
    disc->cdText = text;
    HRESULT hr = S_OK;
    CComPtr<IBaseFilter> filter(static_cast<IBaseFilter*>(new CAudioCdReader(nullptr, &hr, TestDriveOpener(disc))));
    CComQIPtr<IFileSourceFilter> source(filter);
    ASSERT_EQ(source->Load(L"E:\\Track02.cda", nullptr), S_OK) << "run " << run;
    CComQIPtr<IAMMediaContent> content(filter);
    for (auto get : {&IAMMediaContent::get_Title, &IAMMediaContent::get_AuthorName}) {
      BSTR value = nullptr;
      ASSERT_EQ((content->*get)(&value), S_OK);
      longest = std::max<size_t>(longest, ::SysStringLen(value));
      ASSERT_LE(::SysStringLen(value), text.size()) << "run " << run;
      ::SysFreeString(value);
    }
  }
  std::printf("[ mutation ] %d damaged CD-Text buffers: longest text %zu characters\n", kRuns, longest);
}
// One process for all ten thousand.
TEST(DiscMutation, TenThousandDamagedInputs) {
  ComScope com;
  TestTempFolder folder;
  Random random(20261216);
  DamagedTitleSets(folder, random);
  DamagedCdxaFiles(folder, random);
  DamagedTablesOfContents(random);
  DamagedCdText(random);
}
}  // namespace
