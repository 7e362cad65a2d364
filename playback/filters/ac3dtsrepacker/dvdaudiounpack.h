// The audio out of its DVD form: the walk over the packs and PES packets of a sample.
#pragma once

#include <windows.h>

#include <cstddef>

// The payload of DVD-form audio: the private-stream-1 payloads of the packs or PES packets in
// pData (their substream header of four bytes dropped), or pData itself when it holds neither.
// Appends to pOut up to cbOut bytes; the bytes it would write, so a result above cbOut means the
// output is too small.
size_t UnpackDvdAudio(const BYTE* pData, size_t cbData, BYTE* pOut, size_t cbOut);
