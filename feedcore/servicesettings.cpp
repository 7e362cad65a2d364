/*
 * Gathers the outside service addresses into one settings object while it is constructed. Each
 * value is looked up in a single profile section with a built-in default handed along, so a
 * profile without that key still yields a usable address. The file is consulted only in the
 * constructor: a later edit to it shows only in objects constructed afterwards.
 */
#include "feedcore/servicesettings.h"

#include <windows.h>

#include "classlib/profile.h"

#include <cstdio>

namespace {

const char kSection[] = "Services";

// The defaults name the services' own hosts; none of them is needed for the program to start.
const char kDefaultHomePage[] = "http://www.lumelo.example/";
const char kDefaultNewArrivalsFeed[] = "http://www.lumelo.example/rss/newarrivals.xml";
const char kDefaultAllSitesFeed[] = "http://www.lumelo.example/rss/allsites.xml";
const char kDefaultArticleJumpPage[] = "http://www.lumelo.example/jump.html";
const char kDefaultDirectoryHost[] = "www.lumelo.example";
// The position in this table is the service number: entry 3 is the default for key
// BlogSearchHost3, so reordering entries changes which host a service falls back to.
const char* const kDefaultBlogSearchHosts[BLOG_SEARCH_SERVICE_COUNT] = {
    "www.lumelo.example",     "search1.blogsearch.example", "search2.blogsearch.example",
    "search3.blogsearch.example", "search.blogfinder.example",  "search.blogwatch.example",
    "search.blogpeople.example",  "search.websearch.example",
};
const char kDefaultRestrictedBlogHost[] = "blog.example";
const char kDefaultSampleFeed[] = "http://www.lumelo.example/rss/sample.xml";

}  // namespace

CServiceSettings::CServiceSettings(const CString& profilePath) {
  HomePageUrl = ReadProfileString(kSection, "HomePage", kDefaultHomePage, profilePath);
  NewArrivalsFeedUrl = ReadProfileString(kSection, "NewArrivalsFeed", kDefaultNewArrivalsFeed, profilePath);
  AllSitesFeedUrl = ReadProfileString(kSection, "AllSitesFeed", kDefaultAllSitesFeed, profilePath);
  ArticleJumpPageUrl = ReadProfileString(kSection, "ArticleJumpPage", kDefaultArticleJumpPage, profilePath);
  DirectoryHost = ReadProfileString(kSection, "DirectoryHost", kDefaultDirectoryHost, profilePath);
  for (int i = 0; i < BLOG_SEARCH_SERVICE_COUNT; ++i) {
    // The longest key, "BlogSearchHost7", takes 16 bytes with its closing zero.
    char key[32];
    snprintf(key, sizeof key, "BlogSearchHost%d", i);
    BlogSearchHosts[i] = ReadProfileString(kSection, key, kDefaultBlogSearchHosts[i], profilePath);
  }
  RestrictedBlogHost = ReadProfileString(kSection, "RestrictedBlogHost", kDefaultRestrictedBlogHost, profilePath);
  SampleFeedUrl = ReadProfileString(kSection, "SampleFeed", kDefaultSampleFeed, profilePath);
  // Only the exact text "1" switches this on; "true", "yes" or "01" leave it off.
  LoopbackMediaAllowed = ReadProfileString(kSection, "LoopbackMedia", "0", profilePath) == "1";
}
