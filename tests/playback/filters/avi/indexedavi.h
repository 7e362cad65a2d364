// One-stream OpenDML files whose super index lists pieces of standard index chunks the test lays
// out: apart, repeated, overlapping, nested, past the end, or fuller than the file has room for.
#pragma once

#include <string>
#include <vector>

#include "tests/playback/filters/avi/syntheticavi.h"

// A one-stream OpenDML file: one video chunk, then the standard index chunks the test gives, and
// a super index listing pieces of them (offsets counted from the first index chunk).
class IndexedAvi {
public:
  struct Piece {
    UINT64 offset;
    DWORD size;
  };

  // An index chunk of `size` bytes in all whose first `entries` entries point at the video chunk.
  void AddIndexChunk(DWORD size, DWORD entries) { m_ixChunks.push_back({size, entries}); }
  std::vector<Piece> pieces;

  std::string Build() const {
    const std::string sizing = Header(0);
    const UINT64 moviPos = 12 + sizing.size();
    const UINT64 firstIx = moviPos + 12 + kVideoChunk.size();
    std::string data = kVideoChunk;
    for (const IxChunk& ix : m_ixChunks) data += IndexChunk(ix, moviPos);
    std::string body = "AVI " + Header(firstIx) + riff::List("LIST", "movi", data);
    return "RIFF" + riff::Dw(static_cast<DWORD>(body.size())) + body;
  }

private:
  struct IxChunk {
    DWORD size;
    DWORD entries;
  };
  const std::string kVideoChunk = riff::Chunk("00dc", std::string(16, 'v'));

  std::string Header(UINT64 firstIx) const {
    std::string avih = riff::Dw(40000) + riff::Dw(0) + riff::Dw(0) + riff::Dw(0x10) + riff::Dw(1) + riff::Dw(0) +
                       riff::Dw(1) + riff::Dw(0) + riff::Dw(160) + riff::Dw(120) + std::string(16, '\0');
    std::string strh = std::string("vids") + std::string(4, '\0') + riff::Dw(0) + riff::W(0) + riff::W(0) +
                       riff::Dw(0) + riff::Dw(1) + riff::Dw(25) + riff::Dw(0) + riff::Dw(1) + riff::Dw(0) +
                       riff::Dw(0) + riff::Dw(0) + std::string(8, '\0');
    std::string indx = riff::W(4) + std::string(1, '\0') + std::string(1, '\0') +
                       riff::Dw(static_cast<DWORD>(pieces.size())) + std::string("00dc") + std::string(12, '\0');
    for (const Piece& piece : pieces) indx += riff::Qw(firstIx + piece.offset) + riff::Dw(piece.size) + riff::Dw(1);
    std::string strl =
        riff::Chunk("strh", strh) + riff::Chunk("strf", riff::BitmapInfo(16, 16, 24, 0)) + riff::Chunk("indx", indx);
    return riff::List("LIST", "hdrl", riff::Chunk("avih", avih) + riff::List("LIST", "strl", strl));
  }

  // The video chunk's payload starts 8 bytes into "movi"'s data, after its type and its header.
  static std::string IndexChunk(const IxChunk& ix, UINT64 moviPos) {
    std::string entries;
    for (DWORD i = 0; i < ix.entries; ++i) entries += riff::Dw(12 + 8) + riff::Dw(16);
    std::string body = riff::W(2) + std::string(1, '\0') + std::string(1, '\1') + riff::Dw(ix.entries) +
                       std::string("00dc") + riff::Qw(moviPos) + riff::Dw(0) + entries;
    body.resize(ix.size - 8, '\0');
    return riff::Chunk("ix00", body);
  }

  std::vector<IxChunk> m_ixChunks;
};
