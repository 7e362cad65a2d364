// The sub-chunks of one FLIC frame decoded onto an 8-bit canvas and its 256-entry palette: the
// palettes (4, 11), the byte and word deltas (12, 7), black (13), the byte run (15) and the
// uncompressed picture (16). Every write is clipped to its row and the canvas; a frame's bytes
// that run short end its decoding with the canvas as far as it got.
#pragma once

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstddef>

// What decoding changed, for a caller that keeps the canvas converted: the box of the pixels
// written (empty while first > last) and whether a palette entry was set.
struct FlicChanges {
  int firstRow = INT_MAX, lastRow = -1;
  int firstColumn = INT_MAX, lastColumn = -1;
  bool bPalette = false;
  void Add(int x, int y, int count) {
    firstRow = std::min(firstRow, y);
    lastRow = std::max(lastRow, y);
    firstColumn = std::min(firstColumn, x);
    lastColumn = std::max(lastColumn, x + count - 1);
  }
};

struct FlicCanvas {
  BYTE* pPixels;                    // width x height palette indexes, rows of width bytes, top row first
  int width;                        // > 0
  int height;                       // > 0
  DWORD* pPalette;                  // 256 entries 0x00RRGGBB
  FlicChanges* pChanges = nullptr;  // told of every write when not null
};

// What a frame holds that lets it be shown without the frames before it.
struct FlicFrameShape {
  bool bFullPalette = false;  // a palette sub-chunk set all 256 entries
  bool bFullPicture = false;  // a black, byte-run or uncompressed sub-chunk
  int nSubChunks = 0;         // the sub-chunk headers found in the bytes
  bool IsKey() const { return bFullPalette && bFullPicture; }
};

// One sub-chunk's part in a frame's shape, from its type and, for a palette, its content alone:
// a frame is classified from its sub-chunk headers and palettes without reading its pictures.
bool IsFlicPaletteType(WORD type);
void AddFlicSubChunkToShape(WORD type, const BYTE* pContent, size_t cbContent, FlicFrameShape& shape);
// p, cb: the frame's bytes after its 16-byte chunk header; nSubChunks: the count it announces.
FlicFrameShape DecodeFlicFrame(const BYTE* p, size_t cb, int nSubChunks, const FlicCanvas& canvas);
