// CFlicAnimation: a FLIC file (FLI, magic 0xAF11, or FLC, 0xAF12; 8-bit pictures), its frames
// indexed once, and the canvas and palette that the frames are decoded onto on demand. Showing a
// frame decodes forward from the frame shown, or from the last key frame before it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "dshowbase/dshowdecls.h"
#include "playback/filters/flic/flicdecoder.h"
#include "playback/filters/support/readonlyfile.h"

class CFlicAnimation {
public:
  // Frames past this are not indexed; canvases past this many pixels are refused.
  static const int kMaxFrames = 1 << 20;
  static const ULONGLONG kMaxPixels = 4096ULL * 4096;

  // E_FAIL for a file that is not a FLIC animation with a frame, E_OUTOFMEMORY for its canvas.
  HRESULT Open(LPCWSTR pszFileName);

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  int FrameCount() const { return static_cast<int>(m_frames.size()); }
  REFERENCE_TIME FrameDuration() const { return m_rtFrame; }
  bool IsKeyFrame(int nFrame) const { return m_frames[nFrame].bKey; }
  // The frames decoded since Open.
  int FramesDecoded() const { return m_nDecoded; }

  // Brings the canvas and its RGB32 picture to frame nFrame, clamped to the frames there are. A
  // catch-up over many frames asks stopRequested before each one and gives up when it answers
  // true (false is returned); the canvas then shows the last frame decoded, from which the next
  // call goes on.
  bool ShowFrame(int nFrame, const std::function<bool()>& stopRequested = {});
  // Rows of RGB32 pixels through the palette: min(width, cbRow / 4) pixels in each of
  // min(height, nRows) rows, top row first or, with bBottomUp, last; rows beyond the canvas are
  // black. pOut must hold nRows x cbRow bytes.
  void CopyRgb32(BYTE* pOut, long cbRow, int nRows, bool bBottomUp) const;


private:
  struct Frame {
    ULONGLONG position;  // of the frame's first sub-chunk
    DWORD cbContent;     // its bytes after the chunk header, as far as the file holds them
    WORD nSubChunks;
    bool bKey;
  };

  struct ChunkHeader {
    DWORD size;
    WORD type;
    WORD nSubChunks;
  };

  bool ReadHeader();
  // True only when all cb bytes came; served from the index's window of the file.
  bool ReadForIndex(ULONGLONG position, BYTE* p, DWORD cb);
  bool ReadChunkHeader(ULONGLONG position, ChunkHeader& header);
  ULONGLONG FirstFramePosition();
  void IndexFrames(ULONGLONG position);
  FlicFrameShape InspectFrame(ULONGLONG content, DWORD cbContent, int nSubChunks);
  ULONGLONG MaxFrameBytes() const;
  void Reset();
  void DecodeFrame(int nFrame);
  // Converts the pixels the frames since the last call changed, all of them after a palette.
  void ConvertChanges();

  CReadOnlyFile m_file;
  int m_width = 0, m_height = 0;
  REFERENCE_TIME m_rtFrame = 0;
  std::vector<Frame> m_frames;
  std::vector<BYTE> m_frameBytes;
  std::vector<BYTE> m_window;  // the file from m_windowPosition on, while the frames are indexed
  ULONGLONG m_windowPosition = 0;
  std::unique_ptr<BYTE[]> m_canvas;
  DWORD m_palette[256] = {};
  // The canvas through the palette, kept: a delta frame changes a small part of it, and each copy
  // would otherwise look every pixel up again.
  std::unique_ptr<DWORD[]> m_rgb;
  FlicChanges m_changes;
  int m_nShown = -1;
  int m_nDecoded = 0;
};
