#include "feedcore/servicesettings.h"

#include <windows.h>

#include <cstdio>

namespace {

const char kSection[] = "Services";

// The defaults name the services' own hosts; none of them is needed for the program to start.
const char kDefaultNewArrivalsFeed[] = "http://www.lumelo.example/rss/newarrivals.xml";
const char kDefaultAllSitesFeed[] = "http://www.lumelo.example/rss/allsites.xml";
const char kDefaultArticleJumpPage[] = "http://www.lumelo.example/jump.html";
const char kDefaultDirectoryHost[] = "www.lumelo.example";
const char* const kDefaultBlogSearchHosts[BLOG_SEARCH_SERVICE_COUNT] = {
    "www.lumelo.example",     "search1.blogsearch.example", "search2.blogsearch.example",
    "search3.blogsearch.example", "search.blogfinder.example",  "search.blogwatch.example",
    "search.blogpeople.example",  "search.websearch.example",
};
const char kDefaultRestrictedBlogHost[] = "blog.example";

}  // namespace

CServiceSettings::CServiceSettings(const CString& profilePath) {
  NewArrivalsFeedUrl = ReadValue(profilePath, "NewArrivalsFeed", kDefaultNewArrivalsFeed);
  AllSitesFeedUrl = ReadValue(profilePath, "AllSitesFeed", kDefaultAllSitesFeed);
  ArticleJumpPageUrl = ReadValue(profilePath, "ArticleJumpPage", kDefaultArticleJumpPage);
  DirectoryHost = ReadValue(profilePath, "DirectoryHost", kDefaultDirectoryHost);
  for (int i = 0; i < BLOG_SEARCH_SERVICE_COUNT; ++i) {
    char key[32];
    snprintf(key, sizeof key, "BlogSearchHost%d", i);
    BlogSearchHosts[i] = ReadValue(profilePath, key, kDefaultBlogSearchHosts[i]);
  }
  RestrictedBlogHost = ReadValue(profilePath, "RestrictedBlogHost", kDefaultRestrictedBlogHost);
}

CString CServiceSettings::DefaultProfilePath() {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(NULL, path, MAX_PATH);
  CString profile(path);
  int dot = profile.ReverseFind('.');
  if (dot > profile.ReverseFind('\\')) profile = profile.Left(dot);
  return profile + ".ini";
}

// GetPrivateProfileString answers size - 1 when the value did not fit: grow and read again.
CString CServiceSettings::ReadValue(const CString& profilePath, LPCSTR key, LPCSTR defaultValue) {
  CString value;
  for (DWORD size = 256;; size *= 2) {
    DWORD length = GetPrivateProfileStringA(kSection, key, defaultValue, value.GetBuffer(size), size,
                                            profilePath);
    value.ReleaseBuffer(length);
    if (length < size - 1) return value;
  }
}
