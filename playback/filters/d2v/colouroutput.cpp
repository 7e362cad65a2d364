// Eight samples at a time in 16-bit lanes; the scalar tails compute exactly the same values.
#include "playback/filters/d2v/colouroutput.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace d2v {

namespace {

// Widens 8 bytes to unsigned 16-bit lanes by interleaving them with zeros. It reads exactly 8
// bytes and needs no alignment.
__m128i Load8(const uint8_t* p) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}
// Narrows with saturation: the lanes are taken as signed, so negative ones become 0 and those
// above 255 become 255. Exactly 8 bytes are written.
void Store8(uint8_t* p, __m128i words) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(words, words));
}

// (a * wa + b * wb + round) >> shift over eight samples of two lines.
__m128i Weigh(const uint8_t* a, int wa, const uint8_t* b, int wb, int shift) {
  // The callers' weights add up to 1 << shift, so the result stays within a byte and the lanes
  // cannot overflow: at most 255 * 8 + 4 = 2044. With samples 100 and 60, weights 3 and 1 and
  // shift 2, it is (300 + 60 + 2) >> 2 = 90.
  __m128i sum = _mm_add_epi16(_mm_mullo_epi16(Load8(a), _mm_set1_epi16(static_cast<short>(wa))),
                              _mm_mullo_epi16(Load8(b), _mm_set1_epi16(static_cast<short>(wb))));
  sum = _mm_add_epi16(sum, _mm_set1_epi16(static_cast<short>(1 << (shift - 1))));
  return _mm_srli_epi16(sum, shift);
}

// One output line from two input lines, for a chroma width that is a multiple of 8.
void BlendLine(const uint8_t* a, int wa, const uint8_t* b, int wb, int shift, uint8_t* dest, int width) {
  // There is no scalar tail: a width of 12 would write 16 bytes.
  for (int x = 0; x < width; x += 8) Store8(dest + x, Weigh(a + x, wa, b + x, wb, shift));
}

void CopyLine(const uint8_t* source, uint8_t* dest, int width) {
  // A negative width would turn into a huge size_t, hence the test.
  if (width > 0) std::memcpy(dest, source, static_cast<size_t>(width));
}

// The casts repeat the 16-bit wrap of the vector lanes, so a pixel gets the same value in either
// path. Gain 160 and offset -10 turn 100 into (16064 >> 7) - 10 = 115. Up to gain 256 the product
// cannot wrap, as 256 * 255 + 64 is 65344.
uint8_t FilteredLuminance(uint8_t y, uint16_t gain, int16_t offset) {
  uint16_t scaled = static_cast<uint16_t>(static_cast<uint16_t>(gain * y + 64) >> 7);
  return static_cast<uint8_t>(std::clamp<int>(static_cast<int16_t>(offset + scaled), 0, 255));
}

}  // namespace

void FilterLuminance(Plane source, uint8_t* dest, int destPitch, int width, int rows, int gain, int offset) {
  const uint16_t gain16 = static_cast<uint16_t>(gain);
  const int16_t offset16 = static_cast<int16_t>(offset);
  const __m128i gains = _mm_set1_epi16(static_cast<short>(gain16)), offsets = _mm_set1_epi16(offset16),
                rounding = _mm_set1_epi16(64);
  for (int r = 0; r < rows; ++r) {
    const uint8_t* in = source.data + r * source.pitch;
    uint8_t* out = dest + r * destPitch;
    int x = 0;
    for (; x + 8 <= width; x += 8) {
      // The shift must be the logical one: products above 32767 are valid here and an arithmetic
      // shift would make them negative.
      __m128i v = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(Load8(in + x), gains), rounding), 7);
      Store8(out + x, _mm_add_epi16(v, offsets));
    }
    for (; x < width; ++x) out[x] = FilteredLuminance(in[x], gain16, offset16);
  }
}

void UpsampleChroma420To422(Plane source, uint8_t* dest, int destPitch, int width, int height, bool progressive) {
  auto in = [&](int line) { return source.data + line * source.pitch; };
  auto out = [&](int line) { return dest + line * destPitch; };
  if (progressive) {
    CopyLine(in(0), out(0), width);
    BlendLine(in(0), 3, in(1), 1, 2, out(1), width);
    // Each input line gives two output lines, each leaning 3 to 1 towards it and taking the rest
    // from the neighbour on that side. The outermost output lines have no such neighbour and are
    // copied.
    for (int j = 1; j < height - 1; ++j) {
      BlendLine(in(j), 3, in(j - 1), 1, 2, out(2 * j), width);
      BlendLine(in(j), 3, in(j + 1), 1, 2, out(2 * j + 1), width);
    }
    BlendLine(in(height - 1), 3, in(height - 2), 1, 2, out(2 * height - 2), width);
    CopyLine(in(height - 1), out(2 * height - 1), width);
    return;
  }
  // Interlaced: each field is doubled from its own lines.
  CopyLine(in(0), out(0), width);
  BlendLine(in(0), 3, in(1), 5, 3, out(1), width);
  BlendLine(in(0), 5, in(2), 3, 3, out(2), width);
  BlendLine(in(1), 7, in(3), 1, 3, out(3), width);
  const int last = height / 2 - 1;
  for (int k = 1; k < last; ++k) {
    BlendLine(in(2 * k - 2), 1, in(2 * k), 7, 3, out(4 * k), width);
    BlendLine(in(2 * k - 1), 3, in(2 * k + 1), 5, 3, out(4 * k + 1), width);
    BlendLine(in(2 * k), 5, in(2 * k + 2), 3, 3, out(4 * k + 2), width);
    BlendLine(in(2 * k + 1), 7, in(2 * k + 3), 1, 3, out(4 * k + 3), width);
  }
  BlendLine(in(2 * last - 2), 1, in(2 * last), 7, 3, out(4 * last), width);
  BlendLine(in(2 * last - 1), 3, in(2 * last + 1), 5, 3, out(4 * last + 1), width);
  CopyLine(in(2 * last), out(4 * last + 2), width);
  BlendLine(in(2 * last), 1, in(2 * last + 1), 7, 3, out(4 * last + 3), width);
}

void PackYuy2(Plane y, Plane u, Plane v, uint8_t* dest, int destPitch, int width, int rows) {
  for (int r = 0; r < rows; ++r) {
    const uint8_t* yl = y.data + r * y.pitch;
    const uint8_t* ul = u.data + r * u.pitch;
    const uint8_t* vl = v.data + r * v.pitch;
    uint8_t* out = dest + r * destPitch;
    int x = 0;
    for (; x + 16 <= width; x += 16) {
      __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(yl + x));
      // Interleaves to U0 V0 U1 V1 first, so that interleaving luma with it yields the YUY2 order;
      // the low half holds the first 8 pixels, the high half the next 8.
      __m128i chroma = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ul + x / 2)),
                                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(vl + x / 2)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x), _mm_unpacklo_epi8(luma, chroma));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x + 16), _mm_unpackhi_epi8(luma, chroma));
    }
    // Works in whole pixel pairs, since two pixels share one U and one V.
    for (; x + 1 < width; x += 2) {
      out[2 * x] = yl[x];
      out[2 * x + 1] = ul[x / 2];
      out[2 * x + 2] = yl[x + 1];
      out[2 * x + 3] = vl[x / 2];
    }
  }
}

void UpsampleChromaLine422To444(const uint8_t* source, uint8_t* dest, int width) {
  for (int x = 0; x < width; ++x) {
    // Samples 10 and 20 become 10, 15, 20, 20. The buffers must not overlap, because dest runs
    // ahead of source.
    int next = source[std::min(x + 1, width - 1)];
    dest[2 * x] = source[x];
    dest[2 * x + 1] = static_cast<uint8_t>((source[x] + next + 1) >> 1);
  }
}

void ConvertLineToRgb24(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* dest, int width,
                        const RgbCoefficients& c) {
  auto byte = [](int value) { return static_cast<uint8_t>(std::clamp(value >> 13, 0, 255)); };
  for (int x = 0; x < width; ++x) {
    // Fixed point with 13 fraction bits, so 8192 stands for 1.0 and 4096 rounds to nearest. In the
    // TV range, luma 235 with neutral chroma of 128 gives (9539 * 219 + 4096) >> 13 = 255 for all
    // three bytes; luma 255 gives 278 and is clamped.
    int luma = c.scale * (y[x] - c.offset) + 4096, u = cb[x] - 128, v = cr[x] - 128;
    dest[3 * x] = byte(luma + c.cbu * u);
    dest[3 * x + 1] = byte(luma + c.cgv * v + c.cgu * u);
    dest[3 * x + 2] = byte(luma + c.crv * v);
  }
}

}  // namespace d2v
