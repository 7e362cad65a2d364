/*
 * Pairs a memory DC with its bitmap and undoes the selections before both are deleted. Create
 * selects the bitmap, the SelectObject overloads note what they displace, and the destructor puts
 * it back.
 */
#include "panel/drawing/memdc.h"

CMemDC::~CMemDC() {
  if (m_hDC == NULL)
    return;
  // Our objects are selected back out first: a bitmap still selected cannot be deleted.
  for (HGDIOBJ hOld : {m_hOldBitmap, m_hOldFont, m_hOldBrush, m_hOldPen})
    if (hOld != NULL)
      ::SelectObject(m_hDC, hOld);
  m_bitmap.DeleteObject();
  DeleteDC();
}

bool CMemDC::Create(CDC* pTargetDC, int width, int height) {
  if (m_hDC != NULL || !CreateCompatibleDC(pTargetDC))
    return false;
  // Made from the target's DC: a new memory DC holds a monochrome bitmap, and one compatible with
  // that would be monochrome too.
  if (!m_bitmap.CreateCompatibleBitmap(pTargetDC, width, height)) {
    DeleteDC();
    return false;
  }
  m_hOldBitmap = ::SelectObject(m_hDC, m_bitmap);
  SetBkMode(TRANSPARENT);
  return true;
}

void CMemDC::Remember(HGDIOBJ* pSlot, HGDIOBJ hOld) {
  // Just the first object displaced is the DC's own; later ones belong to callers.
  if (*pSlot == NULL)
    *pSlot = hOld;
}

CFont* CMemDC::SelectObject(CFont* pFont) {
  CFont* pOld = CDC::SelectObject(pFont);
  Remember(&m_hOldFont, pOld != NULL ? pOld->m_hObject : NULL);
  return pOld;
}

CBrush* CMemDC::SelectObject(CBrush* pBrush) {
  CBrush* pOld = CDC::SelectObject(pBrush);
  Remember(&m_hOldBrush, pOld != NULL ? pOld->m_hObject : NULL);
  return pOld;
}

CPen* CMemDC::SelectObject(CPen* pPen) {
  CPen* pOld = CDC::SelectObject(pPen);
  Remember(&m_hOldPen, pOld != NULL ? pOld->m_hObject : NULL);
  return pOld;
}
