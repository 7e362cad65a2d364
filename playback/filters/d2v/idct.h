// The four inverse DCTs a project chooses between, and the reconstruction of a transformed block
// into a picture store. Blocks are 64 signed 16-bit coefficients in raster order, transformed in
// place into sample differences.
#pragma once

#include <cstdint>

namespace d2v {

enum IdctChoice {
  kIdctAp922 = 1,         // the integer row-column transform in 16-bit SIMD
  kIdctAp922Shuffle = 2,  // the same transform; on SSE2 both forms are one kernel
  kIdctFastDouble = 3,    // a separable fast flow graph in double precision
  kIdctReference = 4,     // the double-precision reference transform
};

// Transforms a 16-byte-aligned block in place; a choice outside 1..4 leaves it untouched.
void InverseTransform(int choice, int16_t* block);

void IdctAp922(int16_t* block);
void IdctFastDouble(int16_t* block);
void IdctReference(int16_t* block);

// Intra blocks: 128 + block; non-intra blocks: prediction + block; each sample clamped to 0..255.
// `stride` is the distance between the block's lines (twice the plane's pitch for field DCT).
void PutIntraBlock(const int16_t* block, uint8_t* dest, int stride);
void AddBlock(const int16_t* block, uint8_t* dest, int stride);

}  // namespace d2v
