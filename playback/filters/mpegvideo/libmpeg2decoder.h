// One libmpeg2 decoder, owned; libmpeg2's declarations for C++.
#pragma once

#include <cstdint>
#include <memory>

extern "C" {
#include <mpeg2.h>
}

struct Mpeg2DecoderDeleter {
  void operator()(mpeg2dec_t* decoder) const { mpeg2_close(decoder); }
};
using Mpeg2DecoderPtr = std::unique_ptr<mpeg2dec_t, Mpeg2DecoderDeleter>;

// A new decoder (null when out of memory). The first call chooses libmpeg2's acceleration for
// the process: MMX with the extended MMX instructions, and the SSE2 IDCT in the x86 build.
Mpeg2DecoderPtr CreateMpeg2Decoder();

// The bytes that end a sequence: fed at the end of a stream, they make libmpeg2 give back the
// pictures it still holds.
extern const uint8_t kMpegSequenceEndCode[4];
