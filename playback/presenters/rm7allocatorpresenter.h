// The presenter of the windowless RealMedia player: frames arrive through IRMAVideoSurface as
// RGB, I420, YV12 or YUY2 and go to the video surface, the planar ones through a YUY2 surface
// when the display hardware converts colours.
#pragma once

#include "playback/presenters/dx7allocatorpresenter.h"
#include "playback/presenters/videosurfaces.h"

namespace DSObjects {

class CRM7AllocatorPresenter : public CDX7AllocatorPresenter, public IRMAVideoSurface {
public:
  CRM7AllocatorPresenter(HWND hWnd, const CPlayerSettings& settings, HRESULT& hr);
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  STDMETHODIMP Blt(UCHAR* pImageData, RMABitmapInfoHeader* pBitmapInfo, PNxRect& rDestRect, PNxRect& rSrcRect) override;
  STDMETHODIMP BeginOptimizedBlt(RMABitmapInfoHeader* pBitmapInfo) override;
  STDMETHODIMP OptimizedBlt(UCHAR*, PNxRect&, PNxRect&) override { return E_NOTIMPL; }
  STDMETHODIMP EndOptimizedBlt() override { return E_NOTIMPL; }
  STDMETHODIMP GetOptimizedFormat(RMA_COMPRESSION_TYPE&) override { return E_NOTIMPL; }
  STDMETHODIMP GetPreferredFormat(RMA_COMPRESSION_TYPE& ulType) override;

protected:
  void DeleteSurfaces() override;
  bool ResetDevice() override;

private:
  HRESULT AllocSurfaces(int w, int h);
  bool CopyRgbFrame(const BYTE* pImage, const RMABitmapInfoHeader& bih, const RECT& src, const RECT& dst);
  bool ConvertPlanarFrame(const BYTE* pImage, const RMABitmapInfoHeader& bih, const RECT& src, const RECT& dst);
  bool CopyYuy2Frame(const BYTE* pImage, const RMABitmapInfoHeader& bih, const RECT& src, const RECT& dst);
  bool StretchYuy2(const RECT& src, const RECT& dst);

  CComPtr<IDirectDrawSurface7> m_pVideoSurfaceYUY2;
};

}  // namespace DSObjects
