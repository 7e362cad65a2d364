// The dumps' JSON strings: every byte that needs an escape gets it wherever it lies, in a short
// text or past the sixteen-byte steps of a long one, and every other byte passes as it stands.
#include <gtest/gtest.h>

#include <string>

#include "jsontext.h"

namespace {

std::string Quoted(const std::string& text) {
  std::string line;
  AppendJsonString(line, text);
  return line;
}

TEST(JsonText, EscapesWhatJsonForbidsAndKeepsTheRest) {
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\dir", "\"C:\\\\dir\""},
      {"a\nb\rc\td", "\"a\\nb\\rc\\td\""},
      {std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
      {std::string("nul\0end", 7), "\"nul\\u0000end\""},
      {"\x7f \xe6\x97\xa5\xe6\x9c\xac", "\"\x7f \xe6\x97\xa5\xe6\x9c\xac\""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, Quoted(c.text)) << c.expected;
}

TEST(JsonText, AnEscapeIsFoundAtEveryPlaceOfALongText) {
  const struct {
    char ch;
    const char* escaped;
  } kSpecials[] = {{'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\n"}, {'\x1b', "\\u001b"}};
  for (const auto& special : kSpecials) {
    for (size_t at = 0; at < 40; ++at) {
      std::string text(40, 'x');
      text[at] = special.ch;
      const std::string expected =
          "\"" + std::string(at, 'x') + special.escaped + std::string(39 - at, 'x') + "\"";
      EXPECT_EQ(expected, Quoted(text)) << "at " << at;
    }
  }
}

TEST(JsonText, AppendsAfterWhatTheLineHolds) {
  std::string line = "{\"a\": ";
  AppendJsonString(line, std::string(100, '"'));
  std::string expected = "{\"a\": \"";
  for (int i = 0; i < 100; ++i) expected += "\\\"";
  EXPECT_EQ(expected + "\"", line);
}

}  // namespace
