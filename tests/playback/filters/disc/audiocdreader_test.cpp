// The audio-CD reader through a test drive built from a table of contents, sox's samples and
// CD-Text packs; the system's CD-ROM device for its refusals (no drive answers here).
#include "playback/filters/disc/audiocdreader.h"

#include "dshowbase/amevent.h"
#include "tests/playback/filters/disc/disctest_support.h"
#include "tests/playback/filters/disc/testcddrive.h"

#include <wincrypt.h>

#include <cstdio>
#include <thread>

namespace {
// Loads tracks of simulated discs into the real reader filter and checks the lengths, bytes and
// texts it gives. DiscOf joins a table of contents, samples and CD-Text into a TestDisc, and
// OpenedTrack hands that disc to a filter through a drive opener and loads one track by name. The
// disc is shared, so a test can change it or count its raw reads while the filter is using it. The
// last test goes to the system's own devices instead.
constexpr int kSector = kCdDaSectorSize;

// Samples whose every sector starts with its own logical sector number.
std::string NumberedSamples(int sectors) {
  std::string samples(static_cast<size_t>(sectors) * kSector, '\0');
  // "sector00030" is 11 characters and a terminator, which just fills the limit of 12; this holds
  // up to sector 99999. The rest of the sector stays zero.
  for (int s = 0; s < sectors; ++s) std::snprintf(&samples[static_cast<size_t>(s) * kSector], 12, "sector%05d", s);
  return samples;
}

// Hashes the bytes from from up to, but not including, to, reading them through the pin in pieces
// so that a whole track needs no single huge read.
std::string Sha256Hex(IAsyncReader* reader, LONGLONG from, LONGLONG to) {
  HCRYPTPROV provider = 0;
  HCRYPTHASH hash = 0;
  // CRYPT_VERIFYCONTEXT asks for no stored key container, which hashing does not need.
  if (!::CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return "no provider";
  ::CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash);
  for (LONGLONG at = from; at < to;) {
    // The last piece is cut to what is left: 31752000 bytes make 30 pieces of 1048576 and one of
    // 294720.
    const LONG length = static_cast<LONG>(std::min<LONGLONG>(1 << 20, to - at));
    const std::string chunk = SyncReadBytes(reader, at, length);
    ::CryptHashData(hash, reinterpret_cast<const BYTE*>(chunk.data()), static_cast<DWORD>(chunk.size()), 0);
    // Advances by the length asked for and not by the chunk's size, so the loop ends even if a
    // read comes back short.
    at += length;
  }
  BYTE digest[32];
  DWORD size = sizeof digest;
  ::CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0);
  ::CryptDestroyHash(hash);
  ::CryptReleaseContext(provider, 0);
  std::string hex;
  // Two hex digits and the terminator.
  char two[3];
  for (BYTE b : digest) {
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  return hex;
}

// Each char goes through BYTE first, or a value above 127 would be sign-extended over the other
// bytes. The top byte is made unsigned before its shift, because 0x80 << 24 does not fit an int.
// The bytes 44 AC 00 00 give 68 + 172 * 256 = 44100.
uint32_t Le32(const std::string& bytes, size_t at) {
  return static_cast<BYTE>(bytes[at]) | static_cast<BYTE>(bytes[at + 1]) << 8 | static_cast<BYTE>(bytes[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<BYTE>(bytes[at + 3])) << 24;
}

// A filter with one track loaded from the given disc. The load's result is kept and not checked
// here, so tests of refusals can use it too. The pin is fetched once and stays in use over later
// calls of Load.
struct OpenedTrack {
  OpenedTrack(std::shared_ptr<TestDisc> disc, const std::string& name) : disc(disc) {
    HRESULT hr = S_OK;
    filter = static_cast<IBaseFilter*>(new CAudioCdReader(nullptr, &hr, TestDriveOpener(disc)));
    EXPECT_EQ(hr, S_OK);
    loaded = Load(name);
    pin = OutputReaderOf(filter);
  }
  HRESULT Load(const std::string& name) {
    CComQIPtr<IFileSourceFilter> source(filter);
    return source->Load(Wide(name).c_str(), nullptr);
  }
  // Takes the getter as a member pointer, so Title and Author share the handling of the BSTR: the
  // caller owns it and must free it, and a null one counts as empty text.
  std::wstring Text(HRESULT (STDMETHODCALLTYPE IAMMediaContent::*get)(BSTR*)) {
    CComQIPtr<IAMMediaContent> content(filter);
    BSTR text = nullptr;
    EXPECT_EQ((content->*get)(&text), S_OK);
    std::wstring value(text ? text : L"");
    ::SysFreeString(text);
    return value;
  }
  std::wstring Title() { return Text(&IAMMediaContent::get_Title); }
  std::wstring Author() { return Text(&IAMMediaContent::get_AuthorName); }

  std::shared_ptr<TestDisc> disc;
  CComPtr<IBaseFilter> filter;
  CComPtr<IAsyncReader> pin;
  HRESULT loaded = E_FAIL;
};

// Without samples or CD-Text the disc has only its table. The strings are taken by value and moved
// in, since a track's samples can be tens of megabytes.
std::shared_ptr<TestDisc> DiscOf(CDROM_TOC toc, std::string samples = "", std::string cdText = "") {
  auto disc = std::make_shared<TestDisc>();
  disc->toc = toc;
  disc->samples = std::move(samples);
  disc->cdText = std::move(cdText);
  return disc;
}

class AudioCdReader : public ::testing::Test {
protected:
  // Belongs to the fixture, so it outlives the interface pointers that the test bodies hold as
  // locals.
  ComScope com;
};

TEST_F(AudioCdReader, AThreeMinuteTrackIsAWaveFileOfSoxsSamples) {
  const std::string samples = FileBytes(DiscFixture("cdda.raw"));
  // Three minutes are 180 * 44100 samples of 4 bytes, which is also 13500 sectors of 2352 bytes,
  // the end given to MakeToc below.
  ASSERT_EQ(samples.size(), 31752000u);
  OpenedTrack track(DiscOf(MakeToc(1, {{0, 0}}, 13500), samples), "E:\\Track01.cda");
  ASSERT_EQ(track.loaded, S_OK);
  ASSERT_EQ(track.disc->openedPaths.size(), 1u);
  // The drive letter of the track's name becomes the device path, and one load opens the drive
  // once.
  EXPECT_STREQ(track.disc->openedPaths[0], "\\\\.\\E:");
  EXPECT_EQ(TotalLength(track.pin), 31752044);
  const AM_MEDIA_TYPE type = OfferedType(track.filter);
  EXPECT_EQ(type.majortype, MEDIATYPE_Stream);
  EXPECT_EQ(type.subtype, MEDIASUBTYPE_WAVE);

  const std::string header = SyncReadBytes(track.pin, 0, kWaveHeaderSize);
  EXPECT_EQ(header.substr(0, 4), "RIFF");
  // A RIFF size leaves out its own first 8 bytes, so it counts the other 36 bytes of the 44-byte
  // header and the samples.
  EXPECT_EQ(Le32(header, 4), 31752000u + 36);
  EXPECT_EQ(header.substr(8, 8), "WAVEfmt ");
  // The format chunk in little-endian order: 16 bytes long, PCM, 2 channels, 44100 Hz, 176400
  // bytes a second, 4 bytes a sample frame, 16 bits. The explicit length of 20 is needed because
  // the literal contains zero bytes.
  EXPECT_EQ(header.substr(16, 20), std::string("\x10\0\0\0\1\0\2\0\x44\xAC\0\0\x10\xB1\x02\0\4\0\x10\0", 20));
  EXPECT_EQ(header.substr(36, 4), "data");
  EXPECT_EQ(Le32(header, 40), 31752000u);

  std::string expected = FileBytes(DiscFixture("cdda.sha256"));
  // A SHA-256 digest is 32 bytes, so 64 hex digits; whatever follows them in the file is cut off.
  expected.resize(64);
  EXPECT_EQ(Sha256Hex(track.pin, kWaveHeaderSize, 31752044), expected);
}

TEST_F(AudioCdReader, ReadsStartInTheHeaderAndEndAtTheTrack) {
  const std::string samples = NumberedSamples(40);
  OpenedTrack track(DiscOf(MakeToc(1, {{0, 0}, {30, 0}}, 40), samples), "E:\\Track02.cda");
  ASSERT_EQ(track.loaded, S_OK);
  // Track 2 runs from sector 30 to the end of the disc at 40: 10 * 2352 + 44 = 23564 bytes.
  const LONGLONG size = kWaveHeaderSize + 10LL * kSector;
  EXPECT_EQ(TotalLength(track.pin), size);
  const std::string first = SyncReadBytes(track.pin, 0, 100);
  EXPECT_EQ(first.substr(0, 4), "RIFF");
  // The read of 100 bytes crosses the join: 44 come from the built header and 56 from the start of
  // sector 30.
  EXPECT_EQ(first.substr(44), samples.substr(30 * kSector, 56));
  EXPECT_EQ(SyncReadBytes(track.pin, size - 10, 10), samples.substr(40 * kSector - 10, 10));

  // A stream of its own on the same disc, because the pointer's limits are tested below the
  // filter.
  CAudioCdStream stream(TestDriveOpener(track.disc));
  ASSERT_TRUE(stream.Load("E:\\Track02.cda"));
  // The very end is a valid position, where a read succeeds with no bytes; only positions beyond
  // it or below zero are refused.
  EXPECT_EQ(stream.SetPointer(size), S_OK);
  // Starts at a value the read cannot leave by chance, so the zero below must have been written by
  // it.
  DWORD read = 99;
  BYTE buffer[16];
  EXPECT_EQ(stream.Read(buffer, sizeof buffer, FALSE, &read), S_OK);
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(stream.SetPointer(size + 1), S_FALSE);
  EXPECT_EQ(stream.SetPointer(-1), S_FALSE);
  // A sector the drive cannot read plays as silence.
  track.disc->samples.resize(35 * kSector);
  // Sectors 4 and 5 of the track are 34 and 35 of the disc, which now ends after 34: the first can
  // be read and the second cannot.
  ASSERT_EQ(stream.SetPointer(kWaveHeaderSize + 4LL * kSector), S_OK);
  // Filled with x so that the zeros of the silent sector must have been written and not left over.
  std::string two(2 * kSector, 'x');
  EXPECT_EQ(stream.Read(reinterpret_cast<BYTE*>(&two[0]), 2 * kSector, FALSE, &read), S_OK);
  EXPECT_EQ(two, samples.substr(34 * kSector, kSector) + std::string(kSector, '\0'));
}

// Two reads that share a sector take it from the drive once.
TEST_F(AudioCdReader, ASectorTwoReadsShareIsReadOnce) {
  const std::string samples = NumberedSamples(4);
  OpenedTrack track(DiscOf(MakeToc(1, {{0, 0}}, 4), samples), "E:\\Track01.cda");
  ASSERT_EQ(track.loaded, S_OK);
  EXPECT_EQ(SyncReadBytes(track.pin, kWaveHeaderSize, 100), samples.substr(0, 100));
  // Starts 100 bytes into sector 0 and ends 100 bytes into sector 1. Only sector 1 is new, and the
  // third read stays within it, so the three reads cost two from the drive.
  EXPECT_EQ(SyncReadBytes(track.pin, kWaveHeaderSize + 100, kSector), samples.substr(100, kSector));
  EXPECT_EQ(SyncReadBytes(track.pin, kWaveHeaderSize + 100 + kSector, 100), samples.substr(100 + kSector, 100));
  EXPECT_EQ(track.disc->rawReads, 2);
}

// A drive whose second sector read waits until the test lets it go, having said it started.
class CGatedCdDrive : public CTestCdDrive {
public:
  CGatedCdDrive(std::shared_ptr<TestDisc> disc, CAMEvent* started, CAMEvent* go)
      : CTestCdDrive(disc), m_disc(std::move(disc)), m_started(started), m_go(go) {}
  // The disc counts the raw reads, so a count of 1 on entry means that this is the second. Once
  // the count has passed 1 the gate no longer holds, and the reads after the flush run freely. The
  // wait has a limit so that a failing test still ends.
  bool RawRead(const RAW_READ_INFO& request, void* buffer, DWORD size, DWORD* returned) override {
    if (m_disc->rawReads == 1) {
      m_started->Set();
      m_go->Wait(30000);
    }
    return CTestCdDrive::RawRead(request, buffer, size, returned);
  }

private:
  std::shared_ptr<TestDisc> m_disc;
  // The events belong to the test and must outlive the drive; the test declares them before the
  // filter.
  CAMEvent* m_started;
  CAMEvent* m_go;
};

// A read of a thousand sectors is under way when the parser flushes (its seek or its stop): the
// read ends after the sector in hand, and reads after the flush are whole again.
TEST_F(AudioCdReader, AFlushEndsAManySectorReadBetweenSectors) {
  const int sectors = 1000;
  auto disc = DiscOf(MakeToc(1, {{0, 0}}, sectors), NumberedSamples(sectors));
  CAMEvent started(TRUE), go(TRUE);
  CCdDriveOpener opener = [&](const CString&) -> std::unique_ptr<CCdDrive> {
    return std::make_unique<CGatedCdDrive>(disc, &started, &go);
  };
  HRESULT hr = S_OK;
  CComPtr<IBaseFilter> filter(static_cast<IBaseFilter*>(new CAudioCdReader(nullptr, &hr, opener)));
  ASSERT_EQ(hr, S_OK);
  ASSERT_EQ(CComQIPtr<IFileSourceFilter>(filter)->Load(L"E:\\Track01.cda", nullptr), S_OK);
  CComPtr<IAsyncReader> pin = OutputReaderOf(filter);
  std::vector<BYTE> buffer(static_cast<size_t>(sectors) * kSector);
  HRESULT readResult = E_PENDING;
  // SyncRead blocks until it is done, so it needs a thread of its own while the test flushes.
  std::thread reader([&] { readResult = pin->SyncRead(kWaveHeaderSize, LONG(buffer.size()), buffer.data()); });
  // From here on the reader is known to be held inside its second sector, so the flush is sure to
  // fall in the middle of the read.
  ASSERT_TRUE(started.Wait(30000));
  // The flush must begin before the gate opens, or the reader could run on through further sectors
  // first.
  pin->BeginFlush();
  go.Set();
  // The reader is joined before EndFlush, so the flush is still in force when it comes out of the
  // sector and looks whether to go on.
  reader.join();
  pin->EndFlush();
  // S_FALSE says that the read ended with fewer bytes than asked for. At most two of the thousand
  // sectors were taken from the drive.
  EXPECT_EQ(readResult, S_FALSE);
  EXPECT_LE(disc->rawReads, 2);
  const int readsBefore = disc->rawReads;
  EXPECT_EQ(SyncReadBytes(pin, kWaveHeaderSize + 500LL * kSector, 3 * kSector),
            disc->samples.substr(500 * kSector, 3 * kSector));
  // Three whole sectors cost exactly three raw reads: sectors are fetched one at a time, which is
  // what lets a flush end a read between them.
  EXPECT_EQ(disc->rawReads, readsBefore + 3);
}

TEST_F(AudioCdReader, TracksAreFoundFromTheFirstTrackOfTheTable) {
  const std::string samples = NumberedSamples(100);
  // The table starts at track 3, so Track03 is its first entry and not its third. Each track ends
  // where the next starts, and the last ends at sector 100.
  auto disc = DiscOf(MakeToc(3, {{0, 0}, {20, 0}, {50, 0}}, 100), samples);
  // The names also vary in letter case, in the leading zero and in a folder before the file; none
  // of these may change the track found.
  struct Case {
    const char* name;
    int start, stop;
  } cases[] = {{"E:\\Track03.cda", 0, 20}, {"e:\\track4.CDA", 20, 50}, {"E:\\Music\\Track05.cda", 50, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenedTrack track(disc, c.name);
    ASSERT_EQ(track.loaded, S_OK);
    EXPECT_EQ(TotalLength(track.pin), kWaveHeaderSize + LONGLONG{c.stop - c.start} * kSector);
    EXPECT_EQ(SyncReadBytes(track.pin, kWaveHeaderSize, 11), samples.substr(static_cast<size_t>(c.start) * kSector, 11));
  }
}

TEST_F(AudioCdReader, AnAudioTrackBeforeADataSessionEndsWhereTheFirstSessionDoes) {
  OpenedTrack track(DiscOf(MakeToc(1, {{0, 0}, {1000, 0}, {20000, 4}}, 30000), NumberedSamples(20000)),
                    "E:\\Track02.cda");
  ASSERT_EQ(track.loaded, S_OK);
  // The control value 4 marks the track at 20000 as data, in a second session. The 11400 sectors
  // before it lie between the sessions and hold no audio, so track 2 ends at 8600 and is 7600
  // sectors long.
  EXPECT_EQ(TotalLength(track.pin), kWaveHeaderSize + LONGLONG{20000 - 11400 - 1000} * kSector);
}

TEST_F(AudioCdReader, RefusesNamesAndTablesThatGiveNoAudioTrack) {
  const CDROM_TOC good = MakeToc(1, {{0, 0}, {100, 0}}, 200);
  // Takes the table by value, so each change is made to a copy and good stays intact for the next
  // case.
  auto with = [](CDROM_TOC toc, auto change) {
    change(toc);
    return toc;
  };
  // Each case breaks one thing only. Address bytes 1 to 3 are minutes, seconds and frames, with 75
  // frames to a second, and 00:02:00 is sector 0; so 60 seconds, 75 frames and a start at 00:01:00
  // are the first values out of range. Control 5 is refused because its data bit, 4, is set,
  // whatever the other bits say.
  struct Case {
    const char* what;
    std::string name;
    CDROM_TOC toc;
    bool tocFails;
  } cases[] = {
      {"no digits before .cda", "E:\\audio.cda", good, false},
      {"no drive", "Track01.cda", good, false},
      {"not .cda", "E:\\Track01.wav", good, false},
      {"a track not on the disc", "E:\\Track03.cda", good, false},
      {"the table cannot be read", "E:\\Track01.cda", good, true},
      {"a data track", "E:\\Track01.cda", MakeToc(1, {{0, 4}, {100, 0}}, 200), false},
      {"a data track marked with pre-emphasis", "E:\\Track01.cda", MakeToc(1, {{0, 5}}, 200), false},
      {"first track 0", "E:\\Track00.cda", MakeToc(0, {{0, 0}, {100, 0}}, 200), false},
      {"last track above 99", "E:\\Track01.cda", with(good, [](CDROM_TOC& t) { t.LastTrack = 100; }), false},
      {"last track before the first", "E:\\Track01.cda", with(good, [](CDROM_TOC& t) { t.LastTrack = 0; }), false},
      {"a table shorter than its tracks", "E:\\Track01.cda", with(good, [](CDROM_TOC& t) { t.Length[1] = 10; }), false},
      {"stop before start", "E:\\Track01.cda", MakeToc(1, {{100, 0}, {50, 0}}, 200), false},
      {"stop at start", "E:\\Track02.cda", MakeToc(1, {{0, 0}, {200, 0}}, 200), false},
      {"seconds beyond a minute", "E:\\Track01.cda", with(good, [](CDROM_TOC& t) { t.TrackData[1].Address[2] = 60; }), false},
      {"frames beyond a second", "E:\\Track01.cda", with(good, [](CDROM_TOC& t) { t.TrackData[1].Address[3] = 75; }), false},
      {"minutes beyond a disc", "E:\\Track01.cda", with(good, [](CDROM_TOC& t) { t.TrackData[1].Address[1] = 100; }), false},
      {"a start before 00:02:00", "E:\\Track01.cda",
       with(good, [](CDROM_TOC& t) { t.TrackData[0].Address[2] = 1; }), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto disc = DiscOf(c.toc, NumberedSamples(10));
    disc->tocFails = c.tocFails;
    OpenedTrack track(disc, c.name);
    EXPECT_EQ(track.loaded, E_FAIL);
    // After a refused load the pin still answers, with the length of the header alone and no
    // samples.
    EXPECT_EQ(TotalLength(track.pin), kWaveHeaderSize);
  }
  HRESULT hr = S_OK;
  // An opener that returns no drive must make the load fail, not the filter's construction.
  CComPtr<IBaseFilter> noDrive(static_cast<IBaseFilter*>(
      new CAudioCdReader(nullptr, &hr, [](const CString&) { return std::unique_ptr<CCdDrive>(); })));
  CComQIPtr<IFileSourceFilter> source(noDrive);
  EXPECT_EQ(source->Load(L"E:\\Track01.cda", nullptr), E_FAIL);
}

// libcdio's expected dump: the texts of language block 0, by track (0: the disc) and field name.
std::map<std::pair<int, std::string>, std::string> FirstBlockOfDump(const std::string& dump) {
  std::map<std::pair<int, std::string>, std::string> fields;
  // Stays below zero until the first heading, so lines before it are not taken for fields.
  int track = -1;
  size_t at = 0;
  // Steps over the line and its newline. A last line without a newline takes at past the end,
  // which also ends the loop.
  for (std::string line; at < dump.size(); at += line.size() + 1) {
    line = dump.substr(at, dump.find('\n', at) - at);
    // rfind with position 0 only matches at the start of the line. Language 1 opens the second
    // block, so everything after it is left out.
    if (line.rfind("Language 1", 0) == 0) break;
    if (line.rfind("CD-TEXT for Disc", 0) == 0) track = 0;
    // Skips the 17 characters of "CD-TEXT for Track"; atoi passes over the space that follows.
    if (line.rfind("CD-TEXT for Track", 0) == 0) track = std::atoi(line.c_str() + 17);
    const size_t colon = line.find(": ");
    const size_t name = line.find_first_not_of(" \t");
    // A field needs a name before its ": ", and headings are shut out by their CD-TEXT start, as
    // one with a colon would otherwise be stored as a field.
    if (track >= 0 && colon != std::string::npos && name < colon && line.rfind("CD-TEXT", 0) != 0)
      fields[{track, line.substr(name, colon - name)}] = line.substr(colon + 2);
  }
  return fields;
}

TEST_F(AudioCdReader, CdTextOfTheCorpusGivesItsFirstLanguageBlock) {
  const std::string corpus = std::string(TIDELARK_CORPORA) + "\\media\\libcdio\\";
  const std::pair<const char*, BYTE> kinds[] = {{"TITLE", CCdText::kTitle},         {"PERFORMER", CCdText::kPerformer},
                                                {"SONGWRITER", CCdText::kSongwriter}, {"COMPOSER", CCdText::kComposer},
                                                {"ARRANGER", CCdText::kArranger},     {"MESSAGE", CCdText::kMessage},
                                                {"ISRC", CCdText::kUpcIsrc},          {"UPC_EAN", CCdText::kUpcIsrc}};
  for (const char* name : {"cdtext", "cdtext-libburnia"}) {
    SCOPED_TRACE(name);
    std::string packs = FileBytes(corpus + name + ".cdt");
    const std::string dump = FileBytes(corpus + name + ".right");
    if (packs.empty() || dump.empty()) GTEST_SKIP() << "no CD-Text corpus in " << corpus;
    // Dividing and multiplying again drops an incomplete pack at the end of the file.
    packs.resize(packs.size() / CCdText::kPackSize * CCdText::kPackSize);
    const std::string cdText = WithCdTextHead(packs);
    const auto expected = FirstBlockOfDump(dump);
    // Guards against a dump that was read wrongly: with no fields found, most comparisons below
    // would only expect empty texts.
    ASSERT_GT(expected.size(), 20u);

    CCdText text;
    text.Parse(reinterpret_cast<const BYTE*>(cdText.data()), cdText.size(), 3);
    for (int track = 0; track <= 3; ++track) {
      for (const auto& kind : kinds) {
        const bool isrc = std::string(kind.first) == "ISRC", upc = std::string(kind.first) == "UPC_EAN";
        // ISRC and UPC_EAN share one pack type: the disc's entry holds the UPC and the tracks'
        // entries hold the ISRCs, so the other pairings have nothing to compare.
        if ((isrc && track == 0) || (upc && track != 0)) continue;
        const auto found = expected.find({track, kind.first});
        // A field the dump lacks must come back as empty text and not as another track's or
        // another kind's.
        const std::string want = found == expected.end() ? "" : found->second;
        EXPECT_EQ(text.Text(kind.second, track), CStringW(want.c_str())) << kind.first << " of track " << track;
      }
    }
    // The same CD-Text once more, now through a drive and the filter's own title and author.
    OpenedTrack track2(DiscOf(MakeToc(1, {{0, 0}, {100, 0}, {200, 0}}, 300), NumberedSamples(300), cdText),
                       "E:\\Track02.cda");
    ASSERT_EQ(track2.loaded, S_OK);
    EXPECT_EQ(track2.Title(), Wide(expected.at({2, "TITLE"})));
    EXPECT_EQ(track2.Author(), Wide(expected.at({2, "PERFORMER"})));
  }
}

TEST_F(AudioCdReader, TrackTextsFallBackToTheDiscsAndRepeatOnTab) {
  // Each list begins with the disc's text, followed by those of tracks 1 to 3. Track 2 has an
  // empty title and so takes "Whole Disc", while the tab as its performer repeats track 1's "The
  // Band". The titles of the second language must not appear anywhere.
  const std::string cdText =
      WithCdTextHead(CdTextPacks(CCdText::kTitle, {"Whole Disc", "Opening Song", "", "Closing"}) +
                     CdTextPacks(CCdText::kPerformer, {"", "The Band", "\t", "A Singer Of Long Names"}, 0, 10) +
                     CdTextPacks(CCdText::kTitle, {"Zweite Sprache", "Eins", "Zwei", "Drei"}, 1, 20));
  auto disc = DiscOf(MakeToc(1, {{0, 0}, {10, 0}, {20, 0}}, 30), NumberedSamples(30), cdText);
  struct Case {
    const char* name;
    const wchar_t* title;
    const wchar_t* author;
  } cases[] = {{"E:\\Track01.cda", L"Opening Song", L"The Band"},
               {"E:\\Track02.cda", L"Whole Disc", L"The Band"},
               {"E:\\Track03.cda", L"Closing", L"A Singer Of Long Names"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenedTrack track(disc, c.name);
    ASSERT_EQ(track.loaded, S_OK);
    EXPECT_EQ(track.Title(), c.title);
    EXPECT_EQ(track.Author(), c.author);
  }
  OpenedTrack track(disc, "E:\\Track01.cda");
  CComQIPtr<IAMMediaContent> content(track.filter);
  BSTR none = nullptr;
  // A null pointer is refused, and the description is not offered even though the disc has
  // CD-Text.
  EXPECT_EQ(content->get_Title(nullptr), E_POINTER);
  EXPECT_EQ(content->get_Description(&none), E_NOTIMPL);
}

TEST_F(AudioCdReader, ASecondLoadForgetsTheFirstDisc) {
  auto withText = DiscOf(MakeToc(1, {{0, 0}}, 30), NumberedSamples(30),
                         WithCdTextHead(CdTextPacks(CCdText::kTitle, {"Old Disc", "Old Song"})));
  OpenedTrack track(withText, "E:\\Track01.cda");
  ASSERT_EQ(track.loaded, S_OK);
  EXPECT_EQ(track.Title(), L"Old Song");
  // Its contents are copied over the first disc's and the pointer is not swapped, because the
  // filter's drive opener was made with the first disc.
  auto withoutText = DiscOf(MakeToc(1, {{0, 0}}, 20), NumberedSamples(20));
  *withText = *withoutText;  // another disc in the same drive
  ASSERT_EQ(track.Load("E:\\Track01.cda"), S_OK);
  // The new disc has no CD-Text, so the title must be empty and not the one kept from the first
  // load.
  EXPECT_EQ(track.Title(), L"");
  EXPECT_EQ(TotalLength(track.pin), kWaveHeaderSize + 20LL * kSector);
  withText->tocFails = true;
  EXPECT_EQ(track.Load("E:\\Track01.cda"), E_FAIL);
  // A failed load drops the earlier track as well: the length falls from 20 sectors and the header
  // to the header alone.
  EXPECT_EQ(TotalLength(track.pin), kWaveHeaderSize);
}

TEST(AudioCdDevice, TheSystemsDevicesAnswerNoCdRequestHere) {
  ComScope com;
  EXPECT_EQ(OpenCdRomDevice("\\\\.\\Q:"), nullptr);  // no such drive
  // Wine opens a drive it maps to a folder, but answers no CD-ROM request on it.
  const auto device = OpenCdRomDevice("\\\\.\\C:");
  // Must be fatal, because the requests below are made through this pointer.
  ASSERT_TRUE(device);
  {
    CDROM_TOC toc = {};
    EXPECT_FALSE(device->ReadToc(&toc));
    CDROM_READ_TOC_EX request = {};
    request.Format = CDROM_READ_TOC_EX_FORMAT_CDTEXT;
    BYTE buffer[kCdDaSectorSize];
    DWORD returned = 0;
    EXPECT_FALSE(device->ReadTocEx(request, buffer, 2, &returned));
    RAW_READ_INFO raw = {};
    raw.SectorCount = 1;
    raw.TrackMode = CDDA;
    EXPECT_FALSE(device->RawRead(raw, buffer, sizeof buffer, &returned));
  }
  // The two names fail at different steps: Q: cannot be opened at all, while C: opens and then
  // gives no table of contents. Both must end as the same E_FAIL.
  for (const wchar_t* name : {L"Q:\\Track01.cda", L"C:\\Track01.cda"}) {
    HRESULT hr = S_OK;
    // Built without an opener, so the reader turns to the system's devices.
    CComPtr<IBaseFilter> filter(static_cast<IBaseFilter*>(new CAudioCdReader(nullptr, &hr)));
    CComQIPtr<IFileSourceFilter> source(filter);
    EXPECT_EQ(source->Load(name, nullptr), E_FAIL) << name;
  }
}
}  // namespace
