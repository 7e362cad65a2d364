/*
 * Tests the AVI parser, CAviFile, on bytes held in memory: a corpus file, an ffmpeg fixture or a
 * SyntheticAvi build goes through OpenAviBytes, and the test checks the HRESULT, the headers and
 * each stream's chunk index m_cs. An index entry gives the file position of a chunk, the stream's
 * total before that chunk and a key frame flag; times follow from these and from the stream
 * header's scale and rate. The time tests leave the parser out and fill a strm_t by hand.
 */
#include "playback/filters/avi/avifile.h"

#include <gtest/gtest.h>

#include "tests/playback/filters/avi/avitest_support.h"
#include "tests/playback/filters/avi/syntheticavi.h"

namespace {

using riff::BitmapInfo;
using riff::WaveFormat;

// One count per stream in stream order, 0 for an empty index, so comparing the result with a list
// checks the number of streams too.
std::vector<size_t> ChunkCounts(const CAviFile& file) {
  std::vector<size_t> counts;
  for (const auto& strm : file.m_strms) counts.push_back(strm->m_cs.size());
  return counts;
}

// --- the real-world corpus ---

struct CorpusCase {
  const char* path;
  std::vector<size_t> chunks;
  // In units of 100 ns: 1200000 is 0.12 s, and 783673 is what three frames of 1152 samples at
  // 44,100 Hz add up to.
  REFERENCE_TIME total;
};

TEST(AviFileCorpus, OpensEveryFileWithItsIndexAndDuration) {
  const CorpusCase cases[] = {
      {"fq\\avc.avi", {3}, 1200000},
      {"fq\\pcm.avi", {5}, 1000000},
      {"fq\\mp3.avi", {3}, 783673},
      // Variable-rate audio is timed by its chunks: 2 FLAC frames of 128/1225 s.
      {"fq\\flac.avi", {2}, 2089796},
      {"mimetype\\avi.avi", {600, 600}, 240000000},
      // Truncated, no index: the duration comes from the main header.
      {"hachoir\\smallville.s03e02.avi", {0, 0}, 26411173920LL},
  };
  for (const CorpusCase& c : cases) {
    SCOPED_TRACE(c.path);
    OpenedAvi avi = OpenAviBytes(FileBytes(CorpusPath(c.path)));
    ASSERT_EQ(S_OK, avi.hr);
    EXPECT_EQ(c.chunks, ChunkCounts(*avi.file));
    EXPECT_EQ(c.total, avi.file->GetTotalTime());
  }
}

TEST(AviFileCorpus, ReadsHeadersKeyFramesAndPositions) {
  OpenedAvi avi = OpenAviBytes(FileBytes(CorpusPath("mimetype\\avi.avi")));
  ASSERT_EQ(S_OK, avi.hr);
  const CAviFile::strm_t& video = *avi.file->m_strms[0];
  EXPECT_EQ(MakeFourCC("vids"), video.m_strh.fccType);
  int keys = 0;
  for (const auto& c : video.m_cs) keys += c.IsKeyFrame();
  EXPECT_EQ(2, keys);
  // Every indexed position holds a chunk of its own stream.
  for (size_t n = 0; n < avi.file->m_strms.size(); ++n) {
    for (const auto& c : avi.file->m_strms[n]->m_cs) {
      DWORD id = 0;
      // m_filepos points at the chunk's id, not at its payload, so the four bytes read right after
      // the seek are the id.
      avi.file->Seek(c.m_filepos);
      ASSERT_EQ(S_OK, avi.file->Read(id));
      // An id such as "01wb" starts with the stream number in two decimal digits, its first
      // character in the lowest byte: '0' and '1' give 0 * 10 + 1, stream 1.
      ASSERT_EQ(static_cast<int>(n), ((id & 0xFF) - '0') * 10 + ((id >> 8) & 0xFF) - '0');
    }
  }

  OpenedAvi smallville = OpenAviBytes(FileBytes(CorpusPath("hachoir\\smallville.s03e02.avi")));
  ASSERT_EQ(S_OK, smallville.hr);
  // Fits the duration in the corpus table above: 26411173920 / 63324 is exactly 417080, or 41.708
  // ms a frame.
  EXPECT_EQ(63324u, smallville.file->m_dmlhTotalFrames);
  EXPECT_EQ(0x110u, smallville.file->m_avih.dwFlags);
  const CAviFile::strm_t& mp3 = *smallville.file->m_strms[1];
  EXPECT_EQ(1152u, mp3.m_strh.dwScale);
  EXPECT_EQ(48000u, mp3.m_strh.dwRate);
}

// --- fixtures made by ffmpeg for this run ---

TEST(AviFileFixtures, IndexesMatchWhatFfprobeCounts) {
  std::vector<AviFixture> fixtures = AviFixtures();
  // Without this an empty fixture list would skip the loop and pass.
  ASSERT_GE(fixtures.size(), 8u);
  for (const AviFixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    OpenedAvi avi = OpenAviBytes(FileBytes(AviFixturePath(f.name)));
    ASSERT_EQ(S_OK, avi.hr);
    ASSERT_EQ(2u, avi.file->m_strms.size());
    // The damaged and truncated forms open with empty indexes, to be rebuilt by scanning.
    bool bIndexLost = f.name == "damaged_opendml.avi" || f.name == "noindex.avi" || f.name == "unfinished.avi" ||
                      f.name == "shortheader.avi" || f.name == "truncated.avi";
    // The counts are cast to size_t only where an index is expected; a truncated fixture can carry
    // a negative count, which the cast would turn into a huge number.
    std::vector<size_t> expected = bIndexLost ? std::vector<size_t>{0, 0}
                                              : std::vector<size_t>{size_t(f.videoChunks), size_t(f.audioChunks)};
    EXPECT_EQ(expected, ChunkCounts(*avi.file));
    if (!bIndexLost) {
      EXPECT_EQ(20000000, avi.file->GetTotalTime());
    }
  }
}

TEST(AviFileFixtures, OpenDmlIndexGivesTheSameChunksAsIdx1) {
  OpenedAvi legacy = OpenAviBytes(FileBytes(AviFixturePath("mjpeg_pcm.avi")));
  OpenedAvi odml = OpenAviBytes(FileBytes(AviFixturePath("opendml.avi")));
  ASSERT_EQ(S_OK, legacy.hr);
  ASSERT_EQ(S_OK, odml.hr);
  for (size_t n = 0; n < 2; ++n) {
    const auto& a = legacy.file->m_strms[n]->m_cs;
    const auto& b = odml.file->m_strms[n]->m_cs;
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      // Compared as they stand, so both fixtures must hold their chunks at the same offsets from
      // the start of the file. Where header lengths differ, as in the synthetic test below, the
      // start of the movi list has to be subtracted first.
      EXPECT_EQ(a[i].m_filepos, b[i].m_filepos);
      EXPECT_EQ(a[i].Total(), b[i].Total());
      EXPECT_EQ(a[i].IsKeyFrame(), b[i].IsKeyFrame());
    }
    EXPECT_EQ(legacy.file->m_strms[n]->m_totalsize, odml.file->m_strms[n]->m_totalsize);
    EXPECT_TRUE(odml.file->m_strms[n]->m_indx.empty());  // freed once built
  }
}

// --- files built byte by byte ---

TEST(AviFileHeaders, RefusesWhatIsNoAviFile) {
  SyntheticAvi good;
  good.AddStream(VideoStream());
  good.AddChunk(0, "dc", "abc");
  std::string avi = good.Build();

  std::string wave = avi;
  wave.replace(8, 4, "WAVE");
  std::string noMovi = avi;
  // Four letters for four, so sizes and offsets stay right and only the list type is unknown.
  noMovi.replace(noMovi.find("movi"), 4, "mova");
  SyntheticAvi tooMany = good;
  tooMany.avihStreams = 3;

  // The 11 bytes of "short" end one short of the RIFF id, size and form type, 12 bytes together.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""}, {"short", avi.substr(0, 11)}, {"RIFF WAVE", wave},
      {"no movi", noMovi}, {"stream count 3 for 1 stream list", tooMany.Build()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(E_FAIL, OpenAviBytes(c.second).hr);
  }
  std::string avix = avi;
  // The form type sits at byte 8, after the RIFF id and size. The rest is the same valid file, so
  // this also shows that the refusals above come from the changes made.
  avix.replace(8, 4, "AVIX");
  EXPECT_EQ(S_OK, OpenAviBytes(avix).hr);

  HRESULT hr = S_OK;
  CAviFile noReader(nullptr, hr);
  EXPECT_EQ(E_UNEXPECTED, hr);
}

TEST(AviFileHeaders, StreamCountZeroTakesTheStreamLists) {
  SyntheticAvi avi;
  avi.avihStreams = 0;
  avi.AddStream(VideoStream());
  avi.AddStream(PcmStream());
  avi.AddChunk(0, "dc", "v");
  avi.AddChunk(1, "wb", "aaaa");
  OpenedAvi opened = OpenAviBytes(avi.Build());
  ASSERT_EQ(S_OK, opened.hr);
  // The stored 0 is replaced in the parsed header by the number of stream lists found.
  EXPECT_EQ(2u, opened.file->m_avih.dwStreams);
  EXPECT_EQ((std::vector<size_t>{1, 1}), ChunkCounts(*opened.file));
}

TEST(AviFileHeaders, KeepsNamesAndInfoTags) {
  SyntheticAvi avi;
  SyntheticAvi::Stream camera = VideoStream();
  camera.name = "Camera";
  avi.AddStream(camera);
  SyntheticAvi::Stream unnamed = PcmStream();
  unnamed.bEmptyNameChunk = true;  // as ffmpeg may write one
  avi.AddStream(unnamed);
  avi.AddChunk(0, "dc", "v");
  avi.AddInfo("INAM", "Title");
  avi.AddInfo("IART", "Author");
  avi.AddInfo("ABCD", "not a tag");
  OpenedAvi opened = OpenAviBytes(avi.Build());
  ASSERT_EQ(S_OK, opened.hr);
  EXPECT_STREQ("Camera", opened.file->m_strms[0]->m_strn);
  EXPECT_STREQ("", opened.file->m_strms[1]->m_strn);
  EXPECT_STREQ("Title", opened.file->m_info[MakeFourCC("INAM")]);
  EXPECT_STREQ("Author", opened.file->m_info[MakeFourCC("IART")]);
  // A tag outside the known set is dropped. count looks it up without adding an entry.
  EXPECT_EQ(0u, opened.file->m_info.count(MakeFourCC("ABCD")));
}

// The format says 44100 Hz in each case. A header rate of 44100 agrees and stays. 16000 with scale
// 1 becomes 1152 / 44100, about 26 ms a frame instead of 1 / 16000 s. 16000 with scale 2 disagrees
// too but is left alone, so a wrong rate by itself does not bring on the fix.
TEST(AviFileHeaders, Mp3TimingFixOnlyForMismatchedRates) {
  struct Case {
    DWORD rate;
    DWORD scale;
    DWORD expectScale, expectRate;
  } cases[] = {{44100, 1, 1, 44100}, {16000, 1, 1152, 44100}, {16000, 2, 2, 16000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    SyntheticAvi avi;
    SyntheticAvi::Stream mp3;
    mp3.type = "auds";
    mp3.scale = c.scale;
    mp3.rate = c.rate;
    mp3.strf = WaveFormat(0x55, 2, 44100, 1152, 0);
    avi.AddStream(mp3);
    avi.AddChunk(0, "wb", "frame");
    OpenedAvi opened = OpenAviBytes(avi.Build());
    ASSERT_EQ(S_OK, opened.hr);
    EXPECT_EQ(c.expectScale, opened.file->m_strms[0]->m_strh.dwScale);
    EXPECT_EQ(c.expectRate, opened.file->m_strms[0]->m_strh.dwRate);
  }
}

TEST(AviFileIndex, AbsoluteIdx1OffsetsGiveTheSamePositions) {
  SyntheticAvi avi;
  avi.AddStream(VideoStream());
  avi.AddStream(PcmStream());
  for (int i = 0; i < 10; ++i) {
    // Payloads run from 100 to 109 bytes. RIFF pads the odd ones to an even length, so a padding
    // mistake would shift the positions behind it. Chunks 0 and 5 are key frames.
    avi.AddChunk(0, "dc", std::string(100 + i, 'v'), i % 5 == 0);
    avi.AddChunk(1, "wb", std::string(16, 'a'));
  }
  OpenedAvi relative = OpenAviBytes(avi.Build());
  avi.index = SyntheticAvi::kIdx1Absolute;
  OpenedAvi absolute = OpenAviBytes(avi.Build());
  avi.index = SyntheticAvi::kOpenDml;
  OpenedAvi odml = OpenAviBytes(avi.Build());
  for (const OpenedAvi* other : {&absolute, &odml}) {
    ASSERT_EQ(S_OK, other->hr);
    for (size_t n = 0; n < 2; ++n) {
      const auto& a = relative.file->m_strms[n]->m_cs;
      const auto& b = other->file->m_strms[n]->m_cs;
      ASSERT_EQ(10u, b.size());
      // The OpenDML header is longer: compare positions inside the "movi" list.
      for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].m_filepos - relative.file->m_movis[0], b[i].m_filepos - other->file->m_movis[0]);
        EXPECT_EQ(a[i].IsKeyFrame(), b[i].IsKeyFrame());
      }
    }
  }
  EXPECT_TRUE(relative.file->m_strms[0]->m_cs[5].IsKeyFrame());
  EXPECT_FALSE(relative.file->m_strms[0]->m_cs[6].IsKeyFrame());
}

TEST(AviFileIndex, AudioSizesAreAlignedBeforeTheyAreTotalled) {
  SyntheticAvi avi;
  avi.AddStream(PcmStream(4));
  avi.AddChunk(0, "wb", std::string(5, 'a'));
  avi.AddChunk(0, "wb", std::string(6, 'a'));
  OpenedAvi opened = OpenAviBytes(avi.Build());
  ASSERT_EQ(S_OK, opened.hr);
  const auto& strm = *opened.file->m_strms[0];
  // Total() of chunk 1 is the sum before it: the 5 bytes of chunk 0, rounded up to blocks of 4,
  // make 8. The 6 bytes of chunk 1 make 8 as well, 16 in all; rounding only the sum of 11 would
  // give 12.
  EXPECT_EQ(8u, strm.m_cs[1].Total());
  EXPECT_EQ(16u, strm.m_totalsize);
}

// All video chunks come before the single audio chunk. 500 of them are refused and 499 accepted;
// with 0x100 added to the flags, 500 are accepted too.
TEST(AviFileIndex, StreamsStoredOneAfterAnotherAreRefused) {
  struct Case {
    int videoChunks;
    DWORD flags;
    HRESULT hr;
  } cases[] = {{500, 0x10, E_FAIL}, {499, 0x10, S_OK}, {500, 0x110, S_OK}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.videoChunks);
    SyntheticAvi avi;
    avi.flags = c.flags;
    avi.AddStream(VideoStream());
    avi.AddStream(PcmStream());
    for (int i = 0; i < c.videoChunks; ++i) avi.AddChunk(0, "dc", "v");
    avi.AddChunk(1, "wb", "aaaa");
    EXPECT_EQ(c.hr, OpenAviBytes(avi.Build()).hr);
  }
  // A one-chunk text stream at the end does not count.
  SyntheticAvi avi;
  avi.flags = 0x10;
  avi.AddStream(VideoStream());
  SyntheticAvi::Stream text;
  text.type = "txts";
  avi.AddStream(text);
  for (int i = 0; i < 600; ++i) avi.AddChunk(0, "dc", "v");
  avi.AddChunk(1, "db", "subtitle");
  OpenedAvi opened = OpenAviBytes(avi.Build());
  EXPECT_EQ(S_OK, opened.hr);
  EXPECT_TRUE(opened.file->m_strms[1]->IsSingleTextChunk());
}

TEST(AviFileTimes, ChunksAndTimesConvertBothWays) {
  CAviFile::strm_t video;
  video.m_strh.fccType = MakeFourCC("vids");
  video.m_strh.dwScale = 1;
  video.m_strh.dwRate = 25;
  for (int i = 0; i < 50; ++i) video.m_cs.push_back(CAviFile::strm_t::chunk::Make(i % 10 == 0, i, i));
  // At 25 frames a second 0.5 s is frame 12.5, taken up to 13, and frame 13 starts at 13 / 25 s =
  // 5200000. The key frame search goes back to 10.
  EXPECT_EQ(13, video.ChunkAtTime(5000000));
  EXPECT_EQ(5200000, video.TimeOfChunk(13, 0));
  EXPECT_EQ(10, video.KeyChunkAtTime(5000000));
  EXPECT_EQ(-1, video.ChunkAtTime(20000000));  // past the last chunk
  EXPECT_EQ(-1, video.ChunkAtTime(-10000000));

  CAviFile::strm_t pcm;
  pcm.m_strh.fccType = MakeFourCC("auds");
  pcm.m_strh.dwScale = 4;
  pcm.m_strh.dwRate = 176400;
  pcm.m_strh.dwSampleSize = 4;
  std::string wf = WaveFormat(1, 2, 44100, 4, 16);
  pcm.m_strf.assign(wf.begin(), wf.end());
  // Each chunk stands for 17640 bytes, 0.1 s at 176400 bytes a second, and records the bytes
  // before it. So 0.5 s is byte 88200, the start of chunk 5, while 2 s lies past the one second of
  // data.
  for (int i = 0; i < 10; ++i) pcm.m_cs.push_back(CAviFile::strm_t::chunk::Make(true, i * 17640, 0));
  EXPECT_EQ(10000000, pcm.TimeOfChunk(10, 176400));  // one second of bytes
  EXPECT_EQ(5, pcm.ChunkAtTime(5000000));
  EXPECT_EQ(-1, pcm.ChunkAtTime(20000000));
}

TEST(AviFileTimes, ZeroRatesScalesAndAlignmentsDivideNothing) {
  for (const char* type : {"vids", "auds"}) {
    SCOPED_TRACE(type);
    CAviFile::strm_t strm;
    strm.m_strh.fccType = MakeFourCC(type[0] == 'v' ? "vids" : "auds");
    strm.m_strh.dwSampleSize = 1;
    std::string wf = WaveFormat(1, 2, 44100, 0, 16);
    strm.m_strf.assign(wf.begin(), wf.end());
    strm.m_cs.push_back(CAviFile::strm_t::chunk::Make(true, 0, 0));
    // With a rate of 0 no time can be worked out: a chunk's time falls back to 0 and a search by
    // time gives -1.
    EXPECT_EQ(0, strm.TimeOfChunk(1, 100));
    EXPECT_EQ(-1, strm.ChunkAtTime(1000));
    strm.m_strh.dwRate = 1;
    EXPECT_EQ(-1, strm.ChunkAtTime(1000));  // scale still 0
    strm.m_strh.dwScale = 1;
    EXPECT_GE(strm.TimeOfChunk(1, 100), 0);
    // The format's block alignment is 0, so the size comes back as it is instead of being rounded.
    EXPECT_EQ(100u, strm.AlignedChunkSize(100));
  }
}

TEST(AviFileDamage, HostileSizesAndDepthsStopTheParse) {
  SyntheticAvi good;
  good.AddStream(VideoStream());
  good.AddChunk(0, "dc", "v");
  const std::string avi = good.Build();

  // A "strf" that claims 2 GB: the parse stops, nothing is allocated for it, and no movi follows.
  std::string hugeFormat = avi;
  size_t strf = hugeFormat.find("strf");
  hugeFormat.replace(strf + 4, 4, riff::Dw(0x7FFFFFF0));
  EXPECT_EQ(E_FAIL, OpenAviBytes(hugeFormat).hr);

  // A hundred thousand nested lists after the data: the parse gives up at a sane depth and keeps
  // what it read before them.
  std::string nest;
  // Each list header takes 12 bytes: id, size and type. The sizes fall from 1200000 to 12, so
  // every list claims those behind it and the parser meets them as children, not as siblings.
  for (int i = 0; i < 100000; ++i) nest += "LIST" + riff::Dw(static_cast<DWORD>(12 * (100000 - i))) + "deep";
  std::string nested = avi + nest;
  // The RIFF size leaves out its own 8-byte header. It must grow with the file, or the added lists
  // would lie outside the RIFF.
  nested.replace(4, 4, riff::Dw(static_cast<DWORD>(nested.size() - 8)));
  OpenedAvi opened = OpenAviBytes(nested);
  EXPECT_EQ(S_OK, opened.hr);
  EXPECT_EQ(1u, opened.file->m_strms[0]->m_cs.size());

  // An OpenDML super index whose entries claim far more chunks than the file could hold.
  SyntheticAvi odml = good;
  odml.index = SyntheticAvi::kOpenDml;
  std::string claims = odml.Build();
  size_t ix = claims.find("ix00");
  // In both kinds of index chunk the entry count is at byte 12, after the id, the size and 4 bytes
  // of entry size and index type.
  claims.replace(ix + 12, 4, riff::Dw(0x10000000));  // entries in use
  size_t indx = claims.find("indx");
  claims.replace(indx + 12, 4, riff::Dw(0xFFFFFFFF));
  opened = OpenAviBytes(claims);
  EXPECT_EQ(S_OK, opened.hr);
  EXPECT_EQ(1u, opened.file->m_strms[0]->m_cs.size());  // bounded by the index chunk's size
}


// --- reads ---

TEST(AviFileReads, EveryReadGivesTheFileBytesAndMovesThePosition) {
  // Chunks of 40,000 bytes that number their bytes: a read that takes the wrong part of the
  // file, or stale bytes of the read-ahead window, shows.
  SyntheticAvi synthetic;
  synthetic.AddStream(VideoStream());
  for (int n = 0; n < 4; ++n) {
    std::string payload(40000, '\0');
    // i * 7 alone would repeat every 256 bytes; i / 251 breaks that, so in chunk 0 byte 0 is 0 and
    // byte 256 is 1. The n term sets the chunks apart.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7 + n * 131 + i / 251);
    synthetic.AddChunk(0, "dc", payload);
  }
  const std::string bytes = synthetic.Build();
  OpenedAvi opened = OpenAviBytes(bytes);
  ASSERT_EQ(S_OK, opened.hr);
  CAviFile& file = *opened.file;
  const UINT64 length = bytes.size();

  struct ReadCase {
    UINT64 pos;
    LONG length;
  } const reads[] = {
      {0, 4},       {4, 4},         {8, 16000},       {20000, 16384},  {32000, 4000},  // along one window and past it
      {100, 40000}, {40100, 12},    {70000, 3},       {69000, 2000},   // a large read, then small ones around it
      {length - 4, 4}, {length - 1, 1}, {12, 8},      {0, 0},          // the window at the end, then back at the start
  };
  // The order of the cases matters: all reads go through one CAviFile, so each starts from what
  // the one before left in the read-ahead window.
  for (const ReadCase& r : reads) {
    SCOPED_TRACE(testing::Message() << r.pos << " + " << r.length);
    std::string got(r.length, '\0');
    file.Seek(r.pos);
    ASSERT_EQ(S_OK, file.ByteRead(&got[0], r.length));
    EXPECT_EQ(bytes.substr(r.pos, r.length), got);
    EXPECT_EQ(r.pos + r.length, file.GetPos());
  }

  // Past the end: refused, and the position still moves on by the length asked.
  char past[8];
  // Eight bytes are asked for with four left, so the position ends at length - 4 + 8. The read at
  // byte 12 then shows that a failed read does not spoil the next.
  file.Seek(length - 4);
  EXPECT_EQ(E_FAIL, file.ByteRead(past, sizeof(past)));
  EXPECT_EQ(length + 4, file.GetPos());
  DWORD dw = 0;
  file.Seek(12);
  ASSERT_EQ(S_OK, file.Read(dw));
  EXPECT_EQ(0u, memcmp(&dw, &bytes[12], 4));
}

}  // namespace
