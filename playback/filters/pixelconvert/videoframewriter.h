// What the video decoders offer downstream and how they write a decoded 4:2:0 picture into an
// output sample: YUY2, the planar YV12 / I420 / IYUV, or 16-, 24- and 32-bit RGB.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

struct YuvPlanes {
  const BYTE* y;
  const BYTE* u;
  const BYTE* v;
};

// One output type of the decoders, in the order they offer them: the YUV forms, then each RGB
// form plain and with colour masks.
struct VideoOutputType {
  const GUID* subtype;
  WORD planes, bitCount;
  DWORD compression;
};
extern const VideoOutputType kVideoOutputTypes[14];
bool IsVideoOutputSubtype(const GUID& subtype);

// Bytes a row of an RGB picture of this header takes: a bitmap's rows are padded to 4 bytes.
size_t RgbRowBytes(const BITMAPINFOHEADER& header);

// The widest and tallest picture the decoders write, and so the largest they keep planes for.
const int kMaxVideoFrameSide = 8192;

// Bytes an output picture of this header needs: chroma rows are (height + 1) / 2 for the planar
// forms. 0 for a size beyond the cap, a non-positive width or height, or an unknown compression.
uint64_t OutputFrameSize(const BITMAPINFOHEADER& header);

// Writes width x height pixels (luma rows pitch apart, chroma rows pitch / 2) into the buffer.
// Nothing is written when the buffer is shorter than OutputFrameSize, or when the picture is
// larger than the header; what a smaller picture leaves of the frame is black. RGB that cannot
// be converted (width not a multiple of 8, height odd) is written black. rgb565 packs 16-bit RGB
// as 5-6-5 instead of 5-5-5. False when nothing was written.
bool WriteOutputFrame(const YuvPlanes& planes, int width, int height, int pitch, const BITMAPINFOHEADER& header,
                      bool rgb565, BYTE* buffer, size_t bufferSize);

// WriteOutputFrame of an interlaced picture shown field-blended, for the YUV forms: each row is
// blended with its neighbours as BlendFieldsOfPlane blends a plane (chroma planes of (height + 1)
// / 2 rows) on its way into the frame, so that the picture is read once. False, and nothing
// written, for an RGB form or where WriteOutputFrame writes nothing.
bool WriteFieldBlendedOutputFrame(const YuvPlanes& planes, int width, int height, int pitch,
                                  const BITMAPINFOHEADER& header, BYTE* buffer, size_t bufferSize);
