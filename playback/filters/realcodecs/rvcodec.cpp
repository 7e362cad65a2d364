/*
 * Looks up the RealVideo functions under two families of names and accepts the library only when
 * every one is found.
 */
#include "playback/filters/realcodecs/rvcodec.h"

#include <string>

namespace {

template <class TFunction>
bool ExportUnderEitherName(const CLoadedLibrary& library, const char* pszName, TFunction* pFunction) {
  // Init is sought as RV20toYUV420Init, and as RV40toYUV420Init if that fails.
  return library.Export((std::string("RV20toYUV420") + pszName).c_str(), pFunction) ||
         library.Export((std::string("RV40toYUV420") + pszName).c_str(), pFunction);
}

}  // namespace

bool LoadRvCodecEntryPoints(const CLoadedLibrary& library, RvCodecEntryPoints& e) {
  // The single & runs every lookup even after a miss, unlike &&.
  const bool bComplete = ExportUnderEitherName(library, "CustomMessage", &e.pfnCustomMessage) &
                         ExportUnderEitherName(library, "Free", &e.pfnFree) &
                         ExportUnderEitherName(library, "HiveMessage", &e.pfnHiveMessage) &
                         ExportUnderEitherName(library, "Init", &e.pfnInit) &
                         ExportUnderEitherName(library, "Transform", &e.pfnTransform);
  if (!bComplete) e = RvCodecEntryPoints();
  return bComplete;
}
