// The address calls of the Win32 stand-in.
#include <winsock2.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Turns address text into binary, answering 0 or kInvalidParameter. The IPv4 call reads up to four
// numbers with ReadPart and packs them itself; the IPv6 call peels off brackets, port and scope id
// and leaves the bare address to inet_pton. Addresses and port come out in network byte order, the
// scope id in host order.
const LONG kInvalidParameter = 0xC000000D;

int DigitValue(char c, int base) {
  int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
  return v < base ? v : -1;
}

// One part at p: its value, and p moved past it; false when no digit is there or it overflows.
bool ReadPart(const char*& p, bool decimalOnly, uint64_t& value) {
  // Unless decimalOnly is set, the prefix picks the base: 0x10 is 16 and 010 is 8. With it set,
  // 010 is ten.
  int base = 10;
  if (!decimalOnly && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  } else if (!decimalOnly && p[0] == '0') {
    base = 8;
  }
  const char* start = p;
  value = 0;
  for (int d; (d = DigitValue(*p, base)) >= 0; ++p) {
    value = value * base + d;
    if (value > 0xFFFFFFFFu) return false;
  }
  return p != start || base == 8;
}

}  // namespace

LONG RtlIpv4StringToAddressA(LPCSTR text, BOOL strict, LPSTR* end, IN_ADDR* address) {
  const char* p = text;
  uint64_t parts[4];
  int count = 0;
  for (;;) {
    if (!ReadPart(p, strict, parts[count])) return kInvalidParameter;
    ++count;
    // Stopping at four parts keeps parts[] in bounds. Text left over is no error here; end shows
    // where reading stopped.
    if (*p != '.' || count == 4) break;
    ++p;
  }
  if (strict && count != 4) return kInvalidParameter;
  uint32_t value = 0;
  for (int i = 0; i < count - 1; ++i) {
    if (parts[i] > 255) return kInvalidParameter;
    value |= uint32_t(parts[i]) << (24 - 8 * i);
  }
  // The last part fills the bytes the earlier ones left: 127.1 has lastBytes 3 and gives
  // 0x7F000001. A single part skips the check, as ReadPart has already held it to 32 bits.
  const int lastBytes = 4 - (count - 1);
  if (lastBytes < 4 && parts[count - 1] >> (8 * lastBytes)) return kInvalidParameter;
  value |= uint32_t(parts[count - 1]);
  address->S_un.S_addr = htonl(value);
  if (end) *end = const_cast<LPSTR>(p);
  return 0;
}

LONG RtlIpv6StringToAddressExA(LPCSTR text, IN6_ADDR* address, ULONG* scope, USHORT* port) {
  std::string s = text;
  *scope = 0;
  *port = 0;
  // [fe80::1%3]:80 ends as address fe80::1, scope 3 and port 80. A port is looked for only after
  // brackets.
  if (!s.empty() && s[0] == '[') {
    const size_t close = s.find(']');
    if (close == std::string::npos) return kInvalidParameter;
    std::string rest = s.substr(close + 1);
    s = s.substr(1, close - 1);
    if (!rest.empty()) {
      if (rest[0] != ':' || rest.size() == 1 || rest.size() > 6) return kInvalidParameter;
      unsigned long n = 0;
      for (size_t i = 1; i < rest.size(); ++i) {
        if (rest[i] < '0' || rest[i] > '9') return kInvalidParameter;
        n = n * 10 + (rest[i] - '0');
      }
      if (n > 0xFFFF) return kInvalidParameter;
      *port = htons(static_cast<USHORT>(n));
    }
  }
  const size_t percent = s.find('%');
  if (percent != std::string::npos) {
    const std::string id = s.substr(percent + 1);
    if (id.empty() || id.size() > 10 || id.find_first_not_of("0123456789") != std::string::npos)
      return kInvalidParameter;
    const unsigned long long n = std::strtoull(id.c_str(), nullptr, 10);
    if (n > 0xFFFFFFFFu) return kInvalidParameter;
    *scope = static_cast<ULONG>(n);
    s.resize(percent);
  }
  unsigned char bytes[16];
  // On failure address is untouched, but scope and port may already be set.
  if (inet_pton(AF_INET6, s.c_str(), bytes) != 1) return kInvalidParameter;
  std::memcpy(address->u.Byte, bytes, 16);
  return 0;
}
