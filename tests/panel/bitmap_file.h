// Saves a 32-bit picture as a BMP file, so that a test's drawing can be looked at.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "panel/picture.h"

inline void SaveBmp(const CPicture& picture, const char* path) {
  BITMAPFILEHEADER file = {};
  BITMAPINFOHEADER info = {};
  DWORD bytes = picture.GetWidth() * picture.GetHeight() * 4;
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof(file) + sizeof(info);
  file.bfSize = file.bfOffBits + bytes;
  info.biSize = sizeof(info);
  info.biWidth = picture.GetWidth();
  info.biHeight = -picture.GetHeight();  // top-down, as the picture holds it
  info.biPlanes = 1;
  info.biBitCount = 32;
  FILE* f = std::fopen(path, "wb");
  ASSERT_NE(nullptr, f) << path;
  std::fwrite(&file, sizeof(file), 1, f);
  std::fwrite(&info, sizeof(info), 1, f);
  // The high byte is no alpha in a picture; stored opaque so that viewers show every pixel.
  std::vector<PIXEL> opaque(picture.GetPixelPtr(0, 0), picture.GetPixelPtr(0, 0) + bytes / 4);
  for (PIXEL& p : opaque)
    p |= 0xFF000000;
  std::fwrite(opaque.data(), bytes, 1, f);
  std::fclose(f);
}
