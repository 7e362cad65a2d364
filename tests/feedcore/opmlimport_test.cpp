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
                      "<outline text=\"A\" xmlUrl=\"u\"/></body></OPML>");
  COpmlImport import;
  ASSERT_TRUE(import.Import(m_folder.PathOf("caps.opml").c_str(), &m_target));
  ASSERT_EQ(m_target.GetCount(), 1);
  EXPECT_EQ(m_target.GetAt(0).Path, "A.rssitem");
  EXPECT_EQ(m_target.GetAt(0).Url, "u");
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

}  // namespace
