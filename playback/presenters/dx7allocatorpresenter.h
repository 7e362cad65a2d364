// The DirectDraw 7 / Direct3D 7 presenter base: a primary surface, a back buffer of the display's
// size with a 3D device, the video surface, and the paint that letterboxes the video, blends the
// sub-picture and puts the window's part of the back buffer on the screen.
#pragma once

#include <ddraw.h>
#include <d3d.h>

#include "playback/presenters/allocatorpresenter.h"

namespace DSObjects {

class CDX7AllocatorPresenter : public ISubPicAllocatorPresenterImpl {
public:
  CDX7AllocatorPresenter(HWND hWnd, const CPlayerSettings& settings, HRESULT& hr);

  STDMETHODIMP_(bool) PaintFrame(bool fAll) override;

  // The sub-picture texture size of a setting value: the fixed sizes 1 to 5, else the display's.
  static SIZE SubpicTextureSize(int setting, SIZE display);

protected:
  virtual HRESULT CreateDevice();
  virtual void DeleteSurfaces();
  virtual bool ResetDevice();

  // An off-screen surface of w x h in the display's RGB format, filled black, as the video
  // surface; the native size and aspect ratio become w x h. Deletes the surfaces first.
  HRESULT CreateRGBVideoSurface(int w, int h);
  // An off-screen video-memory surface of w x h; the caller fills in the pixel format's flags.
  static DDSURFACEDESC2 VideoSurfaceDesc(int w, int h);
  // Fills a rectangle of a surface with a colour; false when the fill fails.
  static bool FillRect(IDirectDrawSurface7* pSurface, const RECT* pRect, DWORD color);

  int m_ScreenWidth = 0, m_ScreenHeight = 0;
  CComPtr<IDirectDraw7> m_pDD;
  CComPtr<IDirect3D7> m_pD3D;
  CComPtr<IDirect3DDevice7> m_pD3DDev;
  CComPtr<IDirectDrawSurface7> m_pPrimary;
  CComPtr<IDirectDrawSurface7> m_pBackBuffer;
  CComPtr<IDirectDrawSurface7> m_pVideoSurface;

private:
  HRESULT CreatePrimary();
  HRESULT CreateBackBuffer();
  HRESULT CreateSubPictureQueue();
  void FillBorders(const RECT& window, const RECT& video);
  void BlendSubPicture(const RECT& window);
};

}  // namespace DSObjects
