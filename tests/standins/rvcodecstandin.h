// The RealVideo codec library's stand-in, for tests only: an oracle that answers each coded frame
// it is given with the I420 picture that the test handed it for those bytes, and records every
// call. It exports some entry points under their RealVideo 2 names and the others under their
// RealVideo 4 ones, so that a decoder must look under both; its "partial" build has no Transform.
#pragma once

#include <windows.h>

#include "playback/filters/realcodecs/rvcodec.h"

const ULONG kRvStandInMaxSizeValues = 8;
const ULONG kRvStandInMaxSlices = 64;

struct RVStandInRecord {
  char modulePath[MAX_PATH];
  LONG inits, customMessages, hiveMessages, frees, transforms, unknownFrames;
  // Calls given an instance other than the one Init handed out.
  LONG wrongInstances;
  RvInitParams init;  // as given to the last Init
  // The last custom message: its id, its count as given, and its first count * 2 values (at most
  // kRvStandInMaxSizeValues).
  ULONG messageId, messageCount;
  ULONG messageSizes[kRvStandInMaxSizeValues];
  ULONG hive[2];  // the last hive message's two words
  // The last Transform's parameters and its slice table's first entries.
  ULONG dataLength, sliceCountMinusOne, timeMs;
  RvSlice slices[kRvStandInMaxSlices];
};

// Exports beside the codec's own.
typedef RVStandInRecord*(__cdecl* FPRVSTANDINRECORD)();
// Forgets every call, answer and setting.
typedef void(__cdecl* FPRVSTANDINCLEAR)();
// The answer to a frame of these bytes: the picture (width * height luma bytes, then the two
// quarter-size chroma planes) copied into the frame buffer, flagged ready at the input's time.
typedef void(__cdecl* FPRVSTANDINADDANSWER)(const BYTE* pFrame, ULONG cbFrame, const BYTE* pPicture,
                                            ULONG cbPicture, ULONG width, ULONG height);
// What a frame without an answer gets: those flags and that size claimed, nothing written.
typedef void(__cdecl* FPRVSTANDINSETUNKNOWN)(ULONG flags, ULONG width, ULONG height);
// What Init and CustomMessage return (S_OK until set); a failing Init hands out no instance.
typedef void(__cdecl* FPRVSTANDINSETRESULT)(HRESULT hr);
// Every frame given to Transform, one after the other.
typedef const BYTE*(__cdecl* FPRVSTANDININPUT)(ULONG* pcb);
// The lengths of those frames, in the order they came.
typedef const ULONG*(__cdecl* FPRVSTANDINFRAMELENGTHS)(ULONG* pCount);
