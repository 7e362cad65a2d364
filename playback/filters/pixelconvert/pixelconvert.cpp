// SSE2 (the x86-64 baseline) in place of MMX: eight 16-bit lanes hold the eight pixels of a step.
#include "playback/filters/pixelconvert/pixelconvert.h"

#include <emmintrin.h>

#include <cstring>

namespace {

// The chroma terms of eight pixels (four chroma samples, each used twice), in 16-bit lanes.
struct ChromaTerms {
  // Here u and v are the samples less 128. The weights are in 64ths, so 129 stands for about 2.02;
  // ComputeEightPixels takes the factor out again with its shift by 6.
  __m128i blue;   // 129 u
  __m128i green;  // -25 u - 52 v
  __m128i red;    // 102 v
};

// Eight unsigned bytes widened to 16-bit lanes.
__m128i LoadEightBytes(const BYTE* p) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

ChromaTerms LoadChromaTerms(const BYTE* u, const BYTE* v) {
  // Exactly four bytes are read from each plane, so the last step of a row does not read past its
  // samples, and memcpy lets u and v have any alignment.
  int u4, v4;
  std::memcpy(&u4, u, 4);
  std::memcpy(&v4, v, 4);
  const __m128i zero = _mm_setzero_si128();
  const __m128i bias = _mm_set1_epi16(128);
  __m128i uu = _mm_unpacklo_epi8(_mm_cvtsi32_si128(u4), zero);
  __m128i vv = _mm_unpacklo_epi8(_mm_cvtsi32_si128(v4), zero);
  // Interleaving the lanes with themselves turns u0 u1 u2 u3 into u0 u0 u1 u1 u2 u2 u3 u3, one
  // copy for each of two neighbouring pixels. The samples are already 16 bits wide, so taking off
  // 128 gives a signed -128..127.
  uu = _mm_sub_epi16(_mm_unpacklo_epi16(uu, uu), bias);
  vv = _mm_sub_epi16(_mm_unpacklo_epi16(vv, vv), bias);
  ChromaTerms terms;
  // The low 16 bits hold the whole product: the widest case is 129 * -128 = -16512.
  terms.blue = _mm_mullo_epi16(uu, _mm_set1_epi16(129));
  terms.green = _mm_sub_epi16(_mm_mullo_epi16(uu, _mm_set1_epi16(-25)), _mm_mullo_epi16(vv, _mm_set1_epi16(52)));
  terms.red = _mm_mullo_epi16(vv, _mm_set1_epi16(102));
  return terms;
}

// 74 (Y - 16) of eight pixels; fits 16 bits (-1184..17686).
__m128i LumaTerm(const BYTE* y) {
  // Y = 16 gives 0 and Y = 235 gives 16206, which is 253 after the shift by 6. Y below 16 goes
  // negative and relies on the later clamp.
  return _mm_mullo_epi16(_mm_sub_epi16(LoadEightBytes(y), _mm_set1_epi16(16)), _mm_set1_epi16(74));
}

// The sums can pass 32767 (Y and U near 255): they saturate rather than wrap, which a clamp to
// 0..255 afterwards cannot tell from the exact sum.
struct EightPixels {
  __m128i blue, green, red;  // 16-bit lanes, clamped to 0..255
};

// With Y and U both 255, blue is 17686 + 16383 = 34069. Saturated to 32767 it shifts to 511 and
// clamps to 255; a wrapping add would give -31467 and clamp to 0, turning the brightest blue
// black.
EightPixels ComputeEightPixels(__m128i luma, const ChromaTerms& c) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i top = _mm_set1_epi16(255);
  // The shift must be arithmetic: it keeps a negative sum negative, so that the maximum with zero
  // catches it.
  auto clamp = [&](__m128i sum) { return _mm_min_epi16(_mm_max_epi16(_mm_srai_epi16(sum, 6), zero), top); };
  return {clamp(_mm_adds_epi16(luma, c.blue)), clamp(_mm_adds_epi16(luma, c.green)),
          clamp(_mm_adds_epi16(luma, c.red))};
}

// Eight pixels as B, G, R, G bytes: 32 bytes in two vectors.
void EightPixelsAsRgb32(const EightPixels& p, __m128i* low, __m128i* high) {
  // The lanes are already within 0..255, so packing changes no value. Both halves of each result
  // are the same, and only the low eight bytes are used below.
  __m128i bytesB = _mm_packus_epi16(p.blue, p.blue);
  __m128i bytesG = _mm_packus_epi16(p.green, p.green);
  __m128i bytesR = _mm_packus_epi16(p.red, p.red);
  // The byte pairs B0 G0 B1 G1 and R0 G0 R1 G1 are then interleaved as 16-bit units into B0 G0 R0
  // G0, B1 G1 R1 G1. The fourth byte of a pixel is thus a second green, not zero and not an opaque
  // alpha.
  __m128i bg = _mm_unpacklo_epi8(bytesB, bytesG);
  __m128i rg = _mm_unpacklo_epi8(bytesR, bytesG);
  *low = _mm_unpacklo_epi16(bg, rg);
  *high = _mm_unpackhi_epi16(bg, rg);
}

void StoreRgb32(BYTE* row, const EightPixels& p) {
  __m128i low, high;
  EightPixelsAsRgb32(p, &low, &high);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(row), low);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 16), high);
}

void StoreRgb24(BYTE* row, const EightPixels& p) {
  // The four-byte pixels go through a local buffer so that exactly 24 bytes reach the row; storing
  // the vectors there directly would write 32 and run past the end of the last step.
  alignas(16) BYTE quads[32];
  __m128i low, high;
  EightPixelsAsRgb32(p, &low, &high);
  _mm_store_si128(reinterpret_cast<__m128i*>(quads), low);
  _mm_store_si128(reinterpret_cast<__m128i*>(quads + 16), high);
  for (int i = 0; i < 8; ++i) std::memcpy(row + 3 * i, quads + 4 * i, 3);
}

void StoreRgb555(BYTE* row, __m128i luma, const ChromaTerms& c, const EightPixels& p) {
  // Green keeps two more fraction bits than the 8-bit value before its top five are taken.
  __m128i green10 = _mm_srai_epi16(_mm_adds_epi16(luma, c.green), 4);
  // The upper clamp has to come before the mask: 1024 & 0x03E0 is 0, so a green just over the top
  // would come out black.
  green10 = _mm_min_epi16(_mm_max_epi16(green10, _mm_setzero_si128()), _mm_set1_epi16(1023));
  // 0xF8 shifted left by 7 is 0x7C00, bits 10 to 14; bit 15 stays zero.
  __m128i red = _mm_slli_epi16(_mm_and_si128(p.red, _mm_set1_epi16(0xF8)), 7);
  // The top five of the ten bits already lie at bits 5 to 9, where this format has green, so no
  // shift follows.
  __m128i green = _mm_and_si128(green10, _mm_set1_epi16(0x03E0));
  __m128i blue = _mm_srli_epi16(p.blue, 3);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(row), _mm_or_si128(_mm_or_si128(red, green), blue));
}

void StoreRgb565(BYTE* row, const EightPixels& p) {
  // Red 200, green 100 and blue 50 become 0xC800, 0x0320 and 6, together 0xCB26. Blue needs no
  // mask, as 255 >> 3 is 31 and fits its five bits.
  __m128i red = _mm_slli_epi16(_mm_and_si128(p.red, _mm_set1_epi16(0xF8)), 8);
  __m128i green = _mm_slli_epi16(_mm_and_si128(p.green, _mm_set1_epi16(0xFC)), 3);
  __m128i blue = _mm_srli_epi16(p.blue, 3);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(row), _mm_or_si128(_mm_or_si128(red, green), blue));
}

// Walks a row pair eight pixels at a time; store (row, luma term, chroma terms, pixels) writes
// one row's eight pixels of bytesPerPixel each.
template <int bytesPerPixel, typename Store>
void ConvertRowPair(BYTE* secondRow, BYTE* firstRow, const BYTE* secondLuma, const BYTE* firstLuma,
                    const BYTE* u, const BYTE* v, int halfWidth, Store store) {
  // Steps are whole: a halfWidth of 6 would still run for c = 0 and 4 and write 16 pixels instead
  // of 12, hence the multiple of 4 asked of callers.
  for (int c = 0; c < halfWidth; c += 4) {
    // The chroma terms are worked out once and serve both rows, since the two share their chroma
    // samples.
    ChromaTerms terms = LoadChromaTerms(u + c, v + c);
    int x = 2 * c;
    __m128i luma = LumaTerm(firstLuma + x);
    store(firstRow + x * bytesPerPixel, luma, terms, ComputeEightPixels(luma, terms));
    luma = LumaTerm(secondLuma + x);
    store(secondRow + x * bytesPerPixel, luma, terms, ComputeEightPixels(luma, terms));
  }
}

// Per byte: a / 2 + b / 2, each half truncated.
__m128i HalfSum(__m128i a, __m128i b) {
  // SSE2 has no shift by bytes, so the 16-bit shift moves the upper byte's lowest bit into the top
  // of the lower byte, and the mask clears it. Each half is at most 127, so a sum stays within 254
  // and does not carry.
  const __m128i sevenBits = _mm_set1_epi8(0x7F);
  return _mm_add_epi8(_mm_and_si128(_mm_srli_epi16(a, 1), sevenBits), _mm_and_si128(_mm_srli_epi16(b, 1), sevenBits));
}

// Per byte: a / 4 + b / 2 + c / 4, each part truncated (at most 253, so no carry between bytes).
__m128i QuarterHalfQuarterSum(__m128i a, __m128i b, __m128i c) {
  // A shift by two brings two bits over from the neighbouring byte, hence the narrower mask for
  // the quarters. Truncating each part darkens slightly: three bytes of 7 give 1 + 3 + 1 = 5.
  const __m128i sixBits = _mm_set1_epi8(0x3F);
  const __m128i sevenBits = _mm_set1_epi8(0x7F);
  __m128i outer = _mm_add_epi8(_mm_and_si128(_mm_srli_epi16(a, 2), sixBits), _mm_and_si128(_mm_srli_epi16(c, 2), sixBits));
  return _mm_add_epi8(outer, _mm_and_si128(_mm_srli_epi16(b, 1), sevenBits));
}

__m128i Load16(const BYTE* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void Store16(BYTE* p, __m128i value) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), value); }

void BlendEdgeRow(BYTE* destination, const BYTE* a, const BYTE* b, int width) {
  int x = 0;
  for (; x + 16 <= width; x += 16) Store16(destination + x, HalfSum(Load16(a + x), Load16(b + x)));
  // The tail halves each byte before adding, just as HalfSum does, so the result does not depend
  // on where the 16-byte blocks end: 5 and 7 give 2 + 3 = 5, not 6.
  for (; x < width; ++x) destination[x] = static_cast<BYTE>(a[x] / 2 + b[x] / 2);
}

// The row being replaced is b, which has half the weight; a and c are the rows above and below it.
void BlendMiddleRow(BYTE* destination, const BYTE* a, const BYTE* b, const BYTE* c, int width) {
  int x = 0;
  for (; x + 16 <= width; x += 16)
    Store16(destination + x, QuarterHalfQuarterSum(Load16(a + x), Load16(b + x), Load16(c + x)));
  for (; x < width; ++x) destination[x] = static_cast<BYTE>(a[x] / 4 + b[x] / 2 + c[x] / 4);
}

// One row of the colour-mask templates; both header forms share the rows.
struct VideoTypeTemplate {
  const GUID* subtype;
  DWORD compression;
  DWORD masks[3];  // red, green, blue; all 0 unless BI_BITFIELDS
};

// Rows with zero masks matter too: a match makes FixUpVideoMediaType cut the format block to the
// bare header, while a pair not listed leaves the type untouched. The 16-bit masks agree with the
// bits StoreRgb565 and StoreRgb555 fill.
const VideoTypeTemplate kVideoTypeTemplates[] = {
    {&MEDIASUBTYPE_YUY2, MAKEFOURCC('Y', 'U', 'Y', '2'), {0, 0, 0}},
    {&MEDIASUBTYPE_YV12, MAKEFOURCC('Y', 'V', '1', '2'), {0, 0, 0}},
    {&MEDIASUBTYPE_I420, MAKEFOURCC('I', '4', '2', '0'), {0, 0, 0}},
    {&MEDIASUBTYPE_IYUV, MAKEFOURCC('I', 'Y', 'U', 'V'), {0, 0, 0}},
    {&MEDIASUBTYPE_RGB32, BI_RGB, {0, 0, 0}},
    {&MEDIASUBTYPE_RGB32, BI_BITFIELDS, {0xFF0000, 0xFF00, 0xFF}},
    {&MEDIASUBTYPE_ARGB32, BI_RGB, {0, 0, 0}},
    {&MEDIASUBTYPE_ARGB32, BI_BITFIELDS, {0xFF0000, 0xFF00, 0xFF}},
    {&MEDIASUBTYPE_RGB24, BI_RGB, {0, 0, 0}},
    {&MEDIASUBTYPE_RGB24, BI_BITFIELDS, {0xFF0000, 0xFF00, 0xFF}},
    {&MEDIASUBTYPE_RGB565, BI_RGB, {0, 0, 0}},
    {&MEDIASUBTYPE_RGB565, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}},
    {&MEDIASUBTYPE_RGB555, BI_RGB, {0, 0, 0}},
    {&MEDIASUBTYPE_RGB555, BI_BITFIELDS, {0x7C00, 0x03E0, 0x001F}},
};

// Both keys are needed, because an RGB subtype is listed once with BI_RGB and once with
// BI_BITFIELDS. The result points into the constant table, so nobody has to free it.
const VideoTypeTemplate* FindVideoTypeTemplate(const GUID& subtype, DWORD compression) {
  for (const VideoTypeTemplate& row : kVideoTypeTemplates)
    if (*row.subtype == subtype && row.compression == compression) return &row;
  return nullptr;
}

}  // namespace

void ConvertRowPairToRgb32(BYTE* secondRow, BYTE* firstRow, const BYTE* secondLuma, const BYTE* firstLuma,
                           const BYTE* u, const BYTE* v, int halfWidth) {
  ConvertRowPair<4>(secondRow, firstRow, secondLuma, firstLuma, u, v, halfWidth,
                    [](BYTE* row, __m128i, const ChromaTerms&, const EightPixels& p) { StoreRgb32(row, p); });
}

void ConvertRowPairToRgb24(BYTE* secondRow, BYTE* firstRow, const BYTE* secondLuma, const BYTE* firstLuma,
                           const BYTE* u, const BYTE* v, int halfWidth) {
  ConvertRowPair<3>(secondRow, firstRow, secondLuma, firstLuma, u, v, halfWidth,
                    [](BYTE* row, __m128i, const ChromaTerms&, const EightPixels& p) { StoreRgb24(row, p); });
}

void ConvertRowPairToRgb555(BYTE* secondRow, BYTE* firstRow, const BYTE* secondLuma, const BYTE* firstLuma,
                            const BYTE* u, const BYTE* v, int halfWidth) {
  // StoreRgb555 is passed as it stands because it takes its green from the unclamped luma and
  // chroma terms; the other formats need only the finished pixels.
  ConvertRowPair<2>(secondRow, firstRow, secondLuma, firstLuma, u, v, halfWidth, StoreRgb555);
}

void ConvertRowPairToRgb565(BYTE* secondRow, BYTE* firstRow, const BYTE* secondLuma, const BYTE* firstLuma,
                            const BYTE* u, const BYTE* v, int halfWidth) {
  ConvertRowPair<2>(secondRow, firstRow, secondLuma, firstLuma, u, v, halfWidth,
                    [](BYTE* row, __m128i, const ChromaTerms&, const EightPixels& p) { StoreRgb565(row, p); });
}

bool ConvertYuv420ToRgb(BYTE* destination, int destinationStride, const BYTE* y, const BYTE* u, const BYTE* v,
                        int width, int height, int bitsPerPixel, int lumaPitch, Rgb16Packing packing) {
  // ConvertRowPair writes eight pixels a step and two rows a call, so any other size would be
  // overrun or left partly unwritten. WriteRgb relies on the false answer to blank its buffer.
  if (width <= 0 || height <= 0 || width % 8 != 0 || height % 2 != 0) return false;
  if (lumaPitch == 0) lumaPitch = width;
  auto convertRowPair = ConvertRowPairToRgb32;
  if (bitsPerPixel == 16)
    convertRowPair = packing == Rgb16Packing::Rgb565 ? ConvertRowPairToRgb565 : ConvertRowPairToRgb555;
  else if (bitsPerPixel == 24)
    convertRowPair = ConvertRowPairToRgb24;
  // Strides and pitches are stepped in pointer-sized arithmetic: a 1080p frame's offsets pass no
  // 32-bit bound, but a negative stride times a row count must not be formed in int.
  const ptrdiff_t stride = destinationStride;
  const ptrdiff_t chromaPitch = lumaPitch / 2;
  for (int pair = 0; pair < height / 2; ++pair) {
    // With a negative stride both rows move up through memory: at stride -64, pair 1 writes its
    // first row at destination - 128 and its second at destination - 192.
    BYTE* first = destination + 2 * pair * stride;
    const BYTE* luma = y + 2 * pair * static_cast<ptrdiff_t>(lumaPitch);
    // The second row comes before the first in both the destination and the luma arguments. Their
    // types are the same, so a swap in one pair would compile and exchange the lines.
    convertRowPair(first + stride, first, luma + lumaPitch, luma, u + pair * chromaPitch, v + pair * chromaPitch,
                   width / 2);
  }
  return true;
}

void BlendFieldRow(BYTE* destination, const BYTE* plane, int row, int widthInBytes, int heightInRows, int pitch) {
  if (widthInBytes <= 0 || heightInRows <= 0) return;
  const ptrdiff_t step = pitch;
  const BYTE* own = plane + row * step;
  // The single row is handled first, since the test for row 0 would otherwise read a row below
  // that does not exist. In a plane of two rows, both come out as the same half sum.
  if (heightInRows == 1)
    std::memcpy(destination, own, widthInBytes);
  else if (row == 0)
    BlendEdgeRow(destination, own, own + step, widthInBytes);
  else if (row == heightInRows - 1)
    BlendEdgeRow(destination, own - step, own, widthInBytes);
  else
    BlendMiddleRow(destination, own - step, own, own + step, widthInBytes);
}

void BlendFieldsOfPlane(BYTE* destination, const BYTE* source, int widthInBytes, int heightInRows, int pitch) {
  // Each row is blended from untouched source rows; writing into the source would feed blended
  // rows into the next ones. Bytes between widthInBytes and the pitch are not written.
  for (int row = 0; row < heightInRows; ++row)
    BlendFieldRow(destination + row * ptrdiff_t(pitch), source, row, widthInBytes, heightInRows, pitch);
}

void FixUpVideoMediaType(CMediaType* type) {
  if (!type || !type->Format()) return;
  ULONG headerSize;
  const BITMAPINFOHEADER* bitmap;
  if (*type->FormatType() == FORMAT_VideoInfo) {
    headerSize = sizeof(VIDEOINFOHEADER);
    // Only an address is formed here; the header is not read until the length has been checked. In
    // both forms bmiHeader is the last member, so the masks can go straight after the structure.
    bitmap = &reinterpret_cast<const VIDEOINFOHEADER*>(type->Format())->bmiHeader;
  } else if (*type->FormatType() == FORMAT_VideoInfo2) {
    headerSize = sizeof(VIDEOINFOHEADER2);
    bitmap = &reinterpret_cast<const VIDEOINFOHEADER2*>(type->Format())->bmiHeader;
  } else {
    return;
  }
  // The header is read and copied whole: a shorter block would be read past its end.
  if (type->FormatLength() < headerSize) return;
  const VideoTypeTemplate* row = FindVideoTypeTemplate(*type->Subtype(), bitmap->biCompression);
  if (!row) return;
  const bool hasMasks = row->compression == BI_BITFIELDS;
  // The new block is built apart from the old one, which belongs to the type that SetFormat
  // changes. The buffer has room for the larger header and three masks.
  BYTE format[sizeof(VIDEOINFOHEADER2) + sizeof(row->masks)];
  std::memcpy(format, type->Format(), headerSize);
  if (hasMasks) std::memcpy(format + headerSize, row->masks, sizeof(row->masks));
  // Whatever followed the header before is dropped: a VIDEOINFOHEADER block ends up 88 bytes long,
  // or 100 with masks. A second call finds the same table row and produces the same block.
  type->SetFormat(format, headerSize + (hasMasks ? sizeof(row->masks) : 0));
}
