// DVD sub-picture units: the control parser, and the drawer onto a picture as the sub-picture list
// draws a shown unit (its clip the unit's display area). The first four bytes choose the
// picture's size, as the video before it would.
#include <vector>

#include "playback/filters/mpegvideo/dvdsubpictureunit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size - 4 > kMaxSubPictureUnitBytes) return 0;
  const int width = 2 + 2 * ((data[0] | data[1] << 8) % 512), height = 2 + 2 * ((data[2] | data[3] << 8) % 400);
  const std::vector<uint8_t> unit(data + 4, data + size);
  SubPictureControl control;
  if (!ParseSubPictureControl(unit.data(), unit.size(), &control)) return 0;
  std::vector<BYTE> y(size_t(width) * height), u(y.size() / 4), v(y.size() / 4);
  SubPicturePlanes planes = {y.data(), u.data(), v.data(), width, height};
  SubPicturePaletteEntry palette[16];
  for (int i = 0; i < 16; ++i) palette[i] = {0, BYTE(16 * i), BYTE(255 - 16 * i), BYTE(8 * i)};
  SubPictureLook look;
  look.colour[0] = control.colour[0];
  look.colour[1] = control.colour[1];
  look.contrast[0] = control.contrast[0];
  look.contrast[1] = control.contrast[1];
  look.clip = {control.left, control.top, control.right, control.bottom};
  DrawSubPictureUnit(unit.data(), control, look, palette, planes);
  return 0;
}
