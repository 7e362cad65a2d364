// The presenter of the QuickTime host: bitmaps arrive through IQTVideoSurface.
#pragma once

#include "playback/presenters/dx7allocatorpresenter.h"
#include "playback/presenters/videosurfaces.h"

namespace DSObjects {

// Takes bitmaps in two steps: AnnounceFormat sizes the video surface, then DrawFrame fills it and
// paints. ResetDevice is overridden because the surface must be made again whenever the device is
// rebuilt.
class CQT7AllocatorPresenter : public CDX7AllocatorPresenter, public IQTVideoSurface {
public:
  CQT7AllocatorPresenter(HWND hWnd, const CPlayerSettings& settings, HRESULT& hr);
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  STDMETHODIMP AnnounceFormat(const BITMAP& bm) override;
  STDMETHODIMP DrawFrame(const BITMAP& bm) override;

protected:
  bool ResetDevice() override;

private:
  bool CopyBitmap(const BITMAP& bm);
};

}  // namespace DSObjects
