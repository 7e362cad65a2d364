// A memory DC over the target DC's clip box: drawing goes to it in the target's coordinates, and
// its destructor copies the result back to the target before restoring the selections.
#pragma once

#include "classlib/geometry.h"
#include "panel/drawing/memdc.h"

class CMemDCEx : public CMemDC {
public:
  // Without memory for the bitmap it draws straight into the target (IsOffScreen false).
  explicit CMemDCEx(CDC* pTargetDC);
  ~CMemDCEx() override;

  CDC* GetDrawingDC() { return m_bOffScreen ? this : m_pTargetDC; }
  bool IsOffScreen() const { return m_bOffScreen; }

private:
  CDC* m_pTargetDC;
  CRect m_rcClip;
  bool m_bOffScreen = false;
};
