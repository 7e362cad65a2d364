// CComBSTR: ownership, appending, comparison and the Shift-JIS to UTF-16 conversion.
#include "comsupport/combstr.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Shift-JIS bytes of the test texts: "日本語" and "表ソ", whose trail bytes are 0x5C ('\\').
const char kNihongoSjis[] = "\x93\xfa\x96\x7b\x8c\xea";
const wchar_t kNihongoWide[] = L"\u65e5\u672c\u8a9e";
const char kTrailBackslashSjis[] = "\x95\x5c\x83\x5c";
const wchar_t kTrailBackslashWide[] = L"\u8868\u30bd";

// The length comes from the holder and not from a terminator, so embedded zeros stay in the
// result. A null m_str is swapped for an empty literal because std::wstring must not be built from
// a null pointer.
std::wstring WideOf(const CComBSTR& text) {
  return std::wstring(text.m_str ? text.m_str : L"", text.Length());
}

// The first conversion has no buffer and only returns the byte count, and the second fills a
// string of that size. CP_ACP is the code page of the process, so the round trips below hold only
// where that is Shift-JIS.
std::string AnsiOf(BSTR text) {
  int bytes = WideCharToMultiByte(CP_ACP, 0, text, SysStringLen(text), NULL, 0, NULL, NULL);
  std::string result(bytes, '\0');
  WideCharToMultiByte(CP_ACP, 0, text, SysStringLen(text), &result[0], bytes, NULL, NULL);
  return result;
}

}  // namespace

TEST(CComBSTR, AnsiTextConvertsThroughTheShiftJisCodePage) {
  struct Case {
    const char* ansi;
    const wchar_t* wide;
  } cases[] = {
      {"abc", L"abc"},
      {kNihongoSjis, kNihongoWide},
      {kTrailBackslashSjis, kTrailBackslashWide},
      {"a\x82\xa0z", L"a\u3042z"},    // "aあz"
      {"\xb1\xb2", L"\uff71\uff72"},  // half-width katakana "ｱｲ", one byte each
      {"", L""},
  };
  for (const Case& c : cases) {
    CComBSTR text(c.ansi);
    EXPECT_EQ(std::wstring(c.wide), WideOf(text)) << c.ansi;
    // Length counts UTF-16 units and not bytes: the six bytes of kNihongoSjis become three units,
    // while the two half-width katakana bytes become two.
    EXPECT_EQ(wcslen(c.wide), text.Length());
    EXPECT_EQ(std::string(c.ansi), AnsiOf(text)) << "round trip of " << c.ansi;
  }
}

TEST(CComBSTR, NullTextIsAnEmptyHolder) {
  CComBSTR fromAnsi(static_cast<const char*>(nullptr));
  CComBSTR fromWide(static_cast<LPCOLESTR>(nullptr));
  EXPECT_EQ(nullptr, fromAnsi.m_str);
  EXPECT_EQ(nullptr, fromWide.m_str);
  EXPECT_EQ(0u, fromAnsi.Length());
  EXPECT_TRUE(fromAnsi == L"");
  // As text, a null holder equals an empty one. The comparison with nullptr below tells them
  // apart, since CComBSTR(L"") owns an allocated string of length zero.
  EXPECT_TRUE(fromAnsi == CComBSTR(L""));
  EXPECT_TRUE(fromAnsi == nullptr);
  EXPECT_FALSE(CComBSTR(L"") == nullptr);
}

TEST(CComBSTR, CopiesAreIndependentAndKeepEmbeddedZeros) {
  CComBSTR original;
  // SysAllocStringLen takes the count, so the zero in the middle is one of three units. Attach
  // makes original the owner of this string, and the test must not free it.
  original.Attach(SysAllocStringLen(L"a\0b", 3));
  CComBSTR copy(original);
  EXPECT_NE(original.m_str, copy.m_str);
  EXPECT_EQ(3u, copy.Length());
  EXPECT_TRUE(copy == original);
  EXPECT_FALSE(copy == L"a");  // the comparison sees past the zero

  // Copy hands out a string of its own, which the caller frees. The same goes for CopyTo below.
  BSTR raw = original.Copy();
  EXPECT_EQ(3u, SysStringLen(raw));
  SysFreeString(raw);

  BSTR out = nullptr;
  EXPECT_EQ(S_OK, original.CopyTo(&out));
  EXPECT_EQ(3u, SysStringLen(out));
  SysFreeString(out);
  EXPECT_EQ(E_POINTER, original.CopyTo(nullptr));
}

TEST(CComBSTR, AssignmentReplacesAndSelfAssignmentKeeps) {
  CComBSTR text(L"first");
  text = kNihongoSjis;
  EXPECT_EQ(std::wstring(kNihongoWide), WideOf(text));
  // The source here is the buffer about to be replaced, so the new string has to be made before
  // the old one is freed.
  text = text.m_str;  // its own buffer
  EXPECT_EQ(std::wstring(kNihongoWide), WideOf(text));
  CComBSTR& alias = text;
  text = alias;
  EXPECT_EQ(std::wstring(kNihongoWide), WideOf(text));
  CComBSTR moved(std::move(text));
  EXPECT_EQ(nullptr, text.m_str);
  EXPECT_EQ(std::wstring(kNihongoWide), WideOf(moved));
}

TEST(CComBSTR, AppendJoinsEveryKindOfText) {
  CComBSTR text;
  EXPECT_EQ(S_OK, text.Append(L"<"));
  // The narrow overload converts before it joins, so these six bytes add three units to the text.
  EXPECT_EQ(S_OK, text.Append(kNihongoSjis));
  EXPECT_EQ(S_OK, text.Append(L'>'));
  EXPECT_EQ(S_OK, text.Append(CComBSTR(L"!")));
  // Null text counts as nothing to append: the call succeeds and the text stays as it was.
  EXPECT_EQ(S_OK, text.Append(static_cast<LPCOLESTR>(nullptr)));
  text += L"?";
  EXPECT_EQ(std::wstring(L"<") + kNihongoWide + L">!?", WideOf(text));
}

TEST(CComBSTR, DetachHandsOverAndAttachTakesOwnership) {
  CComBSTR text(L"x");
  // Between Detach and Attach the string belongs to the test. The equal pointers afterwards show
  // that it was handed back without being copied.
  BSTR raw = text.Detach();
  EXPECT_EQ(nullptr, text.m_str);
  text.Attach(raw);
  EXPECT_EQ(raw, text.m_str);
  text.Empty();
  EXPECT_EQ(nullptr, text.m_str);
}

TEST(CComBSTR, FillsAsAnOutParameter) {
  CComBSTR text;
  // The function writes a new string through the address without freeing an old one, so text has
  // to be empty here. Afterwards text owns the result.
  ASSERT_EQ(S_OK, VarBstrFromI4(-42, LOCALE_USER_DEFAULT, 0, &text));
  EXPECT_TRUE(text == L"-42");
  EXPECT_TRUE(text != L"42");
}
