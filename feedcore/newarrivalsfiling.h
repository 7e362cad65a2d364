// How the sites that the home service's new-arrivals feed announces are filed: as favourites
// under "新着情報" and as site-list entries under the industry folders of "特選ブログ情報".
#pragma once

#include "classlib/strings.h"
#include "feedcore/feeditem.h"
#include "feedcore/siteitem.h"

// The favourites keep at most this many new-arrivals sites.
constexpr int MaxNewArrivalFavorites = 50;
// One pass files at most this many of the feed's sites, in feed order.
constexpr int MaxArrivalsFiledPerPass = 200;

// The folder under "特選ブログ情報" for a new-arrivals item's Subject: the industry of the code
// that ends it (code / 1000 in the industry table, "その他" outside it), or the whole trimmed
// Subject when it holds no blank.
CString GetIndustryFolder(const CString& subject);

// Each item of the new-arrivals feed describes a site (Title: name, Link: feed address,
// Description: numeric site id, Subject: ends in the industry code). Files every one with a web
// address into the favourites, unless they hold its address or it is a featured site the user has
// hidden, and into the site list, unless that holds its address; folder separators in its name
// and folder become full-width ones. Linear in the arrivals and the lists.
void FileNewArrivals(const CFeedArray& arrivals, CSiteArrayRev2& favorites, CSiteArrayRev2& siteList);

// Keeps the newest nKeep new-arrivals favourites: the highest site ids, and of equal ids the later
// filed; folders do not count.
void PruneNewArrivalFavorites(CSiteArrayRev2& favorites, int nKeep = MaxNewArrivalFavorites);

// The favourites lose every new-arrivals site (they are filed again from the feed).
void RemoveNewArrivalFavorites(CSiteArrayRev2& favorites);

// The articles lose every article of a new-arrivals site.
void RemoveNewArrivalArticles(CFeedArray& articles);
