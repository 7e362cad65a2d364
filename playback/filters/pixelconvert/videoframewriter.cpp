#include "playback/filters/pixelconvert/videoframewriter.h"

#include "playback/filters/pixelconvert/pixelconvert.h"

#include "dshowbase/dshowdecls.h"

#include <emmintrin.h>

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

// Per byte: (a + b) / 2, truncated; the rounded average less the bit that rounding added.
__m128i TruncatedAverage(__m128i a, __m128i b) {
  return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

__m128i LoadFour(const BYTE* p) {
  int four;
  std::memcpy(&four, p, 4);
  return _mm_cvtsi32_si128(four);
}

// One row as Y0 U0 Y1 V0 ..., eight pixels a step: chroma is the truncated average of the two
// chroma rows given, which are one and the same row where the picture row has its own.
void WriteYuy2Row(const BYTE* y, const BYTE* u, const BYTE* v, const BYTE* uNext, const BYTE* vNext, int pixels,
                  BYTE* o) {
  int x = 0;
  for (; x + 8 <= pixels; x += 8) {
    const int c = x / 2;
    const __m128i chroma = _mm_unpacklo_epi8(TruncatedAverage(LoadFour(u + c), LoadFour(uNext + c)),
                                             TruncatedAverage(LoadFour(v + c), LoadFour(vNext + c)));
    const __m128i luma = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(y + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * x), _mm_unpacklo_epi8(luma, chroma));
  }
  for (; x < pixels; x += 2) {
    const int c = x / 2;
    o[2 * x] = y[x];
    o[2 * x + 1] = BYTE((u[c] + uNext[c]) / 2);
    o[2 * x + 2] = y[x + 1];
    o[2 * x + 3] = BYTE((v[c] + vNext[c]) / 2);
  }
}

// The rows of a plane as the writers read them: its own, or for a picture shown field-blended
// each one blended with its neighbours as it is first asked for, into one of two rows kept (rows
// are asked for in order, and two neighbours at most are in use at once).
class CPlaneRows {
public:
  CPlaneRows(const BYTE* plane, int pitch, int heightInRows, bool blended, int widthInBytes, BYTE* scratch)
      : m_plane(plane), m_pitch(pitch), m_rows(heightInRows), m_width(widthInBytes), m_scratch(blended ? scratch : nullptr) {}
  const BYTE* Row(int row) {
    if (!m_scratch) return m_plane + row * ptrdiff_t(m_pitch);
    BYTE* kept = m_scratch + (row & 1) * ptrdiff_t(m_width);
    if (m_held[row & 1] != row) {
      BlendFieldRow(kept, m_plane, row, m_width, m_rows, m_pitch);
      m_held[row & 1] = row;
    }
    return kept;
  }

private:
  const BYTE* m_plane;
  int m_pitch, m_rows, m_width;
  BYTE* m_scratch;
  int m_held[2] = {-1, -1};
};

// Two rows of the widest plane, and of each chroma plane, for CPlaneRows: no allocation per picture.
struct BlendScratch {
  alignas(16) BYTE luma[2 * kMaxVideoFrameSide];
  alignas(16) BYTE u[kMaxVideoFrameSide];
  alignas(16) BYTE v[kMaxVideoFrameSide];
};

void WriteYuy2(const YuvPlanes& planes, int width, int height, int pitch, int outWidth, bool blended, BYTE* out) {
  const int pixels = std::min(width, outWidth) & ~1;
  const ptrdiff_t outPitch = 2 * ptrdiff_t(outWidth);
  const int chromaRows = (height + 1) / 2;
  BlendScratch scratch;
  CPlaneRows y(planes.y, pitch, height, blended, pixels, scratch.luma);
  CPlaneRows u(planes.u, pitch / 2, chromaRows, blended, pixels / 2, scratch.u);
  CPlaneRows v(planes.v, pitch / 2, chromaRows, blended, pixels / 2, scratch.v);
  for (int row = 0; row < height; ++row) {
    const int k = row / 2;
    // Odd rows sit between two chroma rows, except in the last pair, which repeats its own.
    const int next = row % 2 == 1 && 2 * k < height - 2 ? k + 1 : k;
    const BYTE* ownU = u.Row(k);
    const BYTE* ownV = v.Row(k);
    WriteYuy2Row(y.Row(row), ownU, ownV, u.Row(next), v.Row(next), pixels, out + row * outPitch);
  }
}

// Planes past this size are written around the cache: nothing reads them back before they would
// have left it anyway, and the streaming stores do not first read the lines they fill (a 1080p
// picture copies in about half the time).
const size_t kStreamedPlaneBytes = 1 << 20;

void CopyRowStreamed(BYTE* out, const BYTE* in, int bytes) {
  const int head = std::min(bytes, int(-reinterpret_cast<uintptr_t>(out) & 15));
  std::memcpy(out, in, head);
  int x = head;
  for (; x + 16 <= bytes; x += 16)
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + x), _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x)));
  std::memcpy(out + x, in + x, bytes - x);
}

void CopyRows(BYTE* out, ptrdiff_t outPitch, CPlaneRows&& in, int bytes, int rows, bool streamed) {
  for (int row = 0; row < rows; ++row) {
    if (streamed)
      CopyRowStreamed(out + row * outPitch, in.Row(row), bytes);
    else
      std::memcpy(out + row * outPitch, in.Row(row), bytes);
  }
}

void WritePlanar(const YuvPlanes& planes, int height, int pitch, int outWidth, bool vFirst, bool blended, BYTE* out) {
  const bool streamed = size_t(outWidth) * height >= kStreamedPlaneBytes;
  BlendScratch scratch;
  const int lumaBytes = std::min(pitch, outWidth);
  CopyRows(out, outWidth, CPlaneRows(planes.y, pitch, height, blended, lumaBytes, scratch.luma), lumaBytes, height,
           streamed);
  const int chromaRows = (height + 1) / 2;
  const int chromaOut = outWidth / 2;
  BYTE* first = out + ptrdiff_t(outWidth) * height;
  BYTE* second = first + ptrdiff_t(chromaOut) * chromaRows;
  const int bytes = std::min(pitch / 2, chromaOut);
  CopyRows(first, chromaOut, CPlaneRows(vFirst ? planes.v : planes.u, pitch / 2, chromaRows, blended, bytes, scratch.u),
           bytes, chromaRows, streamed);
  CopyRows(second, chromaOut, CPlaneRows(vFirst ? planes.u : planes.v, pitch / 2, chromaRows, blended, bytes, scratch.v),
           bytes, chromaRows, streamed);
  // The streaming stores are seen by the thread the sample goes to before it is delivered.
  if (streamed) _mm_sfence();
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

namespace {

bool WriteFrame(const YuvPlanes& planes, int width, int height, int pitch, const BITMAPINFOHEADER& header, bool rgb565,
                bool blended, BYTE* buffer, size_t bufferSize) {
  const uint64_t needed = OutputFrameSize(header);
  if (needed == 0 || needed > bufferSize || width <= 0 || height <= 0) return false;
  if (width > header.biWidth || height > std::abs(header.biHeight) || pitch < width) return false;
  const DWORD compression = header.biCompression;
  if (blended && IsRgb(compression)) return false;
  // A narrower picture in a buffer kept for a wider one: what it does not cover shows black, not
  // the columns of the pictures before it.
  if (width < header.biWidth || height < std::abs(header.biHeight)) FillBlack(header, buffer, size_t(needed));
  if (compression == kYuy2)
    WriteYuy2(planes, width, height, pitch, header.biWidth, blended, buffer);
  else if (IsPlanar(compression))
    WritePlanar(planes, height, pitch, header.biWidth, compression == kYv12, blended, buffer);
  else if (IsRgb(compression))
    WriteRgb(planes, width, height, pitch, header, rgb565, buffer);
  return true;
}

}  // namespace

bool WriteOutputFrame(const YuvPlanes& planes, int width, int height, int pitch, const BITMAPINFOHEADER& header,
                      bool rgb565, BYTE* buffer, size_t bufferSize) {
  return WriteFrame(planes, width, height, pitch, header, rgb565, false, buffer, bufferSize);
}

bool WriteFieldBlendedOutputFrame(const YuvPlanes& planes, int width, int height, int pitch,
                                  const BITMAPINFOHEADER& header, BYTE* buffer, size_t bufferSize) {
  return WriteFrame(planes, width, height, pitch, header, false, true, buffer, bufferSize);
}
