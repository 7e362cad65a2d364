#include "playback/filters/mpegvideo/libmpeg2decoder.h"

const uint8_t kMpegSequenceEndCode[4] = {0x00, 0x00, 0x01, 0xB7};

Mpeg2DecoderPtr CreateMpeg2Decoder() {
  // libmpeg2's SSE2 IDCT keeps its block in xmm8-15 on x86-64, which the Win64 calling convention
  // does not preserve (22 dB under Wine); on x86 it keeps it in memory and decodes within 60 dB of
  // ffmpeg, in about a tenth less time than the MMXEXT one. The accelerations are named outright,
  // not detected: the program needs SSE2 anyway, as its own converters do. libmpeg2 keeps the
  // first choice for the process.
#ifdef _WIN64
  mpeg2_accel(MPEG2_ACCEL_X86_MMX | MPEG2_ACCEL_X86_MMXEXT);
#else
  mpeg2_accel(MPEG2_ACCEL_X86_MMX | MPEG2_ACCEL_X86_MMXEXT | MPEG2_ACCEL_X86_SSE2);
#endif
  return Mpeg2DecoderPtr(mpeg2_init());
}
