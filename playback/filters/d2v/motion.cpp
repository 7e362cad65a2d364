// Motion vectors and predictions: frame, field, 16x8 and dual-prime, with half-sample
// interpolation. A reference area is clipped to its plane sample by sample, so no vector reads outside.
#include <emmintrin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "playback/filters/d2v/projectdecoder.h"
#include "playback/filters/d2v/vlc.h"

namespace d2v {

namespace {

// Turns the motion codes of a macroblock into predicted samples in the store being written.
// ReadMotionVectors and ReadMotionVector decode the codes against the running predictors in m_pmv
// and leave their results in m_vectors, m_fieldSelect and m_dmvector. FormPredictions then passes
// those through Predict, which picks reference stores and fields, and PredictArea, which splits
// the work into planes, to PredictBlock, which interpolates. The vectors must therefore be read
// before predictions are formed, and the forward prediction must be written before the backward
// one is averaged into it.
const int kBadMotionCode = 10;

__m128i LoadBytes(const uint8_t* p, int width) {
  return width == 16 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(p))
                     : _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
void StoreBytes(uint8_t* p, __m128i v, int width) {
  if (width == 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  else
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

// (a + b + c + d + 2) >> 2 on 16 bytes.
__m128i Average4(__m128i a, __m128i b, __m128i c, __m128i d) {
  // Bytes are widened to 16 bits because four of them can sum to 1020. Chaining two byte averages
  // would round up twice: 0, 0, 0, 1 would give 1, while this gives (1 + 2) >> 2 = 0.
  const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
  __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)),
                             _mm_add_epi16(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(d, zero)));
  __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)),
                             _mm_add_epi16(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(d, zero)));
  lo = _mm_srli_epi16(_mm_add_epi16(lo, two), 2);
  hi = _mm_srli_epi16(_mm_add_epi16(hi, two), 2);
  return _mm_packus_epi16(lo, hi);
}

// A whole plane or one field of it. A field view starts on the field's first line, with the pitch
// doubled and the rows halved, so the clipping in PredictBlock stays within that field.
struct PlaneView {
  const uint8_t* data;
  int pitch, width, rows;
};

// A block of `width` (8 or 16) by `height` at (x, y) of the destination, predicted from the
// reference at half-sample vector (vx, vy); averaged into what is there with `average`.
void PredictBlock(const PlaneView& reference, uint8_t* dest, int destPitch, int x, int y, int vx, int vy,
                  int width, int height, bool average) {
  // Positions are in half samples: the shift gives the whole part and the low bit selects
  // interpolation. With x = 16 and vx = -35, hx is -3, so left is -2 and the odd bit adds half a
  // sample, giving -1.5.
  const int hx = 2 * x + vx, hy = 2 * y + vy;
  const int left = hx >> 1, top = hy >> 1;  // floor, also for negative positions
  const uint8_t* source;
  int pitch;
  // An area that reaches outside the reference reads its nearest edge samples instead.
  alignas(16) uint8_t edge[17 * 32];
  // The extra column and row are demanded even for whole-sample vectors, so the loads at source +
  // 1 and source + pitch below stay inside. A block that merely touches the right or bottom edge
  // takes the copy too, with the same result.
  if (left < 0 || top < 0 || left + width + 1 > reference.width || top + height + 1 > reference.rows) {
    for (int r = 0; r <= height; ++r) {
      const uint8_t* line = reference.data + size_t(std::clamp(top + r, 0, reference.rows - 1)) * reference.pitch;
      for (int c = 0; c <= width; ++c) edge[r * 32 + c] = line[std::clamp(left + c, 0, reference.width - 1)];
    }
    source = edge;
    pitch = 32;
  } else {
    source = reference.data + size_t(top) * reference.pitch + left;
    pitch = reference.pitch;
  }
  for (int line = 0; line < height; ++line, source += pitch, dest += destPitch) {
    __m128i a = LoadBytes(source, width), p;
    if (hx & 1) {
      __m128i b = LoadBytes(source + 1, width);
      if (hy & 1)
        p = Average4(a, b, LoadBytes(source + pitch, width), LoadBytes(source + pitch + 1, width));
      else
        p = _mm_avg_epu8(a, b);
    } else {
      p = (hy & 1) ? _mm_avg_epu8(a, LoadBytes(source + pitch, width)) : a;
    }
    // The destination must already hold the first prediction here; the mean of the two rounds up.
    if (average) p = _mm_avg_epu8(p, LoadBytes(dest, width));
    StoreBytes(dest, p, width);
  }
}

}  // namespace

void CDvdProjectDecoder::ResetVectors() { std::memset(m_pmv, 0, sizeof m_pmv); }

bool CDvdProjectDecoder::ReadMotionVectors(int s, int motionType, bool frameFormat, bool dualPrime) {
  const bool framePicture = m_pictureStructure == kFramePicture;
  // Field prediction in a frame picture and 16x8 prediction in a field picture carry two vectors
  // per direction; the other types carry one.
  const bool two = framePicture ? motionType == 1 : motionType == 2;
  const bool halve = framePicture && !frameFormat;  // field vectors in a frame picture
  if (!two) {
    if (!frameFormat && !dualPrime) m_fieldSelect[0][s] = static_cast<int>(m_bits.Get(1));
    if (!ReadMotionVector(0, s, dualPrime, halve)) return false;
    // The second predictor follows the single vector, so a later macroblock with two vectors
    // starts both from it.
    m_pmv[1][s][0] = m_pmv[0][s][0];
    m_pmv[1][s][1] = m_pmv[0][s][1];
    return true;
  }
  // Each field select bit directly precedes its own vector in the stream, so this order of reads
  // is fixed.
  m_fieldSelect[0][s] = static_cast<int>(m_bits.Get(1));
  if (!ReadMotionVector(0, s, false, halve)) return false;
  m_fieldSelect[1][s] = static_cast<int>(m_bits.Get(1));
  return ReadMotionVector(1, s, false, halve);
}

bool CDvdProjectDecoder::ReadMotionVector(int r, int s, bool dualPrime, bool halveVertical) {
  const Mpeg2Tables& tables = Mpeg2VlcTables();
  for (int t = 0; t < 2; ++t) {
    const int fCode = m_fCode[s][t];
    // ReadPictureHeader turns out-of-range values into 0, which is refused here. Going on would
    // make rSize negative and the shifts below undefined.
    if (fCode < 1 || fCode > 9) {
      m_fault = kBadMotionCode;
      return false;
    }
    VlcEntry e = tables.motionCode.Lookup(m_bits.Peek32());
    if (e.length == 0) {
      m_fault = kBadMotionCode;
      return false;
    }
    m_bits.Flush(e.length);
    int code = e.value;
    if (code && m_bits.Get(1)) code = -code;
    const int rSize = fCode - 1;
    int delta = code;
    if (rSize && code) {
      int residual = static_cast<int>(m_bits.Get(rSize));
      // The code picks a group of 1 << rSize magnitudes and the residual a place in it. With fCode
      // 3, code -3 and residual 1, delta is (2 << 2) + 1 + 1 = 10, then -10.
      delta = ((std::abs(code) - 1) << rSize) + residual + 1;
      if (code < 0) delta = -delta;
    }
    // The dual-prime correction follows each component directly, so it is read inside the loop,
    // not after both vectors.
    if (dualPrime) {
      VlcEntry d = tables.dualPrime.Lookup(m_bits.Peek32());
      m_bits.Flush(d.length);
      m_dmvector[t] = d.value;
    }
    const bool halve = t == 1 && halveVertical;
    // Predictors are kept in frame lines, while a field vector counts field lines. A vertical
    // predictor of 14 is used as 7; with a delta of 3 the vector is 10, and 20 is stored back.
    int vector = (halve ? m_pmv[r][s][t] >> 1 : m_pmv[r][s][t]) + delta;
    const int low = -(16 << rSize), high = (16 << rSize) - 1, range = 32 << rSize;
    // Sums wrap around within the range fCode allows. With fCode 3 the range is -64..63, so 60 +
    // 10 = 70 becomes -58.
    if (vector < low) vector += range;
    if (vector > high) vector -= range;
    m_vectors[r][s][t] = vector;
    m_pmv[r][s][t] = halve ? vector * 2 : vector;
  }
  return true;
}

const FrameStore& CDvdProjectDecoder::ReferenceFor(int s, int fieldSelect) const {
  if (s == 1) return *m_backward;
  // The second field of a P frame may refer to the first field, already in the store written.
  int parity = m_pictureStructure == kBottomField ? 1 : 0;
  // Only the opposite parity can come from the current store, since the same parity is the field
  // now being written. In a bottom second field, select 0 reads m_current and select 1 reads
  // m_forward.
  if (m_pictureCodingType == kPPicture && m_bSecondField && fieldSelect != parity) return *m_current;
  return *m_forward;
}

// A parity of -1 means whole frame lines; 0 or 1 picks the top or bottom field. With a field
// destination, y and height count field lines.
void CDvdProjectDecoder::PredictArea(const FrameStore& reference, int sourceParity, int destParity, int x,
                                     int y, int vx, int vy, int height, bool average) {
  const int chromaRows = m_chromaFormat == 1 ? 2 : 1;  // luma lines per chroma line
  for (int plane = 0; plane < 3; ++plane) {
    const int width = plane == 0 ? m_codedWidth : m_chromaWidth;
    const int planeHeight = plane == 0 ? m_codedHeight : m_chromaHeight;
    const bool fieldSource = sourceParity >= 0, fieldDest = destParity >= 0;
    PlaneView view{reference.planes[plane].get() + (fieldSource ? size_t(sourceParity) * width : 0),
                   fieldSource ? 2 * width : width, width, fieldSource ? planeHeight / 2 : planeHeight};
    uint8_t* dest = m_current->planes[plane].get() + (fieldDest ? size_t(destParity) * width : 0);
    const int destPitch = fieldDest ? 2 * width : width;
    if (plane == 0) {
      dest += size_t(y) * destPitch + x;
      PredictBlock(view, dest, destPitch, x, y, vx, vy, 16, height, average);
    } else {
      // Chroma vectors are divided, not shifted, so they round toward zero: -3 becomes -1, where a
      // shift would give -2. The vertical part is halved only when chroma has half the lines.
      const int cy = y / chromaRows, cvy = chromaRows == 2 ? vy / 2 : vy;
      dest += size_t(cy) * destPitch + x / 2;
      PredictBlock(view, dest, destPitch, x / 2, cy, vx / 2, cvy, 8, height / chromaRows, average);
    }
  }
}

// Dual-prime: the vector to the field of the other parity, derived from the one transmitted.
static void DualPrimeVector(int mvx, int mvy, int scale, int dmvx, int dmvy, int e, int out[2]) {
  // Adding 1 to positive values makes halves round away from zero on both sides: with scale 1, 3
  // gives 2 and -3 gives -2.
  out[0] = ((mvx * scale + (mvx > 0)) >> 1) + dmvx;
  out[1] = ((mvy * scale + (mvy > 0)) >> 1) + dmvy + e;
}

void CDvdProjectDecoder::Predict(int s, int motionType, int mbx, int mby, bool average) {
  const int x = mbx * 16;
  const int(*v)[2][2] = m_vectors;
  if (m_pictureStructure == kFramePicture) {
    const FrameStore& reference = s ? *m_backward : *m_forward;
    if (motionType == 2) {
      PredictArea(reference, -1, -1, x, mby * 16, v[0][s][0], v[0][s][1], 16, average);
    } else if (motionType == 1) {
      // Each field of the macroblock has its own vector and source field. Its lines start at mby *
      // 8, because a frame line number halves within a field.
      for (int parity = 0; parity < 2; ++parity)
        PredictArea(reference, m_fieldSelect[parity][s], parity, x, mby * 8, v[parity][s][0], v[parity][s][1], 8,
                    average);
    } else {
      int dmv[2][2];
      const int mvx = v[0][s][0], mvy = v[0][s][1];
      // The transmitted vector spans two field periods. With the top field first, the top field
      // lies one period from the opposite reference field and the bottom field three, hence scales
      // 1 and 3 over the halving; the order reversed swaps them. The -1 and +1 make up for the
      // vertical offset between the fields' lines.
      DualPrimeVector(mvx, mvy, m_topFieldFirst ? 1 : 3, m_dmvector[0], m_dmvector[1], -1, dmv[0]);
      DualPrimeVector(mvx, mvy, m_topFieldFirst ? 3 : 1, m_dmvector[0], m_dmvector[1], 1, dmv[1]);
      for (int parity = 0; parity < 2; ++parity) {
        // The same-parity prediction overwrites and the opposite-parity one is averaged in, so
        // these two calls cannot be swapped.
        PredictArea(reference, parity, parity, x, mby * 8, mvx, mvy, 8, false);
        PredictArea(reference, 1 - parity, parity, x, mby * 8, dmv[parity][0], dmv[parity][1], 8, true);
      }
    }
    return;
  }
  const int parity = m_pictureStructure == kBottomField ? 1 : 0;
  const int y = mby * 16;
  if (motionType == 1) {
    PredictArea(ReferenceFor(s, m_fieldSelect[0][s]), m_fieldSelect[0][s], parity, x, y, v[0][s][0], v[0][s][1],
                16, average);
  } else if (motionType == 2) {
    // The upper and lower eight lines each use their own vector and field select, but both go into
    // the field being decoded.
    for (int half = 0; half < 2; ++half)
      PredictArea(ReferenceFor(s, m_fieldSelect[half][s]), m_fieldSelect[half][s], parity, x, y + 8 * half,
                  v[half][s][0], v[half][s][1], 8, average);
  } else {
    int dmv[2];
    DualPrimeVector(v[0][s][0], v[0][s][1], 1, m_dmvector[0], m_dmvector[1], parity ? 1 : -1, dmv);
    // The same parity resolves to m_forward, while the opposite parity may be the first field of
    // this very frame.
    PredictArea(ReferenceFor(0, parity), parity, parity, x, y, v[0][s][0], v[0][s][1], 16, false);
    PredictArea(ReferenceFor(0, 1 - parity), 1 - parity, parity, x, y, dmv[0], dmv[1], 16, true);
  }
}

// The address counts macroblocks in raster order: with 45 per row, 100 is column 10 of row 2. A
// backward prediction without a forward one overwrites instead of averaging with old samples; with
// neither flag nothing is written.
void CDvdProjectDecoder::FormPredictions(int address, int flags, int motionType) {
  const int mbx = address % m_mbWidth, mby = address / m_mbWidth;
  bool average = false;
  if (flags & kMbMotionForward) {
    Predict(0, motionType, mbx, mby, false);
    average = true;
  }
  if (flags & kMbMotionBackward) Predict(1, motionType, mbx, mby, average);
}

}  // namespace d2v
