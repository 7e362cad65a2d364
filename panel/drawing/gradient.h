// Colour gradients through any number of stops, drawn horizontally, vertically or diagonally
// into a device context (the colour swatches of the settings pages).
#pragma once

#include <windows.h>

#include <vector>

class CDC;

struct CGradientItem {
  int Percent;  // 0-100 along the gradient
  COLORREF Color;
};

class CGradient {
public:
  enum { HORIZONTAL = 1, VERTICAL = 2, DIAGONAL = 3 };

  CGradient() = default;
  virtual ~CGradient() = default;

  // Stops are kept in order of position; a stop at an existing position goes after it.
  void AddItem(int percent, COLORREF color);
  const std::vector<CGradientItem>& GetItems() const { return m_items; }

  // Draws off screen and copies (left, top)-(right, bottom) to the target; nothing with fewer
  // than two stops.
  void Draw(CDC* pDC, int left, int top, int right, int bottom) const;

  static COLORREF Interpolate(COLORREF c1, COLORREF c2, int step, int steps);
  static void FillHorizontal(CDC* pDC, const RECT& rc, int p1, COLORREF c1, int p2, COLORREF c2);
  static void FillVertical(CDC* pDC, const RECT& rc, int p1, COLORREF c1, int p2, COLORREF c2);
  // The two ends of the diagonal line at a percentage: the first walks down the left edge, then
  // right along the bottom; the second right along the top, then down the right edge.
  static void DiagonalPosition(const RECT& rc, int percent, POINT* pFirst, POINT* pSecond);
  static void FillDiagonal(CDC* pDC, const RECT& rc, int p1, COLORREF c1, int p2, COLORREF c2);

  int Direction = HORIZONTAL;

private:
  std::vector<CGradientItem> m_items;
};
