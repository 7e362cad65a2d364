// Row copies between RGB pixel depths for the presenters' video surfaces: 32 and 24 bits to 16
// keep the top 5, 6 and 5 bits; 24 to 32 adds a zero top byte; 16 to 32 moves the fields up
// without scaling. The caller bounds width, height and both pitches by the real buffers.
#pragma once

#include <windows.h>

// True when the pair of depths is converted (or equal); a negative source pitch reads bottom-up.
bool CanCopyRgbRows(int srcBpp, int dstBpp);
bool CopyRgbRows(const BYTE* src, int srcPitch, int srcBpp, BYTE* dst, int dstPitch, int dstBpp, int width,
                 int height);
// Bytes in one row of a bitmap of that width and depth, rounded up to whole 32-bit words.
int BitmapStride(int width, int bpp);
