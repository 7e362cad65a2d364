// The output stage's kernels: the luminance filter, the doubling of 4:2:0 chroma to 4:2:2, YUY2
// packing and the RGB24 form. Planes are 8-bit with their own pitches.
#pragma once

#include <cstdint>

namespace d2v {

struct Plane {
  const uint8_t* data;
  int pitch;
};

// Each byte becomes clamp(offset + ((gain * y + 64) >> 7), 0, 255), computed in 16-bit lanes.
void FilterLuminance(Plane source, uint8_t* dest, int destPitch, int width, int rows, int gain, int offset);

// Doubles a chroma plane of `height` lines vertically, as a progressive or an interlaced frame.
// `width` is a multiple of 8; `height` is even and at least 4.
void UpsampleChroma420To422(Plane source, uint8_t* dest, int destPitch, int width, int height, bool progressive);

// Y0 U0 Y1 V0 ... for `width` (even) pixels of each of `rows` lines.
void PackYuy2(Plane y, Plane u, Plane v, uint8_t* dest, int destPitch, int width, int rows);

struct RgbCoefficients {
  int scale, offset, crv, cbu, cgv, cgu;
};
const RgbCoefficients kTvRangeRgb = {9539, 16, 13075, 16525, -6660, -3209};
const RgbCoefficients kPcRangeRgb = {8192, 0, 11485, 14516, -5850, -2819};

// Doubles a 4:2:2 chroma line horizontally (`width` input samples, the last one repeated).
void UpsampleChromaLine422To444(const uint8_t* source, uint8_t* dest, int width);
// B, G, R bytes of `width` pixels from 4:4:4 lines.
void ConvertLineToRgb24(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* dest, int width,
                        const RgbCoefficients& coefficients);

}  // namespace d2v
