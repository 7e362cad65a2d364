#include "playback/filters/mpegvideo/libmpeg2decoder.h"

const uint8_t kMpegSequenceEndCode[4] = {0x00, 0x00, 0x01, 0xB7};

Mpeg2DecoderPtr CreateMpeg2Decoder() {
  // libmpeg2's SSE2 IDCT keeps the block in xmm8-15 across separate asm statements, which the
  // Win64 calling convention does not preserve (the picture comes out at 22 dB under Wine). The
  // MMXEXT path decodes bit-exactly and every x86-64 processor has it, so it is named outright
  // instead of detected. libmpeg2 keeps the first choice for the process.
  mpeg2_accel(MPEG2_ACCEL_X86_MMX | MPEG2_ACCEL_X86_MMXEXT);
  return Mpeg2DecoderPtr(mpeg2_init());
}
