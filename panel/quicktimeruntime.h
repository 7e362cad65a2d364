// The four Movie Toolbox calls of the QuickTime runtime that the media pane makes, found in the
// installed runtime when there is one. The runtime is not part of the program.
#pragma once

#include <windows.h>

#include "classlib/loadedlibrary.h"

// QuickTime's own types: a movie is an opaque handle; a rectangle is four 16-bit values in this
// order.
typedef struct QTMovieRecord** Movie;
struct QTRect {
  short top;
  short left;
  short bottom;
  short right;
};

class CQuickTimeRuntime {
public:
  // The loaded runtime, or NULL when QuickTime is not installed (looked for once).
  static const CQuickTimeRuntime* Get();

  void (*StartMovie)(Movie theMovie) = nullptr;
  void (*StopMovie)(Movie theMovie) = nullptr;
  void (*GoToBeginningOfMovie)(Movie theMovie) = nullptr;
  void (*GetMovieBox)(Movie theMovie, QTRect* boxRect) = nullptr;

private:
  CQuickTimeRuntime() = default;
  bool Load();

  CLoadedLibrary m_library;
};
