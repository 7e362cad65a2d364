// The presenter of a renderless Video Mixing Renderer 7: the renderer's surfaces come from the
// system's default VMR allocator-presenter, and each presented image is painted by the
// DirectDraw base. Wine registers no default allocator-presenter, so construction answers E_FAIL
// there and no renderless renderer is ever connected.
#pragma once

#include "dshowbase/dshowdecls.h"
#include "playback/presenters/dx7allocatorpresenter.h"

namespace DSObjects {

// One object serves the renderer as surface allocator, image presenter and windowless control,
// while the DirectDraw base supplies the painting and the settings. Surface and presentation calls
// have real bodies. Of the windowless control only the getters for native size, position, aspect
// mode and border colour are implemented; its other methods answer E_NOTIMPL, so a caller cannot
// place or configure the picture through that interface.
class CVMR7AllocatorPresenter : public CDX7AllocatorPresenter,
                                public IVMRSurfaceAllocator,
                                public IVMRImagePresenter,
                                public IVMRWindowlessControl {
public:
  // A constructor returns nothing, so the outcome comes back in hr; the caller checks it before
  // using the object.
  CVMR7AllocatorPresenter(HWND hWnd, const CPlayerSettings& settings, HRESULT& hr);
  // Each renderer interface brings its own IUnknown methods; the macro sends them all to the one
  // owner, so there is a single reference count.
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  STDMETHODIMP CreateVideoRenderer(IUnknown** ppRenderer) override;

  // IVMRSurfaceAllocator
  STDMETHODIMP AllocateSurface(DWORD_PTR dwUserID, VMRALLOCATIONINFO* lpAllocInfo, DWORD* lpdwActualBuffers,
                               LPDIRECTDRAWSURFACE7* lplpSurface) override;
  STDMETHODIMP FreeSurface(DWORD_PTR dwID) override;
  STDMETHODIMP PrepareSurface(DWORD_PTR dwUserID, LPDIRECTDRAWSURFACE7 lpSurface, DWORD dwSurfaceFlags) override;
  STDMETHODIMP AdviseNotify(IVMRSurfaceAllocatorNotify* lpIVMRSurfAllocNotify) override;

  // IVMRImagePresenter
  STDMETHODIMP StartPresenting(DWORD_PTR dwUserID) override;
  // Succeeds without doing anything, so stopping a stream releases no surface here.
  STDMETHODIMP StopPresenting(DWORD_PTR dwUserID) override { return S_OK; }
  STDMETHODIMP PresentImage(DWORD_PTR dwUserID, VMRPRESENTATIONINFO* lpPresInfo) override;

  // IVMRWindowlessControl
  STDMETHODIMP GetNativeVideoSize(LONG* lpWidth, LONG* lpHeight, LONG* lpARWidth, LONG* lpARHeight) override;
  STDMETHODIMP GetMinIdealVideoSize(LONG*, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetMaxIdealVideoSize(LONG*, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP SetVideoPosition(const LPRECT, const LPRECT) override { return E_NOTIMPL; }
  STDMETHODIMP GetVideoPosition(LPRECT lpSRCRect, LPRECT lpDSTRect) override;
  STDMETHODIMP GetAspectRatioMode(DWORD* lpAspectRatioMode) override;
  STDMETHODIMP SetAspectRatioMode(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP SetVideoClippingWindow(HWND) override { return E_NOTIMPL; }
  STDMETHODIMP RepaintVideo(HWND, HDC) override { return E_NOTIMPL; }
  STDMETHODIMP DisplayModeChanged() override { return E_NOTIMPL; }
  STDMETHODIMP GetCurrentImage(BYTE**) override { return E_NOTIMPL; }
  STDMETHODIMP SetBorderColor(COLORREF) override { return E_NOTIMPL; }
  STDMETHODIMP GetBorderColor(COLORREF* lpClr) override;
  STDMETHODIMP SetColorKey(COLORREF) override { return E_NOTIMPL; }
  STDMETHODIMP GetColorKey(COLORREF*) override { return E_NOTIMPL; }

  // The renderer hands this value back as dwUserID in its allocator and presenter calls; the
  // number matters only as an identifier that must match on both sides.
  static const DWORD_PTR kUserId = 0x6ABE51;

protected:
  bool ResetDevice() override;

private:
  HMONITOR WindowMonitor() const;

  CComPtr<IVMRSurfaceAllocator> m_pSA;  // the system's default allocator-presenter
  // Counted by CComPtr, so the notify object stays alive while it is stored here; null until one
  // is stored.
  CComPtr<IVMRSurfaceAllocatorNotify> m_pIVMRSurfAllocNotify;
};

}  // namespace DSObjects
