// The keyword page's rules without a window: the preview row's text and the values read back from
// it, the keyword's full-width spaces, and what opening a previewed article gives the browser.
#include <gtest/gtest.h>

#include <string>

#include "panel/dialogs/feedlistbox.h"
#include "panel/dialogs/keywordpage.h"
#include "tests/panel/dialogs/sitetree_fixture.h"

namespace {

CFeedItem Article(const char* title, const char* link) {
  CFeedItem item;
  item.SiteName = Sjis("ラーメン日記");
  item.Date = COleDateTime(2006, 5, 4, 3, 2, 1);
  item.Subject = "food";
  item.Title = Sjis(title);
  item.Link = link;
  item.Description = Sjis("醤油と味噌");
  return item;
}

TEST(FeedListRow, HoldsEveryValueInItsTagInTheFixedOrder) {
  const CFeedItem item = Article("東京の一杯", "http://blog.test/1");
  EXPECT_EQ(S("<site>=\"ラーメン日記\",<date>=\"2006/05/04 03:02\",<genre>=\"food\",<title>=\"東京の一杯\","
              "<link>=\"http://blog.test/1\"<description>=\"醤油と味噌\""),
            Str(CFeedListBox::MakeRowText(item)));
}

TEST(FeedListRow, TagValuesReadBack) {
  struct Case {
    const char* title;  // UTF-8
    const char* key;
    const char* value;  // UTF-8
  } cases[] = {
      {"東京の一杯", "site", "ラーメン日記"},
      {"東京の一杯", "date", "2006/05/04 03:02"},
      {"東京の一杯", "genre", "food"},
      {"東京の一杯", "title", "東京の一杯"},
      {"東京の一杯", "link", "http://blog.test/1"},
      {"東京の一杯", "description", "醤油と味噌"},
      {"東京の一杯", "creator", ""},
      // A quote ends the value where it stands.
      {"say \"hi\" there", "title", "say "},
      // A title cannot bring a tag of its own: its quote ends it before the tag.
      {"x\"<link>=\"http://evil.test/", "link", "http://blog.test/1"},
      {"x\"<link>=\"http://evil.test/", "title", "x"},
  };
  for (const Case& c : cases) {
    const CString row = CFeedListBox::MakeRowText(Article(c.title, "http://blog.test/1"));
    EXPECT_EQ(S(c.value), Str(CFeedListBox::GetTagValue(row, c.key))) << c.title << " " << c.key;
  }
  EXPECT_EQ("", Str(CFeedListBox::GetTagValue("<link>=\"open", "link"))) << "no closing quote";
  EXPECT_EQ("", Str(CFeedListBox::GetTagValue("link=\"x\"", "link")));
}

TEST(KeywordPageRules, FullWidthSpacesBecomeBlanksCharacterByCharacter) {
  struct Case {
    const char* keyword;  // UTF-8
    const char* searched;
  } cases[] = {
      {"東京　ラーメン", "東京 ラーメン"},
      {"　　a　", "  a "},
      // ＝ is 0x81 0x81: with the "@" after it, the bytes 81 81 40 hold no full-width space
      {"＝@", "＝@"},
      {"a b", "a b"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(S(c.searched), Str(CKeywordPage::WithPlainBlanks(Sjis(c.keyword)))) << c.searched;
}

TEST(KeywordPageRules, OnlyWebLinksOpenAndTheyOpenEncoded) {
  struct Case {
    const char* link;
    const char* opened;
  } cases[] = {
      {"http://blog.test/a?b=1", "http://blog.test/a?b=1"},
      {"HTTPS://blog.test/a", "HTTPS://blog.test/a"},
      {"http://blog.test/a b\"c", "http://blog.test/a%20b%22c"},
      {"javascript:alert(1)", ""},
      {"file:///C:/windows/notepad.exe", ""},
      {"C:\\windows\\notepad.exe", ""},
      {"\\\\host\\share\\x.exe", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.opened, Str(CKeywordPage::MakeOpenAddress(c.link))) << c.link;
}

}  // namespace
