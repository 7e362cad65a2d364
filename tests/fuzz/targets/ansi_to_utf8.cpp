// The conversion of the program's 8-bit text to UTF-8 through the code page's table, into exactly
// the room it asks for.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "feedcore/ansitoutf8table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size > INT_MAX / 3) return 0;
  std::vector<char> utf8(3 * size);
  CAnsiToUtf8Table::OfThisProcess().Convert(reinterpret_cast<const char*>(data), static_cast<int>(size), utf8.data());
  return 0;
}
