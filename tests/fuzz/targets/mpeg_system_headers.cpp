// The skips of MPEG pack, system and PES headers in front of video and of a DVD sub-picture.
#include <cassert>
#include <initializer_list>

#include "playback/filters/mpegvideo/mpegsystemheaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (MpegPesHeaders pes : {MpegPesHeaders::None, MpegPesHeaders::Mpeg1Packet, MpegPesHeaders::Mpeg2})
    assert(SkipMpegSystemHeaders(data, size, pes) <= size);
  assert(SkipSubPictureSystemHeaders(data, size) <= size);
  return 0;
}
