// A memory device context with a compatible bitmap of its own, for drawing off screen; it
// selects back whatever its own objects replaced when it dies.
#pragma once

#include "classlib/dc.h"

class CMemDC : public CDC {
public:
  CMemDC() = default;
  ~CMemDC() override;

  // A DC compatible with the target, a compatible bitmap of the size selected into it, and a
  // transparent background; false when the DC or the bitmap cannot be made.
  bool Create(CDC* pTargetDC, int width, int height);

  // As CDC::SelectObject, remembering the first object each kind replaced.
  using CDC::SelectObject;
  CFont* SelectObject(CFont* pFont);
  CBrush* SelectObject(CBrush* pBrush);
  CPen* SelectObject(CPen* pPen);

  CBitmap m_bitmap;

private:
  static void Remember(HGDIOBJ* pSlot, HGDIOBJ hOld);

  HGDIOBJ m_hOldBitmap = NULL;
  HGDIOBJ m_hOldFont = NULL;
  HGDIOBJ m_hOldBrush = NULL;
  HGDIOBJ m_hOldPen = NULL;
};
