#include "playback/filters/flic/flicanimation.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "playback/filters/flic/flicdecoder.h"
#include "playback/filters/support/bytereader.h"

namespace {

const DWORD kHeaderSize = 128;
const DWORD kChunkHeaderSize = 16;
const DWORD kSubChunkHeaderSize = 6;
// More than a palette sub-chunk that sets all 256 entries holds: at most 256 packets, 2 + 256 x 2
// + 256 x 3 bytes.
const DWORD kMaxPaletteBytes = 4096;
const WORD kMagicFli = 0xAF11;
const WORD kMagicFlc = 0xAF12;
const WORD kPrefixChunk = 0xF100;
const WORD kFrameChunk = 0xF1FA;

// The index reads the headers between the pictures, a few bytes each, from a window of the file
// read ahead: under Wine every read is a system call or two, whatever its size.
const DWORD kIndexWindowBytes = 32 * 1024;

}  // namespace

bool CFlicAnimation::ReadForIndex(ULONGLONG position, BYTE* p, DWORD cb) {
  if (cb > kIndexWindowBytes) return m_file.ReadExactAt(position, p, cb);
  const bool held = position >= m_windowPosition && position - m_windowPosition <= m_window.size() &&
                    cb <= m_window.size() - (position - m_windowPosition);
  if (!held) {
    DWORD cbRead = 0;
    m_window.resize(kIndexWindowBytes);
    const HRESULT hr = m_file.ReadAt(position, m_window.data(), kIndexWindowBytes, cbRead);
    m_window.resize(SUCCEEDED(hr) ? cbRead : 0);
    m_windowPosition = position;
    if (cb > m_window.size()) return false;
  }
  std::memcpy(p, m_window.data() + (position - m_windowPosition), cb);
  return true;
}

bool CFlicAnimation::ReadChunkHeader(ULONGLONG position, ChunkHeader& header) {
  BYTE bytes[kChunkHeaderSize];
  if (!ReadForIndex(position, bytes, sizeof(bytes))) return false;
  header = {LoadLe<DWORD>(bytes), LoadLe<WORD>(bytes + 4), LoadLe<WORD>(bytes + 6)};
  return true;
}

HRESULT CFlicAnimation::Open(LPCWSTR pszFileName) {
  if (!m_file.Open(pszFileName) || !ReadHeader()) return E_FAIL;
  IndexFrames(FirstFramePosition());
  if (m_frames.empty()) return E_FAIL;
  const size_t nPixels = static_cast<size_t>(m_width) * m_height;
  m_canvas.reset(new (std::nothrow) BYTE[nPixels]);
  m_rgb.reset(new (std::nothrow) DWORD[nPixels]);
  if (m_canvas == nullptr || m_rgb == nullptr) return E_OUTOFMEMORY;
  Reset();
  return S_OK;
}

bool CFlicAnimation::ReadHeader() {
  BYTE header[kHeaderSize];
  if (!m_file.ReadExactAt(0, header, sizeof(header))) return false;
  const WORD magic = LoadLe<WORD>(header + 4);
  m_width = LoadLe<WORD>(header + 8);
  m_height = LoadLe<WORD>(header + 10);
  if ((magic != kMagicFli && magic != kMagicFlc) || LoadLe<WORD>(header + 12) != 8) return false;
  if (m_width == 0 || m_height == 0 || static_cast<ULONGLONG>(m_width) * m_height > kMaxPixels) return false;
  // FLI counts in 1/70 s, FLC in milliseconds.
  const REFERENCE_TIME speed = std::max<WORD>(LoadLe<WORD>(header + 16), 1);
  m_rtFrame = speed * 10000000 / (magic == kMagicFli ? 70 : 1000);
  return true;
}

ULONGLONG CFlicAnimation::FirstFramePosition() {
  ChunkHeader prefix;
  if (ReadChunkHeader(kHeaderSize, prefix) && prefix.type == kPrefixChunk && prefix.size >= kChunkHeaderSize)
    return kHeaderSize + static_cast<ULONGLONG>(prefix.size);
  return kHeaderSize;
}

void CFlicAnimation::IndexFrames(ULONGLONG position) {
  ChunkHeader chunk;
  while (FrameCount() < kMaxFrames && ReadChunkHeader(position, chunk) && chunk.type == kFrameChunk &&
         chunk.size >= kChunkHeaderSize) {
    const ULONGLONG content = position + kChunkHeaderSize;
    const DWORD cbContent = static_cast<DWORD>(
        std::min<ULONGLONG>({chunk.size - kChunkHeaderSize, m_file.Length() - content, MaxFrameBytes()}));
    const FlicFrameShape shape = InspectFrame(content, cbContent, chunk.nSubChunks);
    // A frame whose announced sub-chunks are not all there ends the animation.
    if (shape.nSubChunks < chunk.nSubChunks) break;
    // The first frame starts from a black canvas and palette, so it is always a key frame.
    m_frames.push_back({content, cbContent, chunk.nSubChunks, m_frames.empty() || shape.IsKey()});
    position += chunk.size;
  }
  m_frameBytes.clear();
  m_frameBytes.shrink_to_fit();
  m_window.clear();
  m_window.shrink_to_fit();
}

// The frame's shape from its sub-chunk headers and its palettes: the pictures are not read.
FlicFrameShape CFlicAnimation::InspectFrame(ULONGLONG content, DWORD cbContent, int nSubChunks) {
  FlicFrameShape shape;
  for (DWORD at = 0; shape.nSubChunks < nSubChunks && cbContent - at >= kSubChunkHeaderSize;) {
    BYTE header[kSubChunkHeaderSize];
    if (!ReadForIndex(content + at, header, sizeof(header))) break;
    const DWORD size = LoadLe<DWORD>(header);
    const WORD type = LoadLe<WORD>(header + 4);
    if (size < kSubChunkHeaderSize) break;
    const DWORD cbBody = std::min<DWORD>(size - kSubChunkHeaderSize, cbContent - at - kSubChunkHeaderSize);
    m_frameBytes.clear();
    if (IsFlicPaletteType(type)) {
      m_frameBytes.resize(std::min<DWORD>(cbBody, kMaxPaletteBytes));
      if (!ReadForIndex(content + at + kSubChunkHeaderSize, m_frameBytes.data(), DWORD(m_frameBytes.size()))) break;
    }
    AddFlicSubChunkToShape(type, m_frameBytes.data(), m_frameBytes.size(), shape);
    if (size > cbContent - at) break;
    at += size;
  }
  return shape;
}

// More than any frame of the canvas needs (an uncompressed picture, a palette, a word delta of
// single pixels); a frame chunk that is longer is read only this far.
ULONGLONG CFlicAnimation::MaxFrameBytes() const {
  return 4ULL * m_width * m_height + (1 << 20);
}

// A black canvas and palette, and so a black picture.
void CFlicAnimation::Reset() {
  const size_t nPixels = static_cast<size_t>(m_width) * m_height;
  std::memset(m_canvas.get(), 0, nPixels);
  std::memset(m_palette, 0, sizeof(m_palette));
  std::memset(m_rgb.get(), 0, nPixels * sizeof(DWORD));
  m_changes = FlicChanges();
  m_nShown = -1;
}

bool CFlicAnimation::ShowFrame(int nFrame, const std::function<bool()>& stopRequested) {
  const int target = std::clamp(nFrame, 0, FrameCount() - 1);
  if (target == m_nShown) return true;
  // Forward from the frame shown, unless a key frame after it comes first; each jump to a key
  // frame starts from a black canvas and palette, as the first frame does.
  int first = target < m_nShown ? 0 : m_nShown + 1;
  for (int k = target; k > first; --k) {
    if (m_frames[k].bKey) {
      first = k;
      break;
    }
  }
  if (first != m_nShown + 1 || m_nShown < 0) Reset();
  for (int i = first; i <= target; ++i) {
    if (stopRequested && stopRequested()) {
      ConvertChanges();
      return false;
    }
    DecodeFrame(i);
    m_nShown = i;
  }
  ConvertChanges();
  return true;
}

void CFlicAnimation::DecodeFrame(int nFrame) {
  const Frame& frame = m_frames[nFrame];
  m_frameBytes.resize(frame.cbContent);
  DWORD cbRead = 0;
  // A read that fails leaves the frame as far as it came.
  m_file.ReadAt(frame.position, m_frameBytes.data(), frame.cbContent, cbRead);
  DecodeFlicFrame(m_frameBytes.data(), cbRead, frame.nSubChunks,
                  {m_canvas.get(), m_width, m_height, m_palette, &m_changes});
  ++m_nDecoded;
}

void CFlicAnimation::ConvertChanges() {
  FlicChanges box = m_changes;
  if (box.bPalette) {
    box.Add(0, 0, m_width);
    box.Add(0, m_height - 1, m_width);
  }
  const int left = std::max(box.firstColumn, 0), right = std::min(box.lastColumn, m_width - 1);
  for (int y = std::max(box.firstRow, 0); y <= std::min(box.lastRow, m_height - 1); ++y) {
    const size_t at = static_cast<size_t>(y) * m_width;
    const BYTE* pIndexes = m_canvas.get() + at;
    DWORD* pRow = m_rgb.get() + at;
    for (int x = left; x <= right; ++x) pRow[x] = m_palette[pIndexes[x]];
  }
  m_changes = FlicChanges();
}

void CFlicAnimation::CopyRgb32(BYTE* pOut, long cbRow, int nRows, bool bBottomUp) const {
  const size_t cbPixels = static_cast<size_t>(std::clamp<long>(cbRow / 4, 0, m_width)) * sizeof(DWORD);
  for (int y = 0; y < nRows; ++y) {
    DWORD* pRow = reinterpret_cast<DWORD*>(pOut + static_cast<size_t>(bBottomUp ? nRows - 1 - y : y) * cbRow);
    if (y >= m_height) {
      std::memset(pRow, 0, cbRow);
      continue;
    }
    std::memcpy(pRow, m_rgb.get() + static_cast<size_t>(y) * m_width, cbPixels);
  }
}
