/*
 * Turns a bitmap resource into a map of one value per pixel: the picture is loaded, the item sized
 * to match it, and then the pixels copied row by row.
 */
#include "panel/alphaitem.h"

#include <new>

#include "panel/picture.h"

bool CAlphaItem::Create(int width, int height) {
  m_pValues.reset();
  // Cleared before the checks, so a failed call leaves sizes of 0 that match the null value
  // pointer.
  m_nWidth = m_nHeight = m_nCount = 0;
  if (width <= 0 || height <= 0)
    return false;
  m_pValues.reset(new (std::nothrow) int[static_cast<size_t>(width) * height]);
  if (!m_pValues)
    return false;
  m_nWidth = width;
  m_nHeight = height;
  m_nCount = width * height;
  return true;
}

bool BuildAlphaMap(UINT nBitmapId, CAlphaItem& item) {
  CPicture picture;
  if (!picture.LoadFromResource(nBitmapId) ||
      !item.Create(picture.GetWidth(), picture.GetHeight()))
    return false;
  int* values = item.GetValues();
  for (int y = 0; y < item.GetHeight(); ++y) {
    for (int x = 0; x < item.GetWidth(); ++x) {
      values[x + y * item.GetWidth()] = static_cast<int>(*picture.GetPixelPtr(x, y) & 0xFF);
    }
  }
  return true;
}
