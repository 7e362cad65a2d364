// Slices, macroblocks and coefficient blocks. Every address, coefficient index and code is
// checked before anything is stored; a fault abandons the rest of its slice.
#include <algorithm>
#include <cstring>

#include "playback/filters/d2v/idct.h"
#include "playback/filters/d2v/projectdecoder.h"
#include "playback/filters/d2v/scan.h"
#include "playback/filters/d2v/vlc.h"

namespace d2v {

namespace {

// Indexed by the five-bit scale code when m_qScaleType is set; otherwise the scale is twice the
// code. Code 9 gives 10 here and 18 in the linear case, code 31 gives 112 against 62.
const uint8_t kNonLinearQuantiser[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 16, 18, 20,  22,
                                         24, 28, 32, 36, 40, 44, 48, 52, 56, 64, 72, 80, 88, 96, 104, 112};

// Stored in m_fault when decoding of a slice stops; 0 means no fault, so no enumerator may take
// that value.
enum Fault { kBadCoefficient = 1, kBadMacroblockType = 2, kBadPattern = 3, kBadAddress = 4, kBadMotionType = 5 };

// Clamps to the signed 12-bit range that the standard sets for coefficients entering the inverse
// transform, so 3000 becomes 2047.
int16_t Saturate(int value) { return static_cast<int16_t>(std::clamp(value, -2048, 2047)); }

// The standard's mismatch control: an even sum of the coefficients toggles the last one's low bit,
// so that decoders with different transforms do not drift apart over a chain of predictions.
void ControlMismatch(int16_t* block) {
  // Only the parity of the sum matters. A block holding a lone DC value of 8 has an even sum, so
  // its last coefficient goes from 0 to 1; a lone 7 leaves the block as it is.
  int sum = 0;
  for (int i = 0; i < 64; ++i) sum += block[i];
  if ((sum & 1) == 0) block[63] ^= 1;
}

}  // namespace

// Both fields lie interleaved in one frame store, so the next line of a field picture is two frame
// lines further on.
int CDvdProjectDecoder::PicturePitch(int plane) const {
  int width = plane == 0 ? m_codedWidth : m_chromaWidth;
  return m_pictureStructure == kFramePicture ? width : 2 * width;
}

// The byte at column x of line `line` of the picture being decoded (a frame or one field).
uint8_t* CDvdProjectDecoder::BlockOrigin(FrameStore& store, int plane, int x, int line) const {
  int width = plane == 0 ? m_codedWidth : m_chromaWidth;
  int parity = m_pictureStructure == kBottomField ? 1 : 0;
  return store.planes[plane].get() + size_t(parity) * width + size_t(line) * PicturePitch(plane) + x;
}

void CDvdProjectDecoder::DecodeSlices() {
  // A field holds the whole macroblock rows of half the frame's lines: with an odd number of rows
  // (a progressive sequence may have one) the last half row belongs to no field.
  const int limit = m_mbWidth * (m_pictureStructure == kFramePicture ? m_mbHeight : m_mbHeight / 2);
  // The code is only looked at before the range test, so a header that ends the picture stays
  // unread for the caller. After a fault the reader may stand anywhere inside a slice, and this
  // search is what finds the next one.
  while (m_bits.NextStartCode()) {
    uint32_t code = m_bits.Show(32);
    if (code < 0x101 || code > 0x1AF) return;  // the next picture or header: this one is done
    m_bits.Flush(32);
    DecodeSlice(code, limit);
    // A fault costs one slice only: the next start code is decoded with a clean state.
    m_fault = 0;
  }
}

// Returns the distance to the next coded macroblock, or 0 for an invalid code, which no valid
// increment can equal. An escape adds 33 and reads on, so an escape followed by the code for 1
// gives 34.
int CDvdProjectDecoder::ReadAddressIncrement() {
  const CVlcTable& table = Mpeg2VlcTables().addressIncrement;
  int increment = 0;
  for (;;) {
    VlcEntry e = table.Lookup(m_bits.Peek32());
    if (e.length == 0) return 0;
    m_bits.Flush(e.length);
    if (e.value == kAddressStuffing) continue;
    if (e.value == kAddressEscape) {
      increment += 33;
      // Bounds the sum, so a long run of escapes in damaged data ends here instead of growing
      // without limit.
      if (increment > m_mbWidth * m_mbHeight) return 0;
      continue;
    }
    return increment + e.value;
  }
}

// Reads the slice header, then alternates between decoding a macroblock and reading the increment
// to the next one. Predictors and vectors start afresh, so a slice does not depend on the one
// before it.
void CDvdProjectDecoder::DecodeSlice(uint32_t code, int limit) {
  int row = static_cast<int>(code & 0xFF);
  // One byte of start code cannot number the rows of a tall picture, so three more bits extend it
  // above bit 6. They are present only above 2800 lines; reading them otherwise would shift every
  // later field.
  if (m_verticalSize > 2800) row += static_cast<int>(m_bits.Get(3)) << 7;
  int scaleCode = static_cast<int>(m_bits.Get(5));
  m_quantiserScale = m_qScaleType ? kNonLinearQuantiser[scaleCode] : scaleCode * 2;
  // Passes over the optional intra slice flag, the bit after it and seven reserved bits; the loop
  // below then drops extra information bytes, each announced by a 1 bit.
  if (m_bits.Show(1)) m_bits.Flush(1 + 1 + 7);
  while (m_bits.Get(1) && !m_bits.AtEnd()) m_bits.Flush(8);
  std::fill(std::begin(m_dcPredictor), std::end(m_dcPredictor), 0);
  ResetVectors();
  int increment = ReadAddressIncrement();
  if (increment == 0) return;
  // Rows count from 1 and the increment from the position before the row. With 45 macroblocks per
  // row, row 3 and increment 1 give address 90.
  int address = (row - 1) * m_mbWidth + increment - 1;
  if (row < 1 || address >= limit) return;
  m_macroblockFlags = 0;
  for (;;) {
    if (!DecodeMacroblock(address)) return;
    // No valid macroblock begins with 23 zero bits, so they can only be the run-up to a start
    // code. This has to be tested before the increment is read, or a normal end of slice would
    // count as a fault.
    if (m_bits.Show(23) == 0 || m_bits.AtEnd()) return;  // a start code follows
    increment = ReadAddressIncrement();
    // Tested before the skipped macroblocks are filled in, because FormPredictions would otherwise
    // be given addresses beyond the picture. At address 10, an increment of 3 predicts 11 and 12
    // and then decodes 13.
    if (increment == 0 || address + increment >= limit) {
      m_fault = kBadAddress;
      return;
    }
    for (int skipped = address + 1; skipped < address + increment; ++skipped) SkipMacroblock(skipped);
    address += increment;
  }
}

// Fills a macroblock that has no bits of its own by prediction alone. The DC predictors are reset
// because a skipped macroblock breaks the chain of intra blocks.
void CDvdProjectDecoder::SkipMacroblock(int address) {
  std::fill(std::begin(m_dcPredictor), std::end(m_dcPredictor), 0);
  if (m_pictureCodingType == kPPicture) {
    ResetVectors();
    // In a P picture a skipped macroblock copies the same place in the reference, so the vectors
    // used for prediction are zeroed, and a field picture takes them from the field of its own
    // parity.
    std::memset(m_vectors, 0, sizeof m_vectors);
    int parity = m_pictureStructure == kBottomField ? 1 : 0;
    m_fieldSelect[0][0] = m_fieldSelect[1][0] = parity;
    m_motionType = m_pictureStructure == kFramePicture ? 2 : 1;
    FormPredictions(address, kMbMotionForward, m_motionType);
    return;
  }
  // B pictures keep the previous macroblock's directions and predict with the vector predictors,
  // as a frame prediction in a frame picture and from the field of the same parity in a field
  // picture; after an intra macroblock there is nothing to repeat.
  if (m_pictureCodingType != kBPicture || (m_macroblockFlags & kMbIntra) ||
      !(m_macroblockFlags & (kMbMotionForward | kMbMotionBackward)))
    return;
  const int parity = m_pictureStructure == kBottomField ? 1 : 0;
  for (int s = 0; s < 2; ++s) {
    m_vectors[0][s][0] = m_pmv[0][s][0];
    m_vectors[0][s][1] = m_pmv[0][s][1];
    m_fieldSelect[0][s] = parity;
  }
  // The codes differ by picture structure: 2 is frame prediction in a frame picture, 1 is field
  // prediction in a field picture.
  m_motionType = m_pictureStructure == kFramePicture ? 2 : 1;
  FormPredictions(address, m_macroblockFlags, m_motionType);
}

// Reads one macroblock in bitstream order: type, motion type, DCT type, quantiser, vectors, block
// pattern, then coefficients. Each field's presence depends on those before it, so no read can be
// moved. False means m_fault has been set or a called reader failed, and the slice is given up.
bool CDvdProjectDecoder::DecodeMacroblock(int address) {
  const Mpeg2Tables& tables = Mpeg2VlcTables();
  const CVlcTable& typeTable = m_pictureCodingType == kIPicture   ? tables.intraType
                               : m_pictureCodingType == kPPicture ? tables.predictedType
                                                                  : tables.bidirectionalType;
  VlcEntry type = typeTable.Lookup(m_bits.Peek32());
  if (type.length == 0) {
    m_fault = kBadMacroblockType;
    return false;
  }
  m_bits.Flush(type.length);
  int flags = type.value;
  // This default holds when the stream carries no motion type, as in a frame picture with
  // m_framePredFrameDct set.
  int motionType = m_pictureStructure == kFramePicture ? 2 : 1;
  if (flags & (kMbMotionForward | kMbMotionBackward)) {
    if (m_pictureStructure != kFramePicture || !m_framePredFrameDct) {
      motionType = static_cast<int>(m_bits.Get(2));
      if (motionType == 0) {
        m_fault = kBadMotionType;
        return false;
      }
    }
  }
  int dctType = 0;
  if (m_pictureStructure == kFramePicture && !m_framePredFrameDct && (flags & (kMbIntra | kMbPattern)))
    dctType = static_cast<int>(m_bits.Get(1));
  if (flags & kMbQuant) {
    int scaleCode = static_cast<int>(m_bits.Get(5));
    // The new scale stays in force for the following macroblocks until another one, or the next
    // slice header, replaces it.
    m_quantiserScale = m_qScaleType ? kNonLinearQuantiser[scaleCode] : scaleCode * 2;
  }
  // An intra macroblock can carry forward vectors meant for concealment. They must be read to keep
  // the position in the stream, though no prediction is formed from them here.
  const bool concealment = (flags & kMbIntra) && m_concealmentVectors;
  const bool frameFormat = m_pictureStructure == kFramePicture && motionType == 2;
  const bool dualPrime = motionType == 3;
  if ((flags & kMbMotionForward) || concealment) {
    int readType = concealment ? (m_pictureStructure == kFramePicture ? 2 : 1) : motionType;
    if (!ReadMotionVectors(0, readType, concealment ? m_pictureStructure == kFramePicture : frameFormat,
                           !concealment && dualPrime))
      return false;
  }
  if ((flags & kMbMotionBackward) && !ReadMotionVectors(1, motionType, frameFormat, dualPrime)) return false;
  // The standard puts a marker bit after concealment vectors.
  if (concealment) m_bits.Flush(1);
  if (dualPrime && m_pictureCodingType != kPPicture) {  // dual prime is for P pictures only
    m_fault = kBadMotionType;
    return false;
  }

  uint32_t pattern = 0;
  if (flags & kMbIntra) {
    // Without concealment vectors an intra macroblock ends vector prediction. With them, the
    // vectors just read stay as predictors for the next macroblock.
    if (!m_concealmentVectors) ResetVectors();
    // Every block of an intra macroblock is coded: six blocks give 63, eight give 255.
    pattern = (1u << m_blockCount) - 1;
  } else {
    std::fill(std::begin(m_dcPredictor), std::end(m_dcPredictor), 0);
    if (m_pictureCodingType == kPPicture && !(flags & kMbMotionForward)) {
      // No motion compensation: the co-located area of the reference, vectors reset.
      ResetVectors();
      std::memset(m_vectors, 0, sizeof m_vectors);
      int parity = m_pictureStructure == kBottomField ? 1 : 0;
      m_fieldSelect[0][0] = m_fieldSelect[1][0] = parity;
      motionType = m_pictureStructure == kFramePicture ? 2 : 1;
      flags |= kMbMotionForward;
    }
    if (flags & kMbPattern) {
      VlcEntry cbp = tables.codedBlockPattern.Lookup(m_bits.Peek32());
      if (cbp.length == 0) {
        m_fault = kBadPattern;
        return false;
      }
      m_bits.Flush(cbp.length);
      pattern = static_cast<uint32_t>(cbp.value);
      // 4:2:2 adds two bits for blocks 6 and 7 below the six of the code, so 60 followed by 01
      // becomes 241: four luma blocks and the last chroma block.
      if (m_chromaFormat == 2) pattern = pattern << 2 | m_bits.Get(2);
    }
  }
  // SkipMacroblock repeats these directions for B pictures, so they are stored with any forward
  // flag added above.
  m_macroblockFlags = flags;
  m_motionType = motionType;
  m_dctType = dctType;
  // Prediction comes before the blocks because AddBlock adds the residual to what is already in
  // the picture. Blocks without a pattern bit keep the prediction unchanged.
  if (!(flags & kMbIntra)) FormPredictions(address, flags, motionType);
  return DecodeBlocks(address, flags, dctType, pattern);
}

bool CDvdProjectDecoder::DecodeBlocks(int address, int flags, int dctType, uint32_t pattern) {
  const int mbx = address % m_mbWidth, mby = address / m_mbWidth;
  const bool intra = flags & kMbIntra;
  for (int b = 0; b < m_blockCount; ++b) {
    // The first block has the highest bit: with six blocks, block 0 is bit 5 and block 5 is bit 0.
    if (!(pattern & (1u << (m_blockCount - 1 - b)))) continue;
    int16_t* block = m_blocks[b];
    // The coefficient reader stores only the coded positions, so the rest must already be zero.
    std::memset(block, 0, 64 * sizeof(int16_t));
    const int component = b < 4 ? 0 : 1 + (b & 1);
    if (!(intra ? DecodeIntraBlock(block, component) : DecodeNonIntraBlock(block, component))) return false;
    ControlMismatch(block);
    InverseTransform(m_idctChoice, block);
    uint8_t* dest;
    int stride;
    if (component == 0) {
      int x = mbx * 16 + (b & 1) * 8;
      int line = mby * 16 + (dctType ? (b >> 1) : (b >> 1) * 8);
      dest = BlockOrigin(*m_current, 0, x, line);
      stride = PicturePitch(0) * (dctType ? 2 : 1);
    } else {
      int plane = component;
      int lower = m_chromaFormat == 2 ? (b >> 1) & 1 : 0;  // 4:2:2 blocks 6 and 7 are the lower half
      int chromaMbHeight = m_chromaFormat == 2 ? 16 : 8;
      // In 4:2:0 there is one chroma block per plane, always in the picture's own line order,
      // whatever the luma DCT type.
      bool fieldDct = m_chromaFormat == 2 && dctType;
      int line = mby * chromaMbHeight + (fieldDct ? lower : lower * 8);
      dest = BlockOrigin(*m_current, plane, mbx * 8, line);
      stride = PicturePitch(plane) * (fieldDct ? 2 : 1);
    }
    if (intra)
      PutIntraBlock(block, dest, stride);
    else
      AddBlock(block, dest, stride);
  }
  return true;
}

bool CDvdProjectDecoder::DecodeIntraBlock(int16_t* block, int component) {
  const Mpeg2Tables& tables = Mpeg2VlcTables();
  VlcEntry size = (component == 0 ? tables.lumaDcSize : tables.chromaDcSize).Lookup(m_bits.Peek32());
  if (size.length == 0) {
    m_fault = kBadCoefficient;
    return false;
  }
  m_bits.Flush(size.length);
  int differential = 0;
  if (size.value) {
    int bits = static_cast<int>(m_bits.Get(size.value));
    // The upper half of the range is positive and the lower half negative. For size 3, bits 101
    // give 5, while 010 gives 2 - 8 + 1 = -5.
    differential = bits < (1 << (size.value - 1)) ? bits - (1 << size.value) + 1 : bits;
  }
  // A reference, so the sum carries over to the next intra block of the same component.
  int& predictor = m_dcPredictor[component];
  predictor += differential;
  // A precision of 0 multiplies the predictor by 8 and a precision of 3 by 1.
  block[0] = Saturate(predictor * (1 << (3 - m_intraDcPrecision)));
  const uint8_t* matrix = m_intraMatrix[component > 0];
  const int scale = m_quantiserScale;
  // Index 0 is taken by the DC value, so the first run is counted from there and reaches position
  // 1 at the earliest.
  return DecodeCoefficients(block, m_intraVlcFormat ? tables.coefficientsOne : tables.coefficientsZero, 0, false,
                            [&](int level, int position) { return (level * matrix[position] * scale) >> 4; });
}

bool CDvdProjectDecoder::DecodeNonIntraBlock(int16_t* block, int component) {
  const uint8_t* matrix = m_nonIntraMatrix[component > 0];
  const int scale = m_quantiserScale;
  // Starting at -1 lets a first run of 0 land on coefficient 0, since there is no separate DC
  // code.
  return DecodeCoefficients(block, Mpeg2VlcTables().coefficientsZero, -1, true,
                            [&](int level, int position) { return ((2 * level + 1) * matrix[position] * scale) >> 5; });
}

// Runs and levels up to the end of the block, each level dequantised by magnitude, its sign put
// back and the value saturated. `shortFirst`: the first coefficient may be the code '1s'.
template <typename Dequantise>
bool CDvdProjectDecoder::DecodeCoefficients(int16_t* block, const CVlcTable& table, int index, bool shortFirst,
                                            Dequantise dequantise) {
  const uint8_t* scan = m_alternateScan ? kAlternateScan : kZigZag;
  for (bool first = true;; first = false) {
    uint32_t peek = m_bits.Peek32();
    int run, level;
    // A block marked as coded cannot be empty, so an end-of-block code is impossible here and its
    // pattern 10 is free to mean level 1, with 11 for -1.
    if (shortFirst && first && (peek >> 31)) {  // run 0, level 1
      run = 0;
      level = (peek >> 30) & 1 ? -1 : 1;
      m_bits.Flush(2);
    } else {
      VlcEntry e = table.Lookup(peek);
      if (e.length == 0) {
        m_fault = kBadCoefficient;
        return false;
      }
      m_bits.Flush(e.length);
      if (e.value == kCoefficientEndOfBlock) return true;
      if (e.value == kCoefficientEscape) {
        run = static_cast<int>(m_bits.Get(6));
        level = static_cast<int>(m_bits.Get(12));
        // Catches both 0 and 2048, the two 12-bit levels the standard forbids in an escape.
        if ((level & 0x7ff) == 0) {
          m_fault = kBadCoefficient;
          return false;
        }
        if (level >= 2048) level -= 4096;
      } else {
        run = CoefficientRun(e.value);
        level = CoefficientLevel(e.value);
        // The sign is the bit just after the code. It is taken from the bits peeked before the
        // flush, so the separate flush below must still consume it.
        if ((peek >> (31 - e.length)) & 1) level = -level;
        m_bits.Flush(1);
      }
    }
    index += run + 1;
    // Checked before the scan table is read or the block written; a run of up to 63 can pass the
    // end in a single step.
    if (index > 63) {
      m_fault = kBadCoefficient;
      return false;
    }
    const int position = scan[index];
    // Matrices are indexed by position in the block, not by scan order. Working on the magnitude
    // makes the shift round towards zero: non-intra level -1 with weight 17 and scale 2 gives 102
    // >> 5 = 3, so -3, where shifting -102 would give -4.
    const int magnitude = dequantise(std::abs(level), position);
    block[position] = Saturate(level < 0 ? -magnitude : magnitude);
  }
}

}  // namespace d2v
