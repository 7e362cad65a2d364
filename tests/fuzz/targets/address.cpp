// The address module: kinds, parts, loopback, private and public hosts, and the encoding of
// unsafe characters, over any text (as a feed, a redirect or the user hands it).
#include <string>

#include "net/address.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const char* address = text.c_str();  // cut at the first NUL, as a C string reaches the module
  ClassifyAddress(address);
  IsWebAddress(address);
  AddressParts parts;
  if (SplitAddress(address, parts)) {
    IsWebAddress(parts);
    IsLoopbackHost(parts.host);
    IsPrivateHost(parts.host);
    IsPublicHost(parts.host, false);
    IsPublicHost(parts.host, true);
  }
  IsPublicHost(text, false);
  EncodeUnsafeUrlCharacters(address);
  return 0;
}
