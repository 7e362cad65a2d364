/*
 * Paints a static control as a gradient swatch whose stops are derived from its one colour.
 */
#include "panel/dialogs/colorstatic.h"

#include <algorithm>

COLORREF SaturatingAddColor(COLORREF color, int nAdd) {
  // Only the upper end is held: 0xF8 plus 0x10 is 264 and becomes 255. A negative nAdd must not
  // take a channel below 0.
  auto add = [nAdd](int channel) { return static_cast<BYTE>(std::min(channel + nAdd, 255)); };
  return RGB(add(GetRValue(color)), add(GetGValue(color)), add(GetBValue(color)));
}

BEGIN_MESSAGE_MAP(CColorStatic, CStatic)
  ON_WM_PAINT()
END_MESSAGE_MAP()

void CColorStatic::AddSwatchStops(CGradient& gradient, COLORREF color) {
  gradient.AddItem(0, color);
  gradient.AddItem(50, SaturatingAddColor(color, 0x10));
  gradient.AddItem(90, SaturatingAddColor(color, 0x20));
  gradient.AddItem(100, color);
}

void CColorStatic::OnPaint() {
  CPaintDC dc(this);
  CRect rc;
  GetClientRect(rc);
  CRgn clip;
  // A region excludes its right and bottom edges, so 1 is added to cover the whole client area.
  if (clip.CreateRoundRectRgn(rc.left, rc.top, rc.right + 1, rc.bottom + 1, 5, 5))
    dc.SelectClipRgn(&clip);
  CGradient gradient;
  gradient.Direction = CGradient::VERTICAL;
  AddSwatchStops(gradient, Color);
  gradient.Draw(&dc, rc.left, rc.top, rc.right, rc.bottom);
  dc.SelectClipRgn(NULL);
}
