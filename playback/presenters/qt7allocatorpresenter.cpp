/*
 * Copies bitmaps into the RGB video surface and paints them. AnnounceFormat must come first, since
 * it creates the surface at the bitmap's size and CopyBitmap accepts no other size. A bitmap that
 * cannot be copied is replaced by a notice on the same surface.
 */
#include "playback/presenters/qt7allocatorpresenter.h"

#include <cstdlib>

#include "playback/presenters/presenternotice.h"
#include "playback/presenters/rgbrows.h"

const IID IID_IQTVideoSurface = {0xd9e4e5b8, 0x1e0f, 0x4c47, {0x9a, 0x5b, 0x7f, 0x0c, 0x3a, 0x2e, 0x6b, 0x41}};

namespace DSObjects {

CQT7AllocatorPresenter::CQT7AllocatorPresenter(HWND hWnd, const CPlayerSettings& settings, HRESULT& hr)
    : CDX7AllocatorPresenter(hWnd, settings, hr) {}

STDMETHODIMP CQT7AllocatorPresenter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IQTVideoSurface) return GetInterface(static_cast<IQTVideoSurface*>(this), ppv);
  return CDX7AllocatorPresenter::NonDelegatingQueryInterface(riid, ppv);
}

// The base class drops the video surface, so it is created again at the remembered size; it stays
// black until the next DrawFrame.
bool CQT7AllocatorPresenter::ResetDevice() {
  if (!CDX7AllocatorPresenter::ResetDevice()) return false;
  return SUCCEEDED(CreateRGBVideoSurface(m_NativeVideoSize.cx, m_NativeVideoSize.cy));
}

STDMETHODIMP CQT7AllocatorPresenter::AnnounceFormat(const BITMAP& bm) {
  return CreateRGBVideoSurface(bm.bmWidth, std::abs(bm.bmHeight));
}

// All checks on format, size and row length come before the lock, so a false return from them
// leaves nothing to unlock.
bool CQT7AllocatorPresenter::CopyBitmap(const BITMAP& bm) {
  DDSURFACEDESC2 ddsd = {};
  ddsd.dwSize = sizeof(ddsd);
  if (!m_pVideoSurface || FAILED(m_pVideoSurface->GetSurfaceDesc(&ddsd))) return false;
  const int w = bm.bmWidth, h = std::abs(bm.bmHeight), bpp = bm.bmBitsPixel;
  if (!bm.bmBits || (bpp != 16 && bpp != 24 && bpp != 32)) return false;
  if (w != static_cast<int>(ddsd.dwWidth) || h != static_cast<int>(ddsd.dwHeight)) return false;
  if (bm.bmWidthBytes < w * (bpp / 8)) return false;  // rows must hold their pixels
  const int dstBpp = ddsd.ddpfPixelFormat.dwRGBBitCount;
  if (!CanCopyRgbRows(bpp, dstBpp)) return false;
  DDSURFACEDESC2 locked = {};
  locked.dwSize = sizeof(locked);
  if (FAILED(m_pVideoSurface->Lock(nullptr, &locked, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr))) return false;
  const BYTE* pFirst = static_cast<const BYTE*>(bm.bmBits);
  int pitch = bm.bmWidthBytes;
  if (bm.bmHeight < 0) {  // bottom-up
    // Starts at the last stored row and steps backwards: with 480 rows of 1280 bytes, the first
    // row read is at 479 * 1280 = 613120.
    pFirst += static_cast<LONGLONG>(h - 1) * pitch;
    pitch = -pitch;
  }
  bool fCopied = CopyRgbRows(pFirst, pitch, bpp, static_cast<BYTE*>(locked.lpSurface), locked.lPitch, dstBpp, w, h);
  m_pVideoSurface->Unlock(nullptr);
  return fCopied;
}

// Returns S_OK even when the notice was drawn, so the caller does not learn of a refused bitmap.
STDMETHODIMP CQT7AllocatorPresenter::DrawFrame(const BITMAP& bm) {
  CAutoLock lock(&m_csLock);
  if (!CopyBitmap(bm) && m_pVideoSurface) {
    DDSURFACEDESC2 ddsd = {};
    ddsd.dwSize = sizeof(ddsd);
    if (SUCCEEDED(m_pVideoSurface->GetSurfaceDesc(&ddsd)))
      DrawUnsupportedNotice(m_pVideoSurface, RECT{0, 0, static_cast<LONG>(ddsd.dwWidth), static_cast<LONG>(ddsd.dwHeight)},
                            "Sorry, this color format is not supported");
  }
  PaintFrame(true);
  return S_OK;
}

}  // namespace DSObjects
