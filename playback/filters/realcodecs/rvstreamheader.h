// The RealVideo header of a stream (the type-specific bytes the RealMedia splitter puts behind
// the bitmap header of its video type): the fields the decoder uses and the sizes the codec is
// told the stream may switch between.
#pragma once

#include <windows.h>

#include <cstddef>

#include "playback/filters/realcodecs/rvcodec.h"
#include "playback/filters/support/fourcc.h"

const DWORD kRv20 = MakeFourCC("RV20");
const DWORD kRv30 = MakeFourCC("RV30");
const DWORD kRv40 = MakeFourCC("RV40");

struct RvStreamHeader {
  DWORD codec = 0;  // in file order
  WORD width = 0, height = 0;
  ULONG firstTypeValue = 0, secondTypeValue = 0;
  bool bSizesMessage = false;  // the codec must be told the sizes
  // Width, height pairs, the header's first; the message points at all of them and counts the
  // pairs in use.
  ULONG sizes[2 * kRvMaxSizes] = {};
  ULONG sizeCount = 1;
};

// The header in the cb bytes at p; false when they do not hold it, or hold too little for the
// sizes the codec must be told.
bool ReadRvStreamHeader(const BYTE* p, size_t cb, RvStreamHeader& header);
