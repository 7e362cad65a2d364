// Article content: a description's HTML in, the display text and the media fields out.
// The server header first: winsock2.h must come before windows.h.
#include "tests/support/loopback_http_server.h"

#include <random>
#include <string>

#include "feedcore/rssutil.h"
#include "tests/feedcore/rsstest_support.h"

namespace {

struct CleanUpCase {
  const char* name;
  const char* baseUrl;
  const char* html;
  const char* text;
  const char* imageUrl;
  const char* videoUrl;
  const char* flashUrl;
  const char* audioUrl;
};

// Picture addresses point at a loopback port where nothing listens: "http://h/" below stands
// for it, so the download fails at once and only the fields are checked.
const CleanUpCase kCleanUpCases[] = {
    {"paragraph and line break", "http://h/feeds/", "<p>word<br>second</p>", "word\nsecond\n", "", "",
     "", ""},
    {"every line-break form, exact case", "http://h/", "a<br />b<br/>c</p>d<P>e<BR>f", "a\nb\nc\ndef", "",
     "", "", ""},
    {"line feeds of the source go", "http://h/", "one\ntwo\n", "onetwo", "", "", "", ""},
    {"first of two pictures, both tags gone", "http://h/", "<img src=\"http://h/a.jpg\">x<IMG src=\"http://h/b.jpg\"/>y",
     "xy", "http://h/a.jpg", "", "", ""},
    {"root-relative picture against the feed's folder", "http://h/feeds/", "<img src=\"/pic/a.jpg\">",
     "", "http://h/feeds/pic/a.jpg", "", "", ""},
    {"relative picture", "http://h/feeds/", "<img alt=\"\" src=\"pic/a.jpg\" />t", "t",
     "http://h/feeds/pic/a.jpg", "", "", ""},
    {"img without src", "http://h/", "<img alt=\"x\">t", "t", "", "", "", ""},
    {"media links by type, anchor text kept", "http://h/m/",
     "<a href=\"clip.mpg\">c</a> <a href=\"http://x/s.mp3\">s</a> <a href=\"f.swf\">f</a>", "c s f", "",
     "http://h/m/clip.mpg", "http://h/m/f.swf", "http://x/s.mp3"},
    {"first video wins", "http://h/", "<a href=\"http://h/1.avi\">1</a><a href=\"http://h/2.wmv\">2</a>", "12",
     "", "http://h/1.avi", "", ""},
    {"type in upper case is none", "http://h/", "<a href=\"http://h/v.AVI\">v</a>", "v", "", "", "", ""},
    {"query after the type is none", "http://h/", "<a href=\"http://h/v.avi?x=1\">v</a>", "v", "", "", "", ""},
    {"page link sets nothing", "http://h/", "<a href=\"http://h/page.html\">p</a>", "p", "", "", "", ""},
    {"the type follows the last dot", "http://h/", "<a href=\"http://h/s.mp3.avi\">v</a>", "v", "",
     "http://h/s.mp3.avi", "", ""},
    {"no dot or a dot at the end is no type", "http://h/",
     "<a href=\"http://h/avi\">a</a><a href=\"http://h/v.\">b</a><a href=\"v\">c</a>", "abc", "", "", "", ""},
    {"every video type", "http://h/",
     "<a href=\"a.mpeg\"></a><a href=\"a.m2v\"></a><a href=\"a.m4v\"></a><a href=\"a.mp4\"></a>"
     "<a href=\"a.mov\"></a>",
     "", "", "http://h/a.mpeg", "", ""},
    {"sound types", "http://h/", "<a href=\"a.wav\">w</a><a href=\"b.wma\">m</a>", "wm", "", "", "",
     "http://h/a.wav"},
    {"embedded Flash movie", "http://h/", "a<embed src=\"http://h/m.swf\" width=\"1\">b", "ab", "", "",
     "http://h/m.swf", ""},
    {"embedded non-Flash is only removed", "http://h/", "a<embed src=\"http://h/m.avi\">b", "ab", "", "",
     "", ""},
    {"linked Flash comes before the embedded one", "http://h/",
     "<a href=\"http://h/1.swf\">1</a><embed src=\"http://h/2.swf\">", "1", "", "", "http://h/1.swf", ""},
    {"object block with its closing tag", "http://h/", "a<object data=\"x\"><param name=\"p\"/></object>b",
     "ab", "", "", "", ""},
    {"object block in upper case", "http://h/", "a<OBJECT data=\"x\">inner</OBJECT>b", "ab", "", "", "", ""},
    {"unclosed object block takes the rest", "http://h/", "a<object data=\"x\">rest", "a", "", "", "", ""},
    {"lone < keeps the rest", "http://h/", "a <b>bold</b> 1 < 2", "a bold 1 < 2", "", "", "", ""},
    {"tag without > at the end", "http://h/", "x<span>y<img", "xy", "", "", "", ""},
    // A feed never makes the program open a local file, a share or another scheme.
    {"file: links are not taken", "http://h/",
     "<img src=\"file:///C:/secret.jpg\"><a href=\"file:///C:/v.avi\">v</a><embed src=\"file://C:/m.swf\">",
     "v", "", "", "", ""},
    {"relative links of a local feed are not taken", "C:\\feeds\\",
     "<img src=\"a.jpg\"><a href=\"v.avi\">v</a><a href=\"\\\\server\\share\\s.mp3\">s</a>", "vs", "", "",
     "", ""},
    {"a share link stays on the feed's server", "http://h/f/",
     "<a href=\"\\\\server\\share\\v.avi\">v</a>", "v", "", "http://h/f/\\server\\share\\v.avi", "", ""},
    {"other schemes stay on the feed's server", "http://h/f/", "<a href=\"ftp://x/v.avi\">v</a>", "v", "",
     "http://h/f/ftp://x/v.avi", "", ""},
};

std::string WithPort(const char* text, const std::string& host) {
  std::string result = text;
  for (size_t at = result.find("http://h/"); at != std::string::npos;
       at = result.find("http://h/", at + host.size())) {
    result.replace(at + 7, 1, host);
  }
  return result;
}

}  // namespace

// Gives these tests a suite name of their own; the cache folder path m_cacheRoot comes from the
// base fixture.
class ArticleContent : public RssTest {};

TEST_F(ArticleContent, CleanUpTable) {
  const std::string host = "127.0.0.1:" + std::to_string(LoopbackHttpServer::UnusedPort());
  for (const CleanUpCase& c : kCleanUpCases) {
    SCOPED_TRACE(c.name);
    // Reader and item are new for each row: a media field that is already set keeps its value, so
    // a shared item would carry one row's addresses into the next.
    CRssUtil reader;
    reader.SetCacheRoot(m_cacheRoot);
    reader.SetBaseUrl(WithPort(c.baseUrl, host).c_str());
    CFeedItem item;
    CString text = WithPort(c.html, host).c_str();
    reader.CleanDescription(text, item);
    EXPECT_STREQ(c.text, item.Description);
    EXPECT_STREQ(WithPort(c.imageUrl, host).c_str(), item.ImageUrl);
    EXPECT_STREQ(WithPort(c.videoUrl, host).c_str(), item.VideoUrl);
    EXPECT_STREQ(WithPort(c.flashUrl, host).c_str(), item.FlashUrl);
    EXPECT_STREQ(WithPort(c.audioUrl, host).c_str(), item.AudioUrl);
    // The local file name is set exactly when a picture address was found, even though the
    // download itself fails.
    EXPECT_EQ(item.ImageUrl.IsEmpty(), item.ImageFile.IsEmpty());
  }
  // Checked once after all rows, so a cache folder left by any of them fails the test.
  EXPECT_FALSE(PathExists(m_cacheRoot)) << "failed downloads leave nothing behind";
}

// The clean-up looks for its markers many bytes a step: each one is found at every place of the
// text, across the steps' bounds and at the very end, the tags' names in either case.
TEST_F(ArticleContent, MarkersAreFoundWhereverTheTextPutsThem) {
  // The member pointer lets one loop check a different media field for each piece. Where it is
  // null only the display text is checked.
  struct Piece {
    const char* html;
    const char* text;
    CString CFeedItem::*field;  // null: no media field
    const char* url;
  };
  // The picture row uses a file: address, which is not taken, so these many runs start no
  // download. "<BR>" gives no line feed, unlike "<br>": it goes as an ordinary tag.
  const Piece kPieces[] = {
      {"<IMG src=\"file:///a.jpg\">", "", nullptr, ""},
      {"<A href=\"http://h/v.avi\">v</a>", "v", &CFeedItem::VideoUrl, "http://h/v.avi"},
      {"<a href=\"http://h/s.mp3\">s</A>", "s", &CFeedItem::AudioUrl, "http://h/s.mp3"},
      {"<EMBED src=\"http://h/m.swf\">", "", &CFeedItem::FlashUrl, "http://h/m.swf"},
      {"<Object data=\"x\">inner</OBJECT>", "", nullptr, ""},
      {"<p>", "", nullptr, ""},
      {"</p>", "\n", nullptr, ""},
      {"<br />", "\n", nullptr, ""},
      {"<br>", "\n", nullptr, ""},
      {"<br/>", "\n", nullptr, ""},
      {"<BR>", "", nullptr, ""},
      {"\n", "", nullptr, ""},
      {"<i>", "", nullptr, ""},
  };
  // One reader serves every run while the item is made anew, so this also shows that no run
  // disturbs the next one's result.
  CRssUtil reader;
  reader.SetCacheRoot(m_cacheRoot);
  reader.SetBaseUrl("http://h/");
  for (const Piece& piece : kPieces) {
    // 35 starting places carry the marker across the bounds at 16 and 32 bytes, with room to spare
    // on both sides.
    for (int nBefore = 0; nBefore <= 34; ++nBefore) {
      // With 0 the marker ends the text; 1 and 17 leave less and more than sixteen bytes behind
      // it.
      for (int nAfter : {0, 1, 17}) {
        SCOPED_TRACE(testing::Message() << piece.html << ", " << nBefore << " bytes before, " << nAfter
                                        << " after");
        const CString strBefore('x', nBefore);
        const CString strAfter('y', nAfter);
        CFeedItem item;
        CString text = strBefore + piece.html + strAfter;
        reader.CleanDescription(text, item);
        EXPECT_STREQ(strBefore + piece.text + strAfter, item.Description);
        if (piece.field) {
          EXPECT_STREQ(piece.url, item.*piece.field);
        }
      }
    }
  }
}

namespace {

// The search goes on behind the inserted text, so a replacement is not searched again. A marker
// that a removal joins from text before and after it also stays: taking "<p>" out of "<<p>p>"
// leaves "<p>". The marker must not be empty, or the loop would not end.
void ReplaceAll(std::string& text, const std::string& marker, const std::string& with) {
  for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + with.size()))
    text.replace(at, marker.size(), with);
}

// The clean-up's steps for a text without media tags, one after another, as plainly as they read.
std::string CleanedStepByStep(std::string text) {
  // The source's line feeds must go first, since the later steps write line feeds that have to
  // stay. The order also decides which joined markers count: "<b\nr>" becomes "<br>" here and then
  // a line feed, and "<b<p>r>" does the same through the next step.
  ReplaceAll(text, "\n", "");
  ReplaceAll(text, "<p>", "");
  for (const char* tag : {"</p>", "<br />", "<br>", "<br/>"}) ReplaceAll(text, tag, "\n");
  // Tags out, "<" through the next ">"; a "<" with no ">" after it keeps the rest.
  std::string kept;
  // Marks the first character not yet copied or dropped; everything before it is settled.
  size_t pos = 0;
  for (;;) {
    // A tag runs from its "<" to the first ">" after it, whatever lies between: in "a<b<i>c" the
    // part "<b<i>" goes as one tag and "ac" remains.
    const size_t open = text.find('<', pos);
    const size_t close = open == std::string::npos ? std::string::npos : text.find('>', open);
    // Ends the loop both when no "<" is left and when one stays open. The position still lies
    // before that "<", so the final append keeps it: "x<b>y<" gives "xy<".
    if (close == std::string::npos) break;
    kept.append(text, pos, open - pos);
    pos = close + 1;
  }
  return kept.append(text, pos, std::string::npos);
}

}  // namespace

// Texts made of markers, their pieces and stray brackets, so that markers lie inside tags, tags
// stay open and removals join pieces into new markers.
TEST_F(ArticleContent, LineBreaksAndTagsComeOutAsTheStepsInTurnLeaveThem) {
  // The only letters are p, b, r and x, so no img, a, embed or object tag can arise, and the plain
  // steps above describe the whole clean-up of these texts.
  const char* const kPieces[] = {"<", ">", "/", "p", "b", "r", " ", "x", "\n", "<p>", "</p>",
                                 "<br />", "<br>", "<br/>", "<b>", "</"};
  // The fixed seed makes the same texts on every run, so a failure can be repeated.
  std::mt19937 random(52);
  CRssUtil reader;
  reader.SetCacheRoot(m_cacheRoot);
  reader.SetBaseUrl("http://h/");
  for (int n = 0; n < 30000; ++n) {
    std::string html;
    // Between 0 and 13 pieces, so the empty text is tried as well.
    for (int nPieces = static_cast<int>(random() % 14); nPieces > 0; --nPieces)
      html += kPieces[random() % (sizeof kPieces / sizeof kPieces[0])];
    CFeedItem item;
    CString text = html.c_str();
    reader.CleanDescription(text, item);
    ASSERT_STREQ(CleanedStepByStep(html).c_str(), item.Description) << html;
  }
}

TEST_F(ArticleContent, FieldsAlreadySetStayAcrossDescriptions) {
  CRssUtil reader;
  reader.SetCacheRoot(m_cacheRoot);
  reader.SetBaseUrl("http://h/");
  CFeedItem item;
  item.VideoUrl = "http://h/first.avi";
  CString text = "<a href=\"second.avi\">x</a>";
  reader.CleanDescription(text, item);
  EXPECT_STREQ("http://h/first.avi", item.VideoUrl);
}

// The closing paragraph and the line break after it each give a line feed, hence the two in the
// expected text. No base address is set, as the text holds no link to complete.
TEST_F(ArticleContent, ShiftJisTextIsNotCutInsideCharacters) {
  CRssUtil reader;
  reader.SetCacheRoot(m_cacheRoot);
  CFeedItem item;
  // 表 (0x95 0x5C) and ソ (0x83 0x5C) end in the byte of a backslash.
  CString text = Sjis(u8"<p>表示</p><br>ソフト");
  reader.CleanDescription(text, item);
  EXPECT_STREQ(Sjis(u8"表示\n\nソフト"), item.Description);
}

// An empty value stands for every case without a usable attribute.
struct TagAttributeCase {
  const char* name;
  const char* tag;
  const char* value;
};

// A missing attribute, single quotes, a missing closing quote and a truly empty value all give the
// empty string, so a caller cannot tell them apart. The last row also shows that an empty title
// does not run on into the href value behind it.
TEST(RssUtilTagAttribute, ReadsTheDoubleQuotedValue) {
  const TagAttributeCase cases[] = {
      {"src", "<img src=\"a.jpg\">", "a.jpg"},
      {"href", "<a class=\"x\" href=\"http://h/p?q=1&r=2\">", "http://h/p?q=1&r=2"},
      {"src", "<img src='a.jpg'>", ""},
      {"src", "<img alt=\"x\">", ""},
      {"src", "<img src=\"unclosed>", ""},
      {"title", "<link title=\"\" href=\"x\">", ""},
  };
  for (const TagAttributeCase& c : cases) {
    SCOPED_TRACE(c.tag);
    EXPECT_STREQ(c.value, CRssUtil::GetTagAttribute(c.name, c.tag));
  }
}
