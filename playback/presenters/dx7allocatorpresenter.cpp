/*
 * Sets up DirectDraw 7 and Direct3D 7 for a window and shows frames in it. The constructor makes
 * the DirectDraw object; CreateDevice then builds the primary surface, the back buffer, the 3D
 * device that renders into it and the sub-picture queue. PaintFrame composes borders, video and
 * sub-picture at the top left of the back buffer, then blits that part to the screen. When the
 * primary surface is lost, ResetDevice drops the video surface and rebuilds the rest for the
 * current display mode. Deleting, creating and painting the video surface happen under m_csLock.
 */
#include "playback/presenters/dx7allocatorpresenter.h"

#include <new>

#include "classlib/app.h"
#include "classlib/wnd.h"
#include "playback/presenters/d3d7subpicture.h"
#include "playback/presenters/subpicturequeue.h"

namespace DSObjects {

namespace {

const HRESULT kInvalidMode = static_cast<HRESULT>(0x88760078);  // DDERR_INVALIDMODE

RECT MakeRect(int l, int t, int r, int b) { return RECT{l, t, r, b}; }

HRESULT MakeClipper(IDirectDraw7* pDD, CComPtr<IDirectDrawClipper>& pClipper) {
  return pDD->CreateClipper(0, &pClipper, nullptr);
}

// NULL is a valid result here: SetCooperativeLevel accepts a null window together with
// DDSCL_NORMAL.
HWND MainWindowOfThisThread() {
  CWnd* pMainWnd = AfxGetMainWnd();
  return pMainWnd ? pMainWnd->GetSafeHwnd() : NULL;
}

// DirectDraw, and Direct3D and OpenGL with it, loads when the first presenter needs it and not
// with the program, which then holds none of them until it shows a video. Once loaded it stays,
// as an import would: a presenter's sub-pictures may outlive the presenter's own members.
HRESULT CreateDirectDraw7(IDirectDraw7** ppDD) {
  using DirectDrawCreateExFunction = HRESULT(WINAPI*)(GUID*, LPVOID*, REFIID, IUnknown*);
  // The static makes the load run once; if it fails, the NULL handle is kept and later calls fail
  // without trying again.
  static const HMODULE hDDraw = ::LoadLibraryA("ddraw.dll");
  const auto pfnCreate = reinterpret_cast<DirectDrawCreateExFunction>(
      reinterpret_cast<void (*)()>(hDDraw ? ::GetProcAddress(hDDraw, "DirectDrawCreateEx") : NULL));
  // A DLL that did not load and an export that was not found both end here with the same error
  // code.
  if (pfnCreate == nullptr) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  return pfnCreate(nullptr, reinterpret_cast<void**>(ppDD), IID_IDirectDraw7, nullptr);
}

}  // namespace

// Success or failure is reported only through hr. Each early return leaves the later members null,
// which is why PaintFrame tests its surfaces before it uses them.
CDX7AllocatorPresenter::CDX7AllocatorPresenter(HWND hWnd, const CPlayerSettings& settings, HRESULT& hr)
    : ISubPicAllocatorPresenterImpl(hWnd, settings) {
  hr = CreateDirectDraw7(&m_pDD);
  if (FAILED(hr)) return;
  hr = m_pDD->SetCooperativeLevel(MainWindowOfThisThread(), DDSCL_NORMAL);
  if (FAILED(hr)) return;
  if (FAILED(m_pDD->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&m_pD3D)))) {
    hr = E_NOINTERFACE;
    return;
  }
  ::GetWindowRect(m_hWnd, &m_WindowRect);
  // A virtual call in a constructor runs this class's own version, so an override of CreateDevice
  // in a derived class would not take part here.
  hr = CreateDevice();
}

SIZE CDX7AllocatorPresenter::SubpicTextureSize(int setting, SIZE display) {
  switch (setting) {
    case 1: return SIZE{1024, 768};
    case 2: return SIZE{800, 600};
    case 3: return SIZE{640, 480};
    case 4: return SIZE{512, 384};
    case 5: return SIZE{384, 288};
    default: return display;
  }
}

HRESULT CDX7AllocatorPresenter::CreatePrimary() {
  DDSURFACEDESC2 ddsd = {};
  ddsd.dwSize = sizeof(ddsd);
  // Only the caps are given because a primary surface takes its size and pixel format from the
  // display mode.
  ddsd.dwFlags = DDSD_CAPS;
  ddsd.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  HRESULT hr = m_pDD->CreateSurface(&ddsd, &m_pPrimary, nullptr);
  if (FAILED(hr)) return hr;
  CComPtr<IDirectDrawClipper> pClipper;
  if (FAILED(hr = MakeClipper(m_pDD, pClipper))) return hr;
  // Wine draws nothing through a clipper bound to a child window, but does through one bound to
  // its top-level window; the blit's destination still is the window's own screen rectangle.
  HWND hClipWnd = m_hWnd ? ::GetAncestor(m_hWnd, GA_ROOT) : NULL;
  // If no top-level ancestor is found, the clipper falls back to the window itself.
  if (FAILED(hr = pClipper->SetHWnd(0, hClipWnd ? hClipWnd : m_hWnd))) return hr;
  // The surface takes its own reference to the clipper, so the local pointer may go out of scope.
  return m_pPrimary->SetClipper(pClipper);
}

// Needs m_ScreenWidth and m_ScreenHeight to be set already. The 3DDEVICE cap is what lets
// CreateDevice use this surface as its render target.
HRESULT CDX7AllocatorPresenter::CreateBackBuffer() {
  DDSURFACEDESC2 ddsd = {};
  ddsd.dwSize = sizeof(ddsd);
  ddsd.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  ddsd.dwWidth = m_ScreenWidth;
  ddsd.dwHeight = m_ScreenHeight;
  ddsd.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY | DDSCAPS_3DDEVICE;
  HRESULT hr = m_pDD->CreateSurface(&ddsd, &m_pBackBuffer, nullptr);
  if (FAILED(hr)) return hr;
  CComPtr<IDirectDrawClipper> pClipper;
  if (FAILED(hr = MakeClipper(m_pDD, pClipper))) return hr;
  // Lays out a region header with exactly one rectangle behind it, which is the memory layout of
  // RGNDATA that SetClipList reads.
  struct {
    RGNDATAHEADER header;
    RECT rect;
  } clipList = {};
  clipList.header.dwSize = sizeof(RGNDATAHEADER);
  clipList.header.iType = RDH_RECTANGLES;
  clipList.header.nCount = 1;
  clipList.header.nRgnSize = sizeof(RECT);
  clipList.header.rcBound = clipList.rect = MakeRect(0, 0, m_ScreenWidth, m_ScreenHeight);
  // With this clip list, a blit that reaches past the edge of the back buffer is cut to it;
  // without a clipper DirectDraw rejects such a rectangle.
  if (FAILED(hr = pClipper->SetClipList(reinterpret_cast<RGNDATA*>(&clipList), 0))) return hr;
  return m_pBackBuffer->SetClipper(pClipper);
}

HRESULT CDX7AllocatorPresenter::CreateSubPictureQueue() {
  SIZE texture = SubpicTextureSize(m_settings.SubpicTextureSize, SIZE{m_ScreenWidth, m_ScreenHeight});
  m_pAllocator = new (std::nothrow) CD3D7SubPictureAllocator(m_pD3DDev, texture);
  if (!m_pAllocator) return E_FAIL;
  HRESULT hr = S_OK;
  // A queue size below 1 picks the queue without read-ahead; from 1 up, the number is handed to
  // the read-ahead queue as its size.
  if (m_settings.SubpicQueueSize < 1)
    m_pSubPicQueue = new (std::nothrow) CDirectSubPictureQueue(m_pAllocator, &hr);
  else
    m_pSubPicQueue = new (std::nothrow) CRenderAheadSubPictureQueue(m_pAllocator, m_settings.SubpicQueueSize, &hr);
  if (!m_pSubPicQueue || FAILED(hr)) return E_FAIL;
  return S_OK;
}

// Can run again on a live object. The old objects are released first because the creation calls
// below write straight into the same smart pointers.
HRESULT CDX7AllocatorPresenter::CreateDevice() {
  m_pD3DDev.Release();
  m_pAllocator.Release();
  m_pSubPicQueue.Release();
  m_pPrimary.Release();
  m_pBackBuffer.Release();

  DDSURFACEDESC2 ddsd = {};
  ddsd.dwSize = sizeof(ddsd);
  // Palette modes of 8 bits or fewer are refused, as CreateRGBVideoSurface has pixel formats for
  // 16, 24 and 32 bits only.
  if (FAILED(m_pDD->GetDisplayMode(&ddsd)) || ddsd.ddpfPixelFormat.dwRGBBitCount <= 8) return kInvalidMode;
  // The size must be stored before the calls below: the back buffer takes it, and so does the
  // sub-picture texture when no fixed size is set.
  m_ScreenWidth = ddsd.dwWidth;
  m_ScreenHeight = ddsd.dwHeight;

  HRESULT hr;
  if (FAILED(hr = CreatePrimary())) return hr;
  if (FAILED(hr = CreateBackBuffer())) return hr;
  // Only the hardware device is tried; without one the whole setup fails.
  if (FAILED(hr = m_pD3D->CreateDevice(IID_IDirect3DHALDevice, m_pBackBuffer, &m_pD3DDev))) return hr;
  return CreateSubPictureQueue();
}

void CDX7AllocatorPresenter::DeleteSurfaces() {
  CAutoLock lock(&m_csLock);
  m_pVideoSurface.Release();
}

// Leaves no video surface behind. m_NativeVideoSize survives, so a derived class can call this
// first and then create its surface again at the old size.
bool CDX7AllocatorPresenter::ResetDevice() {
  DeleteSurfaces();
  return SUCCEEDED(CreateDevice());
}

// A null rectangle fills the whole surface. The colour is a raw pixel value in the surface's own
// format, not a COLORREF.
bool CDX7AllocatorPresenter::FillRect(IDirectDrawSurface7* pSurface, const RECT* pRect, DWORD color) {
  DDBLTFX fx = {};
  fx.dwSize = sizeof(fx);
  fx.dwFillColor = color;
  return SUCCEEDED(pSurface->Blt(const_cast<RECT*>(pRect), nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx));
}

DDSURFACEDESC2 CDX7AllocatorPresenter::VideoSurfaceDesc(int w, int h) {
  DDSURFACEDESC2 ddsd = {};
  ddsd.dwSize = sizeof(ddsd);
  ddsd.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  ddsd.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
  ddsd.dwWidth = w;
  ddsd.dwHeight = h;
  ddsd.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
  return ddsd;
}

HRESULT CDX7AllocatorPresenter::CreateRGBVideoSurface(int w, int h) {
  DeleteSurfaces();
  CAutoLock lock(&m_csLock);
  DDSURFACEDESC2 back = {};
  back.dwSize = sizeof(back);
  // The back buffer was created without a pixel format and so has the display's; its description
  // decides the format chosen below.
  if (!m_pBackBuffer || FAILED(m_pBackBuffer->GetSurfaceDesc(&back))) return E_FAIL;
  DDSURFACEDESC2 ddsd = VideoSurfaceDesc(w, h);
  DDPIXELFORMAT& pf = ddsd.ddpfPixelFormat;
  pf.dwFlags = DDPF_RGB;
  switch (back.ddpfPixelFormat.dwRGBBitCount) {
    case 16:
      // A green mask of five bits, 0x03E0, tells 5-5-5 from 5-6-5, since both report 16 bits per
      // pixel.
      if (back.ddpfPixelFormat.dwGBitMask == 0x03E0) {  // a 15-bit display
        pf.dwFlags |= DDPF_ALPHAPIXELS;
        pf.dwRGBBitCount = 16;
        pf.dwRBitMask = 0x7C00, pf.dwGBitMask = 0x03E0, pf.dwBBitMask = 0x001F, pf.dwRGBAlphaBitMask = 0x8000;
      } else {
        pf.dwRGBBitCount = 16;
        pf.dwRBitMask = 0xF800, pf.dwGBitMask = 0x07E0, pf.dwBBitMask = 0x001F;
      }
      break;
    case 24:
    case 32:
      pf.dwFlags |= DDPF_ALPHAPIXELS;
      pf.dwRGBBitCount = back.ddpfPixelFormat.dwRGBBitCount;
      pf.dwRBitMask = 0xFF0000, pf.dwGBitMask = 0xFF00, pf.dwBBitMask = 0xFF, pf.dwRGBAlphaBitMask = 0xFF000000;
      break;
    default:
      return E_FAIL;
  }
  HRESULT hr = m_pDD->CreateSurface(&ddsd, &m_pVideoSurface, nullptr);
  if (FAILED(hr)) return hr;
  FillRect(m_pVideoSurface, nullptr, 0);
  // The sizes change only once the surface exists. After a failure the old sizes remain, though
  // the old surface is already gone.
  m_NativeVideoSize = m_AspectRatio = SIZE{w, h};
  return S_OK;
}

// The left and right bands take the full height, the top and bottom ones only the video's width,
// so no pixel is filled twice. For a 640x480 window with video at (0, 60)-(640, 420), the side
// bands are empty and the other two are 60 rows each.
void CDX7AllocatorPresenter::FillBorders(const RECT& window, const RECT& video) {
  const RECT bands[] = {
      MakeRect(window.left, window.top, video.left, window.bottom),
      MakeRect(video.right, window.top, window.right, window.bottom),
      MakeRect(video.left, window.top, video.right, video.top),
      MakeRect(video.left, video.bottom, video.right, window.bottom),
  };
  for (const RECT& band : bands)
    if (!::IsRectEmpty(&band)) FillRect(m_pBackBuffer, &band, 0);
}

void CDX7AllocatorPresenter::BlendSubPicture(const RECT& window) {
  if (!m_pSubPicQueue) return;
  CComPtr<ISubPictureSurface> pSubPic;
  if (!m_pSubPicQueue->LookupSubPicture(m_rtNow, &pSubPic)) return;
  SubPictureSurfaceDesc desc;
  // Rejecting empty sizes here also keeps the divisions below from dividing by zero.
  if (FAILED(pSubPic->GetDesc(desc)) || desc.w <= 0 || desc.h <= 0) return;
  RECT src = {};
  pSubPic->GetDirtyRect(&src);
  ::InflateRect(&src, -1, -1);
  const int ww = window.right - window.left, wh = window.bottom - window.top;
  // Scales from texture to window coordinates: with a 1024-wide texture and a 640-wide window, x =
  // 512 lands at 512 * 640 / 1024 = 320. The products come before the divisions so that the
  // fractions are not lost early.
  RECT dst = MakeRect(src.left * ww / desc.w, src.top * wh / desc.h, src.right * ww / desc.w, src.bottom * wh / desc.h);
  pSubPic->Blend(&src, &dst, nullptr);
}

// With fAll false, nothing is composed and the back buffer's present content is shown again. The
// result is false only when there is nothing to paint with; a failed blit still returns true.
STDMETHODIMP_(bool) CDX7AllocatorPresenter::PaintFrame(bool fAll) {
  CAutoLock lock(&m_csLock);
  if (::IsRectEmpty(&m_WindowRect) || m_NativeVideoSize.cx <= 0 || m_NativeVideoSize.cy <= 0 || !m_pPrimary ||
      !m_pBackBuffer)
    return false;
  RECT src = MakeRect(0, 0, m_NativeVideoSize.cx, m_NativeVideoSize.cy);
  RECT dst = m_VideoRect;
  RECT window = MakeRect(0, 0, m_WindowRect.right - m_WindowRect.left, m_WindowRect.bottom - m_WindowRect.top);
  RECT screen = m_WindowRect;
  ::MapWindowPoints(m_hWnd, HWND_DESKTOP, reinterpret_cast<POINT*>(&screen), 2);

  if (fAll) {
    FillBorders(window, dst);
    if (m_pVideoSurface && !::IsRectEmpty(&dst)) m_pBackBuffer->Blt(&dst, m_pVideoSurface, &src, DDBLT_WAIT, nullptr);
    BlendSubPicture(window);
  }
  // Waiting for the start of the vertical blank keeps the copy from tearing across a visible
  // refresh.
  m_pDD->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
  HRESULT hr = m_pPrimary->Blt(&screen, m_pBackBuffer, &window, DDBLT_WAIT, nullptr);
  // ResetDevice takes m_csLock again through DeleteSurfaces, which works because a critical
  // section may be re-entered by the thread that holds it.
  if (hr == DDERR_SURFACELOST) ResetDevice();
  return true;
}

}  // namespace DSObjects
