// The RealMedia file reader over the corpus, over the files that ffmpeg and the fixture script
// made, and over small files written here for the damaged cases.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "playback/filters/realmedia/rmfile.h"
#include "tests/playback/filters/realmedia/rmtest_support.h"

using namespace rmwrite;

namespace {

const std::string kVideoMime = "video/x-pn-realvideo";
const std::string kAudioMime = "audio/x-pn-realaudio";

TEST(RmFile, CorpusFirstRunHasThreeRecordsAnAudioMasterAndItsIndex) {
  const std::string bytes = FileBytes(CorpusPath("hachoir\\firstrun.rm"));
  if (bytes.empty()) GTEST_SKIP() << "corpus absent";
  OpenedRm rm = OpenRmBytes(bytes);
  ASSERT_EQ(S_OK, rm.hr);
  ASSERT_EQ(3u, rm.file->m_streams.size());
  EXPECT_EQ("audio/x-pn-realaudio", std::string(rm.file->m_streams[0].mime));
  EXPECT_EQ("Audio Stream", std::string(rm.file->m_streams[0].name));
  // With no video stream to prefer, the audio stream becomes the master, and the index kept below
  // is the one of that stream.
  EXPECT_EQ(0, rm.file->MasterStream());
  EXPECT_EQ(17066u, rm.file->m_props.duration);
  EXPECT_EQ(113u, rm.file->m_props.packetCount);
  ASSERT_EQ(1u, rm.file->m_dataChunks.size());
  EXPECT_EQ(113u, rm.file->m_dataChunks[0].packetCount);
  EXPECT_EQ(8u, rm.file->m_index.size());
  EXPECT_EQ(std::string("\xA9") + "2000 RealNetworks", std::string(rm.file->m_copyright));
}

TEST(RmFile, CorpusRmvbOpensThoughItsDataRunsPastTheEnd) {
  const std::string bytes = FileBytes(CorpusPath("mimetype\\rmvb.rmvb"));
  if (bytes.empty()) GTEST_SKIP() << "corpus absent";
  OpenedRm rm = OpenRmBytes(bytes);
  ASSERT_EQ(S_OK, rm.hr);
  ASSERT_EQ(2u, rm.file->m_streams.size());
  const auto& video = rm.file->m_streams[0];
  EXPECT_TRUE(video.IsVideo());
  // The sizes are read by hand from the 34 byte header, high byte first: 560 is stored as 02 30 at
  // byte 12, and 320 as 01 40 at byte 14. The length is asserted first, so these reads stay inside
  // it.
  ASSERT_EQ(34u, video.typeSpecific.size());
  EXPECT_EQ(0, memcmp(&video.typeSpecific[8], "RV10", 4));
  EXPECT_EQ(560, video.typeSpecific[12] << 8 | video.typeSpecific[13]);
  EXPECT_EQ(320, video.typeSpecific[14] << 8 | video.typeSpecific[15]);
  EXPECT_EQ(0, rm.file->MasterStream());
  EXPECT_TRUE(rm.file->m_index.empty());
  ASSERT_EQ(1u, rm.file->m_dataChunks.size());
  EXPECT_GT(rm.file->m_dataChunks[0].firstPacket, 0u);
}

TEST(RmFile, FixturesGiveTheirStreamsChunksAndIndex) {
  const std::vector<RmFixture> fixtures = RmFixtures();
  ASSERT_FALSE(fixtures.empty());
  for (const RmFixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    OpenedRm rm = OpenRmBytes(FileBytes(RmFixturePath(f.name)));
    ASSERT_EQ(S_OK, rm.hr);
    ASSERT_EQ(2u, rm.file->m_streams.size());
    EXPECT_TRUE(rm.file->m_streams[0].IsVideo());
    EXPECT_TRUE(rm.file->m_streams[1].IsAudio());
    EXPECT_EQ(0, rm.file->MasterStream());
    // chunks.rm is the one fixture expected to have two data chunks and an index. The others must
    // open with an empty index, which leaves the splitter to build one.
    const bool bChunked = f.name == "chunks.rm";
    EXPECT_EQ(bChunked ? 2u : 1u, rm.file->m_dataChunks.size());
    if (bChunked) {
      // The index of the file: one entry per key packet that ffprobe lists.
      size_t keys = 0;
      for (const ProbedPacket& p : ProbedPackets("rv10_ac3.rm")) keys += p.bKey ? 1 : 0;
      EXPECT_EQ(keys, rm.file->m_index.size());
    } else {
      EXPECT_TRUE(rm.file->m_index.empty());
    }
    // Only the RealVideo 4 file codes another size (320 x 240) in its first key frame than its
    // header's 176 x 144.
    const bool bRv40 = f.name == "rv40.rm";
    // Zero means that no differing size was found, so the header's size stands.
    EXPECT_EQ(bRv40 ? 320u : 0u, rm.file->m_streams[0].rv40Width);
    EXPECT_EQ(bRv40 ? 240u : 0u, rm.file->m_streams[0].rv40Height);
  }
}

TEST(RmFile, EachRealVideo4StreamTakesItsSizeFromItsOwnFirstKeyPacket) {
  // Whole frames whose first bytes code 320 x 240, 704 x 480, and a frame with no bytes at all.
  const std::string k320("\x40\x00\x00\x00\x00\x1B", 6), k704("\x40\x00\x00\x00\x00\x35", 6), kEmpty("\x40\x00", 2);
  // The row number is also the stream number, so the packets below must be read together with this
  // table.
  const struct {
    const char* what;
    unsigned width, height;  // the header's
    unsigned rv40Width, rv40Height;
  } streams[] = {
      {"its key packet after another stream's", 176, 144, 320, 240},
      {"a packet that is not a key packet before its key packet", 176, 144, 704, 480},
      {"its key packet coding the header's size", 320, 240, 0, 0},
      {"its first key packet holding no frame", 176, 144, 0, 0},
  };
  std::string head = FileHeader() + Properties(1000);
  for (unsigned i = 0; i < 4; ++i)
    head += MediaProperties(i, "v", kVideoMime, RealVideoHeader("RV40", streams[i].width, streams[i].height));
  // Stream 1 comes first with a packet that is no key packet and codes 320 x 240; it must be
  // passed over, and the key packet at 40 ms gives 704 x 480. Stream 0 keeps 320 x 240 from its
  // first key packet although the next one codes 704 x 480. Stream 3 spends its first key packet
  // on a frame without bytes, so the good one at 80 ms comes too late and its size stays 0.
  const std::string data = Data({Packet(1, 0, 0, k320), Packet(0, 0, 2, k320), Packet(3, 0, 2, kEmpty),
                                 Packet(1, 40, 2, k704), Packet(0, 40, 2, k704), Packet(2, 40, 2, k320),
                                 Packet(3, 80, 2, k704)});
  OpenedRm rm = OpenRmBytes(head + data);
  ASSERT_EQ(S_OK, rm.hr);
  ASSERT_EQ(4u, rm.file->m_streams.size());
  for (unsigned i = 0; i < 4; ++i) {
    SCOPED_TRACE(streams[i].what);
    EXPECT_EQ(streams[i].rv40Width, rm.file->m_streams[i].rv40Width);
    EXPECT_EQ(streams[i].rv40Height, rm.file->m_streams[i].rv40Height);
  }
}

TEST(RmFile, PacketsReadInFileOrderWithTheirFieldsAndPayloads) {
  // The last argument of Packet is the version. Version 2 stands for one the reader does not know,
  // while version 1 must still be read, as the 160 ms packet shows.
  const std::string file = FileHeader() + Properties(1000) +
                           Data({Packet(1, 40, 2, "abc"), Packet(0, 80, 0, ""), Packet(1, 120, 0, "xyz", 2),
                                 Packet(1, 160, 0, "last", 1)});
  OpenedRm rm = OpenRmBytes(file);
  ASSERT_EQ(S_OK, rm.hr);
  ASSERT_EQ(1u, rm.file->m_dataChunks.size());
  rm.file->Seek(rm.file->m_dataChunks[0].firstPacket);
  CRmFileReader::PacketRecord p;
  ASSERT_EQ(S_OK, rm.file->ReadPacket(p, true));
  EXPECT_EQ(1, p.stream);
  EXPECT_EQ(40u, p.timestamp);
  EXPECT_TRUE(p.IsKeyFrame());
  EXPECT_EQ("abc", std::string(p.payload.begin(), p.payload.end()));
  ASSERT_EQ(S_OK, rm.file->ReadPacket(p, true));
  EXPECT_EQ(0, p.stream);
  EXPECT_TRUE(p.payload.empty());  // length 12
  // A version the reader does not know is passed over by its length, not by its first bytes.
  ASSERT_EQ(S_OK, rm.file->ReadPacket(p, true));
  // The read succeeds but names no stream, so a caller can tell a skipped packet from the end of
  // the file and go on with the next one.
  EXPECT_EQ(CRmFileReader::PacketRecord::kNoStream, p.stream);
  // Without the payload the header fields are still filled in and the payload comes back empty,
  // not left over from an earlier read. The position must move past the skipped bytes all the
  // same, which the comparison with the file's length checks.
  ASSERT_EQ(S_OK, rm.file->ReadPacket(p, false));
  EXPECT_EQ(160u, p.timestamp);
  EXPECT_TRUE(p.payload.empty());
  EXPECT_EQ(rm.file->GetLength(), rm.file->GetPos());
  EXPECT_TRUE(FAILED(rm.file->ReadPacket(p, true)));
}

TEST(RmFile, MasterStreamPrefersVideoOverAudioAndOtherStreamsIndexNothing) {
  const std::string audio = MediaProperties(0, "a", kAudioMime, "");
  const std::string video = MediaProperties(1, "v", kVideoMime, RealVideoHeader("RV20", 176, 144));
  // Stream 0 has one entry and stream 1 has two. Only those of the video master may be kept, so
  // the size must be 2; taking both chunks would give 3.
  const std::string index = Index(0, 1, IndexEntry(0, 0, 0)) + Index(1, 2, IndexEntry(0, 0, 0) + IndexEntry(40, 0, 1));
  OpenedRm rm = OpenRmBytes(FileHeader() + Properties(0) + audio + video + index);
  ASSERT_EQ(S_OK, rm.hr);
  EXPECT_EQ(1, rm.file->MasterStream());
  ASSERT_EQ(2u, rm.file->m_index.size());
  EXPECT_EQ(40u, rm.file->m_index[1].timestamp);
  // Neither audio nor video: the file opens, but there is no master stream, which is reported as
  // -1.
  OpenedRm none = OpenRmBytes(FileHeader() + MediaProperties(3, "e", "application/x-pn-realevent", ""));
  ASSERT_EQ(S_OK, none.hr);
  EXPECT_EQ(-1, none.file->MasterStream());
}

TEST(RmFile, DamagedFilesOpenWithWhatCouldBeReadOrAreRefused) {
  const std::string head = FileHeader() + Properties(500);
  const std::string video = MediaProperties(0, "v", kVideoMime, RealVideoHeader("RV10", 176, 144));
  std::string longTypeSpecific = video;
  // Its type-specific length says more than its chunk holds.
  longTypeSpecific.replace(longTypeSpecific.size() - 34 - 4, 4, Be32(0x7FFFFFF0));
  // Refusal is for a foreign signature, for RealAudio at the start or inside, and for a record
  // that contradicts its own chunk. A file that merely ends early opens with what came before. An
  // index claiming 0xFFFFFFF entries gives the one it holds, and 30 bytes of an index end before
  // its first entry is complete, so it gives none. A chunk of size 0 is passed by its ten byte
  // header, so the records on both sides of it count, and a record of unknown version is skipped
  // by its size.
  const struct {
    const char* name;
    std::string bytes;
    HRESULT hr;
    size_t streams;
    size_t indexEntries;
  } cases[] = {
      {"empty file", "", S_OK, 0, 0},
      {"not RealMedia", "RIFF" + std::string(20, '\0'), E_FAIL, 0, 0},
      {"RealAudio only", std::string(".ra\xfd", 4) + std::string(20, '\0'), E_FAIL, 0, 0},
      {"RealAudio chunk inside", head + Chunk(std::string(".ra\xfd", 4), ""), E_FAIL, 0, 0},
      {"truncated header chunk", (head + video).substr(0, head.size() + 30), S_OK, 0, 0},
      {"type-specific beyond its chunk", head + longTypeSpecific, E_FAIL, 0, 0},
      {"index count beyond its chunk", head + video + Index(0, 0xFFFFFFF, IndexEntry(7, 0, 0)), S_OK, 1, 1},
      {"index cut short", head + video + Index(0, 3, IndexEntry(7, 0, 0)).substr(0, 30), S_OK, 1, 0},
      {"chunk of size 0", head + video + "XXXX" + Be32(0) + Be16(0) + video, S_OK, 2, 0},
      {"unknown chunk version", head + Chunk("MDPR", "whatever", 1) + video, S_OK, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenedRm rm = OpenRmBytes(c.bytes);
    EXPECT_EQ(c.hr, rm.hr);
    // A refused file is held to its result alone; what the reader gathered before it gave up is
    // not compared.
    if (FAILED(c.hr)) continue;
    EXPECT_EQ(c.streams, rm.file->m_streams.size());
    EXPECT_EQ(c.indexEntries, rm.file->m_index.size());
  }
}

TEST(RmFile, FilesOfManyStreamRecordsOpenInTimeLinearInTheirSize) {
  // 30,000 stream records, and behind them what each record used to be walked for: 60,000 index
  // chunks (the master stream looked for in every one), or 20,000 key packets of streams without a
  // record (each looked for among the RealVideo 4 records waiting for their frame size). 3 to 4 MB.
  std::string events, videos;
  for (int i = 0; i < 30000; ++i) {
    events += MediaProperties(i, "", "application/x-pn-realevent", "");
    videos += MediaProperties(i, "", kVideoMime, RealVideoHeader("RV40", 176, 144));
  }
  std::string indexes;
  for (int i = 0; i < 60000; ++i) indexes += Index(1, 1, IndexEntry(0, 0, 0));
  std::vector<std::string> packets;
  // The stream numbers run from 40000 to 49999, above the records' 0 to 29999, so no lookup finds
  // a match and any search through the records would run its full length. They still fit in 16
  // bits.
  for (int i = 0; i < 20000; ++i) packets.push_back(Packet(40000 + i % 10000, i, 2, "ab"));
  const struct {
    const char* what;
    std::string bytes;
    int master;
  } cases[] = {
      {"event records and index chunks", FileHeader() + Properties(1000) + events + indexes, -1},
      {"RealVideo 4 records and key packets", FileHeader() + Properties(1000) + videos + Data(packets), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto begin = std::chrono::steady_clock::now();
    OpenedRm rm = OpenRmBytes(c.bytes);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // The time is printed next to the size, so that a run can be compared with others; the checks
    // below are on the result, not on the time.
    printf("%s: %.1f MB, %zu records kept, %.3f s\n", c.what, c.bytes.size() / 1e6, rm.file->m_streams.size(),
           seconds);
    ASSERT_EQ(S_OK, rm.hr);
    // Both files have 30,000 records, far more than the reader keeps, so the number kept must be
    // exactly its limit.
    EXPECT_EQ(CRmFileReader::kMaxStreams, rm.file->m_streams.size());
    EXPECT_EQ(c.master, rm.file->MasterStream());
  }
}

}  // namespace
