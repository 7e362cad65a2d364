// The program's one reading of an address: what kind it is (web, local path, share, other),
// its pieces, and whether its host is this machine or a private network's.
#pragma once

#include <string>

enum class AddressKind { Http, Https, FilePath, Unc, Other };

// A scheme is an ASCII letter followed by at least one more letter, digit, "+", "-" or ".", then
// ":" (one letter before ":" is a drive letter, so "C:\x" is a path). "\\x" and "//x" are shares;
// any other text without a scheme is a local path.
AddressKind ClassifyAddress(const char* address);
// An http or https address: the only kind the program fetches, or takes from outside as a feed.
bool IsWebAddress(const char* address);

struct AddressParts {
  AddressKind kind = AddressKind::Other;
  std::string scheme;         // lower case
  std::string userInfo;       // what stands before "@", "" when nothing does
  std::string host;           // as written, an IPv6 literal without its brackets
  unsigned short port = 0;    // the address's own, else the scheme's (80, 443, 21), else 0
  bool explicitPort = false;  // the address names its port
  std::string path;           // from the path's "/" on, query included, fragment not; "/" at least
};
// The same rule for an address already taken apart.
bool IsWebAddress(const AddressParts& parts);

// "scheme://[user@]host[:port][path][?query][#fragment]". False for anything else, for a port
// that is not a number up to 65535, and for an empty host (a file: address may have one).
bool SplitAddress(const char* address, AddressParts& parts);

// The host as the system reads it: numeric forms the way its address parser takes them (one to
// four parts, octal and hexadecimal: "2130706433", "0177.0.0.1"), IPv6 literals with IPv4
// inside, case and a final dot ignored, percent escapes decoded.
// Loopback: "localhost" and its subnames, 127.0.0.0/8, 0.0.0.0/8 (this host), ::1 and ::.
bool IsLoopbackHost(const std::string& host);
// Private: 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, the link-local 169.254.0.0/16, fc00::/7
// and fe80::/10.
bool IsPrivateHost(const std::string& host);
// A host that outside data may make the program reach: not on a private network, and not this
// machine unless loopback is allowed (the demo's and the tests' servers).
bool IsPublicHost(const std::string& host, bool bLoopbackAllowed);

// "%" and the byte in two upper-case hexadecimal digits ("%0A").
std::string PercentEscape(unsigned char byte);
// Every byte as "%" and its upper-case hexadecimal value without a leading zero ("%A" for a line
// feed): the escape the directory's search page reads a keyword in.
std::string PercentEncodeEveryByte(const std::string& text);

// The address with blanks, double quotes, angle brackets and control characters percent-encoded,
// so that it reaches a browser's command line as one argument and unchanged otherwise.
std::string EncodeUnsafeUrlCharacters(const char* address);
