/*
 * Applies the sub-chunks of a FLIC frame to a canvas that must still hold the previous frame,
 * because the delta decoders write just part of it. DecodeFlicFrame has WalkSubChunks cut the
 * frame into bounded contents and sends each to the decoder for its type, in stored order, so a
 * later one draws over an earlier one. Runs and copies go through CRow, which clips them and
 * records the change. AddFlicSubChunkToShape classifies a sub-chunk without a canvas, using the
 * same palette reader.
 */
#include "playback/filters/flic/flicdecoder.h"

#include <algorithm>
#include <cstring>

#include "playback/filters/support/bytereader.h"

namespace {

enum SubChunkType : WORD {
  kPalette8 = 4,
  kWordDelta = 7,
  kPalette6 = 11,
  kByteDelta = 12,
  kBlack = 13,
  kByteRun = 15,
  kCopy = 16,
};
const size_t kSubChunkHeader = 6;

// A row of the canvas, with writes that stay inside it.
class CRow {
public:
  // A row outside the canvas gets a null pointer and width 0, so Clipped gives 0 for every x and
  // nothing is written through it.
  CRow(const FlicCanvas& canvas, int y)
      : m_p(y >= 0 && y < canvas.height ? canvas.pPixels + static_cast<size_t>(y) * canvas.width : nullptr),
        m_width(m_p != nullptr ? canvas.width : 0), m_y(y), m_pChanges(canvas.pChanges) {}
  void Fill(int x, BYTE value, int count) {
    const int n = Clipped(x, count);
    if (n <= 0) return;
    std::memset(m_p + x, value, n);
    Changed(x, n);
  }
  void Copy(int x, const BYTE* pFrom, int count) {
    const int n = Clipped(x, count);
    if (n <= 0) return;
    std::memcpy(m_p + x, pFrom, n);
    Changed(x, n);
  }
  // Each byte is clipped by itself, so a pair that straddles the right edge still writes its first
  // half.
  void FillPairs(int x, BYTE first, BYTE second, int pairs) {
    for (int i = 0; i < pairs; ++i, x += 2) {
      Fill(x, first, 1);
      Fill(x + 1, second, 1);
    }
  }

private:
  // Limits count to the room left in the row: at width 320, x = 318 and count 5 give 2. A negative
  // count stays negative, which Fill and Copy treat as nothing to do.
  int Clipped(int x, int count) const { return x < 0 || x >= m_width ? 0 : std::min(count, m_width - x); }
  void Changed(int x, int count) {
    if (m_pChanges != nullptr) m_pChanges->Add(x, m_y, count);
  }

  BYTE* m_p;
  int m_width;
  int m_y;
  FlicChanges* m_pChanges;
};

// Palette packets; with a null palette only counted. True when they set all 256 entries.
bool DecodePalette(CByteReader& in, DWORD* pPalette, bool bSixBit, FlicChanges* pChanges) {
  WORD packets = 0;
  if (!in.ReadLe(packets)) return false;
  int index = 0, total = 0;
  for (WORD i = 0; i < packets; ++i) {
    BYTE skip = 0, count = 0;
    if (!in.ReadLe(skip) || !in.ReadLe(count)) return false;
    index = (index + skip) & 255;
    // A count of 0 means the entries from index to the end: skip 0 and count 0 give n = 256, and
    // total then reaches the 256 that reports a full palette.
    const int n = count == 0 ? 256 - index : count;
    total += n;
    for (int k = 0; k < n; ++k) {
      BYTE rgb[3];
      if (!in.ReadBytes(rgb, 3)) return false;
      // Writes stop at the last entry; the rest of the packet is read and dropped.
      if (pPalette == nullptr || index + k > 255) continue;
      // Six-bit components are scaled up to bytes, 63 becoming 252; the mask keeps the product
      // within a byte.
      if (bSixBit) {
        for (BYTE& c : rgb) c = static_cast<BYTE>((c & 63) * 4);
      }
      pPalette[index + k] = static_cast<DWORD>(rgb[0]) << 16 | static_cast<DWORD>(rgb[1]) << 8 | rgb[2];
      if (pChanges != nullptr) pChanges->bPalette = true;
    }
    index = (index + n) & 255;
  }
  return total == 256;
}

void DecodeByteRun(CByteReader& in, const FlicCanvas& canvas) {
  for (int y = 0; y < canvas.height; ++y) {
    CRow row(canvas, y);
    if (!in.Skip(1)) return;  // the packet count, which old writers get wrong
    for (int x = 0; x < canvas.width;) {
      signed char count = 0;
      if (!in.ReadLe(count)) return;
      // A count of 0 copies nothing and reads no value.
      if (count <= 0) {
        // Negative counts are literal bytes here, -3 copying three, and positive ones repeat a
        // value; DecodeByteDelta has the signs the other way round.
        const int n = -count;
        // CRow limits what is written, not what is read, so the whole run must be present before
        // it is copied.
        if (!in.HasBytes(n)) return;
        row.Copy(x, in.Current(), n);
        in.Skip(n);
        x += n;
      } else {
        BYTE value = 0;
        if (!in.ReadLe(value)) return;
        row.Fill(x, value, count);
        x += count;
      }
    }
  }
}

void DecodeByteDelta(CByteReader& in, const FlicCanvas& canvas) {
  WORD skipRows = 0, rows = 0;
  if (!in.ReadLe(skipRows) || !in.ReadLe(rows)) return;
  for (int y = skipRows; y < skipRows + rows && y < canvas.height; ++y) {
    CRow row(canvas, y);
    BYTE packets = 0;
    if (!in.ReadLe(packets)) return;
    int x = 0;
    for (int i = 0; i < packets; ++i) {
      BYTE skip = 0;
      signed char count = 0;
      if (!in.ReadLe(skip) || !in.ReadLe(count)) return;
      x += skip;
      if (count > 0) {
        if (!in.HasBytes(count)) return;
        row.Copy(x, in.Current(), count);
        in.Skip(count);
        x += count;
      } else {
        // A count of 0 lands here too: it fills nothing, but its value byte is still consumed. As
        // count is not positive, subtracting it below moves x to the right.
        BYTE value = 0;
        if (!in.ReadLe(value)) return;
        row.Fill(x, value, -count);
        x -= count;
      }
    }
  }
}

void DecodeWordDelta(CByteReader& in, const FlicCanvas& canvas) {
  WORD rows = 0;
  if (!in.ReadLe(rows)) return;
  int y = 0;
  // r counts the rows that carry packets; rows jumped over by a skip opcode advance y alone.
  for (int r = 0; r < rows && y < canvas.height; ++r, ++y) {
    WORD opcode = 0;
    for (;;) {
      if (!in.ReadLe(opcode)) return;
      if ((opcode & 0xC000) == 0xC000) {
        // With both top bits set the opcode is negative as a short, so this moves down: 0xFFFE is
        // -2 and y grows by 2.
        y -= static_cast<short>(opcode);
        if (y >= canvas.height) return;
      } else if ((opcode & 0xC000) == 0x8000) {
        // Sets the row's last pixel from the low byte and stays on the row; the loop reads on
        // until an opcode is a packet count.
        CRow(canvas, y).Fill(canvas.width - 1, static_cast<BYTE>(opcode), 1);
      } else {
        break;
      }
    }
    CRow row(canvas, y);
    int x = 0;
    for (WORD i = 0; i < opcode; ++i) {
      BYTE skip = 0;
      signed char count = 0;
      if (!in.ReadLe(skip) || !in.ReadLe(count)) return;
      x += skip;
      if (count > 0) {
        // Counts are in byte pairs: 3 copies six pixels, and -3 repeats one pair three times.
        const size_t cb = static_cast<size_t>(count) * 2;
        if (!in.HasBytes(cb)) return;
        row.Copy(x, in.Current(), static_cast<int>(cb));
        in.Skip(cb);
        x += static_cast<int>(cb);
      } else {
        BYTE pair[2];
        if (!in.ReadBytes(pair, 2)) return;
        row.FillPairs(x, pair[0], pair[1], -count);
        x -= count * 2;
      }
    }
  }
}

void DecodeCopy(CByteReader& in, const FlicCanvas& canvas) {
  for (int y = 0; y < canvas.height; ++y) {
    const size_t n = std::min<size_t>(canvas.width, in.Remaining());
    CRow(canvas, y).Copy(0, in.Current(), static_cast<int>(n));
    in.Skip(n);
    if (n < static_cast<size_t>(canvas.width)) return;
  }
}

bool IsFullPicture(WORD type) { return type == kBlack || type == kByteRun || type == kCopy; }

// Walks the announced sub-chunks that the bytes hold, handing each one's type and content on.
template <class TVisit>
FlicFrameShape WalkSubChunks(const BYTE* p, size_t cb, int nSubChunks, TVisit visit) {
  FlicFrameShape shape;
  CByteReader frame(p, cb);
  for (int i = 0; i < nSubChunks; ++i) {
    const size_t start = frame.Position();
    DWORD size = 0;
    WORD type = 0;
    // A size smaller than the header would seek back into bytes already read, and a size of 0
    // would read the same header again.
    if (!frame.ReadLe(size) || !frame.ReadLe(type) || size < kSubChunkHeader) break;
    ++shape.nSubChunks;
    const size_t cbContent = std::min<size_t>(size - kSubChunkHeader, frame.Remaining());
    // The content gets its own reader, so a decoder cannot run on into the next sub-chunk.
    CByteReader content(frame.Current(), cbContent);
    if (type == kPalette8 || type == kPalette6) {
      shape.bFullPalette |= visit(type, content);
    } else {
      shape.bFullPicture |= IsFullPicture(type);
      visit(type, content);
    }
    // Counted from the sub-chunk's start, so content that a decoder left unread does not shift the
    // next header.
    if (!frame.Seek(start + size)) break;
  }
  return shape;
}

}  // namespace

bool IsFlicPaletteType(WORD type) { return type == kPalette8 || type == kPalette6; }

void AddFlicSubChunkToShape(WORD type, const BYTE* pContent, size_t cbContent, FlicFrameShape& shape) {
  ++shape.nSubChunks;
  CByteReader content(pContent, cbContent);
  if (IsFlicPaletteType(type))
    shape.bFullPalette |= DecodePalette(content, nullptr, false, nullptr);
  else
    shape.bFullPicture |= IsFullPicture(type);
}

FlicFrameShape DecodeFlicFrame(const BYTE* p, size_t cb, int nSubChunks, const FlicCanvas& canvas) {
  return WalkSubChunks(p, cb, nSubChunks, [&canvas](WORD type, CByteReader& in) {
    switch (type) {
      case kPalette8: return DecodePalette(in, canvas.pPalette, false, canvas.pChanges);
      case kPalette6: return DecodePalette(in, canvas.pPalette, true, canvas.pChanges);
      case kByteRun: DecodeByteRun(in, canvas); break;
      case kByteDelta: DecodeByteDelta(in, canvas); break;
      case kWordDelta: DecodeWordDelta(in, canvas); break;
      case kCopy: DecodeCopy(in, canvas); break;
      case kBlack:
        std::memset(canvas.pPixels, 0, static_cast<size_t>(canvas.width) * canvas.height);
        if (canvas.pChanges != nullptr) {
          // Marking the first and the last row is enough to stretch the box of changes over the
          // whole canvas.
          canvas.pChanges->Add(0, 0, canvas.width);
          canvas.pChanges->Add(0, canvas.height - 1, canvas.width);
        }
        break;
      default: break;
    }
    return false;
  });
}
