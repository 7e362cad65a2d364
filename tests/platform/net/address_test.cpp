// The address module: kinds, pieces, and loopback and private hosts in every form the system reads.
#include "net/address.h"

#include <gtest/gtest.h>

namespace {

TEST(Address, KindIsTheSchemeOrThePathsForm) {
  const struct {
    const char* address;
    AddressKind kind;
  } cases[] = {
      {"http://example.com/feed.xml", AddressKind::Http},
      {"HTTPS://example.com/feed.xml", AddressKind::Https},
      {"C:\\feeds\\a.xml", AddressKind::FilePath},
      {"c:/feeds/a.xml", AddressKind::FilePath},
      {"feeds\\a.xml", AddressKind::FilePath},
      {"\\\\server\\share\\a.xml", AddressKind::Unc},
      {"//server/share/a.xml", AddressKind::Unc},
      {"\\\\?\\C:\\a.xml", AddressKind::Unc},
      {"\x95\x5C:x.xml", AddressKind::FilePath},  // 表: a lead byte is no scheme letter
      {" http://example.com/", AddressKind::FilePath},
      {"", AddressKind::FilePath},
      {"file:///C:/feeds/a.xml", AddressKind::Other},
      {"FILE://server/share/a.xml", AddressKind::Other},
      {"ftp://example.com/a.xml", AddressKind::Other},
      {"javascript:alert(1)", AddressKind::Other},
      {"httpx://example.com/", AddressKind::Other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(c.kind, ClassifyAddress(c.address));
  }
}

struct SplitCase {
  const char* address;
  bool ok;
  AddressKind kind;
  const char* host;
  unsigned short port;
  bool explicitPort;
  const char* path;
  bool loopback;
  bool isPrivate;
};

const SplitCase kSplitCases[] = {
    {"http://example.com/feed.xml", true, AddressKind::Http, "example.com", 80, false, "/feed.xml", false, false},
    {"https://example.com", true, AddressKind::Https, "example.com", 443, false, "/", false, false},
    {"https://Example.com:8443/a/b.rdf?x=1&y=2#top", true, AddressKind::Https, "Example.com", 8443, true,
     "/a/b.rdf?x=1&y=2", false, false},
    {"http://host?q=1", true, AddressKind::Http, "host", 80, false, "/?q=1", false, false},
    {"http://host:/a", true, AddressKind::Http, "host", 80, false, "/a", false, false},
    {"http://user:secret@host:81/a", true, AddressKind::Http, "host", 81, true, "/a", false, false},
    {"mms://stream.example.com/live", true, AddressKind::Other, "stream.example.com", 0, false, "/live", false, false},
    {"ftp://ftp.example.com/pub", true, AddressKind::Other, "ftp.example.com", 21, false, "/pub", false, false},
    // Loopback, in the forms the system's parser reads as 127.0.0.1 and beyond.
    {"http://127.0.0.1:8080/a", true, AddressKind::Http, "127.0.0.1", 8080, true, "/a", true, false},
    {"http://127.1.2.3/", true, AddressKind::Http, "127.1.2.3", 80, false, "/", true, false},
    {"http://2130706433/", true, AddressKind::Http, "2130706433", 80, false, "/", true, false},
    {"http://0177.0.0.1/", true, AddressKind::Http, "0177.0.0.1", 80, false, "/", true, false},
    {"http://0x7f.1/", true, AddressKind::Http, "0x7f.1", 80, false, "/", true, false},
    {"http://127.1/", true, AddressKind::Http, "127.1", 80, false, "/", true, false},
    {"http://0.0.0.0/", true, AddressKind::Http, "0.0.0.0", 80, false, "/", true, false},
    {"http://[::1]:8080/a", true, AddressKind::Http, "::1", 8080, true, "/a", true, false},
    {"http://[::ffff:127.0.0.1]/", true, AddressKind::Http, "::ffff:127.0.0.1", 80, false, "/", true, false},
    {"http://[0:0:0:0:0:ffff:7f00:1]/", true, AddressKind::Http, "0:0:0:0:0:ffff:7f00:1", 80, false, "/", true, false},
    {"http://[::]/", true, AddressKind::Http, "::", 80, false, "/", true, false},
    {"http://localhost./", true, AddressKind::Http, "localhost.", 80, false, "/", true, false},
    {"http://LocalHost:80/", true, AddressKind::Http, "LocalHost", 80, true, "/", true, false},
    {"http://a.localhost/", true, AddressKind::Http, "a.localhost", 80, false, "/", true, false},
    {"http://%31%32%37.0.0.1/", true, AddressKind::Http, "%31%32%37.0.0.1", 80, false, "/", true, false},
    {"http://x@127.0.0.1/", true, AddressKind::Http, "127.0.0.1", 80, false, "/", true, false},
    // Private networks.
    {"http://10.0.0.1/", true, AddressKind::Http, "10.0.0.1", 80, false, "/", false, true},
    {"http://012.0.0.1/", true, AddressKind::Http, "012.0.0.1", 80, false, "/", false, true},
    {"http://172.16.0.1/", true, AddressKind::Http, "172.16.0.1", 80, false, "/", false, true},
    {"http://172.31.255.255/", true, AddressKind::Http, "172.31.255.255", 80, false, "/", false, true},
    {"http://192.168.1.5/", true, AddressKind::Http, "192.168.1.5", 80, false, "/", false, true},
    {"http://3232235777/", true, AddressKind::Http, "3232235777", 80, false, "/", false, true},  // 192.168.1.1
    {"http://169.254.169.254/", true, AddressKind::Http, "169.254.169.254", 80, false, "/", false, true},
    {"http://[::ffff:10.1.2.3]/", true, AddressKind::Http, "::ffff:10.1.2.3", 80, false, "/", false, true},
    {"http://[fd00::1]/", true, AddressKind::Http, "fd00::1", 80, false, "/", false, true},
    {"http://[fe80::1%251]/", true, AddressKind::Http, "fe80::1%251", 80, false, "/", false, true},
    // Other machines, the text notwithstanding.
    {"http://172.32.0.1/", true, AddressKind::Http, "172.32.0.1", 80, false, "/", false, false},
    {"http://192.0.2.1/", true, AddressKind::Http, "192.0.2.1", 80, false, "/", false, false},
    {"http://10.example.com/", true, AddressKind::Http, "10.example.com", 80, false, "/", false, false},
    {"http://127.example.com/", true, AddressKind::Http, "127.example.com", 80, false, "/", false, false},
    {"http://localhost.example.com/", true, AddressKind::Http, "localhost.example.com", 80, false, "/", false, false},
    {"http://[2001:db8::1]/", true, AddressKind::Http, "2001:db8::1", 80, false, "/", false, false},
    // Not an address with a host.
    {"http://", false, AddressKind::Http, "", 0, false, "", false, false},
    {"http:///a", false, AddressKind::Http, "", 0, false, "", false, false},
    {"http://host:80x/", false, AddressKind::Http, "", 0, false, "", false, false},
    {"http://host:65536/", false, AddressKind::Http, "", 0, false, "", false, false},
    {"http://[::1/", false, AddressKind::Http, "", 0, false, "", false, false},
    {"http:example.com", false, AddressKind::Http, "", 0, false, "", false, false},
    {"mailto:someone@example.com", false, AddressKind::Other, "", 0, false, "", false, false},
    {"C:\\feeds\\a.xml", false, AddressKind::FilePath, "", 0, false, "", false, false},
    {"\\\\server\\share", false, AddressKind::Unc, "", 0, false, "", false, false},
};

TEST(Address, SplitsAndTellsLoopbackAndPrivateHosts) {
  for (const SplitCase& c : kSplitCases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(c.kind, ClassifyAddress(c.address));
    AddressParts parts;
    ASSERT_EQ(c.ok, SplitAddress(c.address, parts));
    if (!c.ok)
      continue;
    EXPECT_EQ(c.kind, parts.kind);
    EXPECT_EQ(c.host, parts.host);
    EXPECT_EQ(c.port, parts.port);
    EXPECT_EQ(c.explicitPort, parts.explicitPort);
    EXPECT_EQ(c.path, parts.path);
    EXPECT_EQ(c.loopback, IsLoopbackHost(parts.host));
    EXPECT_EQ(c.isPrivate, IsPrivateHost(parts.host));
    // Outside data may lead only to public hosts, and to this machine where that is allowed.
    EXPECT_EQ(!c.isPrivate && !c.loopback, IsPublicHost(parts.host, false));
    EXPECT_EQ(!c.isPrivate, IsPublicHost(parts.host, true));
  }
}

TEST(Address, UserInfoIsKeptApartFromTheHost) {
  AddressParts parts;
  ASSERT_TRUE(SplitAddress("http://evil.com:x@10.0.0.1/a", parts));
  EXPECT_EQ("evil.com:x", parts.userInfo);
  EXPECT_EQ("10.0.0.1", parts.host);
  ASSERT_TRUE(SplitAddress("http://evil.com\\@127.0.0.1/a", parts));
  EXPECT_EQ("evil.com", parts.host) << "a backslash ends the host, as in a browser";
  EXPECT_EQ("\\@127.0.0.1/a", parts.path);
}

TEST(Address, UnsafeCharactersArePercentEncoded) {
  const struct {
    const char* address;
    const char* encoded;
  } cases[] = {
      {"http://example.com/a?b=1&c=%20", "http://example.com/a?b=1&c=%20"},
      {"http://example.com/a b", "http://example.com/a%20b"},
      {"http://example.com/\" --flag \"x", "http://example.com/%22%20--flag%20%22x"},
      {"http://example.com/<a>\t\r\n\x7f", "http://example.com/%3Ca%3E%09%0D%0A%7F"},
      {"http://example.com/\x93\xfa\x96\x7b", "http://example.com/\x93\xfa\x96\x7b"},  // 日本 stays
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(c.encoded, EncodeUnsafeUrlCharacters(c.address));
  }
}

}  // namespace
