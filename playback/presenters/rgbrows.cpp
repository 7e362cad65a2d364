/*
 * Copies pixel rows between RGB depths, one row at a time. Equal depths are copied byte for byte;
 * other pairs pass through a 32-bit value with red in bits 16 to 23.
 */
#include "playback/presenters/rgbrows.h"

#include <cstring>

namespace {

inline DWORD Read24(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16); }

// Drops the low bits of each channel: 0xFF8040 becomes 0xF800 | 0x0400 | 0x0008 = 0xFC08.
inline WORD To565(DWORD rgb) {
  return static_cast<WORD>(((rgb >> 8) & 0xF800) | ((rgb >> 5) & 0x07E0) | ((rgb >> 3) & 0x001F));
}

// The low bits stay zero, so white, 0xFFFF, becomes 0xF8FCF8.
inline DWORD From565(WORD p) { return ((p & 0xF800u) << 8) | ((p & 0x07E0u) << 5) | ((p & 0x001Fu) << 3); }

void ConvertRow(const BYTE* src, int srcBpp, BYTE* dst, int dstBpp, int width) {
  if (srcBpp == dstBpp) {
    memcpy(dst, src, static_cast<size_t>(width) * (srcBpp / 8));
    return;
  }
  for (int x = 0; x < width; ++x) {
    DWORD rgb = srcBpp == 32 ? reinterpret_cast<const DWORD*>(src)[x]
              : srcBpp == 24 ? Read24(src + 3 * x)
                             : From565(reinterpret_cast<const WORD*>(src)[x]);
    if (dstBpp == 16)
      reinterpret_cast<WORD*>(dst)[x] = To565(rgb);
    else
      reinterpret_cast<DWORD*>(dst)[x] = rgb & 0x00FFFFFF;
  }
}

}  // namespace

bool CanCopyRgbRows(int srcBpp, int dstBpp) {
  const bool knownSource = srcBpp == 16 || srcBpp == 24 || srcBpp == 32;
  return knownSource && (srcBpp == dstBpp || dstBpp == 16 || dstBpp == 32);
}

bool CopyRgbRows(const BYTE* src, int srcPitch, int srcBpp, BYTE* dst, int dstPitch, int dstBpp, int width,
                 int height) {
  if (!CanCopyRgbRows(srcBpp, dstBpp) || width <= 0 || height <= 0) return false;
  for (int y = 0; y < height; ++y, src += srcPitch, dst += dstPitch) ConvertRow(src, srcBpp, dst, dstBpp, width);
  return true;
}

// Five pixels of 24 bits are 120 bits, or 15 bytes, and give a stride of 16.
int BitmapStride(int width, int bpp) { return ((width * bpp + 31) / 32) * 4; }
