// ISO-2022-JP to EUC-JP: what each set becomes, and what is refused.
#include "xml/iso2022jp.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Convert(const std::string& jis, bool* pOk = nullptr) {
  // Filled beforehand so that the "empty" case and each refusal prove that the converter clears
  // the string rather than leaving it alone.
  std::string euc = "left over";
  const bool bOk = Iso2022JpToEucJp(reinterpret_cast<const BYTE*>(jis.data()), jis.size(), euc);
  if (pOk != nullptr)
    *pOk = bOk;
  return euc;
}

TEST(Iso2022JpToEucJp, ConvertsEachSet) {
  // Expected bytes follow from the set in force: a JIS X 0208 byte gains the top bit, so F| (46
  // 7C) becomes C6 FC, while a katakana byte gains it behind a lead byte 8E, so ! (21) becomes 8E
  // A1. ASCII and JIS-Roman pass unchanged, and the escapes themselves leave no output.
  const struct {
    const char* name;
    std::string jis, euc;
  } cases[] = {
      {"ASCII alone", "a<b>\\~\r\n", "a<b>\\~\r\n"},
      {"empty", "", ""},
      {"JIS X 0208 of 1983", "x\x1B$BF|K\\\x1B(By", "x\xC6\xFC\xCB\xDCy"},
      {"JIS X 0208 of 1978", "\x1B$@$\"\x1B(B", "\xA4\xA2"},
      {"half-width katakana", "\x1B(I!_\x1B(B", "\x8E\xA1\x8E\xDF"},
      {"JIS-Roman", "\x1B(J\\~a\x1B(B", "\\~a"},
      {"sets one after another", "\x1B$B$\"\x1B(I1\x1B$B$$\x1B(Bz", "\xA4\xA2\x8E\xB1\xA4\xA4z"},
      {"escape to the set in force", "\x1B(B\x1B(Ba", "a"},
      {"ends outside ASCII", "\x1B$B$\"", "\xA4\xA2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool bOk = false;
    // The Convert call also sets bOk, so this line has to come before the check of it.
    EXPECT_EQ(c.euc, Convert(c.jis, &bOk));
    EXPECT_TRUE(bOk);
  }
}

TEST(Iso2022JpToEucJp, RefusesWhatIsNotInTheSetInForce) {
  const struct {
    const char* name;
    std::string jis;
  } cases[] = {
      {"unknown escape", "a\x1B(Qb"},
      {"JIS X 0212 (ISO-2022-JP-1)", "\x1B$(D\"/\x1B(B"},
      {"escape cut after ESC", "a\x1B"},
      {"escape cut after the intermediate", "a\x1B$"},
      {"pair cut in half", "\x1B$B$\"$"},
      {"pair cut by an escape", "\x1B$B$\x1B(B"},
      {"line end inside JIS X 0208", "\x1B$B$\"\n\x1B(B"},
      {"blank in JIS X 0208", "\x1B$B \x1B(B"},
      {"DEL in JIS X 0208", "\x1B$B$\x7F\x1B(B"},
      {"katakana byte past 0x5F", "\x1B(I`\x1B(B"},
      {"8-bit byte in ASCII", "caf\xE9"},
      {"8-bit byte in JIS-Roman", "\x1B(J\xA5"},
      {"8-bit byte in JIS X 0208", "\x1B$B\xA4\xA2\x1B(B"},
      {"EUC-JP katakana in ASCII", "\x8E\xB1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool bOk = true;
    // What was converted before the bad byte is dropped too: the first case gives an empty string,
    // not "a".
    EXPECT_EQ("", Convert(c.jis, &bOk));
    EXPECT_FALSE(bOk);
  }
}

}  // namespace
