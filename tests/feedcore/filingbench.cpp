// Benchmark driver for bench/newarrivalsfiling.sh: what the panel's UI thread spends, under the
// list lock, on one new-arrivals feed of N sites (filing, pruning and both sorts), into empty
// lists and into lists that already hold N sites. Prints the milliseconds of each.
//   filingbench N
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "feedcore/newarrivalsfiling.h"

namespace {

CFeedItem Arrival(const char* prefix, int n) {
  CFeedItem item;
  item.Title.Format("%s%06d", prefix, n);
  item.Link.Format("http://feeds.example/%s/%06d.xml", prefix, n);
  item.Description.Format("%d", n);
  item.Subject.Format("blog %d", (n % 11) * 1000);
  return item;
}

CFeedArray Arrivals(int nCount) {
  CFeedArray arrivals;
  for (int i = 0; i < nCount; ++i) arrivals.Add(Arrival("site", i));
  return arrivals;
}

double FileAndSortMs(const CFeedArray& arrivals, CSiteArrayRev2& favorites, CSiteArrayRev2& siteList) {
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  FileNewArrivals(arrivals, favorites, siteList);
  PruneNewArrivalFavorites(favorites);
  favorites.SortNewArrivalsFirst();
  siteList.SortFeaturedFirst();
  QueryPerformanceCounter(&end);
  return 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
  const int nCount = argc > 1 ? atoi(argv[1]) : 0;
  if (nCount <= 0) {
    fprintf(stderr, "usage: filingbench N\n");
    return 2;
  }
  const CFeedArray arrivals = Arrivals(nCount);
  CSiteArrayRev2 favorites, siteList;
  printf("%d arrivals into empty lists: %.1f ms\n", nCount, FileAndSortMs(arrivals, favorites, siteList));

  // Lists of a user who has imported every site: as many favourites and site-list entries.
  CSiteArrayRev2 heldFavorites, heldSites;
  for (int i = 0; i < nCount; ++i) {
    const CFeedItem held = Arrival("held", i);
    CSiteItemRev2 site;
    site.Name = held.Title;
    site.Url = held.Link;
    site.Path = site.Name + ".rssitem";
    heldFavorites.Add(site);
    site.Path = "x\\" + site.Name + ".rssitem";
    heldSites.Add(site);
  }
  printf("%d arrivals into lists of %d sites each: %.1f ms\n", nCount, nCount,
         FileAndSortMs(arrivals, heldFavorites, heldSites));
  return 0;
}
