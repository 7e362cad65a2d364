// The Video-CD reader over track files cut from vcdimager's images, and over small CDXA files
// written here that show its detection and sector rules.
#include "playback/filters/disc/videocdreader.h"

#include "tests/playback/filters/disc/disctest_support.h"
#include "tests/support/tempfolder.h"

#include <cstdio>
#include <cstring>

namespace {
// Checks Video-CD reading at two levels: through the filter's COM interfaces, as a graph would use
// it, and directly on CVideoCdStream. Fixture tracks are compared with payload files kept beside
// them, while small CDXA files are assembled in memory, written to a temporary folder and opened
// again. OpenedVideoCd creates the filter, loads a path and fetches the output pin's reader. It
// stores the result of Load without asserting it, so that refused files can be tested the same
// way, and a test expecting success must check it before using the pin.
struct OpenedVideoCd {
  explicit OpenedVideoCd(const std::string& path) {
    HRESULT hr = S_OK;
    reader = new CVideoCdReader(nullptr, &hr);
    filter = static_cast<IBaseFilter*>(reader);
    EXPECT_EQ(hr, S_OK);
    CComQIPtr<IFileSourceFilter> source(filter);
    loaded = source->Load(Wide(path).c_str(), nullptr);
    pin = OutputReaderOf(filter);
  }
  // Not an owning pointer: the reference in filter keeps the object alive, and reader serves to
  // reach RawSectorReads, which the tests need beside the COM interfaces.
  CVideoCdReader* reader;
  CComPtr<IBaseFilter> filter;
  CComPtr<IAsyncReader> pin;
  HRESULT loaded = E_FAIL;
};

std::string Payload(const std::string& name) { return FileBytes(DiscFixture(name + ".payload")); }

// Gives the sector number written as text in the fixture's .first file, or -1 when no number can
// be parsed from it.
int FirstPackSector(const std::string& name) {
  int first = -1;
  std::sscanf(FileBytes(DiscFixture(name + ".first")).c_str(), "%d", &first);
  return first;
}

class VideoCdFixture : public ::testing::Test {
protected:
  // Being a fixture member, it outlives the locals of the test body, so their COM pointers are
  // released before it is destroyed.
  ComScope com;
};

TEST_F(VideoCdFixture, TrackFilesGiveTheirTypeAndTheUserDataFromTheFirstPackOn) {
  struct Case {
    const char* file;
    GUID subtype;
    int firstPack;  // -1: any
  } cases[] = {
      {"VCD.DAT", MEDIASUBTYPE_MPEG1System, 30},
      {"SVCD.DAT", MEDIASUBTYPE_MPEG2_PROGRAM, -1},
      // 352 x 288 like a Video-CD, but its MPEG-2 pack headers tell it apart.
      {"MPEG2SMALL.DAT", MEDIASUBTYPE_MPEG2_PROGRAM, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    OpenedVideoCd vcd(DiscFixture(c.file));
    ASSERT_EQ(vcd.loaded, S_OK);
    const AM_MEDIA_TYPE type = OfferedType(vcd.filter);
    EXPECT_EQ(type.majortype, MEDIATYPE_Stream);
    EXPECT_EQ(type.subtype, c.subtype);
    if (c.firstPack >= 0) {
      EXPECT_EQ(FirstPackSector(c.file), c.firstPack);
    }
    const std::string expected = Payload(c.file);
    // Without this, a missing or empty payload file would let an empty stream pass the comparisons
    // below.
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(TotalLength(vcd.pin), static_cast<LONGLONG>(expected.size()));
    EXPECT_TRUE(SyncReadBytes(vcd.pin, 0, static_cast<LONG>(expected.size())) == expected);
    // The whole-stream read above covers straight reading; these 100 ranges start anywhere, so
    // they also begin and end inside sectors. The constant seed gives each run the same ranges.
    TestRandom random(4147);
    for (int i = 0; i < 100; ++i) {
      const LONGLONG position = random.Below(static_cast<uint32_t>(expected.size()));
      // The length is cut to what remains after position, so a short read at the end of the stream
      // cannot be mistaken for an error.
      const LONG length = static_cast<LONG>(std::min<LONGLONG>(1 + random.Below(9000), expected.size() - position));
      ASSERT_TRUE(SyncReadBytes(vcd.pin, position, length) == expected.substr(static_cast<size_t>(position), length))
          << position << " " << length;
    }
  }
}

TEST_F(VideoCdFixture, ASectorFailingItsCheckIsReadThreeTimesThenDeliveredAsItIs) {
  TestTempFolder folder;
  std::string file = FileBytes(DiscFixture("VCD.DAT"));
  const size_t bad = kCdxaHeaderSize + 40 * kRawSectorSize, unchecked = kCdxaHeaderSize + 50 * kRawSectorSize;
  // The payload changes while the stored EDC stays, so the two no longer agree.
  file[bad + kXaPayloadOffset + 100] ^= 0x55;
  file[unchecked + kXaPayloadOffset + 7] ^= 0x55;
  file.replace(unchecked + 2348, 4, std::string(4, '\0'));  // no EDC stored: never checked
  WriteFileBytes(folder.PathOf("damaged.dat"), file);

  OpenedVideoCd vcd(folder.PathOf("damaged.dat"));
  ASSERT_EQ(vcd.loaded, S_OK);
  const int first = FirstPackSector("VCD.DAT");
  struct Read {
    size_t rawOffset;
    int reads;
  } reads[] = {{bad, 3}, {unchecked, 1}, {kCdxaHeaderSize + 60 * kRawSectorSize, 1}};
  for (const Read& r : reads) {
    // Turns a file offset back into a sector number. Stream positions count from the first pack
    // instead: sector 40 with a first pack in sector 30 is read at (40 - 30) * 2324 = 23240.
    const int sector = static_cast<int>((r.rawOffset - kCdxaHeaderSize) / kRawSectorSize);
    SCOPED_TRACE(sector);
    const int before = vcd.reader->RawSectorReads();
    // The read covers exactly one sector's payload, so the growth of the counter is the number of
    // attempts made on that sector.
    const std::string payload = SyncReadBytes(vcd.pin, static_cast<LONGLONG>(sector - first) * kXaPayloadSize, kXaPayloadSize);
    EXPECT_EQ(vcd.reader->RawSectorReads() - before, r.reads);
    EXPECT_TRUE(payload == file.substr(r.rawOffset + kXaPayloadOffset, kXaPayloadSize));
  }
  BYTE sector[kRawSectorSize];
  std::memcpy(sector, file.data() + bad, kRawSectorSize);
  EXPECT_FALSE(XaSectorPassesEdc(sector));
  // The untouched neighbour, sector 41, shows that the check accepts a good sector as well as
  // refusing the damaged one.
  std::memcpy(sector, file.data() + bad + kRawSectorSize, kRawSectorSize);
  EXPECT_TRUE(XaSectorPassesEdc(sector));
}

// CDXA files of sectors with the given payloads (no EDC stored).
class SmallCdxaFile : public ::testing::Test {
protected:
  // A short payload is padded with zeros and a long one cut at 2324 bytes, so a sector is 2352
  // bytes whatever is passed in.
  static std::string Sector(const std::string& payload) {
    std::string sector(kRawSectorSize, '\0');
    sector.replace(kXaPayloadOffset, std::min(payload.size(), size_t{kXaPayloadSize}), payload.substr(0, kXaPayloadSize));
    return sector;
  }
  // Fills the payload with eight-byte stamps of sector number and offset, such as "001:0000" then
  // "001:0008", so that a misplaced read shows where its bytes came from. Each snprintf also
  // writes a terminator, which the next stamp overwrites. The last stamp starts at 2312 and leaves
  // four zero bytes, so its terminator stays inside too.
  static std::string Numbered(int n) {
    std::string payload(kXaPayloadSize, '\0');
    for (int i = 0; i + 8 <= kXaPayloadSize; i += 8) std::snprintf(&payload[i], 9, "%03d:%04d", n % 1000, i);
    return payload;
  }
  // Packs width and height as 12 bits each after the start code: 352 x 288 is 0x160 and 0x120,
  // giving the bytes 16 01 20. The literal needs its explicit length because it begins with zero
  // bytes.
  static std::string SequenceHeader(int width, int height) {
    std::string header("\0\0\1\xB3", 4);
    header += static_cast<char>(width >> 4);
    header += static_cast<char>((width & 15) << 4 | height >> 8);
    header += static_cast<char>(height & 0xFF);
    return header;
  }
  static std::string Mpeg1Pack() { return std::string("\0\0\1\xBA\x21\0\1\0\1\x80\0\1", 12); }
  // dataSizeChange shifts the data size and the RIFF size together, so the header stays consistent
  // in itself while disagreeing with the file's real length. The tail follows the last whole
  // sector and is counted in both sizes.
  std::string Write(const std::vector<std::string>& payloads, std::string tail = "", long dataSizeChange = 0) {
    std::string data;
    for (const std::string& p : payloads) data += Sector(p);
    data += tail;
    const uint32_t dataSize = static_cast<uint32_t>(data.size() + dataSizeChange);
    std::string header("RIFF");
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    header += le32(dataSize + 36) + "CDXAfmt " + le32(16) + std::string(16, '\0') + "data" + le32(dataSize);
    const std::string path = folder.PathOf("track" + std::to_string(++count) + ".dat");
    WriteFileBytes(path, header + data);
    return path;
  }
  // Returns just the bytes delivered, so a read past the end gives a shorter string; pass read to
  // see the HRESULT as well. The position must lie inside the stream.
  static std::string ReadAt(CVideoCdStream& stream, LONGLONG position, DWORD length, HRESULT* read = nullptr) {
    std::string bytes(length, '\0');
    EXPECT_EQ(stream.SetPointer(position), S_OK);
    DWORD got = 0;
    const HRESULT hr = stream.Read(reinterpret_cast<BYTE*>(&bytes[0]), length, FALSE, &got);
    if (read) *read = hr;
    bytes.resize(got);
    return bytes;
  }

  ComScope com;
  TestTempFolder folder;
  int count = 0;
};

TEST_F(SmallCdxaFile, DetectionFindsTheStreamAndWhereItBegins) {
  const std::string filler(kXaPayloadSize, '\0');
  const std::string mpeg1 = Mpeg1Pack() + SequenceHeader(352, 288);
  struct Case {
    const char* what;
    std::vector<std::string> payloads;
    GUID subtype;
    // Counted from the sector where the stream was found: five fillers before two sectors leave 2
    // * 2324 = 4648. For AVI the RIFF size plus its 8-byte header can end it sooner: 0x2710 gives
    // 10008, although six sectors hold 13944.
    LONGLONG size;
    std::string firstBytes;
  } cases[] = {
      {"pack header after five filler sectors, 352 x 288",
       {filler, filler, filler, filler, filler, mpeg1, Numbered(6)}, MEDIASUBTYPE_MPEG1System, 2 * kXaPayloadSize, mpeg1},
      {"720 x 576: MPEG-2",
       {filler, Mpeg1Pack(), std::string(100, 'p') + SequenceHeader(720, 576)}, MEDIASUBTYPE_MPEG2_PROGRAM,
       2 * kXaPayloadSize, Mpeg1Pack()},
      {"a sequence header at the last offset searched",
       {Mpeg1Pack(), std::string(kXaPayloadSize - 8, 'q') + SequenceHeader(400, 288)}, MEDIASUBTYPE_MPEG2_PROGRAM,
       2 * kXaPayloadSize, Mpeg1Pack()},
      {"Ogg", {filler, "OggS" + Numbered(1), Numbered(2)}, {0xd2855fa9, 0x61a7, 0x4db0, {0xb9, 0x79, 0x71, 0xf2, 0x97, 0xc1, 0x7a, 0x04}},
       2 * kXaPayloadSize, "OggS"},
      {"Matroska", {std::string("\x1A\x45\xDF\xA3", 4)}, {0x1ac0bebd, 0x4d2b, 0x45ad, {0xbc, 0xeb, 0xf2, 0xc4, 0x1c, 0x5e, 0x37, 0x88}},
       kXaPayloadSize, std::string("\x1A\x45\xDF\xA3", 4)},
      {"AVI whose RIFF ends inside the file", {filler, std::string("RIFF\x10\x27\0\0AVI ", 12), Numbered(2), Numbered(3), Numbered(4), Numbered(5), Numbered(6)},
       MEDIASUBTYPE_Avi, 10000 + 8, std::string("RIFF\x10\x27\0\0AVI ", 12)},
      {"AVI whose RIFF runs past the file: no more than the file holds",
       {filler, filler, std::string("RIFF\xff\xff\xff\x7f" "AVI ", 12), Numbered(3)}, MEDIASUBTYPE_Avi,
       2 * kXaPayloadSize, std::string("RIFF\xff\xff\xff\x7f" "AVI ", 12)},
      // Wine registers check bytes for these stream types as Windows does.
      {"a bare sequence header: MPEG-1 video by the system's check bytes", {SequenceHeader(352, 288), Numbered(1)},
       MEDIASUBTYPE_MPEG1Video, 2 * kXaPayloadSize, SequenceHeader(352, 288)},
      {"an MPEG audio frame header: MPEG-1 audio by the system's check bytes", {"\xFF\xFB\x90\x64", Numbered(1)},
       MEDIASUBTYPE_MPEG1Audio, 2 * kXaPayloadSize, "\xFF\xFB\x90\x64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CVideoCdStream stream;
    ASSERT_TRUE(stream.Load(Write(c.payloads).c_str()));
    EXPECT_EQ(stream.Subtype(), c.subtype);
    EXPECT_EQ(stream.Size(), c.size);
    EXPECT_EQ(ReadAt(stream, 0, static_cast<DWORD>(c.firstBytes.size())), c.firstBytes);
    HRESULT hr = S_OK;
    // Asking for one byte more than the size must deliver everything up to the end and report
    // S_FALSE for the shortfall.
    EXPECT_EQ(ReadAt(stream, 0, static_cast<DWORD>(c.size) + 1, &hr).size(), static_cast<size_t>(c.size));
    EXPECT_EQ(hr, S_FALSE);
  }
}

TEST_F(SmallCdxaFile, SizeCountsWholeSectorsOfTheFileAndOfItsHeader) {
  const std::vector<std::string> sectors = {"OggS", Numbered(1), Numbered(2)};
  struct Case {
    const char* what;
    std::string tail;
    // In raw bytes, so one sector is 2352 here but 2324 in the expected size. Taking one sector
    // off the claim leaves 2 * 2324 = 4648 of the 6972.
    long dataSizeChange;
    LONGLONG size;
  } cases[] = {
      {"100 bytes after the last sector are never read", std::string(100, 't'), 0, 6972},
      {"a header that claims more than the file holds", "", 5 * kRawSectorSize, 6972},
      {"a header that claims less than the file holds", "", -kRawSectorSize, 2 * kXaPayloadSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CVideoCdStream stream;
    ASSERT_TRUE(stream.Load(Write(sectors, c.tail, c.dataSizeChange).c_str()));
    EXPECT_EQ(stream.Size(), c.size);
    // The end itself is not a valid position: the last one accepted is size - 1.
    EXPECT_EQ(stream.SetPointer(c.size), S_FALSE);
    EXPECT_EQ(stream.SetPointer(-1), S_FALSE);
    EXPECT_EQ(stream.SetPointer(c.size - 1), S_OK);
  }
}

TEST_F(SmallCdxaFile, ReadsRunAcrossSectors) {
  CVideoCdStream stream;
  ASSERT_TRUE(stream.Load(Write({"OggS" + Numbered(0), Numbered(1), Numbered(2), Numbered(3)}).c_str()));
  // The first payload is cut as Sector cuts it, since the four bytes of "OggS" push the numbered
  // text past the sector's end.
  const std::string all = ("OggS" + Numbered(0)).substr(0, kXaPayloadSize) + Numbered(1) + Numbered(2) + Numbered(3);
  // 324 bytes of one sector, 2324 of the next and 352 of a third.
  EXPECT_EQ(ReadAt(stream, 2000, 3000), all.substr(2000, 3000));
  DWORD read = 0;
  std::string next(10, '\0');
  // No SetPointer comes before this read: it must go on at 5000, where the last one ended.
  EXPECT_EQ(stream.Read(reinterpret_cast<BYTE*>(&next[0]), 10, FALSE, &read), S_OK);
  EXPECT_EQ(next, all.substr(5000, 10));
}

TEST_F(SmallCdxaFile, RefusesWhatIsNoTrackFileOrHoldsNothingKnown) {
  const std::string good = Write({"OggS"});
  std::string bytes = FileBytes(good);
  struct Case {
    const char* what;
    size_t at;
    std::string with;
  } cases[] = {
      {"not RIFF", 0, "RIFX"},
      {"not CDXA", 8, "WAVE"},
      {"a RIFF size that is not the data size + 36", 4, std::string("\1\0\0\0", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts again from the intact bytes, so a refusal comes from its one change alone.
    std::string damaged = bytes;
    damaged.replace(c.at, c.with.size(), c.with);
    const std::string path = folder.PathOf("damaged.dat");
    WriteFileBytes(path, damaged);
    OpenedVideoCd vcd(path);
    EXPECT_EQ(vcd.loaded, E_FAIL);
    EXPECT_EQ(OfferedType(vcd.filter).majortype, GUID_NULL);
  }
  {
    SCOPED_TRACE("a pack header without a sequence header");
    OpenedVideoCd vcd(Write({Mpeg1Pack(), Numbered(1)}));
    EXPECT_EQ(vcd.loaded, E_FAIL);
  }
  {
    SCOPED_TRACE("nothing known, after a file that loaded: the old type goes");
    OpenedVideoCd vcd(good);
    ASSERT_EQ(vcd.loaded, S_OK);
    // The second Load goes to the same filter, and the pin fetched after the first one must then
    // report a length of 0.
    CComQIPtr<IFileSourceFilter> source(vcd.filter);
    EXPECT_EQ(source->Load(Wide(Write({std::string(kXaPayloadSize, 'Z'), Numbered(1)})).c_str(), nullptr), E_FAIL);
    EXPECT_EQ(OfferedType(vcd.filter).majortype, GUID_NULL);
    EXPECT_EQ(TotalLength(vcd.pin), 0);
  }
  OpenedVideoCd missing(folder.PathOf("missing.dat"));
  EXPECT_EQ(missing.loaded, E_FAIL);
}
}  // namespace
