// The entry points of an installed RealVideo codec library and the structures they take, found
// by name in one place; nothing else calls the library.
#pragma once

#include <windows.h>

#include "classlib/loadedlibrary.h"

// What the decoder tells the codec when it starts it.
struct RvInitParams {
  WORD eleven;  // always 11
  WORD width;
  WORD height;
  WORD zero;
  ULONG zero2;
  ULONG firstTypeValue;
  ULONG one;  // always 1
  ULONG secondTypeValue;
};

// One entry of a frame sample's slice table: the value 1 and the slice's offset in the frame.
struct RvSlice {
  ULONG one;
  ULONG offset;
};

struct RvTransformIn {
  ULONG dataLength;
  ULONG zero;
  ULONG sliceCountMinusOne;
  const RvSlice* pSlices;
  ULONG zero2;
  ULONG timeMs;
};

struct RvTransformOut {
  ULONG flags;  // kRvFrameReady when a picture was written
  ULONG unused;
  ULONG timeMs;
  ULONG width;
  ULONG height;
};
const ULONG kRvFrameReady = 1;

// The frame sizes the stream may switch between (RealVideo 2 and 3).
struct RvCustomMessage {
  ULONG id;  // kRvSizesMessage
  ULONG count;
  const ULONG* pSizes;  // count pairs of width and height
};
const ULONG kRvSizesMessage = 0x24;
const ULONG kRvMaxSizes = 3;

typedef HRESULT(WINAPI* FPRVCUSTOMMESSAGE)(RvCustomMessage* pMessage, void* pInstance);
typedef HRESULT(WINAPI* FPRVFREE)(void* pInstance);
typedef HRESULT(WINAPI* FPRVHIVEMESSAGE)(ULONG* pMessage, void* pInstance);
typedef HRESULT(WINAPI* FPRVINIT)(RvInitParams* pParams, void** ppInstance);
typedef HRESULT(WINAPI* FPRVTRANSFORM)(const BYTE* pIn, BYTE* pOut, RvTransformIn* pInParams,
                                       RvTransformOut* pOutParams, void* pInstance);

struct RvCodecEntryPoints {
  FPRVCUSTOMMESSAGE pfnCustomMessage = nullptr;
  FPRVFREE pfnFree = nullptr;
  FPRVHIVEMESSAGE pfnHiveMessage = nullptr;
  FPRVINIT pfnInit = nullptr;
  FPRVTRANSFORM pfnTransform = nullptr;
};

// Fills the table from the library, each entry point under its RealVideo 2 name or else its
// RealVideo 4 one; false (the table cleared) when one is missing under both.
bool LoadRvCodecEntryPoints(const CLoadedLibrary& library, RvCodecEntryPoints& entries);
