// The RealAudio header of a stream (the type-specific bytes the RealMedia splitter puts behind the
// wave format of its audio type): the fields the decoder uses, and the codec's extra data.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

struct RaStreamHeader {
  WORD version = 0;
  WORD flavour = 0;
  WORD subPacketHeight = 0;
  WORD subPacketSize = 0;
  ULONG codedFrameSize = 0;
  std::vector<BYTE> extraData;
};

// The header in a wave format block of the splitter's audio type; false when the block holds no
// RealAudio 4 or 5 header. The extra data is cut to the bytes the block holds.
bool ReadRaStreamHeader(const BYTE* pFormat, size_t cbFormat, RaStreamHeader& header);

