// The parser over many thousand damaged files made from the fixtures: bit flips, truncations,
// huge sizes written over chunk sizes, nests of lists, and OpenDML indexes whose pieces repeat,
// overlap, nest or hold more entries than the file has room for. No file may crash or hang it, no
// single allocation may be larger than the file it reads, and no index may list more chunks than
// the file could hold (each takes 16 bytes of it: an index entry and a chunk header, or an
// "idx1" entry).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "playback/filters/avi/avifile.h"
#include "tests/playback/filters/avi/avitest_support.h"
#include "tests/playback/filters/avi/indexedavi.h"
#include "tests/playback/filters/avi/syntheticavi.h"
#include "tests/support/mutationdriver.h"

namespace {

// Positions of every RIFF chunk header reachable by walking the lists, for targeted damage.
std::vector<size_t> ChunkHeaders(const std::string& bytes) {
  std::vector<size_t> headers;
  std::vector<std::pair<size_t, size_t>> spans = {{12, bytes.size()}};
  while (!spans.empty() && headers.size() < 4096) {
    auto span = spans.back();
    spans.pop_back();
    for (size_t pos = span.first; pos + 8 <= span.second && headers.size() < 4096;) {
      DWORD size;
      memcpy(&size, &bytes[pos + 4], 4);
      headers.push_back(pos);
      if (bytes.compare(pos, 4, "LIST") == 0 && bytes.compare(pos + 8, 4, "movi") != 0)
        spans.push_back({pos + 12, std::min<size_t>(pos + 8 + size, bytes.size())});
      pos += 8 + static_cast<size_t>(size) + (size & 1);
    }
  }
  return headers;
}

// A super index over standard index chunks of one entry each (48 bytes), or full ones, laid out
// as no writer would; now and then a few bits flipped on top.
std::string IndexPieces(std::mt19937& random) {
  auto pick = [&](size_t n) { return mutation::Pick(random, n); };
  const DWORD kPiece = 48;
  IndexedAvi avi;
  const size_t n = 2 + pick(30);
  switch (pick(5)) {
    case 0:  // one piece listed again and again
      avi.AddIndexChunk(kPiece, 1);
      avi.pieces.assign(2 + pick(4095), {0, kPiece});
      break;
    case 1:  // pieces that reach into the next
      for (size_t i = 0; i < n; ++i) {
        avi.AddIndexChunk(kPiece, 1);
        avi.pieces.push_back({i * kPiece, static_cast<DWORD>(kPiece + (i + 1 < n ? 1 + pick(kPiece) : 0))});
      }
      break;
    case 2:  // a piece that holds others, listed with them
      for (size_t i = 0; i < n; ++i) {
        avi.AddIndexChunk(kPiece, 1);
        avi.pieces.push_back({i * kPiece, kPiece});
      }
      avi.pieces.insert(avi.pieces.begin() + pick(n), IndexedAvi::Piece{0, static_cast<DWORD>(n * kPiece)});
      break;
    case 3: {  // pieces apart, full of entries: more than the file has chunks for
      UINT64 offset = 0;
      for (size_t i = 1 + pick(4); i > 0; --i) {
        const DWORD entries = static_cast<DWORD>(128 + pick(2048)), size = 40 + 8 * entries;
        avi.AddIndexChunk(size, entries);
        avi.pieces.push_back({offset, size});
        offset += size;
      }
      break;
    }
    default:  // pieces apart, in any order: a good index
      for (size_t i = 0; i < n; ++i) {
        avi.AddIndexChunk(kPiece, 1);
        avi.pieces.push_back({i * kPiece, kPiece});
      }
      std::shuffle(avi.pieces.begin(), avi.pieces.end(), random);
      break;
  }
  std::string bytes = avi.Build();
  if (pick(4) == 0) mutation::FlipBits(bytes, 1 + pick(4), random);
  return bytes;
}

std::string Mutate(const std::string& seed, const std::vector<size_t>& headers, std::mt19937& random) {
  std::string bytes = seed;
  auto pick = [&](size_t n) { return mutation::Pick(random, n); };
  switch (pick(6)) {
    case 0:  // bit flips anywhere
      for (size_t i = 1 + pick(16); i > 0; --i) bytes[pick(bytes.size())] ^= static_cast<char>(1 << pick(8));
      break;
    case 1:  // bit flips in the headers, where the structure lives
      for (size_t i = 1 + pick(8); i > 0; --i) {
        size_t at = headers[pick(headers.size())] + pick(16);
        if (at < bytes.size()) bytes[at] ^= static_cast<char>(1 << pick(8));
      }
      break;
    case 2:  // truncation
      bytes.resize(pick(bytes.size()));
      break;
    case 3: {  // a huge or off-by-some size over a chunk's size field
      static const DWORD sizes[] = {0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF8, 0x10000, 0, 1, 7};
      size_t at = headers[pick(headers.size())] + 4;
      DWORD size = sizes[pick(8)];
      if (at + 4 <= bytes.size()) bytes.replace(at, 4, riff::Dw(size));
      // ... and now and then over an index's count or offset fields too
      if (pick(2) && at + 20 <= bytes.size()) bytes.replace(at + 8 + 4 * pick(3), 4, riff::Dw(sizes[pick(8)]));
      break;
    }
    case 4:  // OpenDML index pieces laid out by hand
      return IndexPieces(random);
    default: {  // a deep nest of lists inserted before a chunk
      std::string nest;
      size_t depth = 50 + pick(5000);
      for (size_t i = 0; i < depth; ++i) nest += "LIST" + riff::Dw(static_cast<DWORD>(12 * (depth - i))) + "nest";
      bytes.insert(headers[pick(headers.size())], nest);
      break;
    }
  }
  return bytes;
}

TEST(AviFileMutation, TenThousandDamagedFiles) {
  // Small seeds, so that ten thousand runs take seconds: the real files of the corpus, and files
  // built here with each kind of index.
  std::vector<std::string> seeds;
  for (const char* name : {"fq\\pcm.avi", "fq\\mp3.avi", "fq\\avc.avi", "hachoir\\smallville.s03e02.avi"}) {
    seeds.push_back(FileBytes(CorpusPath(name)));
  }
  for (SyntheticAvi::Index index : {SyntheticAvi::kOpenDml, SyntheticAvi::kIdx1Absolute, SyntheticAvi::kNoIndex}) {
    SyntheticAvi avi;
    avi.index = index;
    SyntheticAvi::Stream video, audio;
    video.type = "vids";
    video.strf = riff::BitmapInfo(16, 16, 24, 0);
    video.name = "Camera";
    audio.type = "auds";
    audio.scale = 4;
    audio.rate = 176400;
    audio.strf = riff::WaveFormat(1, 2, 44100, 4, 16);
    avi.AddStream(video);
    avi.AddStream(audio);
    for (int i = 0; i < 40; ++i) {
      avi.AddChunk(0, "dc", std::string(20 + i, 'v'), i % 8 == 0);
      avi.AddChunk(1, "wb", std::string(16, 'a'));
    }
    avi.AddInfo("INAM", "Title");
    seeds.push_back(avi.Build());
  }
  for (const std::string& seed : seeds) ASSERT_GT(seed.size(), 1000u);

  std::vector<std::vector<size_t>> headers;
  for (const std::string& seed : seeds) headers.push_back(ChunkHeaders(seed));
  const int kRuns = mutation::Runs(10000);
  int withChunks = 0, overListed = 0;
  mutation::Report report = mutation::Run(
      seeds, kRuns, 20240611,
      [&](const std::string& seed, size_t n, std::mt19937& random) { return Mutate(seed, headers[n], random); },
      [&](const BYTE* data, size_t size) {
        OpenedAvi avi;
        {
          allocation_watch::Unwatched copying;
          avi.reader = new MemoryAsyncReader(std::string(reinterpret_cast<const char*>(data), size));
        }
        avi.file = std::make_unique<CAviFile>(avi.reader, avi.hr);
        avi.reader->Release();
        REFERENCE_TIME total = avi.file->GetTotalTime();
        size_t chunks = 0;
        for (const auto& strm : avi.file->m_strms) chunks += strm->m_cs.size();
        if (chunks > size / 16 && overListed++ == 0) ADD_FAILURE() << chunks << " chunks listed in " << size << " bytes";
        for (const auto& strm : avi.file->m_strms) {
          for (REFERENCE_TIME t : {REFERENCE_TIME(0), total / 2, total, REFERENCE_TIME(-1)}) {
            int k = strm->KeyChunkAtTime(t);
            EXPECT_LT(k, static_cast<int>(strm->m_cs.size()) + (strm->m_cs.empty() ? 1 : 0));
            strm->TimeOfChunk(static_cast<INT64>(strm->m_cs.size()), strm->m_totalsize);
          }
          withChunks += !strm->m_cs.empty();
        }
        return avi.hr == S_OK;
      });
  report.Print("files");
  printf("[ mutation ] %d streams with chunks\n", withChunks);
  EXPECT_EQ(0, overListed) << "files whose index lists more chunks than they could hold";
  EXPECT_GT(withChunks, 0) << "no damaged file kept an index";
  EXPECT_GT(report.opened, 0);
  EXPECT_GT(report.refused, 0);
}

}  // namespace
