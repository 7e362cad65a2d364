// The RealAudio codec library's stand-in, for tests only: an oracle that answers each coded frame
// it is given with the PCM that the test handed it for those bytes, and records every call.
#pragma once

#include <windows.h>

struct RAStandInRecord {
  char modulePath[MAX_PATH];
  char accessPath[MAX_PATH + 16];
  char openFolder[MAX_PATH];
  LONG opens, opens2, inits, flavours, frees, closes;
  // The init parameters as given.
  ULONG samplesPerSec;
  WORD bitsPerSample, channels, quality;
  ULONG subPacketSize, codedFrameSize, extraDataLength;
  BYTE extraData[64];  // the first bytes of the extra data
  WORD flavour;
  LONG decodes, unknownFrames;
  ULONG lastInputLength, lastOfferedOutput;
};

// Exports beside the codec's own.
typedef RAStandInRecord*(__cdecl* FPRASTANDINRECORD)();
typedef void(__cdecl* FPRASTANDINCLEAR)();
// The answer to a frame of these bytes.
typedef void(__cdecl* FPRASTANDINADDANSWER)(const BYTE* pFrame, ULONG cbFrame, const BYTE* pPcm, ULONG cbPcm);
// What a frame without an answer gets: failure when cbClaimed is 0, else that output length
// claimed (only the bytes offered are written).
typedef void(__cdecl* FPRASTANDINSETUNKNOWN)(ULONG cbClaimed);
// Every frame given to the codec, one after the other.
typedef const BYTE*(__cdecl* FPRASTANDININPUT)(ULONG* pcb);
