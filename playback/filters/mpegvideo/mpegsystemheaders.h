// The system layer in front of MPEG video in a sample: pack, system and PES headers.
#pragma once

#include <cstddef>
#include <cstdint>

// How the input's PES headers are measured: MPEG-1 packets lose a fixed 18 bytes, MPEG-2 PES
// headers their own header length; other inputs carry no PES header to skip.
enum class MpegPesHeaders { None, Mpeg1Packet, Mpeg2 };

// The offset of the elementary stream after one pack header, one system header and one PES
// header, each skipped only when it starts where the last ended. A header cut short (its fixed
// part not all there) skips nothing more; a skip never passes the end.
size_t SkipMpegSystemHeaders(const uint8_t* data, size_t length, MpegPesHeaders pes);

// The offset of a DVD sub-picture payload: after one pack header and one private-stream-1 PES
// header with its substream byte. Clamped like the video's.
size_t SkipSubPictureSystemHeaders(const uint8_t* data, size_t length);
