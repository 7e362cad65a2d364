// The panel's region-shaped buttons: an owner-drawn button whose window region and look come
// from the alpha maps of its normal and pressed bitmaps.
#pragma once

#include "classlib/controls.h"
#include "classlib/gdi.h"
#include "panel/alphaitem.h"
#include "panel/picture.h"

// The pixels of the map whose alpha is not 0, as a region in the map's coordinates.
bool BuildRegionFromAlpha(const CAlphaItem& alpha, CRgn& region);

class CRgnButton : public CButton {
public:
  // The normal bitmap gives the shape (the window region) and the normal look; false when it
  // does not load or the back buffer cannot be made.
  bool LoadImages(UINT nBitmapId);
  // The pressed look; false when the bitmap does not load.
  bool LoadPressedImage(UINT nBitmapId);
  bool BuildRegion();

  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

  PIXEL ButtonColor = 0x00FFFFFF;  // where the map is transparent (0x00RRGGBB)

protected:
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);

  DECLARE_MESSAGE_MAP()

private:
  void PaintFromAlpha(const CAlphaItem& alpha);
  void DrawLabel();
  // Where the label goes, in font, so that it lies inside the button: the given origin when it
  // fits there, else moved left and at last in a smaller size.
  CPoint FitLabel(const CString& strText, CPoint origin, CFont& font) const;

  static constexpr int kLabelPointSize = 80;  // tenths of a point
  static constexpr int kSmallestLabelPointSize = 60;
  static constexpr int kLabelFactor = 8;
  static constexpr int kLabelMargin = 2;  // pixels kept clear of the button's edge

  BOOL m_bPressed = FALSE;
  CPicture m_normalImage;
  CPicture m_pressedImage;
  CPicture m_backBuffer;
  CAlphaItem m_normalAlpha;
  CAlphaItem m_pressedAlpha;
  CRgn m_region;
};
