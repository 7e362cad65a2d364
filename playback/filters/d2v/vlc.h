// The variable-length code tables of MPEG-2 video, each looked up with one peek of 32 bits: a
// primary table on the first bits and, for longer codes, a second table on the bits after them.
#pragma once

#include <cstdint>
#include <vector>

namespace d2v {

struct VlcEntry {
  int16_t value;   // the decoded value; kVlcInvalid for a code that the table does not hold
  uint8_t length;  // bits of the code (0 for an invalid one)
};

const int16_t kVlcInvalid = -32768;

class CVlcTable {
public:
  struct Code {
    const char* bits;  // '0' and '1'; spaces are ignored
    int value;
  };
  CVlcTable(const Code* codes, int count, int primaryBits);

  // `peek` holds the next 32 bits of the stream, first bit on top.
  VlcEntry Lookup(uint32_t peek) const {
    const Slot& slot = m_primary[peek >> (32 - m_primaryBits)];
    if (slot.subBits == 0) return slot.entry;
    uint32_t rest = (peek << m_primaryBits) >> (32 - slot.subBits);
    return m_secondary[slot.subStart + rest];
  }

private:
  struct Slot {
    VlcEntry entry{kVlcInvalid, 0};
    uint8_t subBits = 0;
    uint32_t subStart = 0;
  };
  int m_primaryBits;
  std::vector<Slot> m_primary;
  std::vector<VlcEntry> m_secondary;
};

// Values of the coefficient tables: run in the high byte, level in the low byte.
const int kCoefficientEndOfBlock = -1;
const int kCoefficientEscape = -2;
inline int CoefficientRun(int value) { return value >> 8; }
inline int CoefficientLevel(int value) { return value & 0xff; }

// Macroblock type flags.
enum MacroblockFlags {
  kMbQuant = 1,
  kMbMotionForward = 2,
  kMbMotionBackward = 4,
  kMbPattern = 8,
  kMbIntra = 16,
};

const int kAddressEscape = 100;    // value of the +33 escape
const int kAddressStuffing = 101;  // value of macroblock stuffing

struct Mpeg2Tables {
  CVlcTable addressIncrement;   // B-1
  CVlcTable intraType;          // B-2
  CVlcTable predictedType;      // B-3
  CVlcTable bidirectionalType;  // B-4
  CVlcTable codedBlockPattern;  // B-9
  CVlcTable motionCode;         // B-10, without the sign bit: the magnitude
  CVlcTable dualPrime;          // B-11
  CVlcTable lumaDcSize;         // B-12
  CVlcTable chromaDcSize;       // B-13
  CVlcTable coefficientsZero;   // B-14, the sign bit not included; the first-coefficient '1s' aside
  CVlcTable coefficientsOne;    // B-15
};

// Built once, on first use.
const Mpeg2Tables& Mpeg2VlcTables();

}  // namespace d2v
