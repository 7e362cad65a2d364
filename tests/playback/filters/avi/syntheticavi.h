// AVI files put together byte by byte for the parser's tests: streams, data chunks in a chosen
// order, and an "idx1" (relative or absolute), OpenDML indexes, both or none.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace riff {

// The value's bytes are copied as they lie in memory. Windows is little-endian, which is the byte
// order RIFF wants, so no swapping is needed.
inline std::string Dw(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
inline std::string W(WORD v) { return std::string(reinterpret_cast<const char*>(&v), 2); }
inline std::string Qw(UINT64 v) { return std::string(reinterpret_cast<const char*>(&v), 8); }

// The size field counts the body alone, while an odd body gets a zero byte after it so that the
// next chunk starts on an even offset. A body of 3 bytes says 3 and takes 12 in the file.
inline std::string Chunk(const std::string& id, const std::string& body) {
  std::string bytes = id + Dw(static_cast<DWORD>(body.size())) + body;
  if (body.size() & 1) bytes += '\0';
  return bytes;
}
// The size includes the 4 bytes of the list's type. No padding is added, because a body made of
// Chunk and List results is already even.
inline std::string List(const std::string& listId, const std::string& type, const std::string& body) {
  return listId + Dw(static_cast<DWORD>(body.size() + 4)) + type + body;
}

// Gives 18 bytes with the trailing extra-size word, which is zero, or the bare 16 bytes without
// it.
inline std::string WaveFormat(WORD tag, WORD channels, DWORD rate, WORD align, WORD bits,
                              bool withExtraSize = true) {
  std::string wf = W(tag) + W(channels) + Dw(rate) + Dw(rate * align) + W(align) + W(bits);
  return withExtraSize ? wf + W(0) : wf;
}
inline std::string BitmapInfo(LONG width, LONG height, WORD bits, DWORD compression) {
  return Dw(40) + Dw(width) + Dw(height) + W(1) + W(bits) + Dw(compression) +
         Dw(width * height * bits / 8) + Dw(0) + Dw(0) + Dw(0) + Dw(0);
}

}  // namespace riff

class SyntheticAvi {
 public:
  enum Index { kNoIndex, kIdx1Relative, kIdx1Absolute, kOpenDml };

  struct Stream {
    std::string type;  // "vids", "auds", "txts"
    std::string handler = std::string(4, '\0');
    DWORD scale = 1, rate = 25;
    DWORD suggestedBuffer = 0;
    std::string strf;
    std::string name;
    bool bEmptyNameChunk = false;  // a "strn" of no bytes where there is no name
  };

  // The number returned is the one to pass to AddChunk; streams count from 0 in the order they are
  // added.
  int AddStream(const Stream& stream) {
    m_streams.push_back(stream);
    return static_cast<int>(m_streams.size()) - 1;
  }
  // suffix: "db", "dc", "wb", ...
  void AddChunk(int stream, const std::string& suffix, const std::string& payload, bool key = true) {
    // The stream number isn't checked against the streams added. A chunk of an unknown stream
    // still lands in "movi" and "idx1", but no stream header counts it and no OpenDML index lists
    // it.
    m_chunks.push_back({stream, suffix, payload, key});
  }
  void AddInfo(const std::string& tag, const std::string& text) { m_info.push_back({tag, text}); }

  DWORD flags = 0x10;         // AVIF_HASINDEX
  // Any value other than ~0, zero included, is written as it stands, so the main header can
  // disagree with the stream lists that follow.
  DWORD avihStreams = ~0u;    // ~0: the number of streams
  DWORD totalFrames = 0;
  DWORD usPerFrame = 40000;
  Index index = kIdx1Relative;

  std::string Build() const {
    // Positions of the chunks inside "movi" depend on the header's size, which holds the OpenDML
    // super indexes, whose entries point at the index chunks after the data: two passes.
    std::string header = Header(std::vector<UINT64>(m_streams.size(), 0), std::vector<DWORD>(m_streams.size(), 0));
    std::vector<UINT64> ixPos;
    std::vector<DWORD> ixSize;
    // The 12 bytes ahead of the header are "RIFF", the size and "AVI ". The positions hold for the
    // final file because an "indx" has the same length whatever its values, so the second header
    // is as long as the first.
    std::string movi = Movi(12 + header.size(), ixPos, ixSize);
    header = Header(ixPos, ixSize);
    std::string body = "AVI " + header + movi;
    // Must come after Movi, which fills the m_positions that Idx1 reads.
    if (index == kIdx1Relative || index == kIdx1Absolute) body += Idx1(12 + header.size());
    return "RIFF" + riff::Dw(static_cast<DWORD>(body.size())) + body;
  }

 private:
  struct DataChunk {
    int stream;
    std::string suffix;
    std::string payload;
    bool key;
  };

  // Stream 1 with suffix "wb" gives "01wb". The buffer has room for two digits and the terminator,
  // so stream numbers must stay within 0 to 99.
  std::string ChunkId(const DataChunk& c) const {
    char digits[3];
    wsprintfA(digits, "%02d", c.stream);
    return std::string(digits, 2) + c.suffix;
  }

  // ixPos and ixSize are read only for kOpenDml and then need one element per stream. For the
  // other index kinds Movi leaves them empty, and the second pass passes them on unread.
  std::string Header(const std::vector<UINT64>& ixPos, const std::vector<DWORD>& ixSize) const {
    using namespace riff;
    std::string avih = Dw(usPerFrame) + Dw(0) + Dw(0) + Dw(flags) + Dw(totalFrames) + Dw(0) +
                       Dw(avihStreams == ~0u ? static_cast<DWORD>(m_streams.size()) : avihStreams) +
                       Dw(0) + Dw(160) + Dw(120) + std::string(16, '\0');
    std::string hdrl = Chunk("avih", avih);
    for (size_t n = 0; n < m_streams.size(); ++n) {
      const Stream& s = m_streams[n];
      DWORD length = 0;
      // The stream length is a count of data chunks, for audio too: three "wb" chunks give 3,
      // however many samples they hold.
      for (const DataChunk& c : m_chunks) length += c.stream == static_cast<int>(n);
      std::string strh = s.type + s.handler + Dw(0) + W(0) + W(0) + Dw(0) + Dw(s.scale) + Dw(s.rate) +
                         Dw(0) + Dw(length) + Dw(s.suggestedBuffer) + Dw(0) + Dw(0) + std::string(8, '\0');
      std::string strl = Chunk("strh", strh) + Chunk("strf", s.strf);
      if (!s.name.empty()) strl += Chunk("strn", s.name + '\0');
      if (s.name.empty() && s.bEmptyNameChunk) strl += Chunk("strn", "");
      if (index == kOpenDml) {
        // A super index with a single entry: 4 DWORDs per entry, type 0 (an index of indexes),
        // then the position, size and duration of this stream's "ix" chunk. The duration is again
        // the chunk count.
        std::string indx = W(4) + std::string(1, '\0') + std::string(1, '\0') + Dw(1) + Dw(0) +
                           std::string(12, '\0') + Qw(ixPos[n]) + Dw(ixSize[n]) + Dw(length);
        strl += Chunk("indx", indx);
      }
      hdrl += List("LIST", "strl", strl);
    }
    std::string bytes = List("LIST", "hdrl", hdrl);
    if (!m_info.empty()) {
      std::string info;
      for (const auto& tag : m_info) info += Chunk(tag.first, tag.second + '\0');
      bytes += List("LIST", "INFO", info);
    }
    return bytes;
  }

  // The "movi" list starting at file position moviPos; with OpenDML the standard index chunks
  // follow the data inside it.
  std::string Movi(UINT64 moviPos, std::vector<UINT64>& ixPos, std::vector<DWORD>& ixSize) const {
    using namespace riff;
    std::string data;
    // Without this a second Build would append to the old positions, and the indexes would point
    // at those of the earlier layout.
    m_positions.clear();
    for (const DataChunk& c : m_chunks) {
      // The position is that of the chunk's header, past the list's own 12 bytes. With moviPos
      // 1000 the first chunk is at 1012 and, if its payload has 10 bytes, the second at 1030.
      m_positions.push_back(moviPos + 12 + data.size());
      data += Chunk(ChunkId(c), c.payload);
    }
    if (index == kOpenDml) {
      for (size_t n = 0; n < m_streams.size(); ++n) {
        std::string entries;
        DWORD count = 0;
        for (size_t i = 0; i < m_chunks.size(); ++i) {
          if (m_chunks[i].stream != static_cast<int>(n)) continue;
          // In a standard index the top bit of the size marks a chunk that is not a key frame: a
          // delta frame of 100 bytes is stored as 0x80000064.
          DWORD size = static_cast<DWORD>(m_chunks[i].payload.size()) | (m_chunks[i].key ? 0 : 0x80000000u);
          // Offsets count from the base written below, moviPos, and lead to the payload rather
          // than the header, hence the 8. The first chunk in "movi" gets 12 + 8 = 20.
          entries += Dw(static_cast<DWORD>(m_positions[i] + 8 - moviPos)) + Dw(size);
          ++count;
        }
        char id[5];
        wsprintfA(id, "ix%02d", static_cast<int>(n));
        // Two DWORDs per entry and type 1, an index of chunks. A stream without chunks still gets
        // one, with a count of 0, so ixPos and ixSize keep one element per stream.
        std::string ix = W(2) + std::string(1, '\0') + std::string(1, '\1') + Dw(count) + Dw(0) +
                         Qw(moviPos) + Dw(0) + entries;
        ixPos.push_back(moviPos + 12 + data.size());
        // The size given to the super index covers the 8-byte chunk header as well. The body is 24
        // bytes plus 8 per entry, so it is even and never padded.
        ixSize.push_back(static_cast<DWORD>(ix.size() + 8));
        data += Chunk(id, ix);
      }
    }
    return List("LIST", "movi", data);
  }

  std::string Idx1(UINT64 moviPos) const {
    using namespace riff;
    std::string entries;
    for (size_t i = 0; i < m_chunks.size(); ++i) {
      const DataChunk& c = m_chunks[i];
      // Relative offsets count from the "movi" type, 8 bytes into the list, so the first chunk has
      // offset 4. Both kinds lead to the chunk's header, unlike the OpenDML entries.
      UINT64 offset = index == kIdx1Absolute ? m_positions[i] : m_positions[i] - (moviPos + 8);
      entries += ChunkId(c) + Dw(c.key ? 0x10 : 0) + Dw(static_cast<DWORD>(offset)) +
                 Dw(static_cast<DWORD>(c.payload.size()));
    }
    return Chunk("idx1", entries);
  }

  std::vector<Stream> m_streams;
  std::vector<DataChunk> m_chunks;
  std::vector<std::pair<std::string, std::string>> m_info;
  // File positions of the data chunks, parallel to m_chunks. Mutable because the const Build has
  // Movi fill it and Idx1 read it.
  mutable std::vector<UINT64> m_positions;
};

inline SyntheticAvi::Stream VideoStream(DWORD scale = 1, DWORD rate = 25) {
  SyntheticAvi::Stream s;
  s.type = "vids";
  s.scale = scale;
  s.rate = rate;
  s.strf = riff::BitmapInfo(16, 16, 24, 0);
  return s;
}

// 16-bit stereo PCM at 44.1 kHz, its blocks `align` bytes long.
inline SyntheticAvi::Stream PcmStream(WORD align = 4) {
  SyntheticAvi::Stream s;
  s.type = "auds";
  // Rate over scale stays at 44100 blocks a second whatever the alignment: 176400 / 4 by default.
  s.scale = align;
  s.rate = 44100 * align;
  s.strf = riff::WaveFormat(1, 2, 44100, align, 16);
  return s;
}
