// The addresses of the outside services the feed core and the panel talk to, read from the
// program's profile file beside the executable so that a test or a demo can point them elsewhere.
#pragma once

#include "classlib/profile.h"
#include "classlib/strings.h"
#include "net/httpget.h"

// Number of blog-search services of the keyword entries (SearchSite 0-7).
constexpr int BLOG_SEARCH_SERVICE_COUNT = 8;

// Every value comes from the section "Services" of the profile file; a missing key gives its
// default. Hosts may carry a port ("127.0.0.1:8080"); the other values are whole addresses.
class CServiceSettings {
public:
  // The profile file is "<exe name>.ini" beside the executable unless a path is given.
  explicit CServiceSettings(const CString& profilePath = GetModuleProfilePath());

  CString HomePageUrl;  // opened by the panel's logo
  CString NewArrivalsFeedUrl;
  CString AllSitesFeedUrl;
  CString ArticleJumpPageUrl;
  CString DirectoryHost;  // the feed-directory service answering "/search.html"
  CString BlogSearchHosts[BLOG_SEARCH_SERVICE_COUNT];
  CString RestrictedBlogHost;  // the blog service that service 7 searches within
  CString SampleFeedUrl;       // the built-in sample feed, which the site trees do not delete
  // "LoopbackMedia=1": feeds may point the media pane at this machine (the demo's and the tests'
  // own server); never by default.
  bool LoopbackMediaAllowed = false;

  // Where a redirect of a picture or media address may lead: where the first address may point.
  HttpRedirectHosts MediaRedirectHosts() const {
    return LoopbackMediaAllowed ? HttpRedirectHosts::PublicOrLoopback : HttpRedirectHosts::Public;
  }
};
