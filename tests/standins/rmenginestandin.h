// The RealPlayer engine's stand-in, for tests only: what it plays and the record of what it was
// asked, read through its extra exports.
#pragma once

#include <windows.h>

#include <cstdint>

// The synthetic clip: 20 frames of 100 ms, each of one colour, 64 x 48 pixels. A timer tick moves
// the clip on by one frame, so a test sees every frame whatever the machine's speed.
const ULONG kStandInClipMs = 2000;
const ULONG kStandInFrameMs = 100;
const LONG kStandInFrameWidth = 64;
const LONG kStandInFrameHeight = 48;
const USHORT kStandInAudioChannels = 2;
const ULONG kStandInSitesRequest = 7;

// The colour (0xRRGGBB) of the frame shown at a time of the clip.
inline uint32_t StandInFrameColour(ULONG ms) {
  const uint32_t index = ms / kStandInFrameMs;
  return ((index * 37u + 40u) & 0xFFu) << 16 | ((index * 91u + 20u) & 0xFFu) << 8 | ((255u - index * 11u) & 0xFFu);
}

// Error codes whose texts the engine knows: one with a text, one with an empty text; others have
// none.
const ULONG kStandInErrorWithText = 0x80040004;
const ULONG kStandInErrorEmptyText = 0x80040005;
const char kStandInErrorText[] = "Stand-in clip damaged";

struct RMStandInRecord {
  char lastUrl[1024];
  char accessPaths[2048];  // the list as given: NUL-separated entries ending in an empty one
  ULONG accessPathsBytes;
  ULONG audioSetting;
  BOOL postMixHooked;
  BOOL errorSinkAdded;
  UCHAR errorSinkLow, errorSinkHigh;
  LONG adviseSinks;
  BOOL clientContextSet;
  LONG livePlayers;
  LONG liveErrorTexts;  // error-text buffers handed out and not yet released
  LONG sitesAdded;      // by the site manager, minus those removed
  LONG framesDrawn;
  ULONG lastFrameMs;
  HRESULT lastBltResult;
  USHORT volume;
  ULONG lastSeekMs;
  char siteChannel[64];  // the "channel" property of the last site the engine was given
};

// Exports beside the engine's three.
typedef RMStandInRecord*(__cdecl* FPSTANDINRECORD)();
// Makes the engine report an error to its error sink.
typedef void(__cdecl* FPSTANDINRAISEERROR)(UCHAR severity, ULONG code);
// Makes the engine report buffering, changed statistics or the end of the clip.
typedef void(__cdecl* FPSTANDINBUFFERING)(USHORT percent);
typedef void(__cdecl* FPSTANDINSTATISTICS)();
typedef void(__cdecl* FPSTANDINCLEAR)();
// The client context the newest player was given (not referenced), or null.
typedef IUnknown*(__cdecl* FPSTANDINCLIENTCONTEXT)();
