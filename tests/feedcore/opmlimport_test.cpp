// OPML import of a real-world-like subscription file and of the files it must refuse.
#include "feedcore/opmlimport.h"

#include <gtest/gtest.h>

#include "../support/tempfolder.h"
#include "rsstest_support.h"

namespace {

class OpmlImportTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(NULL))); }
  void TearDown() override { CoUninitialize(); }

  // The first item with this Name, or a default one.
  CSiteItemRev2 Named(const CString& name) {
    for (int i = 0; i < m_target.GetCount(); ++i) {
      if (m_target.GetAt(i).Name == name) return m_target.GetAt(i);
    }
    return CSiteItemRev2();
  }

  TestTempFolder m_folder;
  CSiteArrayRev2 m_target{m_folder.Path().c_str()};
};

TEST_F(OpmlImportTest, NestedSubscriptionsLandAtTheTopLevelOncePerAddress) {
  CSiteItemRev2 held;
  held.Name = "held";
  held.Url = "http://feeds.test/held.xml";
  held.Path = "held.rssitem";
  m_target.Add(held);

  COpmlImport import;
  ASSERT_TRUE(import.Import(TIDELARK_FIXTURES "\\opml\\subscriptions.opml", &m_target));

  struct Expected {
    const char* name;  // UTF-8 of the test source
    const char* url;
  } expected[] = {
      {"ほぼ日刊イトイ新聞", "http://feeds.test/hobonichi.xml"},
      {"技術評論社 新刊", "http://feeds.test/gihyo.xml"},
      {"Slashdot & friends", "http://feeds.test/slashdot.xml"},
      {"text first", "http://feeds.test/textfirst.xml"},
      {"title first", "http://feeds.test/titlefirst.xml"},
      {"深い階層のブログ", "http://feeds.test/deep.xml"},
  };
  ASSERT_EQ(m_target.GetCount(), 1 + static_cast<int>(sizeof expected / sizeof expected[0]));
  for (int i = 0; i < static_cast<int>(sizeof expected / sizeof expected[0]); ++i) {
    CSiteItemRev2 item = m_target.GetAt(i + 1);
    EXPECT_EQ(item.Name, Sjis(expected[i].name)) << i;
    EXPECT_EQ(item.Url, expected[i].url) << i;
    EXPECT_EQ(item.Path, Sjis(expected[i].name) + ".rssitem") << i;
    EXPECT_EQ(item.Kind, SITE_KIND_RSS) << i;
  }
  // The folder outlines, the XMLURL spelling and the outline without a name are skipped.
  EXPECT_EQ(Named(Sjis("ニュース")).Name, "");
  EXPECT_FALSE(m_target.ContainsUrl("http://feeds.test/shouting.xml"));
  EXPECT_FALSE(m_target.ContainsUrl("http://feeds.test/nameless.xml"));
}

TEST_F(OpmlImportTest, RootInCapitalsIsAccepted) {
  m_folder.WriteBytes("caps.opml",
                      "<?xml version=\"1.0\"?><OPML version=\"1.0\"><body>"
                      "<outline text=\"A\" xmlUrl=\"http://feeds.test/u\"/></body></OPML>");
  COpmlImport import;
  ASSERT_TRUE(import.Import(m_folder.PathOf("caps.opml").c_str(), &m_target));
  ASSERT_EQ(m_target.GetCount(), 1);
  EXPECT_EQ(m_target.GetAt(0).Path, "A.rssitem");
  EXPECT_EQ(m_target.GetAt(0).Url, "http://feeds.test/u");
}

TEST_F(OpmlImportTest, FilesThatAreNotOpmlLeaveTheListAlone) {
  m_folder.WriteBytes("feed.xml", "<?xml version=\"1.0\"?><rss><outline text=\"A\" xmlUrl=\"u\"/></rss>");
  m_folder.WriteBytes("broken.opml", "<opml><body><outline text=\"A\" xmlUrl=\"u\"></body>");
  COpmlImport import;
  EXPECT_FALSE(import.Import(m_folder.PathOf("feed.xml").c_str(), &m_target));
  EXPECT_FALSE(import.Import(m_folder.PathOf("broken.opml").c_str(), &m_target));
  EXPECT_FALSE(import.Import(m_folder.PathOf("missing.opml").c_str(), &m_target));
  EXPECT_FALSE(import.Import(TIDELARK_FIXTURES "\\opml\\subscriptions.opml", NULL));
  EXPECT_EQ(m_target.GetCount(), 0);
}

std::string Outline(const std::string& text, const std::string& url) {
  return "<outline text=\"" + text + "\" xmlUrl=\"" + url + "\"/>";
}

std::string OpmlOf(const std::string& outlines) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><opml version=\"1.0\"><body>" + outlines + "</body></opml>";
}

// Every pass reads each favourite's address: only web addresses come in from a file.
TEST_F(OpmlImportTest, OnlyWebAddressesAreImported) {
  const char* const refused[] = {
      "\\\\host\\share\\feed.xml", "C:\\windows\\win.ini", "file:///C:/windows/win.ini", "javascript:alert(1)",
      "ftp://feeds.test/feed.xml", "feed.xml", "//host/share/feed.xml", "mailto:a@feeds.test",
  };
  std::string outlines;
  for (const char* url : refused) outlines += Outline("refused", url);
  outlines += Outline("web", "http://feeds.test/web.xml") + Outline("secure", "https://feeds.test/secure.xml");
  m_folder.WriteBytes("kinds.opml", OpmlOf(outlines));
  COpmlImport import;
  ASSERT_TRUE(import.Import(m_folder.PathOf("kinds.opml").c_str(), &m_target));
  ASSERT_EQ(m_target.GetCount(), 2);
  EXPECT_EQ(m_target.GetAt(0).Url, "http://feeds.test/web.xml");
  EXPECT_EQ(m_target.GetAt(1).Url, "https://feeds.test/secure.xml");
}

// A title with a backslash would make folders of its own, or plant an entry under a reserved
// folder that the tree hides: it stays one name at the top level.
TEST_F(OpmlImportTest, ANameKeepsNoFolderSeparator) {
  m_folder.WriteBytes("names.opml", OpmlOf(Outline("新着情報\\Planted", "http://feeds.test/planted.xml") +
                                           Outline("a\\b\\c", "http://feeds.test/abc.xml") +
                                           Outline("ソフト\\表示", "http://feeds.test/sjis.xml")));
  COpmlImport import;
  ASSERT_TRUE(import.Import(m_folder.PathOf("names.opml").c_str(), &m_target));
  ASSERT_EQ(m_target.GetCount(), 3);
  const CString wide = Sjis("＼");
  EXPECT_EQ(m_target.GetAt(0).Path, Sjis("新着情報") + wide + "Planted.rssitem");
  EXPECT_FALSE(IsPathUnderFolder(m_target.GetAt(0).Path, NewArrivalsFolder));
  EXPECT_EQ(m_target.GetAt(1).Name, "a" + wide + "b" + wide + "c");
  // The trail bytes 0x5C of "ソ" and "表" are no separators and stay as they are.
  EXPECT_EQ(m_target.GetAt(2).Name, Sjis("ソフト") + wide + Sjis("表示"));
}

// Linear in the outlines: a file of 64,000 feeds into a list that holds some of them.
TEST_F(OpmlImportTest, ALargeFileImportsEveryNewFeedOnce) {
  const int kOutlines = 64000;
  std::string outlines;
  outlines.reserve(kOutlines * 80);
  for (int i = 0; i < kOutlines; ++i)
    outlines += Outline("site " + std::to_string(i), "http://feeds.test/" + std::to_string(i % (kOutlines / 2)) + ".xml");
  m_folder.WriteBytes("large.opml", OpmlOf(outlines));
  CSiteItemRev2 held;
  held.Name = "held";
  held.Url = "http://feeds.test/7.xml";
  held.Path = "held.rssitem";
  m_target.Add(held);
  COpmlImport import;
  ASSERT_TRUE(import.Import(m_folder.PathOf("large.opml").c_str(), &m_target));
  ASSERT_EQ(m_target.GetCount(), kOutlines / 2);
  EXPECT_EQ(m_target.GetAt(1).Name, "site 0");
  EXPECT_EQ(m_target.FindByPath("site 7.rssitem"), -1) << "its address was held";
  EXPECT_EQ(m_target.FindByPath("site 31999.rssitem"), kOutlines / 2 - 1);
}

}  // namespace
