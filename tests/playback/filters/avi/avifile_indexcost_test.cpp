// What an OpenDML index costs to read: each standard index chunk is read once, whatever the super
// index lists, and a super index that lists a chunk twice or chunks that overlap is refused. The
// bytes asked of the reader are counted by the parser itself.
#include "playback/filters/avi/avifile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "playback/filters/avi/avisplitter.h"
#include "tests/playback/filters/avi/avitest_support.h"
#include "tests/playback/filters/avi/syntheticavi.h"
#include "tests/playback/filters/avi/indexedavi.h"

namespace {

using namespace riff;

struct TimedOpen {
  OpenedAvi opened;
  double seconds;
};

TimedOpen OpenTimed(const std::string& bytes, const char* what) {
  const auto begin = std::chrono::steady_clock::now();
  TimedOpen timed = {OpenAviBytes(bytes), 0};
  timed.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  printf("%s: %.1f MB file, %.1f MB read, %.3f s\n", what, bytes.size() / 1e6,
         timed.opened.file->BytesRead() / 1e6, timed.seconds);
  return timed;
}

TEST(AviFileIndexCost, OneLargePieceListedManyTimesIsReadOnceAtMost) {
  // 100,000 entries of the super index over one 8 MB index chunk: a 9.6 MB file.
  IndexedAvi avi;
  avi.AddIndexChunk(8 * 1024 * 1024, 1);
  avi.pieces.assign(100000, {0, 8 * 1024 * 1024});
  const std::string bytes = avi.Build();
  TimedOpen timed = OpenTimed(bytes, "one 8 MB piece listed 100,000 times");
  EXPECT_EQ(S_OK, timed.opened.hr);  // the file opens, without an index
  EXPECT_TRUE(timed.opened.file->m_strms[0]->m_cs.empty());
  EXPECT_LE(timed.opened.file->BytesRead(), bytes.size() + 64 * 1024);
  EXPECT_LT(timed.seconds, 15.0);
}

TEST(AviFileIndexCost, ManySmallPiecesInReverseOrderAreEachReadOnce) {
  // 50,000 one-entry index chunks, listed from the last to the first: the index is built in the
  // super index's order, and no piece is read twice or through a window of its own.
  const DWORD kPieces = 50000, kPieceSize = 8 + 32 + 8;
  IndexedAvi avi;
  for (DWORD i = 0; i < kPieces; ++i) avi.AddIndexChunk(kPieceSize, 1);
  for (DWORD i = kPieces; i-- > 0;) avi.pieces.push_back({UINT64(i) * kPieceSize, kPieceSize});
  const std::string bytes = avi.Build();
  TimedOpen timed = OpenTimed(bytes, "50,000 small pieces in reverse order");
  ASSERT_EQ(S_OK, timed.opened.hr);
  const auto& chunks = timed.opened.file->m_strms[0]->m_cs;
  ASSERT_EQ(kPieces, chunks.size());
  const UINT64 videoChunk = timed.opened.file->m_movis[0] + 12;  // every entry names the one video chunk
  for (size_t i = 0; i < chunks.size(); ++i) {
    ASSERT_EQ(videoChunk, chunks[i].m_filepos);
    ASSERT_EQ(16u * i, chunks[i].Total());
  }
  EXPECT_LE(timed.opened.file->BytesRead(), bytes.size() + 64 * 1024);
  EXPECT_LT(timed.seconds, 15.0);
}

// Each entry stands for a chunk with an 8-byte header of its own: 4,096 entries in a file of 33 KB
// list chunks that the file has no room for.
TEST(AviFileIndexCost, PiecesFullerThanTheFileHasRoomForLeaveTheIndexEmpty) {
  const DWORD kEntries = 4096, kSize = 40 + 8 * kEntries;
  IndexedAvi avi;
  avi.AddIndexChunk(kSize, kEntries);
  avi.pieces = {{0, kSize}};
  OpenedAvi opened = OpenAviBytes(avi.Build());
  ASSERT_EQ(S_OK, opened.hr);
  EXPECT_TRUE(opened.file->m_strms[0]->m_cs.empty());
}

TEST(AviFileIndexCost, PiecesListedTwiceOrOverlappingLeaveTheIndexEmpty) {
  struct Case {
    const char* what;
    std::vector<IndexedAvi::Piece> pieces;
    size_t chunks;
  } const cases[] = {
      {"two pieces apart", {{0, 48}, {48, 48}}, 2},
      {"the same piece twice", {{0, 48}, {0, 48}}, 0},
      {"a piece that reaches into the next", {{0, 56}, {48, 48}}, 0},
      {"a piece inside another", {{0, 96}, {48, 48}}, 0},
      {"a piece past the end of the file", {{0, 48}, {48, 0x100000}}, 0},
      {"a piece shorter than its header", {{0, 48}, {48, 16}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IndexedAvi avi;
    avi.AddIndexChunk(48, 1);
    avi.AddIndexChunk(48, 1);
    avi.pieces = c.pieces;
    OpenedAvi opened = OpenAviBytes(avi.Build());
    ASSERT_EQ(S_OK, opened.hr);
    EXPECT_EQ(c.chunks, opened.file->m_strms[0]->m_cs.size());
  }
}

// Each stream record of 76 bytes is a video stream with a pin of its own; data chunks name their
// stream in two digits, so only the first 100 can carry data.
TEST(AviFileIndexCost, StreamRecordsPastAHundredAreIgnored) {
  const int kRecords = 50000;
  std::string hdrl = Chunk("avih", std::string(56, '\0'));  // streams 0: the records say
  const std::string strh = "vids" + std::string(52, '\0');
  for (int i = 0; i < kRecords; ++i) hdrl += List("LIST", "strl", Chunk("strh", strh));
  const std::string body = "AVI " + List("LIST", "hdrl", hdrl) + List("LIST", "movi", Chunk("00dc", "frame"));
  const std::string bytes = "RIFF" + Dw(static_cast<DWORD>(body.size())) + body;

  const auto begin = std::chrono::steady_clock::now();
  HRESULT hr = S_OK;
  auto* splitter = new CAviSplitterFilter(nullptr, &hr);
  CComPtr<IBaseFilter> pSplitter(static_cast<IBaseFilter*>(splitter));
  IAsyncReader* reader = new MemoryAsyncReader(bytes);
  EXPECT_EQ(S_OK, splitter->CreateStreamPins(reader));
  reader->Release();
  const int pins = splitter->GetPinCount();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  printf("%d stream records: %.1f MB file, %d pins, %.3f s\n", kRecords, bytes.size() / 1e6, pins, seconds);
  EXPECT_EQ(static_cast<int>(CAviFile::kMaxStreams) + 1, pins);  // and the input pin
  // A header that names more streams than the file's records is refused as before.
  std::string named = bytes;
  named.replace(named.find("avih") + 8 + 24, 4, Dw(kRecords + 1));
  OpenedAvi opened = OpenAviBytes(named);
  EXPECT_EQ(E_FAIL, opened.hr);
}

}  // namespace
