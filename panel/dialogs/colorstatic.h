// A colour swatch: a static control painted as a rounded rectangle with a soft vertical gradient
// of its colour (the settings and site editors show chosen colours with it).
#pragma once

#include "classlib/controls.h"
#include "panel/drawing/gradient.h"

// Each channel raised by nAdd and held at 255.
COLORREF SaturatingAddColor(COLORREF color, int nAdd);

class CColorStatic : public CStatic {
public:
  // The swatch's stops: the colour at 0 and 100 percent, brightened by 0x10 at 50 and 0x20 at 90.
  static void AddSwatchStops(CGradient& gradient, COLORREF color);

  COLORREF Color = 0;

protected:
  afx_msg void OnPaint();

  DECLARE_MESSAGE_MAP()
};
