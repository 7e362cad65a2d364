// subbench FILE RUNS: loads a subtitle file RUNS times through the loader and prints the best
// time of one load in milliseconds and the number of entries. Run by bench/subtitleread.sh.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "subtitles/subtitleloader.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: subbench FILE RUNS\n");
    return 2;
  }
  const int runs = atoi(argv[2]);
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  double best = 1e30;
  INT_PTR entries = 0;
  for (int run = 0; run < runs; ++run) {
    CTextSubtitles subs;
    QueryPerformanceCounter(&start);
    if (!LoadSubtitleFile(argv[1], subs, DEFAULT_CHARSET, NULL)) return 1;
    QueryPerformanceCounter(&end);
    const double ms = 1000.0 * (end.QuadPart - start.QuadPart) / frequency.QuadPart;
    if (ms < best) best = ms;
    entries = subs.Entries.GetSize();
  }
  printf("%.2f %d\n", best, static_cast<int>(entries));
  return 0;
}
