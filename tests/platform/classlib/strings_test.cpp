// CString and CStringW: double-byte characters of code page 932 are never split, bounds are clamped.
// Shift-JIS bytes are written as escapes; the character is named in the comment beside them.
#include "classlib/strings.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace {

// 0x95 0x5C 表, 0x83 0x5C ソ, 0x94 0x5C 能: trail byte '\\'. 0x83 0x41 ア: trail byte 'A'.
// 0x82 0x61 Ｂ: trail byte 'a'. 0x82 0x60 Ａ. 0xB1 ｱ (half-width, one byte).
const char kPathWithHyou[] = "C:\\\x95\x5c\\x";  // C:\表\x

// Positions count bytes, not characters, and -1 stands for not found.
struct FindCharCase {
  const char* text;
  char ch;
  int start;
  int expected;
};

// In the path the separators are at 2 and 5, and byte 4 is the trail byte of 表. A search from 3
// must therefore pass over 4 and answer 5. A start that is negative or at or past the end finds
// nothing.
TEST(CStringFind, SingleByteNeverMatchesATrailByte) {
  const FindCharCase cases[] = {
      {kPathWithHyou, '\\', 0, 2},
      {kPathWithHyou, '\\', 3, 5},
      {kPathWithHyou, '\\', 6, -1},
      {"\x95\x5c\x83\x5c", '\\', 0, -1},  // 表ソ
      {"\x83\x41" "A", 'A', 0, 2},         // アA
      {"abc", 'c', 3, -1},
      {"abc", 'a', 10, -1},
      {"abc", 'a', -1, -1},
      {"", 'a', 0, -1},
  };
  for (const FindCharCase& c : cases) {
    EXPECT_EQ(c.expected, CString(c.text).Find(c.ch, c.start)) << c.text << " from " << c.start;
  }
}

// In the first case the last 0x5C is at 8, inside ソ, and the last real separator at 6.
TEST(CStringFind, ReverseFindTakesTheLastRealSeparator) {
  const FindCharCase cases[] = {
      {"C:\\dir\\\x83\x5c", '\\', 0, 6},      // C:\dir\ソ
      {"C:\\\x95\x5c\x94\x5c", '\\', 0, 2},   // C:\表能
      {"\x95\x5c", '\\', 0, -1},              // 表
      {"a.b.c", '.', 0, 3},
      {"", '.', 0, -1},
  };
  for (const FindCharCase& c : cases) {
    EXPECT_EQ(c.expected, CString(c.text).ReverseFind(c.ch)) << c.text;
  }
}

struct FindTextCase {
  const char* text;
  const char* sub;
  int start;
  int expected;
};

// In xアB the bytes "AB" do occur, at 2, but 2 is the middle of ア. An empty search text is found at
// the start itself as long as that is not past the end: 3 works in "abc", where a search for "a"
// from 4 fails.
TEST(CStringFind, SubstringMatchesOnlyAtCharacterStarts) {
  const FindTextCase cases[] = {
      {"\x83\x5c" "ab", "\\a", 0, -1},     // ソab: the '\\' is a trail byte
      {"x\x83\x41" "B", "AB", 0, -1},      // xアB
      {"x\x83\x41" "B", "\x83\x41", 0, 1}, // ア
      {"abxab", "ab", 0, 0},
      {"abxab", "ab", 1, 3},
      {"abxab", "ab", 4, -1},
      {"abc", "", 2, 2},
      {"abc", "", 3, 3},
      {"abc", "a", 4, -1},
      {"abc", "abcd", 0, -1},
  };
  for (const FindTextCase& c : cases) {
    EXPECT_EQ(c.expected, CString(c.text).Find(c.sub, c.start)) << c.text << " / " << c.sub;
  }
  // The cast picks the overload for text, since a bare NULL could also mean a character. A null
  // text is never found.
  EXPECT_EQ(-1, CString("abc").Find(static_cast<const char*>(NULL)));
}

TEST(CStringFind, FindOneOfComparesWholeCharacters) {
  EXPECT_EQ(2, CString("\x95\x5c/x").FindOneOf("\\/"));          // 表/x
  EXPECT_EQ(1, CString("a\x95\x5c").FindOneOf("\x95\x5c"));      // a表, set 表
  // 能 and 表 share the trail byte 0x5C, so comparing single bytes would wrongly answer 2.
  EXPECT_EQ(-1, CString("a\x94\x5c").FindOneOf("\x95\x5c"));     // a能, set 表
  EXPECT_EQ(-1, CString("abc").FindOneOf(""));
}

struct EditCase {
  const char* text;
  const char* expected;
  int count;
};

TEST(CStringEdit, ReplaceAndRemoveOfBackslashKeepTrailBytes) {
  const char kSlashed[] = "C:/\x95\x5c/x";  // C:/表/x
  CString s(kPathWithHyou);
  // The text holds three 0x5C bytes, of which two are separators; the count must be 2.
  EXPECT_EQ(2, s.Replace('\\', '/'));
  EXPECT_STREQ(kSlashed, s);

  s = kPathWithHyou;
  // The replacement contains the text being searched for, so the search has to go on after the
  // inserted part, or it would never end.
  EXPECT_EQ(2, s.Replace("\\", "\\\\"));
  EXPECT_STREQ("C:\\\\\x95\x5c\\\\x", s);

  s = kPathWithHyou;
  EXPECT_EQ(2, s.Remove('\\'));
  EXPECT_STREQ("C:\x95\x5cx", s);
}

// Matches do not overlap: in "aaa" the first two letters become "b", the search goes on behind
// them, and the result is "ba" with a count of 1. An empty search text changes nothing, while an
// empty replacement deletes.
TEST(CStringEdit, ReplaceOfText) {
  const struct {
    const char* text;
    const char* from;
    const char* to;
    const char* expected;
    int count;
  } cases[] = {
      {"a&amp;b&amp;", "&amp;", "&", "a&b&", 2},
      {"aaa", "aa", "b", "ba", 1},
      {"abc", "x", "y", "abc", 0},
      {"abc", "", "y", "abc", 0},
      {"abc", "b", "", "ac", 1},
      {"\x83\x41" "A", "A", "z", "\x83\x41z", 1},  // アA
  };
  for (const auto& c : cases) {
    CString s(c.text);
    EXPECT_EQ(c.count, s.Replace(c.from, c.to)) << c.text;
    EXPECT_STREQ(c.expected, s) << c.text;
  }
}

// Lowering the trail byte of ア from 0x41 to 0x61 would turn it into ャ. The half-width ｱ is a
// single byte, so the X after it is a letter of its own and does change.
TEST(CStringCase, LowerAndUpperLeaveDoubleByteCharactersAlone) {
  const EditCase lower[] = {
      {"ABC\x83\x41\x82\x60Z", "abc\x83\x41\x82\x60z", 0},  // ABCアＡZ
      {"\xb1X", "\xb1x", 0},                                // ｱX
      {"", "", 0},
  };
  for (const EditCase& c : lower) EXPECT_STREQ(c.expected, CString(c.text).MakeLower()) << c.text;

  const EditCase upper[] = {
      {"b\x82\x61z", "B\x82\x61Z", 0},  // bＢz
      {"http://x", "HTTP://X", 0},
  };
  for (const EditCase& c : upper) EXPECT_STREQ(c.expected, CString(c.text).MakeUpper()) << c.text;
}

TEST(CStringCompare, CompareNoCaseFoldsAsciiOnly) {
  const struct {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"ABC", "abc", 0},
      {"a", "B", -1},
      {"b", "A", 1},
      {"ab", "a", 1},
      {"", "", 0},
      {"\x83\x41", "\x83\x61", -1},  // ア and ャ differ only in a trail byte's case
      {"x\x82\x60", "X\x82\x60", 0}, // xＡ, XＡ
  };
  for (const auto& c : cases) {
    int result = CString(c.a).CompareNoCase(c.b);
    // Reduces the result to -1, 0 or 1, because only its sign matters.
    EXPECT_EQ(c.sign, (result > 0) - (result < 0)) << c.a << " / " << c.b;
  }
}

TEST(CStringCompare, OperatorsAndMapKeys) {
  CString a("abc");
  EXPECT_TRUE(a == "abc");
  EXPECT_TRUE("abc" == a);
  EXPECT_TRUE(a != CString("abd"));
  EXPECT_TRUE(a < "abd");
  EXPECT_TRUE("ab" < a);
  EXPECT_TRUE(a <= "abc" && a >= "abc");
  EXPECT_TRUE(CString("\x95\x5c") > "z");  // bytes compare unsigned: 表 sorts after ASCII
  EXPECT_EQ(0, a.Compare("abc"));
  // A null pointer compares like an empty string, so any text is greater.
  EXPECT_GT(a.Compare(NULL), 0);

  std::map<CString, int> keys;
  keys[CString("\x95\x5c")] = 1;
  keys[CString("\x94\x5c")] = 2;
  keys[CString("b")] = 3;
  // The same key again: it replaces the 3 and adds no entry, which leaves three keys. "b" comes
  // first, as 0x62 is below the lead bytes 0x94 and 0x95.
  keys[CString("b")] = 4;
  ASSERT_EQ(3u, keys.size());
  EXPECT_EQ("b", keys.begin()->first);
  EXPECT_EQ(4, keys.begin()->second);
}

TEST(CStringTrim, TrimsCharactersNotTrailBytes) {
  const EditCase cases[] = {
      {"  \t x y \r\n", "x y", 0},
      {"", "", 0},
      {" \t ", "", 0},
  };
  for (const EditCase& c : cases) EXPECT_STREQ(c.expected, CString(c.text).Trim()) << c.text;

  // The final 0x5C belongs to 表, so there is no backslash to trim.
  EXPECT_STREQ("abc\x95\x5c", CString("abc\x95\x5c").TrimRight('\\'));  // abc表
  EXPECT_STREQ("abc", CString("abc\\\\").TrimRight('\\'));
  // The argument is a set of characters, not a prefix: a, b and a go, and trimming stops at c.
  EXPECT_STREQ("c", CString("abac").TrimLeft("ab"));
  EXPECT_STREQ("x", CString("\x81\x40x\x81\x40").Trim("\x81\x40"));  // full-width space as a target
  EXPECT_STREQ("x ", CString("  x ").TrimLeft());
  EXPECT_STREQ("  x", CString("  x ").TrimRight());
}

// A negative start becomes 0 and the count stays as it is, so (-2, 3) gives "abc". With the count
// 0x7fffffff, start plus count would overflow an int, so the count has to be limited to the 5
// characters left after index 1.
TEST(CStringPieces, MidLeftRightClampToTheText) {
  const CString s("abcdef");
  const struct {
    int first;
    int count;
    const char* expected;
  } mids[] = {
      {0, 3, "abc"}, {2, 2, "cd"}, {4, 10, "ef"}, {6, 1, ""}, {7, 1, ""},
      {-2, 3, "abc"}, {1, -1, ""}, {1, 0x7fffffff, "bcdef"},
  };
  for (const auto& c : mids) EXPECT_STREQ(c.expected, s.Mid(c.first, c.count)) << c.first << "," << c.count;
  EXPECT_STREQ("def", s.Mid(3));
  EXPECT_STREQ("", s.Mid(9));

  const struct {
    int count;
    const char* left;
    const char* right;
  } ends[] = {{0, "", ""}, {2, "ab", "ef"}, {6, "abcdef", "abcdef"}, {9, "abcdef", "abcdef"}, {-1, "", ""}};
  for (const auto& c : ends) {
    EXPECT_STREQ(c.left, s.Left(c.count)) << c.count;
    EXPECT_STREQ(c.right, s.Right(c.count)) << c.count;
  }
}

// Both calls return the new length. The inserts give "abce", "abcefg" and "_abcefg"; deleting from
// 5 removes "fg" however large the count, and -1 counts as index 0 and removes the underscore. A
// start past the end or a count of 0 changes nothing.
TEST(CStringPieces, InsertAndDeleteClampIndexes) {
  CString s("ace");
  EXPECT_EQ(4, s.Insert(1, 'b'));
  EXPECT_EQ(6, s.Insert(99, "fg"));
  EXPECT_EQ(7, s.Insert(-3, "_"));
  EXPECT_STREQ("_abcefg", s);
  EXPECT_EQ(5, s.Delete(5, 9));
  EXPECT_EQ(4, s.Delete(-1));
  EXPECT_EQ(4, s.Delete(10, 2));
  EXPECT_EQ(4, s.Delete(1, 0));
  EXPECT_STREQ("abce", s);
}

TEST(CStringFormat, PrintfFormatsWithJapaneseArguments) {
  const char kHyouji[] = "\x95\x5c\x8e\xa6";  // 表示
  CString s;
  s.Format("%s/%d/%02d/%x/%c", kHyouji, -5, 7, 255, 'z');
  EXPECT_STREQ("\x95\x5c\x8e\xa6/-5/07/ff/z", s);

  s.AppendFormat("[%s]", kHyouji);
  EXPECT_STREQ("\x95\x5c\x8e\xa6/-5/07/ff/z[\x95\x5c\x8e\xa6]", s);

  // Long enough to show that the result is not cut to a small fixed buffer: 5000 characters plus
  // the two brackets.
  CString longText('x', 5000);
  s.Format("<%s>", static_cast<const char*>(longText));
  EXPECT_EQ(5002, s.GetLength());

  s.Format("%s", "");
  EXPECT_TRUE(s.IsEmpty());
}

TEST(CStringFormat, StringObjectsPassAsTheirText) {
  const CString name("\x95\x5c");  // 表
  CString s;
  // The objects are passed without casts, so Format has to see to it that each arrives as a
  // pointer to its text. In a narrow format %S takes a wide string.
  s.Format("%s:%s:%S", name, CString("x"), CStringW(L"w"));
  EXPECT_STREQ("\x95\x5c:x:w", s);
  CStringW wide;
  wide.Format(L"%s", CStringW(L"abc"));
  EXPECT_STREQ(L"abc", wide);
}

TEST(CStringFormat, WideFormatTakesWideStrings) {
  CStringW s;
  s.Format(L"%s=%d", L"\x8868\x793a", 3);  // 表示
  EXPECT_STREQ(L"\x8868\x793a=3", s);
}

TEST(CStringBuffer, GetBufferAndReleaseBuffer) {
  CString s("old");
  char* p = s.GetBuffer(260);
  strcpy(p, "abc");
  // Without an argument the new length is found from the terminator that strcpy wrote.
  s.ReleaseBuffer();
  EXPECT_EQ(3, s.GetLength());
  EXPECT_STREQ("abc", s);

  p = s.GetBuffer(10);
  memcpy(p, "xyzw", 4);
  // memcpy wrote no terminator, so the length must be given; 2 keeps only "xy" of the four
  // characters.
  s.ReleaseBuffer(2);
  EXPECT_STREQ("xy", s);

  p = s.GetBuffer(0);  // a smaller request keeps the text
  EXPECT_STREQ("xy", p);
  s.ReleaseBuffer();

  p = s.GetBufferSetLength(4);
  memcpy(p, "1234", 4);
  s.ReleaseBuffer(4);
  EXPECT_STREQ("1234", s);

  // Asking for 2 does not shrink the four characters already there.
  s.GetBuffer(2);
  s.ReleaseBuffer(100);  // more than the buffer: the length stays inside it
  EXPECT_EQ(4, s.GetLength());
}

TEST(CStringAccess, GetAtAndSetAtRefuseOutsideIndexes) {
  CString s("ab");
  EXPECT_EQ('b', s.GetAt(1));
  EXPECT_EQ('a', s[0]);
  // The index equal to the length can be read but not written: SetAt refuses it below, and the
  // text stays as it was.
  EXPECT_EQ('\0', s.GetAt(2));  // the terminator
  EXPECT_THROW(s.GetAt(3), std::out_of_range);
  EXPECT_THROW(s.GetAt(-1), std::out_of_range);
  s.SetAt(0, 'z');
  EXPECT_STREQ("zb", s);
  EXPECT_THROW(s.SetAt(2, 'x'), std::out_of_range);
  EXPECT_STREQ("zb", s);
}

TEST(CStringConstruct, FromPointersCharactersAndTheOtherWidth) {
  EXPECT_TRUE(CString(static_cast<const char*>(NULL)).IsEmpty());
  EXPECT_STREQ("ab", CString("abc", 2));
  EXPECT_STREQ("---", CString('-', 3));
  // With an explicit length a NUL is an ordinary character and counts.
  EXPECT_EQ(3, CString("a\0b", 3).GetLength());

  const char kHyouji[] = "\x95\x5c\x8e\xa6";  // 表示
  CStringW wide(kHyouji);
  EXPECT_STREQ(L"\x8868\x793a", wide);
  CStringW fromNarrow = CString(kHyouji);
  // Four Shift-JIS bytes become two wide characters, so the lengths differ between the widths.
  EXPECT_EQ(2, fromNarrow.GetLength());
  CString narrow(L"\x8868\x793a" L"x");
  EXPECT_STREQ("\x95\x5c\x8e\xa6x", narrow);
  narrow = wide;
  EXPECT_STREQ(kHyouji, narrow);

  CString sum = CString("a") + "b" + 'c' + CString("d");
  EXPECT_STREQ("abcd", sum);
  sum = "x" + sum;
  sum += 'y';
  EXPECT_STREQ("xabcdy", sum);
}

// After trimming, the backslashes are at 1 and 9 and "ex" starts at 6. The later checks work on
// the text as Replace and MakeLower have changed it.
TEST(CStringWide, SharesTheTextOperations) {
  CStringW s(L"  {\\I1}Text\\N ");
  s.Trim();
  EXPECT_STREQ(L"{\\I1}Text\\N", s);
  EXPECT_EQ(6, s.Find(L"ex"));
  EXPECT_EQ(9, s.ReverseFind(L'\\'));
  EXPECT_EQ(2, s.Replace(L"\\", L"/"));
  EXPECT_STREQ(L"{/i1}text/n", s.MakeLower());
  EXPECT_STREQ(L"{/i1}", s.Left(5));
  EXPECT_TRUE(s == L"{/i1}text/n");
}

// A failed load returns false and leaves the old text, so a default can be set before the call.
TEST(CStringResource, MissingStringLeavesTheText) {
  CString s("keep");
  EXPECT_FALSE(s.LoadString(65000));
  EXPECT_STREQ("keep", s);
}

}  // namespace
