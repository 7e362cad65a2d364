/*
 * Looks up the RealAudio functions by name and accepts a library only when a codec can be opened,
 * set up, run and closed through them.
 */
#include "playback/filters/realcodecs/racodec.h"

bool LoadRaCodecEntryPoints(const CLoadedLibrary& library, RaCodecEntryPoints& e) {
  library.Export("RACloseCodec", &e.pfnCloseCodec);
  library.Export("RADecode", &e.pfnDecode);
  library.Export("RAFlush", &e.pfnFlush);
  library.Export("RAFreeDecoder", &e.pfnFreeDecoder);
  library.Export("RAGetFlavorProperty", &e.pfnGetFlavorProperty);
  library.Export("RAInitDecoder", &e.pfnInitDecoder);
  library.Export("RAOpenCodec", &e.pfnOpenCodec);
  library.Export("RAOpenCodec2", &e.pfnOpenCodec2);
  library.Export("RASetFlavor", &e.pfnSetFlavor);
  library.Export("RASetDLLAccessPath", &e.pfnSetDllAccessPath);
  const bool bComplete = e.pfnCloseCodec && e.pfnDecode && e.pfnFreeDecoder && e.pfnGetFlavorProperty &&
                         e.pfnInitDecoder && e.pfnSetFlavor && (e.pfnOpenCodec2 || e.pfnOpenCodec);
  // A partly filled table would keep pointers into a library that the caller frees after this
  // failure.
  if (!bComplete) e = RaCodecEntryPoints();
  return bComplete;
}
