// In place of the AVI declarations: the main and stream headers as the AVI file format lays them
// out, and the flags the parser reads.
#pragma once

#include <windows.h>

#define AVIF_ISINTERLEAVED 0x00000100u
#define AVIIF_KEYFRAME 0x00000010u

typedef struct _avimainheader {
  DWORD fcc, cb;
  DWORD dwMicroSecPerFrame, dwMaxBytesPerSec, dwPaddingGranularity, dwFlags, dwTotalFrames, dwInitialFrames;
  DWORD dwStreams, dwSuggestedBufferSize, dwWidth, dwHeight, dwReserved[4];
} AVIMAINHEADER;

typedef struct _avistreamheader {
  DWORD fcc, cb, fccType, fccHandler, dwFlags;
  WORD wPriority, wLanguage;
  DWORD dwInitialFrames, dwScale, dwRate, dwStart, dwLength, dwSuggestedBufferSize, dwQuality, dwSampleSize;
  struct {
    short left, top, right, bottom;
  } rcFrame;
} AVISTREAMHEADER;
