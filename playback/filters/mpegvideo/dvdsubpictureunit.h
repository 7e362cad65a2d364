// DVD sub-picture units (the run-length coded overlays of private stream 1): their control
// sequences, and drawing one onto a 4:2:0 picture with a palette and a highlight.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// What a unit's control sequences say.
struct SubPictureControl {
  int left = 0, top = 0, right = 0, bottom = 0;  // display area, right and bottom exclusive
  uint8_t colour[2] = {}, contrast[2] = {};      // [0]: emphasis 2 | emphasis 1, [1]: pattern | background
  size_t firstField = 0, secondField = 0;        // pixel-data offsets of the two fields
  size_t controlOffset = 0;
  bool forced = false;
  bool hasStop = false;
  unsigned stopDelay = 0;  // in 90 kHz / 1024 units, from the stop command's sequence
};

// A unit is at most this long: its size field has 16 bits.
const size_t kMaxSubPictureUnitBytes = 65535;

// Parses the control sequences of a unit; false while the unit is incomplete (its size field
// says more than the data holds) or when it is damaged (offsets outside it, pixel data offsets
// not within 4..control offset in field order).
bool ParseSubPictureControl(const uint8_t* data, size_t length, SubPictureControl* control);

// One palette entry as a DVD navigator sends it (an AM_DVD_YUV): reserved, Y, Cr, Cb.
struct SubPicturePaletteEntry {
  uint8_t reserved, y, cr, cb;
};
static_assert(sizeof(SubPicturePaletteEntry) == 4, "the navigator's layout");

struct SubPicturePlanes {
  BYTE* y;
  BYTE* u;
  BYTE* v;
  int pitch;   // luma; chroma rows are pitch / 2 apart and pitch / 2 wide
  int height;  // luma rows
};

// Colour and contrast nibbles (pattern codes 0..3) and the rectangle they are drawn in.
struct SubPictureLook {
  uint8_t colour[2], contrast[2];
  RECT clip;
};

// Draws the unit's pixels inside look.clip; nothing outside the planes is written.
void DrawSubPictureUnit(const uint8_t* data, const SubPictureControl& control, const SubPictureLook& look,
                        const SubPicturePaletteEntry palette[16], const SubPicturePlanes& planes);
