// The pane's choice for a shown article: the first link set, in the order video, Flash, sound,
// picture, and what an unusable link of each kind does.
#include "panel/articlemedia.h"

#include <gtest/gtest.h>

namespace {

// Feeds a table of articles to ChoosePaneMedia and compares the action and target it returns. An
// empty string in a row means that link is not set. The first link that is set settles the choice
// even when it is unusable: the result is then CLEAR for video or KEEP for Flash and sound, with
// no fall back to a later link.
struct MediaCase {
  const char* name;
  const char* video;
  const char* flash;
  const char* audio;
  const char* image;
  CPaneMedia::Kind action;
  const char* target;
};

// The target expected for a picture is this local file, while sound, Flash and video are expected
// to return their link unchanged.
const char kImageFile[] = "C:\\cache\\www.example\\p.jpg";

// In "unusable sound keeps" the picture has both a link and a file, yet the loopback sound link
// ahead of it already decides: KEEP, with an empty target.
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

TEST(ArticleMediaTest, FirstLinkDecides) {
  for (const MediaCase& c : kCases) {
    CFeedItem item;
    item.VideoUrl = c.video;
    item.FlashUrl = c.flash;
    item.AudioUrl = c.audio;
    item.ImageUrl = c.image;
    if (*c.image) item.ImageFile = kImageFile;
    CPaneMedia media = ChoosePaneMedia(item);
    EXPECT_EQ(media.Action, c.action) << c.name;
    EXPECT_STREQ(media.Target, c.target) << c.name;
  }
}

}  // namespace
