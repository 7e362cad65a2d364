// The DVD title-set reader over title sets made by ffmpeg and dvdauthor, and over small sets of
// numbered sectors that show its file rules.
#include "playback/filters/disc/titlesetreader.h"

#include "tests/playback/filters/disc/disctest_support.h"
#include "tests/support/tempfolder.h"

#include <algorithm>

namespace {
constexpr int kSector = 2048;

// Opens a set the way a graph does, through the filter's interfaces. A refused load is only kept
// in loaded, so each test must check that before it uses the reader.
struct OpenedTitleSet {
  explicit OpenedTitleSet(const std::string& ifo) {
    HRESULT hr = S_OK;
    filter = static_cast<IBaseFilter*>(new CTitleSetReader(nullptr, &hr));
    EXPECT_EQ(hr, S_OK);
    CComQIPtr<IFileSourceFilter> source(filter);
    loaded = source->Load(Wide(ifo).c_str(), nullptr);
    reader = OutputReaderOf(filter);
  }
  // Declared before the reader, so it is destroyed after it and the pin's interface is let go
  // first.
  CComPtr<IBaseFilter> filter;
  CComPtr<IAsyncReader> reader;
  HRESULT loaded = E_FAIL;
};

// Joins the VOB files from first to last, both included, as the bytes the reader should deliver
// for them.
std::string TitleVobs(const std::string& folder, int first, int last) {
  std::string bytes;
  for (int i = first; i <= last; ++i) bytes += FileBytes(folder + "\\VTS_01_" + std::to_string(i) + ".VOB");
  return bytes;
}

// Random unaligned reads anywhere in the set give the VOB files' bytes.
void ExpectRandomReadsMatch(IAsyncReader* reader, const std::string& expected, uint32_t seed) {
  // The fixed seed repeats the same positions and lengths on each run, so a failure can be
  // reproduced.
  TestRandom random(seed);
  for (int i = 0; i < 200; ++i) {
    // Lengths run from 1 to 70000 bytes, so one read may stay inside a sector or cover more than
    // thirty.
    const LONG length = 1 + static_cast<LONG>(random.Below(70000));
    const LONGLONG position = random.Below(static_cast<uint32_t>(expected.size()));
    // The request is cut at the end of the data, because the check below demands S_OK and a full
    // buffer. The position lies below the size, so at least one byte is left.
    const LONG inside = static_cast<LONG>(std::min<LONGLONG>(length, expected.size() - position));
    HRESULT hr = E_FAIL;
    const std::string got = SyncReadBytes(reader, position, inside, &hr);
    ASSERT_EQ(hr, S_OK) << "at " << position << " for " << inside;
    // Comparing inside ASSERT_TRUE keeps a failure to the position and length instead of printing
    // up to 70000 bytes of binary data.
    ASSERT_TRUE(got == expected.substr(static_cast<size_t>(position), static_cast<size_t>(inside)))
        << "at " << position << " for " << inside;
  }
}

class TitleSetFixture : public ::testing::Test {
protected:
  // As a fixture member it outlives the locals of the test body, so filters and readers are
  // released while COM is still initialised.
  ComScope com;
};

TEST_F(TitleSetFixture, TitleWithMenuIsTheTitleVobsAndReadsMatchThemAnywhere) {
  const std::string folder = DiscFixture("withmenu\\VIDEO_TS");
  OpenedTitleSet set(folder + "\\VTS_01_0.IFO");
  ASSERT_EQ(set.loaded, S_OK);
  // VOB 0 is left out: the menu's bytes count neither in the length nor in any position.
  const std::string title = TitleVobs(folder, 1, 1);
  ASSERT_FALSE(title.empty());
  EXPECT_EQ(TotalLength(set.reader), static_cast<LONGLONG>(title.size()));
  ExpectRandomReadsMatch(set.reader, title, 35);
}

TEST_F(TitleSetFixture, ReadsRunAcrossVobFilesSplitAtSectorMultiples) {
  const std::string folder = DiscFixture("split\\VIDEO_TS");
  OpenedTitleSet set(folder + "\\VTS_01_0.IFO");
  ASSERT_EQ(set.loaded, S_OK);
  const std::string title = TitleVobs(folder, 1, 3);
  // Checks the fixture itself: the three files joined must be the unsplit title, or the reads
  // below would prove nothing about the splitting.
  EXPECT_EQ(title, FileBytes(DiscFixture("withmenu\\VIDEO_TS\\VTS_01_1.VOB")));
  EXPECT_EQ(TotalLength(set.reader), static_cast<LONGLONG>(title.size()));
  ExpectRandomReadsMatch(set.reader, title, 4146);
  // One read over all three files, the middle one a single sector.
  EXPECT_TRUE(SyncReadBytes(set.reader, 0, static_cast<LONG>(title.size())) == title);
}

TEST_F(TitleSetFixture, EveryVobuAddressOfTheInformationFileReadsAsANavigationPack) {
  for (const char* name : {"withmenu", "nomenu", "split"}) {
    const std::string folder = DiscFixture(std::string(name) + "\\VIDEO_TS");
    const std::string ifo = FileBytes(folder + "\\VTS_01_0.IFO");
    ASSERT_GT(ifo.size(), 0xE8u);
    // Each byte goes through BYTE first, since a plain char of 0x80 or more could be negative and
    // its sign bits would spoil the higher bytes.
    auto be32 = [&](size_t at) {
      return static_cast<uint32_t>(static_cast<BYTE>(ifo[at])) << 24 | static_cast<BYTE>(ifo[at + 1]) << 16 |
             static_cast<BYTE>(ifo[at + 2]) << 8 | static_cast<BYTE>(ifo[at + 3]);
    };
    // The value at 0xE4 is the map's start, in sectors from the beginning of the information file.
    // The size check above makes sure its four bytes exist.
    const size_t map = static_cast<size_t>(be32(0xE4)) * kSector;
    ASSERT_LT(map + 4, ifo.size());
    // The map begins with the index of its own last byte. Adding 1 gives its size, and taking off
    // 4 leaves the entries: a value of 43 means 40 bytes, or 10 entries.
    const uint32_t entries = (be32(map) + 1 - 4) / 4;
    ASSERT_GT(entries, 1u);
    OpenedTitleSet set(folder + "\\VTS_01_0.IFO");
    ASSERT_EQ(set.loaded, S_OK) << name;
    for (uint32_t i = 0; i < entries; ++i) {
      // The entries count sectors from the start of the title VOBs, so a reader that included the
      // menu VOB, or lost a sector between two files, would land on other data here.
      const uint32_t vobu = be32(map + 4 + 4 * i);
      const std::string pack = SyncReadBytes(set.reader, static_cast<LONGLONG>(vobu) * kSector, kSector);
      SCOPED_TRACE(std::string(name) + " VOBU at sector " + std::to_string(vobu));
      EXPECT_EQ(pack.substr(0, 4), std::string("\0\0\1\xBA", 4));
      EXPECT_EQ(static_cast<BYTE>(pack[4]) & 0xC0, 0x40);  // an MPEG-2 pack header
      // The system header follows the 14-byte pack header. In both private packets the number that
      // tells them apart comes after six bytes of start code and length: 38 + 6 = 44 and 1024 + 6
      // = 1030.
      EXPECT_EQ(pack.substr(14, 4), std::string("\0\0\1\xBB", 4));
      EXPECT_EQ(pack.substr(38, 4), std::string("\0\0\1\xBF", 4));
      EXPECT_EQ(pack[44], 0);  // the presentation control packet
      EXPECT_EQ(pack.substr(1024, 4), std::string("\0\0\1\xBF", 4));
      EXPECT_EQ(pack[1030], 1);  // the data search packet
    }
  }
}

TEST_F(TitleSetFixture, OffersAnMpeg2ProgramStreamAndNamesItsFile) {
  const std::string ifo = DiscFixture("nomenu\\VIDEO_TS\\VTS_01_0.IFO");
  OpenedTitleSet set(ifo);
  ASSERT_EQ(set.loaded, S_OK);
  const AM_MEDIA_TYPE type = OfferedType(set.filter);
  EXPECT_EQ(type.majortype, MEDIATYPE_Stream);
  EXPECT_EQ(type.subtype, MEDIASUBTYPE_MPEG2_PROGRAM);
  CComQIPtr<IFileSourceFilter> source(set.filter);
  LPOLESTR name = nullptr;
  ASSERT_EQ(source->GetCurFile(&name, nullptr), S_OK);
  // The name comes back as it was given to Load: the information file, not one of the VOBs that
  // are read.
  EXPECT_EQ(std::wstring(name), Wide(ifo));
  ::CoTaskMemFree(name);
  EXPECT_EQ(source->GetCurFile(nullptr, nullptr), E_POINTER);
  CComQIPtr<IAMFilterMiscFlags> flags(set.filter);
  ASSERT_TRUE(flags);
  EXPECT_EQ(flags->GetMiscFlags(), static_cast<ULONG>(AM_FILTER_MISC_FLAGS_IS_SOURCE));
  EXPECT_EQ(TotalLength(set.reader), static_cast<LONGLONG>(FileBytes(DiscFixture("nomenu\\VIDEO_TS\\VTS_01_1.VOB")).size()));
}

// Small title sets whose every sector names its file and its number there.
class NumberedTitleSet : public ::testing::Test {
protected:
  // The twelve-letter mark and zeros to 512 bytes are all these tests need for an information file
  // the stream accepts. Each test starts with it and adds its own VOBs.
  void SetUp() override { WriteFileBytes(Path("VTS_01_0.IFO"), std::string("DVDVIDEO-VTS") + std::string(500, '\0')); }
  std::string Path(const std::string& name) const { return folder.PathOf(name); }
  // Fills the sector with one eight-byte mark: sector 42 of file 1 repeats "1:00042" and its NUL
  // 256 times. A read of eight bytes or more therefore shows which file and sector it came from,
  // wherever it starts.
  static std::string Sector(int file, int sector) {
    std::string bytes(kSector, static_cast<char>(file));
    for (int i = 0; i + 8 <= kSector; i += 8) std::snprintf(&bytes[i], 9, "%d:%05d", file % 10, sector % 100000);
    return bytes;
  }
  // With extraBytes the file ends in a partial sector, which makes a set the stream must refuse.
  void WriteVob(int file, int sectors, int extraBytes = 0) {
    std::string bytes;
    for (int s = 0; s < sectors; ++s) bytes += Sector(file, s);
    WriteFileBytes(Path("VTS_01_" + std::to_string(file) + ".VOB"), bytes + std::string(extraBytes, 'x'));
  }
  // Returns the stream even after a refused load, so a test can pass false just to check the
  // refusal.
  std::unique_ptr<CTitleSetStream> Open(bool expected = true) {
    auto stream = std::make_unique<CTitleSetStream>();
    EXPECT_EQ(stream->Load(Path("VTS_01_0.IFO").c_str()), expected);
    return stream;
  }
  // Reads even when the seek was refused, and then the bytes come from wherever the stream stood,
  // so a test that expects a refusal must look at seek. The result is cut to the count delivered,
  // which makes a short read visible in its size.
  static std::string ReadAt(CTitleSetStream& stream, LONGLONG position, DWORD length, HRESULT* seek = nullptr) {
    std::string bytes(length, '\0');
    const HRESULT hr = stream.SetPointer(position);
    if (seek) *seek = hr;
    DWORD read = 0;
    EXPECT_EQ(stream.Read(reinterpret_cast<BYTE*>(&bytes[0]), length, FALSE, &read), S_OK);
    bytes.resize(read);
    return bytes;
  }

  ComScope com;
  TestTempFolder folder;
};

TEST_F(NumberedTitleSet, TheTitleStartsAfterTheMenuVob) {
  WriteVob(0, 10);
  WriteVob(1, 100);
  auto stream = Open();
  // 100 sectors of 2048 bytes. Counting the ten menu sectors too would give 225280.
  EXPECT_EQ(stream->Size(), 204800);
  EXPECT_EQ(ReadAt(*stream, 0, kSector), Sector(1, 0));
  EXPECT_EQ(ReadAt(*stream, 99 * kSector, kSector), Sector(1, 99));
}

TEST_F(NumberedTitleSet, WhichFilesMakeTheSet) {
  struct Case {
    const char* what;
    std::vector<int> files;  // of 10 sectors each
    LONGLONG size;
    int firstFile;
  } cases[] = {
      {"no menu VOB: VOB 1 from its first sector", {1}, 10 * kSector, 1},
      {"only the menu VOB: that file whole", {0}, 10 * kSector, 0},
      {"VOB 3 missing: the set ends after VOB 2", {0, 1, 2, 4}, 20 * kSector, 1},
      {"no menu VOB, three title VOBs", {1, 2, 3}, 30 * kSector, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the VOBs of the case before, or a leftover file would lengthen the set. Deleting one
    // that does not exist does no harm.
    for (int i = 0; i < 5; ++i) ::DeleteFileA(Path("VTS_01_" + std::to_string(i) + ".VOB").c_str());
    for (int file : c.files) WriteVob(file, 10);
    auto stream = Open();
    EXPECT_EQ(stream->Size(), c.size);
    EXPECT_EQ(ReadAt(*stream, 0, kSector), Sector(c.firstFile, 0));
    // Asks for 5000 bytes more than there are: the read must cross all files of the set and stop
    // at its end, still with S_OK.
    const std::string all = ReadAt(*stream, 0, static_cast<DWORD>(c.size) + 5000);
    EXPECT_EQ(all.size(), static_cast<size_t>(c.size));
  }
}

TEST_F(NumberedTitleSet, RefusesWhatIsNoTitleSet) {
  // A good VOB 1 stays in place for the first two cases, so each refusal comes from the one thing
  // changed there.
  WriteVob(1, 10);
  {
    SCOPED_TRACE("a VOB whose size is no multiple of a sector");
    // 3 * 2048 + 100 = 6244 bytes, which leaves a rest of 100.
    WriteVob(2, 3, 100);
    Open(false);
  }
  {
    SCOPED_TRACE("an information file of another kind");
    // VOB 2 is made whole again, so that only the information file can be the cause.
    WriteVob(2, 3);
    WriteFileBytes(Path("VTS_01_0.IFO"), std::string("DVDVIDEO-VMG") + std::string(500, '\0'));
    Open(false);
  }
  {
    SCOPED_TRACE("no VOB at all");
    // Writes the good information file back, so that only the VOBs are lacking.
    SetUp();
    ::DeleteFileA(Path("VTS_01_1.VOB").c_str());
    ::DeleteFileA(Path("VTS_01_2.VOB").c_str());
    Open(false);
  }
  HRESULT hr = S_OK;
  CComPtr<IBaseFilter> filter(static_cast<IBaseFilter*>(new CTitleSetReader(nullptr, &hr)));
  CComQIPtr<IFileSourceFilter> source(filter);
  // The folder still has no VOB here, so this is the same refusal seen through the filter, which
  // turns the stream's false into E_FAIL.
  EXPECT_EQ(source->Load(Wide(Path("VTS_01_0.IFO")).c_str(), nullptr), E_FAIL);
  EXPECT_EQ(source->Load(nullptr, nullptr), E_POINTER);
}

TEST_F(NumberedTitleSet, PartReadsTakeTheRestOfTheirSectorNext) {
  WriteVob(1, 5);
  WriteVob(2, 5);
  auto stream = Open();
  const std::string all = Sector(1, 0) + Sector(1, 1) + Sector(1, 2) + Sector(1, 3) + Sector(1, 4) + Sector(2, 0) +
                          Sector(2, 1) + Sector(2, 2) + Sector(2, 3) + Sector(2, 4);
  EXPECT_EQ(ReadAt(*stream, 2000, 100), all.substr(2000, 100));  // 48 bytes of one sector, 52 of the next
  DWORD read = 0;
  std::string next(kSector, '\0');
  // Read directly and not through ReadAt, which would seek. The last read ended at 2100, inside
  // the second sector, so this one must first deliver the 1996 bytes left there and then go on
  // into the third.
  ASSERT_EQ(stream->Read(reinterpret_cast<BYTE*>(&next[0]), kSector, FALSE, &read), S_OK);
  EXPECT_EQ(next, all.substr(2100, kSector));
  // Across the boundary of the two files, without a gap.
  EXPECT_EQ(ReadAt(*stream, 5 * kSector - 7, 20), all.substr(5 * kSector - 7, 20));
}

TEST_F(NumberedTitleSet, RefusedSeeksChangeNothing) {
  WriteVob(1, 4);
  auto stream = Open();
  EXPECT_EQ(ReadAt(*stream, 100, 10), Sector(1, 0).substr(100, 10));
  // The end itself, 4 * kSector, is refused as well as what lies beyond it. 1LL << 40 has only
  // zeros in its low 32 bits, so a position cut to 32 bits would pass as 0.
  for (LONGLONG position : {-1LL, -2048LL, 4LL * kSector, 4LL * kSector + 1, 1LL << 40}) {
    SCOPED_TRACE(position);
    EXPECT_EQ(stream->SetPointer(position), S_FALSE);
    std::string rest(10, '\0');
    DWORD read = 0;
    stream->Read(reinterpret_cast<BYTE*>(&rest[0]), 10, FALSE, &read);
    EXPECT_EQ(rest, Sector(1, 0).substr(110, 10));  // the read runs on where the last one ended
    // The read above moved on to 120, so the pointer goes back to 110 for the next refused
    // position.
    ASSERT_EQ(stream->SetPointer(110), S_OK);
  }
}

TEST_F(NumberedTitleSet, AVobRenamedAfterLoadGivesNoBytesOfAnotherFile) {
  WriteVob(1, 4);
  WriteVob(2, 4);
  WriteVob(3, 4);
  auto stream = Open();
  // The move would fail if the loaded stream held VOB 2 open without sharing it for deletion.
  ASSERT_TRUE(::MoveFileA(Path("VTS_01_2.VOB").c_str(), Path("moved.VOB").c_str()));
  EXPECT_EQ(ReadAt(*stream, 10, 4), Sector(1, 0).substr(10, 4));
  HRESULT seek = S_OK;
  // With four sectors in each file, sector 5 of the set is the second one of VOB 2, so the seek
  // itself is refused.
  ReadAt(*stream, 5 * kSector, 8, &seek);
  EXPECT_EQ(seek, S_FALSE);
  // Running on from VOB 1 into the missing file ends the data, and no other file fills in.
  const std::string run = ReadAt(*stream, 3 * kSector, 3 * kSector);
  // Three sectors were asked for from sector 3 on. Only the last one of VOB 1 arrives, as a short
  // read with S_OK and not as an error.
  EXPECT_EQ(run, Sector(1, 3));
  // Sector 8 is still the first of VOB 3: the positions stay as they were at the load and do not
  // close up over the missing file.
  EXPECT_EQ(ReadAt(*stream, 8 * kSector, 8), Sector(3, 0).substr(0, 8));
  EXPECT_EQ(ReadAt(*stream, 0, 8, &seek), Sector(1, 0).substr(0, 8));  // and back
  EXPECT_EQ(seek, S_OK);
  // Asked again after good reads from both neighbours, since a file left open from one of them
  // must not answer for VOB 2.
  ReadAt(*stream, 6 * kSector, 8, &seek);
  EXPECT_EQ(seek, S_FALSE);
  EXPECT_EQ(ReadAt(*stream, 9 * kSector, 8, &seek), Sector(3, 1).substr(0, 8));
}

TEST_F(NumberedTitleSet, ThroughThePinAReadIntoAMovedVobGivesNoBytes) {
  WriteVob(1, 4);
  WriteVob(2, 4);
  OpenedTitleSet set(Path("VTS_01_0.IFO"));
  ASSERT_EQ(set.loaded, S_OK);
  ASSERT_TRUE(::MoveFileA(Path("VTS_01_2.VOB").c_str(), Path("moved.VOB").c_str()));
  // The fill shows whether a failed read touched the caller's buffer.
  std::string bytes(100, 'x');
  // The stream refuses the seek (S_FALSE); the pin reports the read failed.
  EXPECT_EQ(set.reader->SyncRead(5 * kSector, 100, reinterpret_cast<BYTE*>(&bytes[0])), E_FAIL);
  EXPECT_EQ(bytes, std::string(100, 'x'));
  // The failure does not stick: sector 2 lies in VOB 1, which is still there, and reads as before.
  EXPECT_EQ(SyncReadBytes(set.reader, 2 * kSector, 100), Sector(1, 2).substr(0, 100));
  // Past the end: cut, never bytes from elsewhere.
  EXPECT_NE(set.reader->SyncRead(8 * kSector, 1, reinterpret_cast<BYTE*>(&bytes[0])), S_OK);
}
}  // namespace
