// A small DVD sub-picture unit for the tests, written byte by byte.
#pragma once

#include <cstdint>
#include <vector>

// An 8 x 2 unit: line 0 is one pixel of code 1 (4-bit code 0x5) and a fill of code 3 (16-bit
// 0x0003), line 1 a fill of code 2. Pattern colour 1, emphasis colours 2 and 3, all contrasts
// 15 but the background's; it stops after stopDelay.
inline std::vector<uint8_t> SyntheticUnit(bool forced, unsigned stopDelay = 10) {
  std::vector<uint8_t> u = {0, 0, 0, 0,           // size, control offset: filled in below
             0x50, 0x00, 0x30,     // first field (offset 4)
             0x00, 0x02};          // second field (offset 7)
  const size_t control = u.size(), second = control + 4 + 1 + 3 + 3 + 7 + 5 + 1;
  std::vector<uint8_t> seq1 = {0, 0, uint8_t(second >> 8), uint8_t(second), uint8_t(forced ? 0x00 : 0x01),
                0x03, 0x32, 0x10, 0x04, 0xFF, 0xF0,
                0x05, 0x00, 0x00, 0x07, 0x00, 0x00, 0x01,
                0x06, 0x00, 0x04, 0x00, 0x07, 0xFF};
  std::vector<uint8_t> seq2 = {uint8_t(stopDelay >> 8), uint8_t(stopDelay), uint8_t(second >> 8), uint8_t(second), 0x02, 0xFF};
  u.insert(u.end(), seq1.begin(), seq1.end());
  u.insert(u.end(), seq2.begin(), seq2.end());
  u[0] = uint8_t(u.size() >> 8); u[1] = uint8_t(u.size());
  u[2] = uint8_t(control >> 8); u[3] = uint8_t(control);
  return u;
}

