/*
 * Builds a button's shape, face and label from alpha maps. LoadImages turns the normal map into
 * m_region, gives the window a copy of it and makes the back buffer; DrawItem then paints the map
 * for the current state and the label into that buffer and copies it out through the region. The
 * mouse handlers only switch m_bPressed and leave the rest to the default processing. The buffer
 * takes its size from the client area, so the button must have its final size before LoadImages is
 * called.
 */
#include "panel/rgnbutton.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "feedcore/stringutil.h"
#include "resources/fixedtexts.h"

namespace {

// Black mixed towards white by alpha, each channel (255 * a) >> 8.
PIXEL GreyOf(int alpha) {
  // Alpha 128 gives 32640 >> 8 = 127, the pixel 0x7F7F7F. Alpha 255 would give only 254, so
  // PaintFromAlpha handles full white itself.
  const PIXEL level = static_cast<PIXEL>((255 * alpha) >> 8);
  return level << 16 | level << 8 | level;
}

}  // namespace

// One rectangle per run of opaque pixels, handed to the system in one call: the same region as
// removing each transparent pixel from the whole rectangle, without a region operation per pixel.
bool BuildRegionFromAlpha(const CAlphaItem& alpha, CRgn& region) {
  const int width = alpha.GetWidth();
  const int height = alpha.GetHeight();
  const int* values = alpha.GetValues();
  if (values == NULL)
    return false;
  // Runs are half-open: a row of 0 0 5 9 0 3 yields the columns 2 to 4 and 5 to 6, right ends
  // excluded, each one pixel high.
  std::vector<RECT> runs;
  for (int y = 0; y < height; ++y) {
    const int* row = values + y * width;
    for (int x = 0; x < width;) {
      if (row[x] == 0) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < width && row[x] != 0)
        ++x;
      runs.push_back(RECT{start, y, x, y + 1});
    }
  }
  std::vector<BYTE> data(sizeof(RGNDATAHEADER) + runs.size() * sizeof(RECT));
  RGNDATA* pData = reinterpret_cast<RGNDATA*>(data.data());
  pData->rdh.dwSize = sizeof(RGNDATAHEADER);
  pData->rdh.iType = RDH_RECTANGLES;
  pData->rdh.nCount = static_cast<DWORD>(runs.size());
  pData->rdh.nRgnSize = static_cast<DWORD>(runs.size() * sizeof(RECT));
  pData->rdh.rcBound = RECT{0, 0, width, height};
  if (!runs.empty())
    memcpy(pData->Buffer, runs.data(), runs.size() * sizeof(RECT));
  // The old region goes only now, once the new data is ready. Without values the function has
  // already returned and left it as it was.
  region.DeleteObject();
  return region.Attach(::ExtCreateRegion(NULL, static_cast<DWORD>(data.size()), pData)) != FALSE;
}

BEGIN_MESSAGE_MAP(CRgnButton, CButton)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

bool CRgnButton::LoadImages(UINT nBitmapId) {
  // A missing alpha map or region does not fail the load: the window then keeps its previous
  // shape, and the result depends on the back buffer.
  if (!m_normalImage.LoadFromResource(nBitmapId))
    return false;
  if (BuildAlphaMap(nBitmapId, m_normalAlpha) && BuildRegion()) {
    // The system takes the region it is given: hand it a copy and keep ours for drawing.
    CRgn windowRegion;
    if (windowRegion.CreateRectRgn(0, 0, 0, 0) && windowRegion.CopyRgn(&m_region) != ERROR)
      SetWindowRgn(static_cast<HRGN>(windowRegion.Detach()), TRUE);
  }
  CRect rcClient;
  GetClientRect(rcClient);
  return m_backBuffer.Create(rcClient.Width(), rcClient.Height());
}

bool CRgnButton::LoadPressedImage(UINT nBitmapId) {
  if (!m_pressedImage.LoadFromResource(nBitmapId))
    return false;
  BuildAlphaMap(nBitmapId, m_pressedAlpha);
  return true;
}

bool CRgnButton::BuildRegion() {
  return BuildRegionFromAlpha(m_normalAlpha, m_region);
}

void CRgnButton::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
  // Before a successful LoadImages there is no buffer, and nothing is drawn.
  if (m_backBuffer.IsEmpty())
    return;
  PaintFromAlpha(m_bPressed ? m_pressedAlpha : m_normalAlpha);
  DrawLabel();
  CDC* pDC = CDC::FromHandle(lpDrawItemStruct->hDC);
  // Keeps the pixels of the rectangular buffer that lie outside the shape off the screen. The clip
  // is removed afterwards because the device context belongs to the caller.
  pDC->SelectClipRgn(&m_region);
  m_backBuffer.Blit(*pDC, 0, 0, m_backBuffer.GetWidth(), m_backBuffer.GetHeight(), 0, 0);
  pDC->SelectClipRgn(NULL);
}

void CRgnButton::PaintFromAlpha(const CAlphaItem& alpha) {
  const int* values = alpha.GetValues();
  if (values == NULL)
    return;
  for (int y = 0; y < alpha.GetHeight(); ++y) {
    for (int x = 0; x < alpha.GetWidth(); ++x) {
      const int a = values[x + y * alpha.GetWidth()];
      const PIXEL value = a == 0 ? ButtonColor : a >= 255 ? 0x00FFFFFF : GreyOf(a);
      m_backBuffer.SetPixel(x, y, value);  // stays inside the buffer's clip and bounds
    }
  }
}

// The window text selects the label and its starting point; a button with any other text gets
// none. Only the register label turns grey when the button is disabled.
void CRgnButton::DrawLabel() {
  CString strText;
  GetWindowText(strText);
  int x, y;
  PIXEL colour = 0;
  if (strText == SettingsButtonText) {
    x = 16;
    y = 4;
  } else if (strText == RegisterButtonText) {
    x = 4;
    y = 3;
    if (!IsWindowEnabled())
      colour = 0x808080;
  } else {
    return;
  }
  CFont font;
  const CPoint origin = FitLabel(strText, CPoint(x, y), font);
  // FitLabel can come back without a font when creating one failed.
  if (font.GetSafeHandle() != NULL)
    m_backBuffer.DrawText(origin.x, origin.y, strText, colour, font, kLabelFactor, 100);
}

CPoint CRgnButton::FitLabel(const CString& strText, CPoint origin, CFont& font) const {
  const int width = m_backBuffer.GetWidth();
  const int height = m_backBuffer.GetHeight();
  // The faces that stand in for the Windows one may be wider: the label moves left, then
  // shrinks, until it lies inside the button.
  for (int size = kLabelPointSize; size >= kSmallestLabelPointSize; size -= 5) {
    // Releases the font of the size tried before. On return, font is the one that was measured, so
    // the label is drawn at the width that was checked.
    font.DeleteObject();
    if (!CreatePointFontByName(&font, PGothicFace, size, FW_NORMAL, DEFAULT_CHARSET))
      return origin;
    const CSize extent = CPicture::MeasureText(font, kLabelFactor, strText);
    const int textWidth = static_cast<int>(extent.cx), textHeight = static_cast<int>(extent.cy);
    // The steps 80, 75, 70, 65, 60 land exactly on the smallest size, which is accepted even when
    // it is too wide.
    if (textWidth + 2 * kLabelMargin <= width || size == kSmallestLabelPointSize) {
      CPoint fitted = origin;
      // In a button 51 pixels wide with the origin at x = 4, a text of 45 ends at 49 and stays,
      // since 49 + 2 does not exceed 51. A text of 47 would need 53, so it is centred at (51 - 47)
      // / 2 = 2. A text wider than the button starts at 0.
      if (fitted.x + textWidth + kLabelMargin > width)
        fitted.x = std::max(0, (width - textWidth) / 2);
      if (fitted.y + textHeight > height)
        fitted.y = std::max(0, (height - textHeight) / 2);
      return fitted;
    }
  }
  return origin;
}

void CRgnButton::OnLButtonDown(UINT, CPoint) {
  // Set before Default, so that any drawing during the default processing already shows the
  // pressed look.
  m_bPressed = TRUE;
  Default();
}

void CRgnButton::OnLButtonUp(UINT, CPoint) {
  m_bPressed = FALSE;
  Default();
}

// A hollow brush keeps the background from being filled before DrawItem paints, which would
// flicker.
HBRUSH CRgnButton::CtlColor(CDC*, UINT) {
  return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
}
