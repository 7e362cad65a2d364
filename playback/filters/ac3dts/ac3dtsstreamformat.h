// The chunks of a raw AC-3 or DTS elementary stream, from the sync word and header at its start.
#pragma once

#include <cstddef>

#include "dshowbase/dshowdecls.h"

// What the first bytes of a file say about its chunks; chunk length 0 when they are not AC-3 or
// DTS that can be played.
struct Ac3DtsStreamFormat {
  int cbChunk = 0;
  int nAvgBytesPerSec = 0;
  int nSamplesPerSec = 0;
  REFERENCE_TIME rtChunk = 0;
  GUID subtype = GUID_NULL;
  WORD wFormatTag = 0;
  BYTE substreamId = 0;
};
// cbHead bytes of the start of a file; 16 are enough.
Ac3DtsStreamFormat RecogniseAc3DtsStream(const BYTE* pHead, size_t cbHead);
