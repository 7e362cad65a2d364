/*
 * Serves a Video Mixing Renderer in renderless mode as both its surface allocator and its image
 * presenter. CreateVideoRenderer builds the filter and ties the two together. Surfaces come from a
 * second allocator object held in m_pSA, while the DirectDraw device and the painting are the base
 * class's. Frames arrive in PresentImage, which updates the frame rate and aspect ratio and then
 * paints. AllocateSurface fails until AdviseNotify has stored the renderer's interface.
 */
#include "playback/presenters/vmr7allocatorpresenter.h"

#include <cstdlib>

#include "classlib/app.h"
#include "classlib/wnd.h"

namespace DSObjects {

namespace {

// {99D54F63-1A69-41AE-AA4D-C976EB3F0713}
const CLSID CLSID_AllocPresenter = {0x99d54f63, 0x1a69, 0x41ae, {0xaa, 0x4d, 0xc9, 0x76, 0xeb, 0x3f, 0x07, 0x13}};
const UINT kVideoSizeChangedMessage = 0x8002;

}  // namespace

CVMR7AllocatorPresenter::CVMR7AllocatorPresenter(HWND hWnd, const CPlayerSettings& settings, HRESULT& hr)
    : CDX7AllocatorPresenter(hWnd, settings, hr) {
  if (FAILED(hr)) return;
  if (FAILED(::CoCreateInstance(CLSID_AllocPresenter, nullptr, CLSCTX_ALL, IID_IVMRSurfaceAllocator,
                                reinterpret_cast<void**>(&m_pSA))))
    hr = E_FAIL;
}

STDMETHODIMP CVMR7AllocatorPresenter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IVMRSurfaceAllocator) return GetInterface(static_cast<IVMRSurfaceAllocator*>(this), ppv);
  if (riid == IID_IVMRImagePresenter) return GetInterface(static_cast<IVMRImagePresenter*>(this), ppv);
  if (riid == IID_IVMRWindowlessControl) return GetInterface(static_cast<IVMRWindowlessControl*>(this), ppv);
  return CDX7AllocatorPresenter::NonDelegatingQueryInterface(riid, ppv);
}

HMONITOR CVMR7AllocatorPresenter::WindowMonitor() const {
  return ::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST);
}

STDMETHODIMP CVMR7AllocatorPresenter::CreateVideoRenderer(IUnknown** ppRenderer) {
  if (!ppRenderer) return E_POINTER;
  *ppRenderer = nullptr;
  CComPtr<IBaseFilter> pBF;
  if (FAILED(::CoCreateInstance(CLSID_VideoMixingRenderer, nullptr, CLSCTX_ALL, IID_IBaseFilter,
                                reinterpret_cast<void**>(&pBF))))
    return E_FAIL;
  CComQIPtr<IVMRFilterConfig, &IID_IVMRFilterConfig> pConfig(pBF);
  // The mode is set first, because the filter takes a custom allocator-presenter only in
  // renderless mode. The smart pointer releases the filter on each failure; on success Detach
  // passes its reference to the caller.
  if (!pConfig || FAILED(pConfig->SetRenderingMode(VMRMode_Renderless))) return E_FAIL;
  CComQIPtr<IVMRSurfaceAllocatorNotify, &IID_IVMRSurfaceAllocatorNotify> pNotify(pBF);
  if (!pNotify || FAILED(pNotify->AdviseSurfaceAllocator(kUserId, static_cast<IVMRSurfaceAllocator*>(this))) ||
      FAILED(AdviseNotify(pNotify)))
    return E_FAIL;
  *ppRenderer = pBF.Detach();
  return S_OK;
}

STDMETHODIMP CVMR7AllocatorPresenter::AllocateSurface(DWORD_PTR dwUserID, VMRALLOCATIONINFO* lpAllocInfo,
                                                      DWORD* lpdwActualBuffers, LPDIRECTDRAWSURFACE7* lplpSurface) {
  if (!lpAllocInfo || !lpdwActualBuffers || !lplpSurface) return E_POINTER;
  // Formats below 16 bits per pixel are refused before the inner allocator is asked for anything.
  if (!m_pIVMRSurfAllocNotify || !lpAllocInfo->lpHdr || lpAllocInfo->lpHdr->biBitCount < 16) return E_FAIL;
  HRESULT hr = m_pSA->AllocateSurface(dwUserID, lpAllocInfo, lpdwActualBuffers, lplpSurface);
  if (FAILED(hr)) return hr;
  CAutoLock lock(&m_csLock);
  FillRect(m_pBackBuffer, nullptr, 0);
  // A bitmap header can carry a negative height for top-down rows: 720 by -480 is stored as
  // 720x480. An aspect ratio with a zero or negative part falls back to this size.
  m_NativeVideoSize = SIZE{std::abs(lpAllocInfo->lpHdr->biWidth), std::abs(lpAllocInfo->lpHdr->biHeight)};
  m_AspectRatio = lpAllocInfo->szAspectRatio.cx > 0 && lpAllocInfo->szAspectRatio.cy > 0 ? lpAllocInfo->szAspectRatio
                                                                                         : m_NativeVideoSize;
  return hr;
}

STDMETHODIMP CVMR7AllocatorPresenter::FreeSurface(DWORD_PTR) {
  DeleteSurfaces();
  // Passes kUserId, the identifier given to AdviseSurfaceAllocator, whatever identifier the caller
  // sends.
  return m_pSA->FreeSurface(kUserId);
}

STDMETHODIMP CVMR7AllocatorPresenter::PrepareSurface(DWORD_PTR, LPDIRECTDRAWSURFACE7 lpSurface, DWORD) {
  return lpSurface ? S_OK : E_POINTER;
}

STDMETHODIMP CVMR7AllocatorPresenter::AdviseNotify(IVMRSurfaceAllocatorNotify* lpIVMRSurfAllocNotify) {
  CAutoLock lock(&m_csLock);
  m_pIVMRSurfAllocNotify = lpIVMRSurfAllocNotify;
  // The renderer gets its device and monitor before the inner allocator learns of the renderer. A
  // null pointer skips this step but is still passed on to m_pSA.
  if (m_pIVMRSurfAllocNotify && FAILED(m_pIVMRSurfAllocNotify->SetDDrawDevice(m_pDD, WindowMonitor()))) return E_FAIL;
  return m_pSA->AdviseNotify(lpIVMRSurfAllocNotify);
}

STDMETHODIMP CVMR7AllocatorPresenter::StartPresenting(DWORD_PTR) {
  return m_pD3DDev ? S_OK : E_FAIL;
}

STDMETHODIMP CVMR7AllocatorPresenter::PresentImage(DWORD_PTR, VMRPRESENTATIONINFO* lpPresInfo) {
  if (!lpPresInfo || !lpPresInfo->lpSurf) return E_POINTER;
  {
    CAutoLock lock(&m_csLock);
    m_pVideoSurface = lpPresInfo->lpSurf;
    // Times count units of 100 ns: a frame of 400000 gives 25 frames per second. A zero or
    // negative length keeps the last rate and so also avoids a division by zero.
    const REFERENCE_TIME rtFrame = lpPresInfo->rtEnd - lpPresInfo->rtStart;
    if (rtFrame > 0) {
      m_fps = 10000000.0 / rtFrame;
      if (m_pSubPicQueue) m_pSubPicQueue->SetFPS(m_fps);
    }
    SIZE before = QueryVideoSize(true);
    SIZE ar = lpPresInfo->szAspectRatio;
    if (ar.cx > 0 && ar.cy > 0) {
      SIZE old = m_AspectRatio;
      // The new ratio is set on trial: if the size from QueryVideoSize changes, it stays and the
      // main window is told; if not, the old ratio is put back.
      m_AspectRatio = ar;
      SIZE after = QueryVideoSize(true);
      if (after.cx != before.cx || after.cy != before.cy) {
        CWnd* pMainWnd = AfxGetMainWnd();
        // Posted, not sent: a send would wait for the window's thread while m_csLock is held here.
        if (pMainWnd && pMainWnd->GetSafeHwnd()) ::PostMessageA(pMainWnd->GetSafeHwnd(), kVideoSizeChangedMessage, 0, 0);
      } else {
        m_AspectRatio = old;
      }
    }
  }
  PaintFrame(true);
  return S_OK;
}

STDMETHODIMP CVMR7AllocatorPresenter::GetNativeVideoSize(LONG* lpWidth, LONG* lpHeight, LONG* lpARWidth,
                                                         LONG* lpARHeight) {
  if (lpWidth) *lpWidth = m_NativeVideoSize.cx;
  if (lpHeight) *lpHeight = m_NativeVideoSize.cy;
  if (lpARWidth) *lpARWidth = m_AspectRatio.cx;
  if (lpARHeight) *lpARHeight = m_AspectRatio.cy;
  return S_OK;
}

STDMETHODIMP CVMR7AllocatorPresenter::GetVideoPosition(LPRECT lpSRCRect, LPRECT lpDSTRect) {
  if (lpSRCRect) *lpSRCRect = RECT{0, 0, m_NativeVideoSize.cx, m_NativeVideoSize.cy};
  if (lpDSTRect) *lpDSTRect = m_VideoRect;
  return S_OK;
}

STDMETHODIMP CVMR7AllocatorPresenter::GetAspectRatioMode(DWORD* lpAspectRatioMode) {
  if (!lpAspectRatioMode) return E_POINTER;
  *lpAspectRatioMode = m_settings.VideoZoomMode == 3 ? AM_ARMODE_STRETCHED : AM_ARMODE_LETTER_BOX;
  return S_OK;
}

STDMETHODIMP CVMR7AllocatorPresenter::GetBorderColor(COLORREF* lpClr) {
  if (!lpClr) return E_POINTER;
  *lpClr = 0;
  return S_OK;
}

bool CVMR7AllocatorPresenter::ResetDevice() {
  // The base class goes first, so that the renderer is given m_pDD as it stands after the reset.
  // When the reset fails, the renderer is told nothing.
  if (!CDX7AllocatorPresenter::ResetDevice()) return false;
  if (m_pIVMRSurfAllocNotify) m_pIVMRSurfAllocNotify->ChangeDDrawDevice(m_pDD, WindowMonitor());
  return true;
}

}  // namespace DSObjects
