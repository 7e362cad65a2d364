#include "panel/quicktimeruntime.h"

namespace {

// The client library of QuickTime for Windows, which the control itself also loads.
const char kRuntimeLibrary[] = "QTMLClient.dll";

}  // namespace

const CQuickTimeRuntime* CQuickTimeRuntime::Get() {
  static CQuickTimeRuntime runtime;
  static const bool bLoaded = runtime.Load();
  return bLoaded ? &runtime : NULL;
}

// Kept loaded for the life of the process: movies of the control use it until the pane goes.
bool CQuickTimeRuntime::Load() {
  if (!m_library.Load(kRuntimeLibrary))
    return false;
  if (m_library.Export("StartMovie", &StartMovie) && m_library.Export("StopMovie", &StopMovie) &&
      m_library.Export("GoToBeginningOfMovie", &GoToBeginningOfMovie) &&
      m_library.Export("GetMovieBox", &GetMovieBox))
    return true;
  m_library.Free();
  return false;
}
