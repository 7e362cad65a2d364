// The ISO-2022-JP to EUC-JP converter of feeds in that encoding.
#include <string>

#include "xml/iso2022jp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string eucJp;
  Iso2022JpToEucJp(data, size, eucJp);
  return 0;
}
