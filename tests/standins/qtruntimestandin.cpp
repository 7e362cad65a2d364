// A test-only stand-in for the QuickTime runtime library: the four Movie Toolbox calls, counted
// per call, and a movie box that the test sets. Built as a DLL of the runtime's name beside the
// tests that load it; never beside the program.
#include <windows.h>

#include "standins/qtruntimestandin.h"

namespace {

QTStandInMovieCalls g_calls;
QTStandInRect g_box = {0, 0, 240, 320};

}  // namespace

extern "C" {

__declspec(dllexport) void StartMovie(void* movie) {
  ++g_calls.nStart;
  g_calls.lastMovie = movie;
}

__declspec(dllexport) void StopMovie(void* movie) {
  ++g_calls.nStop;
  g_calls.lastMovie = movie;
}

__declspec(dllexport) void GoToBeginningOfMovie(void* movie) {
  ++g_calls.nGoToBeginning;
  g_calls.lastMovie = movie;
}

__declspec(dllexport) void GetMovieBox(void* movie, QTStandInRect* box) {
  ++g_calls.nGetBox;
  g_calls.lastMovie = movie;
  *box = g_box;
}

__declspec(dllexport) QTStandInMovieCalls* StandInMovieCalls() {
  return &g_calls;
}

__declspec(dllexport) void StandInSetMovieBox(const QTStandInRect* box) {
  g_box = *box;
}

}  // extern "C"
