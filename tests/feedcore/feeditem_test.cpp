// The article list: one copy of an article per title and minute, the key index in step.
#include "feedcore/feeditem.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Link and SiteId are the same for every article built here, so tests that tell two articles apart
// do it by title and date alone. An impossible date, such as month 13, is passed on as it stands:
// COleDateTime then marks itself invalid and throws nothing.
CFeedItem Article(const char* title, int year, int month, int day, int hour, int minute,
                  int second) {
  CFeedItem item;
  item.Title = title;
  item.Date = COleDateTime(year, month, day, hour, minute, second);
  item.Link = "http://127.0.0.1/a";
  item.SiteId = 7;
  return item;
}

// A new COleDateTime has valid status and the value 0.0, so an empty article is known by a zero
// date, not by an invalid one. Walking the text fields by pointer keeps them in one list; a text
// field added to CFeedItem has to be added there to be covered.
void ExpectEmptyArticle(const CFeedItem& item) {
  for (const CString* field : {&item.SiteName, &item.Title, &item.Description, &item.Link,
                               &item.Subject, &item.Creator, &item.SiteUrl, &item.ImageUrl,
                               &item.ImageFile, &item.AudioUrl, &item.VideoUrl, &item.FlashUrl,
                               &item.SitePath})
    EXPECT_TRUE(field->IsEmpty());
  EXPECT_EQ(COleDateTime::valid, item.Date.GetStatus());
  EXPECT_EQ(0.0, static_cast<DATE>(item.Date));
  EXPECT_EQ(0, item.SiteId);
}

TEST(CFeedItem, NewArticleIsEmpty) {
  ExpectEmptyArticle(CFeedItem());
}

// Every text field gets a value of its own, so a member that is skipped or swapped with another
// shows up. Copy construction and assignment are checked by the same loop, as either could miss a
// field without the other.
TEST(CFeedItem, CopyKeepsEveryField) {
  CFeedItem item = Article("abc", 2005, 3, 1, 9, 7, 33);
  item.SiteName = "site";
  item.Description = "d";
  item.Subject = "s";
  item.Creator = "c";
  item.SiteUrl = "u";
  item.ImageUrl = "i";
  item.ImageFile = "f";
  item.AudioUrl = "au";
  item.VideoUrl = "v";
  item.FlashUrl = "fl";
  item.SitePath = "p";
  const CFeedItem copy(item);
  CFeedItem assigned;
  assigned = item;
  // The cast gives both list elements the type const CFeedItem*; with one const and one plain
  // pointer the element type could not be deduced.
  for (const CFeedItem* c : {&copy, const_cast<const CFeedItem*>(&assigned)}) {
    EXPECT_EQ(CString("site"), c->SiteName);
    EXPECT_EQ(CString("abc"), c->Title);
    EXPECT_EQ(CString("d"), c->Description);
    EXPECT_EQ(CString("http://127.0.0.1/a"), c->Link);
    EXPECT_EQ(CString("s"), c->Subject);
    EXPECT_EQ(CString("c"), c->Creator);
    // Compared as the underlying number, so the seconds count as well: 09:07:33 must not be cut to
    // the minute that the duplicate key uses.
    EXPECT_EQ(static_cast<DATE>(item.Date), static_cast<DATE>(c->Date));
    EXPECT_EQ(CString("u"), c->SiteUrl);
    EXPECT_EQ(CString("i"), c->ImageUrl);
    EXPECT_EQ(CString("f"), c->ImageFile);
    EXPECT_EQ(CString("au"), c->AudioUrl);
    EXPECT_EQ(CString("v"), c->VideoUrl);
    EXPECT_EQ(CString("fl"), c->FlashUrl);
    EXPECT_EQ(CString("p"), c->SitePath);
    EXPECT_EQ(7, c->SiteId);
  }
}

// Month, day, hour and minute are padded to two digits and the 33 seconds are left out. Two
// articles with one title at 09:07:33 and 09:07:00 therefore share this key.
TEST(CFeedArray, KeyIsTitleAndMinute) {
  EXPECT_EQ(std::string("Title=abc,Date=2005/03/01 09:07"),
            CFeedArray::MakeDuplicateKey(Article("abc", 2005, 3, 1, 9, 7, 33)).GetString());
}

// Pairs of articles added one after the other: the count the list ends with.
struct DuplicateCase {
  const char* name;
  CFeedItem first;
  CFeedItem second;
  // 1 if the second article counts as a duplicate of the first, 2 if not. The test also takes from
  // it what Contains must answer before the second Add.
  int expectedCount;
};

// GoogleTest finds this through the namespace of DuplicateCase and prints the name for a
// parameter; without it a failure would show the raw bytes of the struct.
void PrintTo(const DuplicateCase& c, std::ostream* os) {
  *os << c.name;
}

// Holds no state; it only ties the parameter type to the tests, and each case builds its own list.
class DuplicateRuleTest : public testing::TestWithParam<DuplicateCase> {};

// SecondsDiffer as an example: the list holds 12:00:05 and is asked about 12:00:55. Contains says
// true, the second Add changes nothing, the count stays 1 and index 0 still has the 12:00:05 date.
TEST_P(DuplicateRuleTest, KeepsOneCopyPerTitleAndMinute) {
  const DuplicateCase& c = GetParam();
  CFeedArray list;
  list.Add(c.first);
  EXPECT_EQ(c.expectedCount == 1, list.Contains(c.second));
  list.Add(c.second);
  ASSERT_EQ(c.expectedCount, list.GetSize());
  // The first of two equal articles is the one kept.
  EXPECT_EQ(static_cast<DATE>(c.first.Date), static_cast<DATE>(list.GetAt(0).Date));
}

// ＝ (0x81 0x81) and 表 (0x95 0x5C) titles are compared byte for byte.
const DuplicateCase kDuplicateCases[] = {
    {"SameArticleTwice", Article("abc", 2005, 3, 1, 12, 0, 5), Article("abc", 2005, 3, 1, 12, 0, 5),
     1},
    {"SecondsDiffer", Article("abc", 2005, 3, 1, 12, 0, 5), Article("abc", 2005, 3, 1, 12, 0, 55),
     1},
    {"MinuteDiffers", Article("abc", 2005, 3, 1, 12, 0, 5), Article("abc", 2005, 3, 1, 12, 1, 5),
     2},
    {"DayDiffers", Article("abc", 2005, 3, 1, 12, 0, 5), Article("abc", 2005, 3, 2, 12, 0, 5), 2},
    {"TitleDiffers", Article("abc", 2005, 3, 1, 12, 0, 5), Article("abd", 2005, 3, 1, 12, 0, 5),
     2},
    {"TitleCaseDiffers", Article("abc", 2005, 3, 1, 12, 0, 5), Article("ABC", 2005, 3, 1, 12, 0, 5),
     2},
    {"JapaneseTitleSame", Article("\x95\x5c\x81\x81", 2005, 3, 1, 12, 0, 5),
     Article("\x95\x5c\x81\x81", 2005, 3, 1, 12, 0, 30), 1},
    {"JapaneseTitleDiffers", Article("\x95\x5c", 2005, 3, 1, 12, 0, 5),
     Article("\x95\x5c\x81\x81", 2005, 3, 1, 12, 0, 5), 2},
    // A title holding the key's own separator stays a different article.
    {"TitleWithSeparator", Article("a,Date=2005/03/01 12:00", 2005, 3, 1, 12, 0, 0),
     Article("a", 2005, 3, 1, 12, 0, 0), 2},
    {"UndatedTwice", CFeedItem(), CFeedItem(), 1},
    {"InvalidDatesSameTitle", Article("abc", 2005, 2, 30, 12, 0, 0), Article("abc", 2005, 13, 1, 0, 0, 0),
     1},
};

// The case name becomes part of the test name, where GoogleTest accepts only letters, digits and
// underscores and wants no name twice. New cases need names of that form.
INSTANTIATE_TEST_SUITE_P(Cases, DuplicateRuleTest, testing::ValuesIn(kDuplicateCases),
                         [](const testing::TestParamInfo<DuplicateCase>& info) {
                           return std::string(info.param.name);
                         });

// The hours run 12, 11, 13, so neither a list sorted by date nor one sorted the other way would
// pass.
TEST(CFeedArray, KeepsOrderOfAdding) {
  CFeedArray list;
  list.Add(Article("one", 2005, 3, 1, 12, 0, 0));
  list.Add(Article("two", 2005, 3, 1, 11, 0, 0));
  list.Add(Article("three", 2005, 3, 1, 13, 0, 0));
  ASSERT_EQ(3, list.GetSize());
  EXPECT_EQ(CString("one"), list.GetAt(0).Title);
  EXPECT_EQ(CString("two"), list.GetAt(1).Title);
  EXPECT_EQ(CString("three"), list.GetAt(2).Title);
}

// Covers the index just past the end, a negative one and an empty list. Callers get an empty
// article in each case, so an empty result does not prove that the index was valid.
TEST(CFeedArray, GetAtOutsideGivesEmptyArticle) {
  CFeedArray list;
  list.Add(Article("abc", 2005, 3, 1, 9, 7, 33));
  ExpectEmptyArticle(list.GetAt(1));
  ExpectEmptyArticle(list.GetAt(-1));
  ExpectEmptyArticle(CFeedArray().GetAt(0));
}

// If the key of the removed article stayed behind, Contains would still find it and the later Add
// would be refused, leaving one article. The key of the other article has to survive the removal.
TEST(CFeedArray, RemoveAtTakesTheKeyOut) {
  CFeedArray list;
  const CFeedItem first = Article("first", 2005, 3, 1, 9, 0, 0);
  const CFeedItem last = Article("last", 2005, 3, 1, 9, 7, 33);
  list.Add(first);
  list.Add(last);
  list.RemoveAt(1);
  ASSERT_EQ(1, list.GetSize());
  EXPECT_FALSE(list.Contains(last));
  EXPECT_TRUE(list.Contains(first));
  list.Add(last);
  ASSERT_EQ(2, list.GetSize());
  EXPECT_EQ(CString("last"), list.GetAt(1).Title);
}

// The lookup uses second 0 while the stored article has second 33; both fall into 09:07, so the
// key is the same.
TEST(CFeedArray, RemoveAtOutsideDoesNothing) {
  CFeedArray list;
  list.Add(Article("abc", 2005, 3, 1, 9, 7, 33));
  list.RemoveAt(1);
  list.RemoveAt(-1);
  EXPECT_EQ(1, list.GetSize());
  EXPECT_TRUE(list.Contains(Article("abc", 2005, 3, 1, 9, 7, 0)));
}

// Emptying the articles alone is not enough: a key left in the index would make the list refuse
// the same article afterwards.
TEST(CFeedArray, RemoveAllEmptiesTheIndex) {
  CFeedArray list;
  const CFeedItem item = Article("abc", 2005, 3, 1, 9, 7, 33);
  list.Add(item);
  list.RemoveAll();
  EXPECT_EQ(0, list.GetSize());
  EXPECT_FALSE(list.Contains(item));
  list.Add(item);
  EXPECT_EQ(1, list.GetSize());
}

// AddKey enters a key without an article, so Contains is true and Add refuses while the list is
// still empty. Add thus asks the index and not the stored articles, and a caller of AddKey or
// RemoveKey can put the two out of step.
TEST(CFeedArray, KeyOperationsDriveTheDuplicateTest) {
  CFeedArray list;
  const CFeedItem item = Article("abc", 2005, 3, 1, 9, 7, 33);
  list.AddKey(item);
  EXPECT_TRUE(list.Contains(item));
  list.Add(item);
  EXPECT_EQ(0, list.GetSize());
  list.RemoveKey(item);
  list.Add(item);
  EXPECT_EQ(1, list.GetSize());
}

// The titles alone make the 3000 keys distinct, and 1 + i % 28 keeps each day valid in March. The
// second loop offers 429 of the articles again, 0, 7 and so on up to 2996, and none of them may
// raise the count.
TEST(CFeedArray, ManyArticlesStayDistinct) {
  CFeedArray list;
  for (int i = 0; i < 3000; ++i) {
    CString title;
    title.Format("article %d", i);
    list.Add(Article(title, 2005, 3, 1 + i % 28, i % 24, i % 60, 0));
  }
  ASSERT_EQ(3000, list.GetSize());
  for (int i = 0; i < 3000; i += 7) {
    CFeedItem again = list.GetAt(i);
    list.Add(again);
  }
  EXPECT_EQ(3000, list.GetSize());
}

}  // namespace
