/*
 * Paints colour ramps between neighbouring stops. Draw takes the sorted stops pair by pair and
 * hands each pair to the fill for the chosen direction, working in an off-screen bitmap that
 * reaches the target in a single blit. The fills turn percentages into pixel offsets and ask
 * Interpolate for the colour of each line. They paint just the stretch between the first and the
 * last stop, so covering the whole rectangle takes stops at 0 and 100.
 */
#include "panel/drawing/gradient.h"

#include <algorithm>

#include "panel/drawing/memdc.h"

namespace {

// One step along the diagonal walk of DiagonalPosition.
void StepDiagonal(const RECT& rc, POINT* pFirst, POINT* pSecond) {
  // In a 4 x 3 rectangle the first point goes (0,1), (0,2), (1,2), (2,2), (3,2) and the second
  // (1,0), (2,0), (3,0), (3,1), (3,2). Both meet in the corner after width + height - 2 = 5 steps
  // and stay there.
  int lastColumn = rc.right - rc.left - 1, lastRow = rc.bottom - rc.top - 1;
  if (pFirst->y < lastRow)
    ++pFirst->y;
  else if (pFirst->x < lastColumn)
    ++pFirst->x;
  if (pSecond->x < lastColumn)
    ++pSecond->x;
  else if (pSecond->y < lastRow)
    ++pSecond->y;
}

int DiagonalSteps(const RECT& rc, int percent) {
  // Multiplied before dividing, to keep the fraction: 4 x 3 pixels at 50 percent give 7 * 50 / 100
  // = 3 steps.
  return ((rc.right - rc.left) + (rc.bottom - rc.top)) * percent / 100;
}

}  // namespace

void CGradient::AddItem(int percent, COLORREF color) {
  auto at = std::upper_bound(m_items.begin(), m_items.end(), percent,
                             [](int p, const CGradientItem& item) { return p < item.Percent; });
  m_items.insert(at, CGradientItem{percent, color});
}

COLORREF CGradient::Interpolate(COLORREF c1, COLORREF c2, int step, int steps) {
  // Avoids a division by zero; FillDiagonal gets here with two stops at the same position.
  if (steps == 0)
    return c1;
  COLORREF result = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    // Each 8-bit channel is blended on its own. From 200 to 100 at step 1 of 4 the result is 200 -
    // 25 = 175.
    int b1 = (c1 >> shift) & 0xFF, b2 = (c2 >> shift) & 0xFF;
    result |= static_cast<COLORREF>((b1 + (b2 - b1) * step / steps) & 0xFF) << shift;
  }
  return result;
}

void CGradient::FillHorizontal(CDC* pDC, const RECT& rc, int p1, COLORREF c1, int p2,
                               COLORREF c2) {
  int width = rc.right - rc.left;
  // Both ends are rounded by the same formula, so one section ends where the next begins. With a
  // width of 150 and stops at 0, 33 and 100 the sections cover columns 0-48 and 49-149, without
  // gap or overlap.
  int start = width * p1 / 100, steps = width * p2 / 100 - start;
  for (int i = 0; i < steps; ++i)
    pDC->FillSolidRect(rc.left + start + i, rc.top, 1, rc.bottom - rc.top,
                       Interpolate(c1, c2, i, steps));
}

void CGradient::FillVertical(CDC* pDC, const RECT& rc, int p1, COLORREF c1, int p2,
                             COLORREF c2) {
  int height = rc.bottom - rc.top;
  int start = height * p1 / 100, steps = height * p2 / 100 - start;
  for (int i = 0; i < steps; ++i)
    pDC->FillSolidRect(rc.left, rc.top + start + i, rc.right - rc.left, 1,
                       Interpolate(c1, c2, i, steps));
}

void CGradient::DiagonalPosition(const RECT& rc, int percent, POINT* pFirst, POINT* pSecond) {
  *pFirst = POINT{0, 0};
  *pSecond = POINT{0, 0};
  for (int i = DiagonalSteps(rc, percent); i > 0; --i)
    StepDiagonal(rc, pFirst, pSecond);
}

// Runs from the start to the end position of the section (the end is honoured, so that each
// section keeps to its own stretch), stopping early at the bottom-right corner. Each line
// includes both ends and the walk draws its first position too, so that the top row, the right
// column and the corners are covered.
void CGradient::FillDiagonal(CDC* pDC, const RECT& rc, int p1, COLORREF c1, int p2,
                             COLORREF c2) {
  POINT first, second;
  DiagonalPosition(rc, p1, &first, &second);
  // The difference of two rounded positions, not a rounded difference, so that the walk ends where
  // the next section's DiagonalPosition starts.
  int steps = DiagonalSteps(rc, p2) - DiagonalSteps(rc, p1);
  int lastColumn = rc.right - rc.left - 1;
  for (int count = 0; count <= steps; ++count) {
    COLORREF colour = Interpolate(c1, c2, count, steps);
    CPen pen(PS_SOLID, 1, colour);
    CPen* pOld = pDC->SelectObject(&pen);
    pDC->MoveTo(rc.left + first.x, rc.top + first.y);
    pDC->LineTo(rc.left + second.x, rc.top + second.y);
    // The pen has to leave the DC before it is destroyed at the end of this pass.
    pDC->SelectObject(pOld);
    pDC->SetPixelV(rc.left + second.x, rc.top + second.y, colour);  // LineTo leaves out the end
    if (first.x >= lastColumn)
      break;
    StepDiagonal(rc, &first, &second);
  }
}

void CGradient::Draw(CDC* pDC, int left, int top, int right, int bottom) const {
  if (m_items.size() < 2)
    return;
  CMemDC memDC;
  // The bitmap reaches from the origin to (right, bottom), so the fills and the final blit can use
  // the target's coordinates without an offset.
  if (!memDC.Create(pDC, right, bottom))
    return;
  const RECT rc = {left, top, right, bottom};
  for (size_t i = 1; i < m_items.size(); ++i) {
    const CGradientItem& from = m_items[i - 1];
    const CGradientItem& to = m_items[i];
    if (Direction == HORIZONTAL)
      FillHorizontal(&memDC, rc, from.Percent, from.Color, to.Percent, to.Color);
    else if (Direction == VERTICAL)
      FillVertical(&memDC, rc, from.Percent, from.Color, to.Percent, to.Color);
    else if (Direction == DIAGONAL)
      FillDiagonal(&memDC, rc, from.Percent, from.Color, to.Percent, to.Color);
  }
  pDC->BitBlt(left, top, right - left, bottom - top, &memDC, left, top, SRCCOPY);
}
