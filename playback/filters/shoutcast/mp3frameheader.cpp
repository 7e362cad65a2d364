#include "playback/filters/shoutcast/mp3frameheader.h"

namespace {

// Layer III bit rates in kbit/s by index; index 15 is not a bit rate.
const int kMpeg1BitRates[15] = {1, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
const int kMpeg2BitRates[15] = {1, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
const int kMpeg1SampleRates[3] = {44100, 48000, 32000};

enum Version { kMpeg25 = 0, kReserved = 1, kMpeg2 = 2, kMpeg1 = 3 };
const int kLayer3 = 1;
const int kSingleChannel = 3;

}  // namespace

bool ParseMp3FrameHeader(const BYTE header[4], Mp3FrameHeader& frame) {
  // Eleven bits of sync: the twelfth is clear in MPEG-2.5 frames.
  if (header[0] != 0xFF || (header[1] & 0xE0) != 0xE0) return false;
  const int version = (header[1] >> 3) & 3;
  const int layer = (header[1] >> 1) & 3;
  const int bitRateIndex = header[2] >> 4;
  const int sampleRateIndex = (header[2] >> 2) & 3;
  if (version == kReserved || layer != kLayer3 || bitRateIndex == 15 || sampleRateIndex == 3) return false;

  const bool bMpeg1 = version == kMpeg1;
  const int divisor = bMpeg1 ? 1 : version == kMpeg2 ? 2 : 4;
  frame.bitRateKbps = (bMpeg1 ? kMpeg1BitRates : kMpeg2BitRates)[bitRateIndex];
  frame.sampleRate = kMpeg1SampleRates[sampleRateIndex] / divisor;
  // The channel mode means the same in every version.
  frame.channels = (header[3] >> 6) == kSingleChannel ? 1 : 2;
  const int padding = (header[2] >> 1) & 1;
  frame.frameLength = (bMpeg1 ? 144 : 72) * frame.bitRateKbps * 1000 / frame.sampleRate + padding;
  return true;
}
