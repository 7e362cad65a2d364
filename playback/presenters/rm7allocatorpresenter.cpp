/*
 * Draws frames handed to Blt, in RGB, I420, YV12 or YUY2, onto the RGB video surface and paints
 * them. RGB rows are copied directly at equal size. The other formats are first written to the top
 * left of a YUY2 surface, and a DirectDraw blit then converts and stretches them. AllocSurfaces
 * makes both surfaces, and the YUY2 one may be missing, in which case only RGB frames can be
 * shown. Whatever cannot be drawn is replaced by a notice.
 */
#include "playback/presenters/rm7allocatorpresenter.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "playback/presenters/presenternotice.h"
#include "playback/presenters/rgbrows.h"

const IID IID_IRMAVideoSurface = {0x00002200, 0x0901, 0x11d1, {0x8b, 0x06, 0x00, 0xa0, 0x24, 0x40, 0x6d, 0x59}};

namespace DSObjects {

namespace {

const DWORD kYuy2Black = 0x80108010;
const ULONG kFourCCI420 = MAKEFOURCC('I', '4', '2', '0');
const ULONG kFourCCYV12 = MAKEFOURCC('Y', 'V', '1', '2');
const ULONG kFourCCYUY2 = MAKEFOURCC('Y', 'U', 'Y', '2');

int Width(const RECT& rc) { return rc.right - rc.left; }
int Height(const RECT& rc) { return rc.bottom - rc.top; }
RECT ToRect(const PNxRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

// Empty rectangles pass this test, so Blt checks for an empty source separately.
bool Inside(const RECT& rc, int w, int h) {
  return rc.left >= 0 && rc.top >= 0 && rc.left <= rc.right && rc.top <= rc.bottom && rc.right <= w && rc.bottom <= h;
}

// The frame's bytes as the header describes them; biSizeImage, when given, must hold them.
bool HeaderCoversImage(const RMABitmapInfoHeader& bih, LONGLONG bytes) {
  return bytes > 0 && (bih.biSizeImage == 0 || bih.biSizeImage >= bytes);
}

// A surface locked for a scope: bits and pitch while locked.
class CSurfaceLock {
public:
  // Holds a plain pointer without a reference, so the surface must outlive the lock. With a
  // rectangle given, Bits() points at that rectangle's top left pixel, not at the surface's.
  CSurfaceLock(IDirectDrawSurface7* pSurface, RECT* pRect) : m_pSurface(pSurface) {
    m_ddsd.dwSize = sizeof(m_ddsd);
    m_locked = SUCCEEDED(pSurface->Lock(pRect, &m_ddsd, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr));
  }
  ~CSurfaceLock() {
    // Unlocks only what was locked, so a failed lock may simply go out of scope.
    if (m_locked) m_pSurface->Unlock(nullptr);
  }
  CSurfaceLock(const CSurfaceLock&) = delete;
  CSurfaceLock& operator=(const CSurfaceLock&) = delete;
  bool Locked() const { return m_locked; }
  BYTE* Bits() const { return static_cast<BYTE*>(m_ddsd.lpSurface); }
  int Pitch() const { return m_ddsd.lPitch; }

private:
  IDirectDrawSurface7* m_pSurface;
  DDSURFACEDESC2 m_ddsd = {};
  bool m_locked = false;
};

}  // namespace

CRM7AllocatorPresenter::CRM7AllocatorPresenter(HWND hWnd, const CPlayerSettings& settings, HRESULT& hr)
    : CDX7AllocatorPresenter(hWnd, settings, hr) {}

STDMETHODIMP CRM7AllocatorPresenter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IRMAVideoSurface) return GetInterface(static_cast<IRMAVideoSurface*>(this), ppv);
  return CDX7AllocatorPresenter::NonDelegatingQueryInterface(riid, ppv);
}

// Both surfaces go under one hold of the lock; the base class enters it again on the same thread.
void CRM7AllocatorPresenter::DeleteSurfaces() {
  CAutoLock lock(&m_csLock);
  m_pVideoSurfaceYUY2.Release();
  CDX7AllocatorPresenter::DeleteSurfaces();
}

// The base class has released both surfaces by now, through the DeleteSurfaces override, but the
// native size is still known.
bool CRM7AllocatorPresenter::ResetDevice() {
  if (!CDX7AllocatorPresenter::ResetDevice()) return false;
  return SUCCEEDED(AllocSurfaces(m_NativeVideoSize.cx, m_NativeVideoSize.cy));
}

// Only the RGB surface is essential. S_OK may come back with m_pVideoSurfaceYUY2 null, so the YUV
// paths must test that pointer.
HRESULT CRM7AllocatorPresenter::AllocSurfaces(int w, int h) {
  CAutoLock lock(&m_csLock);
  HRESULT hr = CreateRGBVideoSurface(w, h);
  if (FAILED(hr)) return hr;
  DDSURFACEDESC2 ddsd = VideoSurfaceDesc(w, h);
  ddsd.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
  ddsd.ddpfPixelFormat.dwFourCC = kFourCCYUY2;
  if (FAILED(m_pDD->CreateSurface(&ddsd, &m_pVideoSurfaceYUY2, nullptr))) return S_OK;
  // Without hardware colour conversion the planar frames have no way to the video surface.
  if (FAILED(m_pVideoSurface->Blt(nullptr, m_pVideoSurfaceYUY2, nullptr, DDBLT_WAIT, nullptr))) {
    m_pVideoSurfaceYUY2.Release();
  } else {
    FillRect(m_pVideoSurfaceYUY2, nullptr, kYuy2Black);  // Wine refuses to fill YUY2: keep the surface
  }
  FillRect(m_pVideoSurface, nullptr, 0);  // the trial blit left whatever the YUY2 surface held
  return S_OK;
}

STDMETHODIMP CRM7AllocatorPresenter::GetPreferredFormat(RMA_COMPRESSION_TYPE& ulType) {
  ulType = kFourCCI420;
  return S_OK;
}

STDMETHODIMP CRM7AllocatorPresenter::BeginOptimizedBlt(RMABitmapInfoHeader* pBitmapInfo) {
  if (!pBitmapInfo) return E_POINTER;
  // The result is not passed on; if no surface could be made, Blt finds none and returns E_FAIL.
  AllocSurfaces(pBitmapInfo->biWidth, std::abs(pBitmapInfo->biHeight));
  return E_NOTIMPL;  // so that the engine keeps calling Blt
}

// Relies on the checks in Blt: both rectangles lie in their buffers and have the same size, as
// rows are copied without scaling.
bool CRM7AllocatorPresenter::CopyRgbFrame(const BYTE* pImage, const RMABitmapInfoHeader& bih, const RECT& src,
                                          const RECT& dst) {
  const int w = bih.biWidth, h = std::abs(bih.biHeight), bpp = bih.biBitCount;
  const int stride = BitmapStride(w, bpp);
  if (!HeaderCoversImage(bih, static_cast<LONGLONG>(stride) * h)) return false;
  DDSURFACEDESC2 ddsd = {};
  ddsd.dwSize = sizeof(ddsd);
  if (FAILED(m_pVideoSurface->GetSurfaceDesc(&ddsd))) return false;
  const int dstBpp = ddsd.ddpfPixelFormat.dwRGBBitCount;
  if (!CanCopyRgbRows(bpp, dstBpp)) return false;
  RECT lockRect = dst;
  CSurfaceLock lock(m_pVideoSurface, &lockRect);
  if (!lock.Locked()) return false;
  // Only BI_RGB with a positive height is stored bottom-up; bit-field frames and negative heights
  // are read from the top down.
  const bool bottomUp = bih.biCompression == BI_RGB && bih.biHeight > 0;
  // In a bottom-up frame of 240 rows, source row 10 is stored as row 240 - 1 - 10 = 229, and the
  // negative stride then walks towards the start of the buffer.
  const int firstRow = bottomUp ? h - 1 - src.top : src.top;
  const BYTE* pFirst = pImage + static_cast<LONGLONG>(firstRow) * stride + src.left * (bpp / 8);
  return CopyRgbRows(pFirst, bottomUp ? -stride : stride, bpp, lock.Bits(), lock.Pitch(), dstBpp, Width(src),
                     Height(src));
}

// One blit does both the conversion from YUY2 to RGB and the scaling from src to dst. The
// rectangles are copied because Blt takes non-const pointers.
bool CRM7AllocatorPresenter::StretchYuy2(const RECT& src, const RECT& dst) {
  RECT s = src, d = dst;
  return SUCCEEDED(m_pVideoSurface->Blt(&d, m_pVideoSurfaceYUY2, &s, DDBLT_WAIT, nullptr));
}

bool CRM7AllocatorPresenter::ConvertPlanarFrame(const BYTE* pImage, const RMABitmapInfoHeader& bih, const RECT& src,
                                                const RECT& dst) {
  const int w = bih.biWidth, h = std::abs(bih.biHeight);
  const int cw = w / 2, ch = h / 2;
  // A full luma plane and two quarter-size chroma planes: for 320x240 that is 76800 + 2 * 19200 =
  // 115200 bytes.
  if (!HeaderCoversImage(bih, static_cast<LONGLONG>(w) * h + 2LL * cw * ch)) return false;
  const BYTE* pY = pImage;
  const BYTE* pU = pY + static_cast<LONGLONG>(w) * h;
  const BYTE* pV = pU + static_cast<LONGLONG>(cw) * ch;
  // YV12 stores the V plane before the U plane, I420 the other way round.
  if (bih.biCompression == kFourCCYV12) std::swap(pU, pV);
  // Clearing the lowest bit rounds down to even, so 321 becomes 320 and a source one pixel wide or
  // high is refused.
  const int sw = Width(src) & ~1, sh = Height(src) & ~1;  // whole pixel and chroma pairs
  if (sw <= 0 || sh <= 0) return false;
  RECT staging = {0, 0, sw, sh};
  {
    // The inner scope ends the lock before StretchYuy2, as a surface cannot be blitted from while
    // it is locked.
    CSurfaceLock lock(m_pVideoSurfaceYUY2, &staging);
    if (!lock.Locked()) return false;
    // The chroma planes are offset with the luma plane, at half the resolution.
    pY += static_cast<LONGLONG>(src.top) * w + src.left;
    // For src at (20, 10) in a 320-wide frame, luma starts at 10 * 320 + 20 = 3220 and chroma at 5
    // * 160 + 10 = 810.
    pU += static_cast<LONGLONG>(src.top / 2) * cw + src.left / 2;
    pV += static_cast<LONGLONG>(src.top / 2) * cw + src.left / 2;
    const int chromaRows = (sh / 2);
    for (int row = 0; row < chromaRows; ++row) {
      const BYTE* pUNext = row + 1 < chromaRows ? pU + cw : pU;  // the last two lines repeat the row
      const BYTE* pVNext = row + 1 < chromaRows ? pV + cw : pV;
      for (int line = 0; line < 2; ++line) {
        BYTE* pOut = lock.Bits() + static_cast<LONGLONG>(2 * row + line) * lock.Pitch();
        const BYTE* pLuma = pY + static_cast<LONGLONG>(2 * row + line) * w;
        for (int x = 0; x < sw / 2; ++x) {
          // Each chroma row serves two output lines: the first uses it unchanged, the second takes
          // the rounded mean with the next row, so 100 and 103 give 102.
          BYTE u = line == 0 ? pU[x] : static_cast<BYTE>((pU[x] + pUNext[x] + 1) / 2);
          BYTE v = line == 0 ? pV[x] : static_cast<BYTE>((pV[x] + pVNext[x] + 1) / 2);
          // YUY2 packs two pixels into four bytes, Y U Y V, with one chroma pair shared by both.
          pOut[4 * x + 0] = pLuma[2 * x];
          pOut[4 * x + 1] = u;
          pOut[4 * x + 2] = pLuma[2 * x + 1];
          pOut[4 * x + 3] = v;
        }
      }
      pU += cw;
      pV += cw;
    }
  }
  return StretchYuy2(staging, dst);
}

bool CRM7AllocatorPresenter::CopyYuy2Frame(const BYTE* pImage, const RMABitmapInfoHeader& bih, const RECT& src,
                                           const RECT& dst) {
  const int w = bih.biWidth, h = std::abs(bih.biHeight);
  // Rows are padded to whole 32-bit words: 321 pixels take 642 bytes and a stride of 644.
  const int stride = BitmapStride(w, 16);
  if (!HeaderCoversImage(bih, static_cast<LONGLONG>(stride) * h)) return false;
  // Only the width must be even, since YUY2 shares chroma between neighbours in a row and not
  // between rows.
  const int sw = Width(src) & ~1, sh = Height(src);
  if (sw <= 0 || sh <= 0) return false;
  RECT staging = {0, 0, sw, sh};
  {
    CSurfaceLock lock(m_pVideoSurfaceYUY2, &staging);
    if (!lock.Locked()) return false;
    // An odd left edge moves back one pixel to the start of its pair, as left = 5 gives 4 and a
    // byte offset of 8; otherwise U and V would change places.
    const BYTE* pFirst = pImage + static_cast<LONGLONG>(src.top) * stride + (src.left & ~1) * 2;
    for (int y = 0; y < sh; ++y) memcpy(lock.Bits() + static_cast<LONGLONG>(y) * lock.Pitch(), pFirst + static_cast<LONGLONG>(y) * stride, sw * 2);
  }
  return StretchYuy2(staging, dst);
}

// Fails only for null pointers or a missing video surface. A frame that cannot be drawn still
// gives S_OK, with the notice painted in its place.
STDMETHODIMP CRM7AllocatorPresenter::Blt(UCHAR* pImageData, RMABitmapInfoHeader* pBitmapInfo, PNxRect& rDestRect,
                                         PNxRect& rSrcRect) {
  if (!pImageData || !pBitmapInfo) return E_POINTER;
  CAutoLock lock(&m_csLock);
  DDSURFACEDESC2 ddsd = {};
  ddsd.dwSize = sizeof(ddsd);
  if (!m_pVideoSurface || FAILED(m_pVideoSurface->GetSurfaceDesc(&ddsd))) return E_FAIL;
  const RMABitmapInfoHeader& bih = *pBitmapInfo;
  const RECT src = ToRect(rSrcRect), dst = ToRect(rDestRect);
  const ULONG compression = bih.biCompression;
  const bool fRGB = compression == BI_RGB || compression == BI_BITFIELDS;
  // RGB frames have no staging surface to stretch from, so they need equal sizes.
  const bool fSameSize = Width(src) == Width(dst) && Height(src) == Height(dst);
  // Both rectangles must lie in their buffers: the frame's header and the video surface.
  const bool fInside = bih.biWidth > 0 && Inside(src, bih.biWidth, std::abs(bih.biHeight)) &&
                       Inside(dst, static_cast<int>(ddsd.dwWidth), static_cast<int>(ddsd.dwHeight));
  const bool fPlanar = compression == kFourCCI420 || compression == kFourCCYV12;
  // The staging copy has the source's size, and the YUY2 surface that of the video surface. As dst
  // lies inside the latter, a source no larger than dst is sure to fit.
  const bool fCovers = Width(dst) >= Width(src) && Height(dst) >= Height(src);
  bool fDrawn = false;
  if (fInside && !::IsRectEmpty(&src) && (!fRGB || fSameSize)) {
    if (fRGB && (bih.biBitCount == 16 || bih.biBitCount == 24 || bih.biBitCount == 32))
      fDrawn = CopyRgbFrame(pImageData, bih, src, dst);
    else if (fPlanar && m_pVideoSurfaceYUY2 && fCovers)
      fDrawn = ConvertPlanarFrame(pImageData, bih, src, dst);
    else if (compression == kFourCCYUY2 && m_pVideoSurfaceYUY2 && fCovers)
      fDrawn = CopyYuy2Frame(pImageData, bih, src, dst);
  }
  if (!fDrawn) {
    // A destination outside the surface cannot be filled, so the notice then takes the whole
    // surface.
    RECT notice = dst;
    if (!Inside(notice, static_cast<int>(ddsd.dwWidth), static_cast<int>(ddsd.dwHeight)))
      notice = RECT{0, 0, static_cast<LONG>(ddsd.dwWidth), static_cast<LONG>(ddsd.dwHeight)};
    DrawUnsupportedNotice(m_pVideoSurface, notice, "Sorry, this color format or source/destination rectangle is not supported");
  }
  PaintFrame(true);
  return S_OK;
}

}  // namespace DSObjects
