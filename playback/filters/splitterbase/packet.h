// One demultiplexed unit on its way from a splitter's file reader to the output pin of its track.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <vector>

struct Packet {
  virtual ~Packet() = default;

  // The special text packet that primes a text renderer carries no track of the file.
  static constexpr DWORD kTextRendererTrack = 0xFFFFFFFF;

  DWORD TrackNumber = 0;
  BOOL bDiscontinuity = FALSE;
  BOOL bSyncPoint = FALSE;
  REFERENCE_TIME rtStart = 0, rtStop = 0;  // file-relative from the demultiplexer, then segment-relative
  std::vector<BYTE> pData;
};
