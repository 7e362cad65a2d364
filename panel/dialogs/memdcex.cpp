/*
 * Buffers painting of the clip box: the constructor maps target coordinates onto a memory bitmap,
 * and the destructor copies the pixels out only if that bitmap was made.
 */
#include "panel/dialogs/memdcex.h"

CMemDCEx::CMemDCEx(CDC* pTargetDC) : m_pTargetDC(pTargetDC) {
  pTargetDC->GetClipBox(m_rcClip);
  m_bOffScreen = !m_rcClip.IsRectEmpty() && Create(pTargetDC, m_rcClip.Width(), m_rcClip.Height());
  // With a clip box starting at (40, 20), the new origin puts logical point (40, 20) on bitmap
  // pixel (0, 0).
  if (m_bOffScreen) {
    ::SetWindowOrgEx(m_hDC, m_rcClip.left, m_rcClip.top, NULL);
    SetBkMode(OPAQUE);  // as the target starts
  }
}

CMemDCEx::~CMemDCEx() {
  if (m_bOffScreen)
    m_pTargetDC->BitBlt(m_rcClip.left, m_rcClip.top, m_rcClip.Width(), m_rcClip.Height(), this, m_rcClip.left,
                        m_rcClip.top, SRCCOPY);
}
