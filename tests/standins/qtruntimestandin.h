// What the QuickTime runtime stand-in tells its tests, reached with GetProcAddress on the loaded
// library: StandInMovieCalls() and StandInSetMovieBox(const QTStandInRect*).
#pragma once

struct QTStandInRect {
  short top;
  short left;
  short bottom;
  short right;
};

struct QTStandInMovieCalls {
  int nStart = 0;
  int nStop = 0;
  int nGoToBeginning = 0;
  int nGetBox = 0;
  void* lastMovie = nullptr;
};

typedef QTStandInMovieCalls* (*StandInMovieCallsFunction)();
typedef void (*StandInSetMovieBoxFunction)(const QTStandInRect*);
