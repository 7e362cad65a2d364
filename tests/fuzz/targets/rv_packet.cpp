// The RealVideo packet header (its part of a frame) and the RealVideo 4 frame-size reader.
#include <cassert>

#include "playback/filters/realmedia/rvpacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RvPacketHeader header;
  if (header.Read(data, size)) {
    assert(header.size <= size);
    assert(header.PartLength(size) <= size - header.size);
  }
  DWORD width = 0, height = 0;
  DecodeRv40FrameSize(data, size, width, height);
  return 0;
}
