// Class ids and media subtypes of filters and streams the program does not make but meets in the
// system's graphs. Each is written here once.
#pragma once

#include <windows.h>

// The Matroska splitter a codec pack registers; the graph builder gives it a record of its own.
constexpr CLSID kClsidMatroskaSplitter = {0x149d2e01, 0xc32e, 0x4939, {0x80, 0xf6, 0xc0, 0x7b, 0x81, 0x01, 0x5a, 0x7a}};
// {1AC0BEBD-4D2B-45AD-BCEB-F2C41C5E3788}: a Matroska stream, one that begins with an EBML header.
constexpr GUID kSubtypeMatroska = {0x1ac0bebd, 0x4d2b, 0x45ad, {0xbc, 0xeb, 0xf2, 0xc4, 0x1c, 0x5e, 0x37, 0x88}};
// {D2855FA9-61A7-4DB0-B979-71F297C17A04}: an Ogg stream, one that begins with "OggS".
constexpr GUID kSubtypeOgg = {0xd2855fa9, 0x61a7, 0x4db0, {0xb9, 0x79, 0x71, 0xf2, 0x97, 0xc1, 0x7a, 0x04}};
// {48025243-2D39-11CE-875D-00608CB78066}: the system's renderer of text streams (its internal
// script command renderer).
constexpr CLSID kClsidTextRenderer = {0x48025243, 0x2d39, 0x11ce, {0x87, 0x5d, 0x00, 0x60, 0x8c, 0xb7, 0x80, 0x66}};
