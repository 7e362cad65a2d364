// The 16-bit integer transform keeps full 32-bit precision across each row (multiply-add with
// per-row tables that also carry the column pass's input scale), then runs the column pass as a
// tangent flow graph on eight columns at once. The two double-precision transforms round only
// their final results and clamp by comparison: their outputs can lie far outside any table.
#include "playback/filters/d2v/idct.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace d2v {

namespace {

// Row tables for rows {0,4}, {1,7}, {2,6}, {3,5}: the multiply-add pairs (x0,x2), (x4,x6),
// (x1,x3), (x5,x7) for outputs 0..3, i.e. 2^15 * colscale(row) * cos((2n+1)k pi/16).
alignas(16) const int16_t kRowTables[4][4][8] = {
    {{16384, 21407, 16384, 8867, 16384, -8867, 16384, -21407},
     {16384, 8867, -16384, -21407, -16384, 21407, 16384, -8867},
     {22725, 19266, 19266, -4520, 12873, -22725, 4520, -12873},
     {12873, 4520, -22725, -12873, 4520, 19266, 19266, -22725}},
    {{22725, 29692, 22725, 12299, 22725, -12299, 22725, -29692},
     {22725, 12299, -22725, -29692, -22725, 29692, 22725, -12299},
     {31521, 26722, 26722, -6270, 17855, -31521, 6270, -17855},
     {17855, 6270, -31521, -17855, 6270, 26722, 26722, -31521}},
    {{21407, 27969, 21407, 11585, 21407, -11585, 21407, -27969},
     {21407, 11585, -21407, -27969, -21407, 27969, 21407, -11585},
     {29692, 25172, 25172, -5906, 16819, -29692, 5906, -16819},
     {16819, 5906, -29692, -16819, 5906, 25172, 25172, -29692}},
    {{19266, 25172, 19266, 10426, 19266, -10426, 19266, -25172},
     {19266, 10426, -19266, -25172, -19266, 25172, 19266, -10426},
     {26722, 22654, 22654, -5315, 15137, -26722, 5315, -15137},
     {15137, 5315, -26722, -15137, 5315, 22654, 22654, -26722}},
};
const int kRowTableOfRow[8] = {0, 1, 2, 3, 0, 3, 2, 1};
// Row 0's rounder also carries the column pass's final rounding (+0.5 after its shift by 6);
// the others offset the truncation of the column pass's multiplies.
const int32_t kRowRounders[8] = {65536, 3597, 2260, 1203, 0, 120, 512, 512};

const double kPi = 3.14159265358979323846;
const int kRowShift = 11;
const int kColumnShift = 6;
const int16_t kTan1 = 13036;     // tan(pi/16) * 2^16
const int16_t kTan2 = 27146;     // tan(pi/8) * 2^16
const int16_t kTan3m1 = -21746;  // (tan(3pi/16) - 1) * 2^16
const int16_t kCos4 = 23170;     // cos(pi/4) * 2^15

__m128i TransformRow(__m128i x, int row) {
  const int16_t(*table)[8] = kRowTables[kRowTableOfRow[row]];
  x = _mm_shufflelo_epi16(x, _MM_SHUFFLE(3, 1, 2, 0));
  x = _mm_shufflehi_epi16(x, _MM_SHUFFLE(3, 1, 2, 0));  // x0 x2 x1 x3 x4 x6 x5 x7
  __m128i x02 = _mm_shuffle_epi32(x, _MM_SHUFFLE(0, 0, 0, 0));
  __m128i x13 = _mm_shuffle_epi32(x, _MM_SHUFFLE(1, 1, 1, 1));
  __m128i x46 = _mm_shuffle_epi32(x, _MM_SHUFFLE(2, 2, 2, 2));
  __m128i x57 = _mm_shuffle_epi32(x, _MM_SHUFFLE(3, 3, 3, 3));
  auto row_table = [&](int i) { return _mm_load_si128(reinterpret_cast<const __m128i*>(table[i])); };
  __m128i even = _mm_add_epi32(_mm_madd_epi16(x02, row_table(0)), _mm_madd_epi16(x46, row_table(1)));
  __m128i odd = _mm_add_epi32(_mm_madd_epi16(x13, row_table(2)), _mm_madd_epi16(x57, row_table(3)));
  __m128i rounder = _mm_set1_epi32(kRowRounders[row]);
  even = _mm_add_epi32(even, rounder);
  __m128i low = _mm_srai_epi32(_mm_add_epi32(even, odd), kRowShift);   // outputs 0..3
  __m128i high = _mm_srai_epi32(_mm_sub_epi32(even, odd), kRowShift);  // outputs 7..4
  high = _mm_shuffle_epi32(high, _MM_SHUFFLE(0, 1, 2, 3));
  return _mm_packs_epi32(low, high);
}

__m128i MulHigh(__m128i a, int16_t c) { return _mm_mulhi_epi16(a, _mm_set1_epi16(c)); }

void TransformColumns(__m128i x[8]) {
  __m128i tp17 = _mm_adds_epi16(x[1], MulHigh(x[7], kTan1));
  __m128i tm17 = _mm_subs_epi16(MulHigh(x[1], kTan1), x[7]);
  __m128i tp35 = _mm_adds_epi16(x[3], _mm_adds_epi16(MulHigh(x[5], kTan3m1), x[5]));
  __m128i tm35 = _mm_subs_epi16(_mm_adds_epi16(MulHigh(x[3], kTan3m1), x[3]), x[5]);
  __m128i b0 = _mm_adds_epi16(tp17, tp35);
  __m128i b3 = _mm_subs_epi16(tm17, tm35);
  __m128i t1 = _mm_subs_epi16(tp17, tp35);
  __m128i t2 = _mm_adds_epi16(tm17, tm35);
  __m128i b1 = MulHigh(_mm_adds_epi16(t1, t2), kCos4);
  __m128i b2 = MulHigh(_mm_subs_epi16(t1, t2), kCos4);
  b1 = _mm_adds_epi16(b1, b1);  // the multiply by a Q15 constant gave half the product
  b2 = _mm_adds_epi16(b2, b2);
  __m128i tp26 = _mm_adds_epi16(x[2], MulHigh(x[6], kTan2));
  __m128i tm26 = _mm_subs_epi16(MulHigh(x[2], kTan2), x[6]);
  __m128i tp04 = _mm_adds_epi16(x[0], x[4]);
  __m128i tm04 = _mm_subs_epi16(x[0], x[4]);
  __m128i a0 = _mm_adds_epi16(tp04, tp26);
  __m128i a3 = _mm_subs_epi16(tp04, tp26);
  __m128i a1 = _mm_adds_epi16(tm04, tm26);
  __m128i a2 = _mm_subs_epi16(tm04, tm26);
  x[0] = _mm_srai_epi16(_mm_adds_epi16(a0, b0), kColumnShift);
  x[7] = _mm_srai_epi16(_mm_subs_epi16(a0, b0), kColumnShift);
  x[1] = _mm_srai_epi16(_mm_adds_epi16(a1, b1), kColumnShift);
  x[6] = _mm_srai_epi16(_mm_subs_epi16(a1, b1), kColumnShift);
  x[2] = _mm_srai_epi16(_mm_adds_epi16(a2, b2), kColumnShift);
  x[5] = _mm_srai_epi16(_mm_subs_epi16(a2, b2), kColumnShift);
  x[3] = _mm_srai_epi16(_mm_adds_epi16(a3, b3), kColumnShift);
  x[4] = _mm_srai_epi16(_mm_subs_epi16(a3, b3), kColumnShift);
}

// A block that holds nothing but the mismatch-control bit in coefficient 63 is left as zero.
bool SkipsTransform(int16_t* block) {
  for (int i = 0; i < 63; ++i)
    if (block[i]) return false;
  if (block[63] != 0 && block[63] != 1) return false;
  block[63] = 0;
  return true;
}

int16_t ClampSample(double value) { return static_cast<int16_t>(std::clamp(value, -256.0, 255.0)); }

// sqrt(2) cos(k pi / 16), k = 0..7 (entry 4 is 1).
struct FastConstants {
  double w[8];
  FastConstants() {
    for (int k = 0; k < 8; ++k) w[k] = std::sqrt(2.0) * std::cos(k * kPi / 16);
  }
};

// The flow graph over one line of eight values, every constant multiplied by `scale`.
void FastLine(double* v, int step, double scale) {
  static const FastConstants constants;  // computed once, on first use
  const double* w = constants.w;
  const double w1 = w[1] * scale, w2 = w[2] * scale, w3 = w[3] * scale, w5 = w[5] * scale,
               w6 = w[6] * scale, w7 = w[7] * scale, half_root2 = std::sqrt(0.5);
  double x0 = v[0] * scale, x1 = v[4 * step] * scale, x2 = v[6 * step], x3 = v[2 * step],
         x4 = v[1 * step], x5 = v[7 * step], x6 = v[5 * step], x7 = v[3 * step];
  double x8 = w7 * (x4 + x5);
  x4 = x8 + (w1 - w7) * x4;
  x5 = x8 - (w1 + w7) * x5;
  x8 = w3 * (x6 + x7);
  x6 = x8 - (w3 - w5) * x6;
  x7 = x8 - (w3 + w5) * x7;
  x8 = x0 + x1;
  x0 -= x1;
  x1 = w6 * (x3 + x2);
  x2 = x1 - (w2 + w6) * x2;
  x3 = x1 + (w2 - w6) * x3;
  x1 = x4 + x6;
  x4 -= x6;
  x6 = x5 + x7;
  x5 -= x7;
  x7 = x8 + x3;
  x8 -= x3;
  x3 = x0 + x2;
  x0 -= x2;
  x2 = half_root2 * (x4 + x5);
  x4 = half_root2 * (x4 - x5);
  v[0] = x7 + x1;
  v[1 * step] = x3 + x2;
  v[2 * step] = x0 + x4;
  v[3 * step] = x8 + x6;
  v[4 * step] = x8 - x6;
  v[5 * step] = x0 - x4;
  v[6 * step] = x3 - x2;
  v[7 * step] = x7 - x1;
}

// c(i, j) = s(i) cos((2j + 1) i pi / 16).
struct ReferenceCosines {
  double c[8][8];
  ReferenceCosines() {
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 8; ++j)
        c[i][j] = (i == 0 ? std::sqrt(0.125) : 0.5) * std::cos((2 * j + 1) * i * kPi / 16);
  }
};

}  // namespace

void IdctAp922(int16_t* block) {
  __m128i x[8];
  for (int row = 0; row < 8; ++row)
    x[row] = TransformRow(_mm_load_si128(reinterpret_cast<const __m128i*>(block + 8 * row)), row);
  TransformColumns(x);
  for (int row = 0; row < 8; ++row) _mm_store_si128(reinterpret_cast<__m128i*>(block + 8 * row), x[row]);
}

void IdctFastDouble(int16_t* block) {
  if (SkipsTransform(block)) return;
  double v[64];
  std::copy(block, block + 64, v);
  for (int row = 0; row < 8; ++row) FastLine(v + 8 * row, 1, 1.0);
  for (int column = 0; column < 8; ++column) FastLine(v + column, 8, 1.0 / 8);
  for (int i = 0; i < 64; ++i) block[i] = ClampSample(std::nearbyint(v[i]));
}

void IdctReference(int16_t* block) {
  if (SkipsTransform(block)) return;
  static const ReferenceCosines cosines;  // computed once, on first use
  const auto& c = cosines.c;
  double rows[8][8];
  for (int r = 0; r < 8; ++r)
    for (int j = 0; j < 8; ++j) {
      double sum = 0;
      for (int i = 0; i < 8; ++i) sum += block[8 * r + i] * c[i][j];
      rows[r][j] = sum;
    }
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 8; ++i) {
      double sum = 0;
      for (int k = 0; k < 8; ++k) sum += c[k][i] * rows[k][j];
      block[8 * i + j] = ClampSample(std::floor(sum + 0.5));
    }
}

void InverseTransform(int choice, int16_t* block) {
  switch (choice) {
    case kIdctAp922:
    case kIdctAp922Shuffle: IdctAp922(block); break;
    case kIdctFastDouble: IdctFastDouble(block); break;
    case kIdctReference: IdctReference(block); break;
    default: break;
  }
}

void PutIntraBlock(const int16_t* block, uint8_t* dest, int stride) {
  const __m128i bias = _mm_set1_epi16(128);
  for (int line = 0; line < 8; ++line) {
    __m128i v = _mm_adds_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(block + 8 * line)), bias);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dest + line * stride), _mm_packus_epi16(v, v));
  }
}

void AddBlock(const int16_t* block, uint8_t* dest, int stride) {
  const __m128i zero = _mm_setzero_si128();
  for (int line = 0; line < 8; ++line) {
    uint8_t* p = dest + line * stride;
    __m128i prediction = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    __m128i v = _mm_adds_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(block + 8 * line)), prediction);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(v, v));
  }
}

}  // namespace d2v
