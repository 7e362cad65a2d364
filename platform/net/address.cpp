// Address classification and splitting, and host checks through the system's own address parsers.
#include "net/address.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>

#include <cstdlib>
#include <cstring>

namespace {

// Plain ASCII ranges do not depend on the C locale and also hold for bytes above 0x7F, which are
// negative where char is signed.
bool IsAsciiLetter(char ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

bool IsAsciiDigit(char ch) {
  return ch >= '0' && ch <= '9';
}

bool IsSchemeChar(char ch) {
  return IsAsciiLetter(ch) || IsAsciiDigit(ch) || ch == '+' || ch == '-' || ch == '.';
}

char LowerAscii(char ch) {
  return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
}

std::string LowerAscii(std::string text) {
  for (char& ch : text) ch = LowerAscii(ch);
  return text;
}

// The length of the scheme before its ":", 0 when the address has none.
size_t SchemeLength(const char* address) {
  // The terminating zero is neither a letter nor a scheme character, so an empty address ends here
  // and the loop below cannot run past the end.
  if (!IsAsciiLetter(address[0]))
    return 0;
  size_t i = 1;
  while (IsSchemeChar(address[i])) ++i;
  // "C:\x" stops with i at 1 and gives 0, while "http:" stops at 4.
  return (address[i] == ':' && i >= 2) ? i : 0;
}

AddressKind KindOfScheme(const std::string& scheme) {
  if (scheme == "http")
    return AddressKind::Http;
  if (scheme == "https")
    return AddressKind::Https;
  return AddressKind::Other;
}

// Expects the scheme in lower case, as SplitAddress stores it; 0 stands for a scheme without a
// port in this table.
unsigned short DefaultPort(const std::string& scheme) {
  if (scheme == "http")
    return 80;
  if (scheme == "https")
    return 443;
  if (scheme == "ftp")
    return 21;
  return 0;
}

bool ParsePort(const std::string& text, unsigned short& port) {
  // Five digits keep the value at 99999 or below, so it cannot overflow before the range check.
  // Leading zeros count: "00080" is 80, "000080" is refused.
  if (text.empty() || text.size() > 5)
    return false;
  unsigned long value = 0;
  for (char ch : text) {
    if (!IsAsciiDigit(ch))
      return false;
    value = value * 10 + static_cast<unsigned long>(ch - '0');
  }
  if (value > 65535)
    return false;
  port = static_cast<unsigned short>(value);
  return true;
}

// host[:port] or [v6][:port].
bool SplitHostAndPort(const std::string& hostPort, AddressParts& parts) {
  std::string portText;
  if (!hostPort.empty() && hostPort[0] == '[') {
    const size_t close = hostPort.find(']');
    if (close == std::string::npos)
      return false;
    // In "[::1]:8080" the bracket closes at index 4: the host is the 3 characters from index 1,
    // and the port text starts at index 6.
    parts.host = hostPort.substr(1, close - 1);
    if (close + 1 < hostPort.size()) {
      if (hostPort[close + 1] != ':')
        return false;
      portText = hostPort.substr(close + 2);
      parts.explicitPort = true;
    }
  } else {
    // The first colon splits, so an IPv6 address without brackets fails: "::1" leaves ":1" as port
    // text, which ParsePort refuses.
    const size_t colon = hostPort.find(':');
    parts.host = hostPort.substr(0, colon);
    if (colon != std::string::npos) {
      portText = hostPort.substr(colon + 1);
      parts.explicitPort = true;
    }
  }
  // Needs parts.scheme already filled in. ParsePort writes the port only on success, so this
  // default stays in place otherwise.
  parts.port = DefaultPort(parts.scheme);
  // "host:" names no port: the scheme's is meant.
  if (portText.empty()) {
    parts.explicitPort = false;
    return true;
  }
  return ParsePort(portText, parts.port);
}

int HexValue(char ch) {
  if (IsAsciiDigit(ch))
    return ch - '0';
  ch = LowerAscii(ch);
  return (ch >= 'a' && ch <= 'f') ? ch - 'a' + 10 : -1;
}

std::string PercentDecoded(const std::string& text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    int high, low;
    // An escape that is cut off or has a non-hexadecimal digit is copied as it stands. There is
    // one pass only: "%2541" becomes "%41", not "A".
    if (text[i] == '%' && i + 2 < text.size() &&
        (high = HexValue(text[i + 1])) >= 0 && (low = HexValue(text[i + 2])) >= 0) {
      decoded += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

// The host as a resolver would take it: decoded, lower case, no brackets, no final dots.
std::string NormalHost(const std::string& host) {
  // Decoding comes first so that an escaped letter is lowered too: "%4C" becomes "L", then "l".
  std::string name = LowerAscii(PercentDecoded(host));
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
    name = name.substr(1, name.size() - 2);
  while (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

bool ParseIpv4(const std::string& host, unsigned long& address) {
  if (host.empty())
    return false;
  // Not strict: the forms that the system's resolver and browsers also accept.
  IN_ADDR parsed;
  LPSTR end = NULL;
  if (RtlIpv4StringToAddressA(host.c_str(), FALSE, &end, &parsed) != 0 || end == NULL || *end != '\0')
    return false;
  address = ntohl(parsed.S_un.S_addr);
  return true;
}

bool ParseIpv6(const std::string& host, IN6_ADDR& address) {
  if (host.find(':') == std::string::npos)
    return false;
  // The whole text must be the address; a zone index ("%1") names an interface, not another host.
  ULONG scope = 0;
  USHORT port = 0;
  return RtlIpv6StringToAddressExA(host.c_str(), &address, &scope, &port) == 0;
}

// The IPv4 address inside ::ffff:a.b.c.d and ::a.b.c.d (not :: and ::1 themselves).
bool EmbeddedIpv4(const IN6_ADDR& address, unsigned long& ipv4) {
  const UCHAR* b = address.u.Byte;
  for (int i = 0; i < 10; ++i) {
    if (b[i] != 0)
      return false;
  }
  const bool mapped = b[10] == 0xFF && b[11] == 0xFF;
  const bool compatible = b[10] == 0 && b[11] == 0;
  ipv4 = (static_cast<unsigned long>(b[12]) << 24) | (static_cast<unsigned long>(b[13]) << 16) |
         (static_cast<unsigned long>(b[14]) << 8) | b[15];
  return mapped || (compatible && ipv4 > 1);
}

bool InRange(unsigned long address, unsigned long network, int prefixBits) {
  const unsigned long mask = 0xFFFFFFFFul << (32 - prefixBits);
  return (address & mask) == (network & mask);
}

bool IsLoopbackIpv4(unsigned long address) {
  return InRange(address, 0x7F000000ul, 8) || InRange(address, 0, 8);
}

bool IsPrivateIpv4(unsigned long address) {
  return InRange(address, 0x0A000000ul, 8) || InRange(address, 0xAC100000ul, 12) ||
         InRange(address, 0xC0A80000ul, 16) || InRange(address, 0xA9FE0000ul, 16);
}

bool IsLoopbackIpv6(const IN6_ADDR& address) {
  static const IN6_ADDR kAny = {}, kLoopback = {{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}}};
  return memcmp(&address, &kAny, sizeof address) == 0 || memcmp(&address, &kLoopback, sizeof address) == 0;
}

bool IsPrivateIpv6(const IN6_ADDR& address) {
  const UCHAR* b = address.u.Byte;
  // 0xFE ignores the lowest bit, so first bytes fc and fd both match. 0xC0 keeps the top two bits
  // of the second byte: fe80 to febf match, fec0 does not.
  return (b[0] & 0xFE) == 0xFC || (b[0] == 0xFE && (b[1] & 0xC0) == 0x80);
}

// A host written as a number: an IPv4 address (also one inside an IPv6 literal), or IPv6.
struct NumericHost {
  bool isIpv6 = false;
  unsigned long ipv4 = 0;
  IN6_ADDR ipv6 = {};
};

bool ReadNumericHost(const std::string& name, NumericHost& host) {
  if (ParseIpv4(name, host.ipv4))
    return true;
  if (!ParseIpv6(name, host.ipv6))
    return false;
  host.isIpv6 = !EmbeddedIpv4(host.ipv6, host.ipv4);
  return true;
}

bool EndsWith(const std::string& text, const char* suffix) {
  const size_t n = strlen(suffix);
  // The size test must come first: for a shorter text the unsigned subtraction would wrap and
  // compare would throw.
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// Unsafe in a command line or outside any URL.
bool IsUnsafeUrlByte(unsigned char ch) {
  return ch <= 0x20 || ch == 0x7F || ch == '"' || ch == '<' || ch == '>';
}

}  // namespace

AddressKind ClassifyAddress(const char* address) {
  if (address == NULL)
    return AddressKind::FilePath;
  // Both slashes must be the same one, so "\/x" is not a share.
  if ((address[0] == '\\' || address[0] == '/') && address[1] == address[0])
    return AddressKind::Unc;
  const size_t nScheme = SchemeLength(address);
  if (nScheme == 0)
    return AddressKind::FilePath;
  return KindOfScheme(LowerAscii(std::string(address, nScheme)));
}

bool IsWebAddress(const char* address) {
  const AddressKind kind = ClassifyAddress(address);
  return kind == AddressKind::Http || kind == AddressKind::Https;
}

bool IsWebAddress(const AddressParts& parts) {
  return parts.kind == AddressKind::Http || parts.kind == AddressKind::Https;
}

bool SplitAddress(const char* address, AddressParts& parts) {
  parts = AddressParts();
  if (address == NULL)
    return false;
  const size_t nScheme = SchemeLength(address);
  // Stricter than ClassifyAddress, which takes "http:x" as Http without the slashes.
  if (nScheme == 0 || strncmp(address + nScheme, "://", 3) != 0)
    return false;
  parts.scheme = LowerAscii(std::string(address, nScheme));
  parts.kind = KindOfScheme(parts.scheme);

  const char* authority = address + nScheme + 3;
  // A backslash ends the authority as "/" does: in "a\@b" the host is "a" and "\@b" goes to the
  // path.
  const size_t nAuthority = strcspn(authority, "/?#\\");
  std::string hostPort(authority, nAuthority);
  // The last "@" splits, so "u@v@host" gives the user part "u@v" and the host "host".
  const size_t at = hostPort.rfind('@');
  if (at != std::string::npos) {
    parts.userInfo = hostPort.substr(0, at);
    hostPort.erase(0, at + 1);
  }
  if (!SplitHostAndPort(hostPort, parts))
    return false;
  if (parts.host.empty() && parts.scheme != "file")
    return false;

  const char* path = authority + nAuthority;
  parts.path.assign(path, strcspn(path, "#"));
  // "?q=1#top" has lost its fragment by now and becomes "/?q=1".
  if (parts.path.empty() || parts.path[0] == '?')
    parts.path.insert(0, "/");
  return true;
}

bool IsLoopbackHost(const std::string& host) {
  const std::string name = NormalHost(host);
  // The dot in the suffix keeps "mylocalhost" out.
  if (name == "localhost" || EndsWith(name, ".localhost"))
    return true;
  NumericHost numeric;
  if (!ReadNumericHost(name, numeric))
    return false;
  return numeric.isIpv6 ? IsLoopbackIpv6(numeric.ipv6) : IsLoopbackIpv4(numeric.ipv4);
}

bool IsPrivateHost(const std::string& host) {
  NumericHost numeric;
  if (!ReadNumericHost(NormalHost(host), numeric))
    return false;
  return numeric.isIpv6 ? IsPrivateIpv6(numeric.ipv6) : IsPrivateIpv4(numeric.ipv4);
}

std::string PercentEscape(unsigned char byte) {
  static const char kHex[] = "0123456789ABCDEF";
  return std::string{'%', kHex[byte >> 4], kHex[byte & 0x0F]};
}

std::string PercentEncodeEveryByte(const std::string& text) {
  std::string encoded;
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // For 0x0A the escape is "%0A" and index 2 picks the "A". The byte must be unsigned here: a
    // negative char would also pass the comparison with 0x10.
    encoded += byte < 0x10 ? std::string{'%', PercentEscape(byte)[2]} : PercentEscape(byte);
  }
  return encoded;
}

std::string EncodeUnsafeUrlCharacters(const char* address) {
  std::string encoded;
  if (address == NULL)
    return encoded;
  for (const char* p = address; *p != '\0'; ++p) {
    const unsigned char ch = static_cast<unsigned char>(*p);
    // "%" and bytes from 0x80 up are not in the set, so existing escapes are not encoded twice: "a
    // b%20" becomes "a%20b%20".
    if (IsUnsafeUrlByte(ch)) {
      encoded += PercentEscape(ch);
    } else {
      encoded += *p;
    }
  }
  return encoded;
}

bool IsPublicHost(const std::string& host, bool bLoopbackAllowed) {
  return !IsPrivateHost(host) && (bLoopbackAllowed || !IsLoopbackHost(host));
}
