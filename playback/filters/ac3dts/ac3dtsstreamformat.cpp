#include "playback/filters/ac3dts/ac3dtsstreamformat.h"

#include "playback/filters/support/ac3dtstypes.h"

namespace {

const int kDtsChunk = 2013;

Ac3DtsStreamFormat RecogniseDts(const BYTE* b) {
  // The DTS core frame header after the sync word: SFREQ and RATE.
  static const int kSampleRates[16] = {0, 8000, 16000, 32000, 0, 0, 11025, 22050,
                                       44100, 0, 0, 12000, 24000, 48000, 0, 0};
  static const int kBitRates[32] = {32000, 56000, 64000, 96000, 112000, 128000, 192000, 224000,
                                    256000, 320000, 384000, 448000, 512000, 576000, 640000, 754500,
                                    960000, 1024000, 1152000, 1280000, 1344000, 1408000, 1411200, 1472000,
                                    1509750, 1920000, 2048000, 3072000, 3840000, 0, 0, 0};
  Ac3DtsStreamFormat format;
  const int nSampleRate = kSampleRates[(b[4] >> 2) & 15];
  const int nBitRate = kBitRates[((b[4] & 3) << 3) | (b[5] >> 5)];
  // An open, variable or lossless rate, or an invalid frequency, gives no chunk time.
  if (nSampleRate == 0 || nBitRate == 0) return format;
  format.nSamplesPerSec = nSampleRate;
  format.nAvgBytesPerSec = (nBitRate + 4) / 8;
  format.cbChunk = kDtsChunk;
  format.rtChunk = 10000000LL * kDtsChunk * 8 / nBitRate;
  format.subtype = MEDIASUBTYPE_DTS;
  format.wFormatTag = WAVE_FORMAT_DTS_AUDIO;
  format.substreamId = kDtsSubstreamId;
  return format;
}

// sync points at fscod/frmsizecod, bsidByte at bsid/bsmod (apart in the byte-swapped form).
Ac3DtsStreamFormat RecogniseAc3(BYTE sync, BYTE bsidByte) {
  static const int kSampleRates[4] = {48000, 44100, 32000, 48000};
  static const int kKbitRates[19] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160,
                                     192, 224, 256, 320, 384, 448, 512, 576, 640};
  Ac3DtsStreamFormat format;
  const int frmsizecod = sync & 0x3F;
  // bsid above 10 is E-AC-3 (16) or not AC-3 at all: another frame layout.
  if (frmsizecod > 37 || (bsidByte >> 3) > 10) return format;
  const int nBitRate = kKbitRates[frmsizecod / 2] * 1000;
  format.nSamplesPerSec = kSampleRates[sync >> 6];
  format.nAvgBytesPerSec = (nBitRate + 4) / 8;
  format.cbChunk = format.nAvgBytesPerSec * 32 / 1000;
  format.rtChunk = static_cast<REFERENCE_TIME>(format.cbChunk) * 80000000 / nBitRate;
  format.subtype = MEDIASUBTYPE_DOLBY_AC3;
  format.wFormatTag = WAVE_FORMAT_AC3;
  format.substreamId = kAc3SubstreamId;
  return format;
}

}  // namespace

Ac3DtsStreamFormat RecogniseAc3DtsStream(const BYTE* b, size_t cb) {
  if (cb >= 10 && b[0] == 0x7F && b[1] == 0xFE && b[2] == 0x80 && b[3] == 0x01) return RecogniseDts(b + 4);
  if (cb >= 6 && b[0] == 0x0B && b[1] == 0x77) return RecogniseAc3(b[4], b[5]);
  if (cb >= 6 && b[0] == 0x77 && b[1] == 0x0B) return RecogniseAc3(b[5], b[4]);
  return Ac3DtsStreamFormat();
}
