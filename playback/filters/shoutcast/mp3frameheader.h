// The four bytes that begin an MPEG audio frame, read the way the SHOUTcast source syncs on them:
// layer III only, with the bit rate, sample rate and channels the stream's media type carries.
#pragma once

#include <windows.h>

struct Mp3FrameHeader {
  int bitRateKbps = 0;  // index 0 (free format) counts as 1
  int sampleRate = 0;
  int channels = 0;     // 1 for single channel, else 2
  int frameLength = 0;  // in bytes, with the extra slot
};

// False for anything but a layer III header with a known version, bit rate and sample rate.
bool ParseMp3FrameHeader(const BYTE header[4], Mp3FrameHeader& frame);
