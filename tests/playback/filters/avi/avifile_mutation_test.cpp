// The parser over many thousand damaged files made from the fixtures: bit flips, truncations,
// huge sizes written over chunk sizes, and nests of lists. No file may crash or hang it, and no
// single allocation may be larger than the file it reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "playback/filters/avi/avifile.h"
#include "tests/playback/filters/avi/avitest_support.h"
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

std::string Mutate(const std::string& seed, const std::vector<size_t>& headers, std::mt19937& random) {
  std::string bytes = seed;
  auto pick = [&](size_t n) { return mutation::Pick(random, n); };
  switch (pick(5)) {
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
    seeds.push_back(ReadWholeFile(CorpusPath(name)));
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
  const int kRuns = 10000;
  int withChunks = 0;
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
  EXPECT_EQ(kRuns, report.opened + report.refused);
  EXPECT_GT(report.opened, 0);
  EXPECT_GT(report.refused, 0);
}

}  // namespace
