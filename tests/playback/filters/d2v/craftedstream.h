// Tiny MPEG-2 elementary streams written bit by bit, for the project decoder's tests of shapes an
// encoder never makes: a sequence header and extension, intra pictures of chosen structure, each
// with one slice of one macroblock whose blocks carry only their DC value.
#pragma once

#include <cstdint>
#include <string>

namespace crafted {

class CBitWriter {
public:
  void Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      m_byte = static_cast<uint8_t>(m_byte << 1 | ((value >> i) & 1));
      if (++m_count == 8) Flush();
    }
  }
  void StartCode(uint8_t code) {
    while (m_count) Put(0, 1);
    Put(0x000001, 24);
    Put(code, 8);
  }
  std::string Bytes() {
    while (m_count) Put(0, 1);
    return m_bytes;
  }

private:
  void Flush() {
    m_bytes += static_cast<char>(m_byte);
    m_byte = 0;
    m_count = 0;
  }
  std::string m_bytes;
  uint8_t m_byte = 0;
  int m_count = 0;
};

struct Sequence {
  int width = 48, height = 48;
  bool progressive = true;
};

// A sequence header and its extension; sizes of 4096 and more go into the extension's bits.
inline void PutSequence(CBitWriter& w, const Sequence& s) {
  w.StartCode(0xB3);
  w.Put(s.width & 0xFFF, 12);
  w.Put(s.height & 0xFFF, 12);
  w.Put(1, 4);      // square pixels
  w.Put(3, 4);      // 25 frames a second
  w.Put(1000, 18);  // bit rate
  w.Put(1, 1);      // marker
  w.Put(16, 10);    // VBV buffer size
  w.Put(0, 1);      // not constrained
  w.Put(0, 2);      // default matrices
  w.StartCode(0xB5);
  w.Put(1, 4);     // sequence extension
  w.Put(0x48, 8);  // main profile, main level
  w.Put(s.progressive ? 1 : 0, 1);
  w.Put(1, 2);  // 4:2:0
  w.Put((s.width >> 12) & 3, 2);
  w.Put((s.height >> 12) & 3, 2);
  w.Put(0, 12);
  w.Put(1, 1);
  w.Put(0, 8 + 1 + 2 + 5);
}

// An intra picture of `structure` (1 top field, 2 bottom field, 3 frame) with one macroblock at
// macroblock row `row` (of the picture: a field's rows for a field picture), column 0.
inline void PutIntraPicture(CBitWriter& w, int structure, int row, int temporalReference = 0) {
  w.StartCode(0x00);
  w.Put(temporalReference, 10);
  w.Put(1, 3);        // I picture
  w.Put(0xFFFF, 16);  // vbv_delay
  w.Put(0, 1);        // no extra information
  w.StartCode(0xB5);
  w.Put(8, 4);        // picture coding extension
  w.Put(0xFFFF, 16);  // f_codes
  w.Put(0, 2);        // intra_dc_precision: 8 bits
  w.Put(structure, 2);
  w.Put(1, 1);                       // top_field_first
  w.Put(structure == 3 ? 1 : 0, 1);  // frame_pred_frame_dct
  w.Put(0, 5);                       // concealment, q_scale_type, intra_vlc_format, alternate_scan, repeat_first_field
  w.Put(1, 1);                       // chroma_420_type
  w.Put(structure == 3 ? 1 : 0, 1);  // progressive_frame
  w.Put(0, 1);                       // no composite display information
  w.StartCode(static_cast<uint8_t>(row + 1));
  w.Put(8, 5);  // quantiser_scale_code
  w.Put(0, 1);  // no extra slice information
  w.Put(1, 1);  // address increment 1
  w.Put(1, 1);  // macroblock_type: intra
  // Four luma blocks with a DC differential of size 1 (+1), two chroma blocks with one of size 1,
  // each ending at once.
  for (int b = 0; b < 4; ++b) {
    w.Put(0, 2);  // luma dct_dc_size 1
    w.Put(1, 1);
    w.Put(2, 2);  // end of block
  }
  for (int b = 0; b < 2; ++b) {
    w.Put(1, 2);  // chroma dct_dc_size 1
    w.Put(1, 1);
    w.Put(2, 2);
  }
}

inline void PutSequenceEnd(CBitWriter& w) { w.StartCode(0xB7); }

}  // namespace crafted
