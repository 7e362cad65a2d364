#include "playback/filters/pixelconvert/videoframewriter.h"

#include "playback/filters/pixelconvert/pixelconvert.h"

#include "dshowbase/dshowdecls.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// A picture no stream here needs more than: the largest side squared at 32 bits.
const uint64_t kMaxFrameBytes = uint64_t(kMaxVideoFrameSide) * kMaxVideoFrameSide * 4;

const DWORD kYuy2 = MAKEFOURCC('Y', 'U', 'Y', '2');
const DWORD kYv12 = MAKEFOURCC('Y', 'V', '1', '2');
const DWORD kI420 = MAKEFOURCC('I', '4', '2', '0');
const DWORD kIyuv = MAKEFOURCC('I', 'Y', 'U', 'V');

bool IsPlanar(DWORD compression) { return compression == kYv12 || compression == kI420 || compression == kIyuv; }
bool IsRgb(DWORD compression) { return compression == BI_RGB || compression == BI_BITFIELDS; }

void WriteYuy2(const YuvPlanes& planes, int width, int height, int pitch, int outWidth, BYTE* out) {
  const int pixels = std::min(width, outWidth) & ~1;
  const ptrdiff_t outPitch = 2 * ptrdiff_t(outWidth);
  const ptrdiff_t chromaPitch = pitch / 2;
  for (int row = 0; row < height; ++row) {
    const int k = row / 2;
    const BYTE* y = planes.y + row * ptrdiff_t(pitch);
    const BYTE* u = planes.u + k * chromaPitch;
    const BYTE* v = planes.v + k * chromaPitch;
    // Odd rows sit between two chroma rows, except in the last pair, which repeats its own.
    const bool between = row % 2 == 1 && 2 * k < height - 2;
    BYTE* o = out + row * outPitch;
    for (int x = 0; x < pixels; x += 2) {
      int c = x / 2;
      o[2 * x] = y[x];
      o[2 * x + 1] = between ? BYTE((u[c] + u[c + chromaPitch]) / 2) : u[c];
      o[2 * x + 2] = y[x + 1];
      o[2 * x + 3] = between ? BYTE((v[c] + v[c + chromaPitch]) / 2) : v[c];
    }
  }
}

void CopyRows(BYTE* out, ptrdiff_t outPitch, const BYTE* in, ptrdiff_t inPitch, int bytes, int rows) {
  for (int row = 0; row < rows; ++row) std::memcpy(out + row * outPitch, in + row * inPitch, bytes);
}

void WritePlanar(const YuvPlanes& planes, int height, int pitch, int outWidth, bool vFirst, BYTE* out) {
  CopyRows(out, outWidth, planes.y, pitch, std::min(pitch, outWidth), height);
  const int chromaRows = (height + 1) / 2;
  const int chromaOut = outWidth / 2;
  BYTE* first = out + ptrdiff_t(outWidth) * height;
  BYTE* second = first + ptrdiff_t(chromaOut) * chromaRows;
  const int bytes = std::min(pitch / 2, chromaOut);
  CopyRows(first, chromaOut, vFirst ? planes.v : planes.u, pitch / 2, bytes, chromaRows);
  CopyRows(second, chromaOut, vFirst ? planes.u : planes.v, pitch / 2, bytes, chromaRows);
}

void WriteRgb(const YuvPlanes& planes, int width, int height, int pitch, const BITMAPINFOHEADER& header, bool rgb565,
              BYTE* out) {
  const int rows = std::abs(header.biHeight);
  const ptrdiff_t stride = ptrdiff_t(RgbRowBytes(header));
  // A positive height is a bottom-up image: the first picture row is the buffer's last.
  BYTE* first = header.biHeight > 0 ? out + (rows - 1) * stride : out;
  if (!ConvertYuv420ToRgb(first, header.biHeight > 0 ? -int(stride) : int(stride), planes.y, planes.u, planes.v, width,
                          height, header.biBitCount, pitch, rgb565 ? Rgb16Packing::Rgb565 : Rgb16Packing::Rgb555))
    std::memset(out, 0, size_t(stride) * rows);
}

}  // namespace

const VideoOutputType kVideoOutputTypes[14] = {
    {&MEDIASUBTYPE_YV12, 3, 12, kYv12},
    {&MEDIASUBTYPE_I420, 3, 12, kI420},
    {&MEDIASUBTYPE_IYUV, 3, 12, kIyuv},
    {&MEDIASUBTYPE_YUY2, 1, 16, kYuy2},
    {&MEDIASUBTYPE_ARGB32, 1, 32, BI_RGB},
    {&MEDIASUBTYPE_RGB32, 1, 32, BI_RGB},
    {&MEDIASUBTYPE_RGB24, 1, 24, BI_RGB},
    {&MEDIASUBTYPE_RGB565, 1, 16, BI_RGB},
    {&MEDIASUBTYPE_RGB555, 1, 16, BI_RGB},
    {&MEDIASUBTYPE_ARGB32, 1, 32, BI_BITFIELDS},
    {&MEDIASUBTYPE_RGB32, 1, 32, BI_BITFIELDS},
    {&MEDIASUBTYPE_RGB24, 1, 24, BI_BITFIELDS},
    {&MEDIASUBTYPE_RGB565, 1, 16, BI_BITFIELDS},
    {&MEDIASUBTYPE_RGB555, 1, 16, BI_BITFIELDS},
};

bool IsVideoOutputSubtype(const GUID& subtype) {
  return std::any_of(std::begin(kVideoOutputTypes), std::end(kVideoOutputTypes),
                     [&](const VideoOutputType& row) { return *row.subtype == subtype; });
}

size_t RgbRowBytes(const BITMAPINFOHEADER& header) {
  return (size_t(std::max<LONG>(header.biWidth, 0)) * header.biBitCount / 8 + 3) & ~size_t(3);
}

uint64_t OutputFrameSize(const BITMAPINFOHEADER& header) {
  const int64_t width = header.biWidth, height = std::abs(int64_t(header.biHeight));
  if (width <= 0 || height <= 0 || width > kMaxVideoFrameSide || height > kMaxVideoFrameSide) return 0;
  uint64_t size = 0;
  if (IsPlanar(header.biCompression))
    size = uint64_t(width * height + 2 * (width / 2) * ((height + 1) / 2));
  else if (header.biCompression == kYuy2)
    size = uint64_t(2 * width * height);
  else if (IsRgb(header.biCompression) && (header.biBitCount == 16 || header.biBitCount == 24 || header.biBitCount == 32))
    size = uint64_t(RgbRowBytes(header) * height);
  return size <= kMaxFrameBytes ? size : 0;
}

namespace {

// A whole output frame of black: video-range black for the YUV forms, zero for RGB.
void FillBlack(const BITMAPINFOHEADER& header, BYTE* buffer, size_t size) {
  const DWORD compression = header.biCompression;
  if (compression == kYuy2) {
    for (size_t i = 0; i + 1 < size; i += 2) {
      buffer[i] = 16;
      buffer[i + 1] = 128;
    }
  } else if (IsPlanar(compression)) {
    const size_t luma = size_t(header.biWidth) * std::abs(header.biHeight);
    std::memset(buffer, 16, luma);
    std::memset(buffer + luma, 128, size - luma);
  } else {
    std::memset(buffer, 0, size);
  }
}

}  // namespace

bool WriteOutputFrame(const YuvPlanes& planes, int width, int height, int pitch, const BITMAPINFOHEADER& header,
                      bool rgb565, BYTE* buffer, size_t bufferSize) {
  const uint64_t needed = OutputFrameSize(header);
  if (needed == 0 || needed > bufferSize || width <= 0 || height <= 0) return false;
  if (width > header.biWidth || height > std::abs(header.biHeight) || pitch < width) return false;
  // A narrower picture in a buffer kept for a wider one: what it does not cover shows black, not
  // the columns of the pictures before it.
  if (width < header.biWidth || height < std::abs(header.biHeight)) FillBlack(header, buffer, size_t(needed));
  const DWORD compression = header.biCompression;
  if (compression == kYuy2)
    WriteYuy2(planes, width, height, pitch, header.biWidth, buffer);
  else if (IsPlanar(compression))
    WritePlanar(planes, height, pitch, header.biWidth, compression == kYv12, buffer);
  else if (IsRgb(compression))
    WriteRgb(planes, width, height, pitch, header, rgb565, buffer);
  return true;
}
