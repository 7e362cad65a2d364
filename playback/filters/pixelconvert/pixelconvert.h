// The video decoders' pixel work on planar YUV 4:2:0 pictures: conversion to 16-, 24- and 32-bit
// RGB, field-blend deinterlacing of one plane, and the colour masks a video media type needs.
#pragma once

#include "dshowbase/mediatype.h"

// How a 16-bit picture is packed: the 5-5-5 default, or 5-6-5 for an RGB565 output.
enum class Rgb16Packing { Rgb555, Rgb565 };

// Converts a whole picture (each U and V sample serves the 2 x 2 pixels above it). A negative
// destination stride writes bottom-up from a pointer to the last row. Luma pitch 0 means width;
// chroma rows are luma pitch / 2 apart. bitsPerPixel 16 packs as told, 24 writes B, G, R, any
// other value B, G, R, G. Writes nothing and answers false unless width is a positive multiple
// of 8 and height a positive even number.
bool ConvertYuv420ToRgb(BYTE* destination, int destinationStride, const BYTE* y, const BYTE* u, const BYTE* v,
                        int width, int height, int bitsPerPixel, int lumaPitch,
                        Rgb16Packing packing = Rgb16Packing::Rgb555);

// Two picture rows that share one chroma row; halfWidth chroma samples (a multiple of 4).
void ConvertRowPairToRgb32(BYTE* secondRow, BYTE* firstRow, const BYTE* secondLuma, const BYTE* firstLuma,
                           const BYTE* u, const BYTE* v, int halfWidth);
void ConvertRowPairToRgb24(BYTE* secondRow, BYTE* firstRow, const BYTE* secondLuma, const BYTE* firstLuma,
                           const BYTE* u, const BYTE* v, int halfWidth);
void ConvertRowPairToRgb555(BYTE* secondRow, BYTE* firstRow, const BYTE* secondLuma, const BYTE* firstLuma,
                            const BYTE* u, const BYTE* v, int halfWidth);
void ConvertRowPairToRgb565(BYTE* secondRow, BYTE* firstRow, const BYTE* secondLuma, const BYTE* firstLuma,
                            const BYTE* u, const BYTE* v, int halfWidth);

// Deinterlaces one 8-bit plane by blending each row with its neighbours (the first and last
// rows with their one neighbour); every byte of every row is written. A plane of one row is
// copied. Destination and source share the pitch and must not overlap.
void BlendFieldsOfPlane(BYTE* destination, const BYTE* source, int widthInBytes, int heightInRows, int pitch);
// One row of what BlendFieldsOfPlane makes of a plane of heightInRows rows, into destination.
void BlendFieldRow(BYTE* destination, const BYTE* plane, int row, int widthInBytes, int heightInRows, int pitch);

// Completes a FORMAT_VideoInfo or FORMAT_VideoInfo2 type in place: a BI_BITFIELDS RGB type gets
// its three colour masks after the header. Other types, a format block shorter than its header
// and a null type are left as they are.
void FixUpVideoMediaType(CMediaType* type);
