/*
 * Blacks out a rectangle of a surface, then writes a line of text on it through GDI. If no device
 * context can be had, the fill stays without text.
 */
#include "playback/presenters/presenternotice.h"

namespace DSObjects {

void DrawUnsupportedNotice(IDirectDrawSurface7* pSurface, const RECT& rect, const char* text) {
  DDSURFACEDESC2 ddsd = {};
  ddsd.dwSize = sizeof(ddsd);
  if (FAILED(pSurface->GetSurfaceDesc(&ddsd))) return;
  DDBLTFX fx = {};
  fx.dwSize = sizeof(fx);
  // Zero is black only in RGB; other formats need their own fill value.
  fx.dwFillColor = (ddsd.ddpfPixelFormat.dwFlags & DDPF_RGB) ? 0 : 0x80008000;
  RECT fill = rect;
  pSurface->Blt(&fill, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
  HDC hDC = NULL;
  if (FAILED(pSurface->GetDC(&hDC))) return;
  ::SetBkColor(hDC, RGB(0, 0, 0));
  ::SetTextColor(hDC, 0x202020);
  ::TextOutA(hDC, 10, 10, text, lstrlenA(text));
  pSurface->ReleaseDC(hDC);
}

}  // namespace DSObjects
