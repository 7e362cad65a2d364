// The tables as written in ISO/IEC 13818-2 Annex B. The builder asserts that no code is the
// prefix of another, so a mistyped row shows at the first use.
#include "playback/filters/d2v/vlc.h"

#include <algorithm>
#include <cassert>
#include <string>

namespace d2v {

namespace {

// Drops everything but the digits, so the rows can be written in spaced groups of four as printed
// in the standard.
std::string Bits(const char* text) {
  std::string bits;
  for (const char* p = text; *p; ++p)
    if (*p == '0' || *p == '1') bits += *p;
  return bits;
}

// Reads `count` digits from `from` as a number, the first digit highest: 0111 gives 7.
uint32_t Value(const std::string& bits, size_t from, size_t count) {
  uint32_t v = 0;
  for (size_t i = from; i < from + count; ++i) v = (v << 1) | (bits[i] == '1');
  return v;
}

}  // namespace

// Builds a two-level lookup table. Codes of up to `primaryBits` bits are found in the first table;
// longer ones go through a second table chosen by their first `primaryBits` bits. This takes three
// passes, since the widths of the second tables must be known before they are placed, and their
// places before they are filled.
CVlcTable::CVlcTable(const Code* codes, int count, int primaryBits)
    : m_primaryBits(primaryBits), m_primary(size_t(1) << primaryBits) {
  std::vector<std::string> bits(count);
  for (int i = 0; i < count; ++i) bits[i] = Bits(codes[i].bits);
  // Second tables: as wide as the longest code under each primary prefix.
  for (int i = 0; i < count; ++i) {
    if (static_cast<int>(bits[i].size()) <= primaryBits) continue;
    Slot& slot = m_primary[Value(bits[i], 0, primaryBits)];
    // All codes that share a prefix share one second table, so the longest of them sets its width.
    slot.subBits = std::max<uint8_t>(slot.subBits, static_cast<uint8_t>(bits[i].size() - primaryBits));
  }
  for (Slot& slot : m_primary)
    if (slot.subBits) {
      // Kept as an index rather than a pointer, because the vector may move each time it grows.
      slot.subStart = static_cast<uint32_t>(m_secondary.size());
      // Entries that no code fills keep length 0, which is what the readers test to recognise an
      // invalid code.
      m_secondary.resize(m_secondary.size() + (size_t(1) << slot.subBits), VlcEntry{kVlcInvalid, 0});
    }
  for (int i = 0; i < count; ++i) {
    const std::string& b = bits[i];
    const int length = static_cast<int>(b.size());
    const VlcEntry entry{static_cast<int16_t>(codes[i].value), static_cast<uint8_t>(length)};
    if (length <= primaryBits) {
      // A short code fills every slot that begins with it, whatever bits follow. In a six-bit
      // table 011 starts at 3 << 3 = 24 and takes the eight slots 24 to 31.
      uint32_t first = Value(b, 0, length) << (primaryBits - length);
      for (uint32_t k = 0; k < (1u << (primaryBits - length)); ++k) {
        Slot& slot = m_primary[first + k];
        // A filled slot means that two codes overlap; a slot with a second table means that this
        // code begins a longer one.
        assert(slot.entry.length == 0 && slot.subBits == 0 && "a code is the prefix of another");
        slot.entry = entry;
      }
      continue;
    }
    const Slot& slot = m_primary[Value(b, 0, primaryBits)];
    const int rest = length - primaryBits;
    // The same filling within the second table. For 0000010111 with six primary bits, the prefix
    // is 1 and the rest 0111 is 7; the table is five bits wide, so the code takes entries 14 and
    // 15.
    uint32_t first = Value(b, primaryBits, rest) << (slot.subBits - rest);
    for (uint32_t k = 0; k < (1u << (slot.subBits - rest)); ++k) {
      VlcEntry& e = m_secondary[slot.subStart + first + k];
      assert(e.length == 0 && "a code is the prefix of another");
      e = entry;
    }
  }
}

namespace {

// Packs a pair into one value with the level in the low eight bits, so RL(1, 8) is 264. The
// largest run here is 31 and the largest level 40, so every pair fits the 16-bit value of an
// entry.
#define RL(run, level) ((run) << 8 | (level))

// The last two rows are no increments: ReadAddressIncrement ignores stuffing and adds 33 for an
// escape. Eleven zero bits match no row, so the zeros read past the end of the data stop that
// loop.
const CVlcTable::Code kAddressIncrement[] = {
  {"1", 1}, {"011", 2}, {"010", 3}, {"0011", 4}, {"0010", 5}, {"00011", 6}, {"00010", 7},
  {"0000111", 8}, {"0000110", 9}, {"00001011", 10}, {"00001010", 11}, {"00001001", 12},
  {"00001000", 13}, {"00000111", 14}, {"00000110", 15}, {"0000010111", 16}, {"0000010110", 17},
  {"0000010101", 18}, {"0000010100", 19}, {"0000010011", 20}, {"0000010010", 21},
  {"00000100011", 22}, {"00000100010", 23}, {"00000100001", 24}, {"00000100000", 25},
  {"00000011111", 26}, {"00000011110", 27}, {"00000011101", 28}, {"00000011100", 29},
  {"00000011011", 30}, {"00000011010", 31}, {"00000011001", 32}, {"00000011000", 33},
  {"00000001111", kAddressStuffing}, {"00000001000", kAddressEscape},
};

// 00 is no code in this table. Its slot stays empty, and DecodeMacroblock reports a bad macroblock
// type.
const CVlcTable::Code kIntraType[] = {
  {"1", kMbIntra}, {"01", kMbIntra | kMbQuant},
};

// 01 has a pattern but no motion: DecodeMacroblock then predicts with zero vectors and sets the
// forward flag itself. 001 is the opposite, a prediction with no coefficients after it.
const CVlcTable::Code kPredictedType[] = {
  {"1", kMbMotionForward | kMbPattern}, {"01", kMbPattern}, {"001", kMbMotionForward},
  {"00011", kMbIntra}, {"00010", kMbQuant | kMbMotionForward | kMbPattern},
  {"00001", kMbQuant | kMbPattern}, {"000001", kMbIntra | kMbQuant},
};

// Every row that is not intra names at least one direction, so a B picture needs no zero-vector
// case like that of P pictures.
const CVlcTable::Code kBidirectionalType[] = {
  {"10", kMbMotionForward | kMbMotionBackward},
  {"11", kMbMotionForward | kMbMotionBackward | kMbPattern},
  {"010", kMbMotionBackward}, {"011", kMbMotionBackward | kMbPattern},
  {"0010", kMbMotionForward}, {"0011", kMbMotionForward | kMbPattern},
  {"00011", kMbIntra}, {"00010", kMbQuant | kMbMotionForward | kMbMotionBackward | kMbPattern},
  {"000011", kMbQuant | kMbMotionForward | kMbPattern}, {"000010", kMbQuant | kMbMotionBackward | kMbPattern},
  {"000001", kMbIntra | kMbQuant},
};

// Values are six-bit masks with the first luma block highest: 60 is 111100, all four luma blocks
// and no chroma. The last row, 0, codes none of the six, but in 4:2:2 the two bits that follow can
// still add blocks 6 and 7.
const CVlcTable::Code kCodedBlockPattern[] = {
  {"111", 60}, {"1101", 4}, {"1100", 8}, {"1011", 16}, {"1010", 32}, {"10011", 12}, {"10010", 48},
  {"10001", 20}, {"10000", 40}, {"01111", 28}, {"01110", 44}, {"01101", 52}, {"01100", 56},
  {"01011", 1}, {"01010", 61}, {"01001", 2}, {"01000", 62}, {"001111", 24}, {"001110", 36},
  {"001101", 3}, {"001100", 63}, {"0010111", 5}, {"0010110", 9}, {"0010101", 17}, {"0010100", 33},
  {"0010011", 6}, {"0010010", 10}, {"0010001", 18}, {"0010000", 34}, {"00011111", 7},
  {"00011110", 11}, {"00011101", 19}, {"00011100", 35}, {"00011011", 13}, {"00011010", 49},
  {"00011001", 21}, {"00011000", 41}, {"00010111", 14}, {"00010110", 50}, {"00010101", 22},
  {"00010100", 42}, {"00010011", 15}, {"00010010", 51}, {"00010001", 23}, {"00010000", 43},
  {"00001111", 25}, {"00001110", 37}, {"00001101", 26}, {"00001100", 38}, {"00001011", 29},
  {"00001010", 45}, {"00001001", 53}, {"00001000", 57}, {"00000111", 30}, {"00000110", 46},
  {"00000101", 54}, {"00000100", 58}, {"000000111", 31}, {"000000110", 47}, {"000000101", 55},
  {"000000100", 59}, {"000000011", 27}, {"000000010", 39}, {"000000001", 0},
};

// Magnitudes only, from 0 to 16; no row carries a sign.
const CVlcTable::Code kMotionCode[] = {
  {"1", 0}, {"01", 1}, {"001", 2}, {"0001", 3}, {"000011", 4}, {"0000101", 5}, {"0000100", 6},
  {"0000011", 7}, {"000001011", 8}, {"000001010", 9}, {"000001001", 10}, {"0000010001", 11},
  {"0000010000", 12}, {"0000001111", 13}, {"0000001110", 14}, {"0000001101", 15},
  {"0000001100", 16},
};

// Unlike the motion codes, these rows include the sign, so 11 stands for -1 directly.
const CVlcTable::Code kDualPrime[] = {{"0", 0}, {"10", 1}, {"11", -1}};

// The value is the number of bits that follow for the DC differential, not the differential
// itself. Size 0 has no bits after it and leaves the predictor unchanged.
const CVlcTable::Code kLumaDcSize[] = {
  {"100", 0}, {"00", 1}, {"01", 2}, {"101", 3}, {"110", 4}, {"1110", 5}, {"11110", 6},
  {"111110", 7}, {"1111110", 8}, {"11111110", 9}, {"111111110", 10}, {"111111111", 11},
};

// Small sizes have the shortest codes here: a size of 0 takes two bits, against three in the luma
// table. Taking the wrong table would put the reader out of step with the stream at the first
// block.
const CVlcTable::Code kChromaDcSize[] = {
  {"00", 0}, {"01", 1}, {"10", 2}, {"110", 3}, {"1110", 4}, {"11110", 5}, {"111110", 6},
  {"1111110", 7}, {"11111110", 8}, {"111111110", 9}, {"1111111110", 10}, {"1111111111", 11},
};

// The codes from 0000 0000 0111 on are common to both coefficient tables.
#define LONG_COEFFICIENT_CODES                                                                    \
  {"0000 0000 0111 11", RL(0, 16)}, {"0000 0000 0111 10", RL(0, 17)},                             \
  {"0000 0000 0111 01", RL(0, 18)}, {"0000 0000 0111 00", RL(0, 19)},                             \
  {"0000 0000 0110 11", RL(0, 20)}, {"0000 0000 0110 10", RL(0, 21)},                             \
  {"0000 0000 0110 01", RL(0, 22)}, {"0000 0000 0110 00", RL(0, 23)},                             \
  {"0000 0000 0101 11", RL(0, 24)}, {"0000 0000 0101 10", RL(0, 25)},                             \
  {"0000 0000 0101 01", RL(0, 26)}, {"0000 0000 0101 00", RL(0, 27)},                             \
  {"0000 0000 0100 11", RL(0, 28)}, {"0000 0000 0100 10", RL(0, 29)},                             \
  {"0000 0000 0100 01", RL(0, 30)}, {"0000 0000 0100 00", RL(0, 31)},                             \
  {"0000 0000 0011 000", RL(0, 32)}, {"0000 0000 0010 111", RL(0, 33)},                           \
  {"0000 0000 0010 110", RL(0, 34)}, {"0000 0000 0010 101", RL(0, 35)},                           \
  {"0000 0000 0010 100", RL(0, 36)}, {"0000 0000 0010 011", RL(0, 37)},                           \
  {"0000 0000 0010 010", RL(0, 38)}, {"0000 0000 0010 001", RL(0, 39)},                           \
  {"0000 0000 0010 000", RL(0, 40)}, {"0000 0000 0011 111", RL(1, 8)},                            \
  {"0000 0000 0011 110", RL(1, 9)}, {"0000 0000 0011 101", RL(1, 10)},                            \
  {"0000 0000 0011 100", RL(1, 11)}, {"0000 0000 0011 011", RL(1, 12)},                           \
  {"0000 0000 0011 010", RL(1, 13)}, {"0000 0000 0011 001", RL(1, 14)},                           \
  {"0000 0000 0001 0011", RL(1, 15)}, {"0000 0000 0001 0010", RL(1, 16)},                         \
  {"0000 0000 0001 0001", RL(1, 17)}, {"0000 0000 0001 0000", RL(1, 18)},                         \
  {"0000 0000 0001 0100", RL(6, 3)}, {"0000 0000 0001 1010", RL(11, 2)},                          \
  {"0000 0000 0001 1001", RL(12, 2)}, {"0000 0000 0001 1000", RL(13, 2)},                         \
  {"0000 0000 0001 0111", RL(14, 2)}, {"0000 0000 0001 0110", RL(15, 2)},                         \
  {"0000 0000 0001 0101", RL(16, 2)}, {"0000 0000 0001 1111", RL(27, 1)},                         \
  {"0000 0000 0001 1110", RL(28, 1)}, {"0000 0000 0001 1101", RL(29, 1)},                         \
  {"0000 0000 0001 1100", RL(30, 1)}, {"0000 0000 0001 1011", RL(31, 1)},                         \
  {"0000 0000 1011 0", RL(1, 6)}, {"0000 0000 1010 1", RL(1, 7)}, {"0000 0000 1010 0", RL(2, 5)}, \
  {"0000 0000 1001 1", RL(3, 4)}, {"0000 0000 1001 0", RL(5, 3)}, {"0000 0000 1000 1", RL(9, 2)}, \
  {"0000 0000 1000 0", RL(10, 2)}, {"0000 0000 1111 1", RL(22, 1)},                               \
  {"0000 0000 1111 0", RL(23, 1)}, {"0000 0000 1110 1", RL(24, 1)},                               \
  {"0000 0000 1110 0", RL(25, 1)}, {"0000 0000 1101 1", RL(26, 1)},                               \
  {"0000 0001 1100", RL(3, 3)}, {"0000 0001 0010", RL(4, 3)}, {"0000 0001 1110", RL(6, 2)},       \
  {"0000 0001 0101", RL(7, 2)}, {"0000 0001 0001", RL(8, 2)}, {"0000 0001 1111", RL(17, 1)},      \
  {"0000 0001 1010", RL(18, 1)}, {"0000 0001 1001", RL(19, 1)}, {"0000 0001 0111", RL(20, 1)},    \
  {"0000 0001 0110", RL(21, 1)}, {"0000 01", kCoefficientEscape}

// Used for all non-intra blocks, and for intra blocks when m_intraVlcFormat is clear. Levels are
// magnitudes with the sign bit following the code. The rows 10 and 11 do not apply to the first
// coefficient of a non-intra block, which DecodeCoefficients handles before the lookup.
const CVlcTable::Code kCoefficientsZero[] = {
  {"10", kCoefficientEndOfBlock}, {"11", RL(0, 1)}, {"011", RL(1, 1)}, {"0100", RL(0, 2)},
  {"0101", RL(2, 1)}, {"0010 1", RL(0, 3)}, {"0011 1", RL(3, 1)}, {"0011 0", RL(4, 1)},
  {"0001 10", RL(1, 2)}, {"0001 11", RL(5, 1)}, {"0001 01", RL(6, 1)}, {"0001 00", RL(7, 1)},
  {"0000 110", RL(0, 4)}, {"0000 100", RL(2, 2)}, {"0000 111", RL(8, 1)}, {"0000 101", RL(9, 1)},
  {"0010 0110", RL(0, 5)}, {"0010 0001", RL(0, 6)}, {"0010 0101", RL(1, 3)}, {"0010 0100", RL(3, 2)},
  {"0010 0111", RL(10, 1)}, {"0010 0011", RL(11, 1)}, {"0010 0010", RL(12, 1)}, {"0010 0000", RL(13, 1)},
  {"0000 0010 10", RL(0, 7)}, {"0000 0011 00", RL(1, 4)}, {"0000 0010 11", RL(2, 3)},
  {"0000 0011 11", RL(4, 2)}, {"0000 0010 01", RL(5, 2)}, {"0000 0011 10", RL(14, 1)},
  {"0000 0011 01", RL(15, 1)}, {"0000 0010 00", RL(16, 1)},
  {"0000 0001 1101", RL(0, 8)}, {"0000 0001 1000", RL(0, 9)}, {"0000 0001 0011", RL(0, 10)},
  {"0000 0001 0000", RL(0, 11)}, {"0000 0001 1011", RL(1, 5)}, {"0000 0001 0100", RL(2, 4)},
  {"0000 0000 1101 0", RL(0, 12)}, {"0000 0000 1100 1", RL(0, 13)}, {"0000 0000 1100 0", RL(0, 14)},
  {"0000 0000 1011 1", RL(0, 15)},
  LONG_COEFFICIENT_CODES,
};

// Used only for intra blocks with m_intraVlcFormat set. The same bits mean other things than in
// the first table: 10 is run 0, level 1 here, but ends the block there, and the end of block is
// 0110 here. A wrong choice would therefore derail the slice within a few codes.
const CVlcTable::Code kCoefficientsOne[] = {
  {"10", RL(0, 1)}, {"0110", kCoefficientEndOfBlock}, {"010", RL(1, 1)}, {"110", RL(0, 2)},
  {"0010 1", RL(2, 1)}, {"0111", RL(0, 3)}, {"0011 1", RL(3, 1)}, {"0001 10", RL(4, 1)},
  {"0011 0", RL(1, 2)}, {"0001 11", RL(5, 1)}, {"0000 110", RL(6, 1)}, {"0000 100", RL(7, 1)},
  {"1110 0", RL(0, 4)}, {"0000 111", RL(2, 2)}, {"0000 101", RL(8, 1)}, {"1111 000", RL(9, 1)},
  {"1110 1", RL(0, 5)}, {"0001 01", RL(0, 6)}, {"1111 001", RL(1, 3)}, {"0010 0110", RL(3, 2)},
  {"1111 010", RL(10, 1)}, {"0010 0001", RL(11, 1)}, {"0010 0101", RL(12, 1)}, {"0010 0100", RL(13, 1)},
  {"0001 00", RL(0, 7)}, {"0010 0111", RL(1, 4)}, {"1111 1100", RL(2, 3)}, {"1111 1101", RL(4, 2)},
  {"0000 0010 0", RL(5, 2)}, {"0000 0010 1", RL(14, 1)}, {"0000 0011 1", RL(15, 1)},
  {"0000 0011 01", RL(16, 1)}, {"1111 011", RL(0, 8)}, {"1111 100", RL(0, 9)}, {"0010 0011", RL(0, 10)},
  {"0010 0010", RL(0, 11)}, {"0010 0000", RL(1, 5)}, {"0000 0011 00", RL(2, 4)},
  {"1111 1010", RL(0, 12)}, {"1111 1011", RL(0, 13)}, {"1111 1110", RL(0, 14)}, {"1111 1111", RL(0, 15)},
  LONG_COEFFICIENT_CODES,
};

// Takes the count from the array itself, so rows can be added without keeping a number in step. It
// needs a real array: std::size does not accept a pointer.
#define TABLE(codes, primary) CVlcTable(codes, static_cast<int>(std::size(codes)), primary)

}  // namespace

// The tables are built on the first call and shared from then on. C++ makes the initialisation of
// a local static thread-safe, and nothing changes the tables afterwards.
const Mpeg2Tables& Mpeg2VlcTables() {
  // Tables are matched to the members by position, and since they share one type, two swapped
  // entries would still compile. The second argument trades memory for speed: the pattern table's
  // 9 bits cover its longest code in one step, while the coefficient tables use 8 bits, 256 slots,
  // and send codes of 9 to 16 bits to second tables.
  static const Mpeg2Tables tables{
    TABLE(kAddressIncrement, 6), TABLE(kIntraType, 2),        TABLE(kPredictedType, 6),
    TABLE(kBidirectionalType, 6), TABLE(kCodedBlockPattern, 9), TABLE(kMotionCode, 10),
    TABLE(kDualPrime, 2),        TABLE(kLumaDcSize, 9),        TABLE(kChromaDcSize, 10),
    TABLE(kCoefficientsZero, 8), TABLE(kCoefficientsOne, 8),
  };
  return tables;
}

}  // namespace d2v
