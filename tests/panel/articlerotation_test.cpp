// The rotation's steps: the next article (empty ones passed over, the new-arrivals articles
// dropped after a round), the step back at both ends and with one article, and the pane's choice
// for a shown article.
#include "panel/articlerotation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feedcore/siteitem.h"

namespace {

// One article per letter: "-" has neither title nor description, "n" is from a new-arrivals site,
// "d" has only a description, any other letter is an ordinary article titled by it.
CFeedArray Articles(const char* letters) {
  CFeedArray articles;
  for (int i = 0; letters[i]; ++i) {
    CFeedItem item;
    item.Link.Format("http://www.example/%d", i);  // keeps the untitled apart in the index
    item.Date = COleDateTime(2026, 12, 1, 0, i, 0);
    if (letters[i] == 'n') {
      item.Title.Format("n%d", i);
      item.SitePath = CString(NewArrivalsFolder) + "\\site.rssitem";
    } else if (letters[i] == 'd') {
      item.Description.Format("d%d", i);
    } else if (letters[i] != '-') {
      item.Title.Format("%c%d", letters[i], i);
    }
    articles.Add(item);
  }
  return articles;
}

std::string Shown(const CFeedItem& item) {
  return std::string(item.Title.IsEmpty() ? item.Description : item.Title);
}

struct TakeCase {
  const char* name;
  const char* articles;
  int index;
  bool drop;
  int takes;
  std::vector<std::string> shown;  // one per take; "" where nothing is shown
  int indexAfter;
  int countAfter;
};

const TakeCase kTakeCases[] = {
    {"in order, wrapping", "abc", 0, false, 4, {"a0", "b1", "c2", "a0"}, 1, 3},
    {"an index past the end starts over", "abc", 7, false, 1, {"a0"}, 1, 3},
    {"an article with nothing to show is passed over", "a-c", 0, false, 3, {"a0", "c2", "a0"}, 1, 3},
    {"a description alone is shown", "-d", 0, false, 2, {"d1", "d1"}, 0, 2},
    {"nothing to show at all", "--", 0, false, 1, {""}, 0, 2},
    {"an empty list", "", 0, false, 1, {""}, 0, 0},
    {"one article again and again", "a", 0, false, 3, {"a0", "a0", "a0"}, 0, 1},
    {"the new arrivals stay without the flag", "anb", 0, false, 4, {"a0", "n1", "b2", "a0"}, 1, 3},
    {"the new arrivals leave after the round", "anb", 0, true, 4, {"a0", "n1", "b2", "a0"}, 1, 2},
    {"only new arrivals: the list empties", "nn", 0, true, 3, {"n0", "n1", ""}, 0, 0},
};

TEST(ArticleRotationTest, TakesTheNextArticle) {
  for (const TakeCase& c : kTakeCases) {
    CFeedArray articles = Articles(c.articles);
    int nIndex = c.index;
    for (int i = 0; i < c.takes; ++i) {
      CFeedItem article;
      bool bTaken = TakeNextArticle(articles, nIndex, c.drop, article);
      EXPECT_EQ(bTaken ? Shown(article) : std::string(), c.shown[i]) << c.name << ", take " << i;
      EXPECT_EQ(bTaken, !c.shown[i].empty()) << c.name << ", take " << i;
    }
    EXPECT_EQ(nIndex, c.indexAfter) << c.name;
    EXPECT_EQ(articles.GetSize(), c.countAfter) << c.name;
  }
}

struct StepBackCase {
  int index;
  int count;
  int back;
};

const StepBackCase kStepBackCases[] = {
    {2, 5, 0},  // second shown: back to the first
    {1, 5, 4},  // first shown: back to the last
    {0, 5, 3},  // last shown (the index wrapped): back to the one before it
    {0, 1, 0},  // one article: itself
    {0, 2, 0}, {1, 2, 1},
    {0, 0, 0},  // no articles
    {9, 5, 2},  // the list shrank under the index
};

TEST(ArticleRotationTest, StepsBackWrapping) {
  for (const StepBackCase& c : kStepBackCases) {
    EXPECT_EQ(StepBackArticleIndex(c.index, c.count), c.back) << c.index << " of " << c.count;
  }
}

TEST(ArticleRotationTest, PreviousAndNextAtBothEnds) {
  struct Step {
    bool back;  // "previous" before the take; otherwise "next"
    const char* shown;
  };
  const Step steps[] = {{false, "a0"}, {true, "c2"}, {true, "b1"}, {false, "c2"}, {false, "a0"}, {true, "c2"}};
  CFeedArray articles = Articles("abc");
  int nIndex = 0;
  for (const Step& step : steps) {
    if (step.back) nIndex = StepBackArticleIndex(nIndex, articles.GetSize());
    CFeedItem article;
    ASSERT_TRUE(TakeNextArticle(articles, nIndex, false, article));
    EXPECT_EQ(Shown(article), step.shown);
  }
}

struct MediaCase {
  const char* name;
  const char* video;
  const char* flash;
  const char* audio;
  const char* image;
  CPaneMedia::Kind action;
  const char* target;
};

const char kImageFile[] = "C:\\cache\\www.example\\p.jpg";

const MediaCase kCases[] = {
    {"nothing", "", "", "", "", CPaneMedia::CLEAR, ""},
    {"picture", "", "", "", "http://www.example/p.jpg", CPaneMedia::SHOW_PICTURE, kImageFile},
    {"sound before picture", "", "", "http://www.example/a.mp3", "http://www.example/p.jpg",
     CPaneMedia::PLAY_SOUND, "http://www.example/a.mp3"},
    {"Flash before sound", "", "http://www.example/f.swf", "http://www.example/a.mp3", "",
     CPaneMedia::PLAY_FLASH, "http://www.example/f.swf"},
    {"video before all", "http://www.example/v.mpg", "http://www.example/f.swf",
     "http://www.example/a.mp3", "http://www.example/p.jpg", CPaneMedia::PLAY_VIDEO,
     "http://www.example/v.mpg"},
    {"unusable video clears", "http://10.0.0.1/v.mpg", "http://www.example/f.swf", "", "",
     CPaneMedia::CLEAR, ""},
    {"unusable Flash keeps", "", "http://192.168.1.1/f.swf", "http://www.example/a.mp3", "",
     CPaneMedia::KEEP, ""},
    {"unusable sound keeps", "", "", "http://127.0.0.1/a.mp3", "http://www.example/p.jpg",
     CPaneMedia::KEEP, ""},
    {"local path of a feed is unusable", "", "", "C:\\Windows\\media\\a.wav", "", CPaneMedia::KEEP, ""},
    {"UNC path of a feed is unusable", "\\\\server\\share\\v.avi", "", "", "", CPaneMedia::CLEAR, ""},
};

TEST(ArticleRotationTest, PaneTakesTheFirstMediaLink) {
  for (const MediaCase& c : kCases) {
    CFeedItem item;
    item.VideoUrl = c.video;
    item.FlashUrl = c.flash;
    item.AudioUrl = c.audio;
    item.ImageUrl = c.image;
    if (*c.image) item.ImageFile = kImageFile;
    CPaneMedia media = ChoosePaneMedia(item, false);
    EXPECT_EQ(media.Action, c.action) << c.name;
    EXPECT_STREQ(media.Target, c.target) << c.name;
  }
}

TEST(ArticleRotationTest, LoopbackMediaPlaysOnlyWhenAllowed) {
  CFeedItem item;
  item.VideoUrl = "http://127.0.0.1:8642/media/clip.avi";
  EXPECT_EQ(CPaneMedia::PLAY_VIDEO, ChoosePaneMedia(item, true).Action);
  EXPECT_EQ(CPaneMedia::CLEAR, ChoosePaneMedia(item, false).Action);
}

}  // namespace
