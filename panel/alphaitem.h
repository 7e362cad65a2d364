// Alpha maps: one value per pixel, 0 transparent to 255 opaque, that give the skin and the
// region buttons their shapes and are blended through by CPicture::BlendAlphaMap.
#pragma once

#include <windows.h>

#include <memory>

class CAlphaItem {
public:
  CAlphaItem() = default;
  virtual ~CAlphaItem() = default;
  CAlphaItem(const CAlphaItem&) = delete;
  CAlphaItem& operator=(const CAlphaItem&) = delete;

  // Frees the old values and allocates width x height new ones (contents undefined);
  // false for an empty size or when the allocation fails.
  bool Create(int width, int height);

  int GetWidth() const { return m_nWidth; }
  int GetHeight() const { return m_nHeight; }
  int GetCount() const { return m_nCount; }
  // Row by row: the value of (x, y) is at x + y * width.
  int* GetValues() { return m_pValues.get(); }
  const int* GetValues() const { return m_pValues.get(); }

private:
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nCount = 0;
  std::unique_ptr<int[]> m_pValues;
};

// The alpha map of a bitmap resource: each value is the low byte (blue) of its pixel.
bool BuildAlphaMap(UINT nBitmapId, CAlphaItem& item);
