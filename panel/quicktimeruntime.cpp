#include "panel/quicktimeruntime.h"

namespace {

// The client library of QuickTime for Windows, which the control itself also loads.
const char kRuntimeLibrary[] = "QTMLClient.dll";

template <class Function>
bool Resolve(HMODULE hModule, const char* pszName, Function* pFunction) {
  *pFunction = reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(hModule, pszName)));
  return *pFunction != nullptr;
}

}  // namespace

const CQuickTimeRuntime* CQuickTimeRuntime::Get() {
  static CQuickTimeRuntime runtime;
  static const bool bLoaded = runtime.Load();
  return bLoaded ? &runtime : NULL;
}

// Kept loaded for the life of the process: movies of the control use it until the pane goes.
bool CQuickTimeRuntime::Load() {
  HMODULE hModule = ::LoadLibraryA(kRuntimeLibrary);
  if (hModule == NULL)
    return false;
  if (Resolve(hModule, "StartMovie", &StartMovie) && Resolve(hModule, "StopMovie", &StopMovie) &&
      Resolve(hModule, "GoToBeginningOfMovie", &GoToBeginningOfMovie) &&
      Resolve(hModule, "GetMovieBox", &GetMovieBox))
    return true;
  ::FreeLibrary(hModule);
  return false;
}
