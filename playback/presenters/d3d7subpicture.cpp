/*
 * Keeps sub-pictures in Direct3D 7 textures and draws them over the video. The allocator makes
 * each texture through the DirectDraw object behind the device's render target. A surface is
 * locked and drawn into, Unlock notes the dirty rectangle, CopyTo loads that part into another
 * texture, and Blend draws a textured quad on the device. ClearDirtyRect wipes the dirty part
 * before the surface is used again.
 */
#include "playback/presenters/d3d7subpicture.h"

#include <new>

namespace {

RECT WholeRect(SIZE size) { return RECT{0, 0, size.cx, size.cy}; }

RECT ClippedTo(RECT rc, RECT bounds) {
  RECT out;
  if (!::IntersectRect(&out, &rc, &bounds)) ::SetRectEmpty(&out);
  return out;
}

// The fields must keep the order that the vertex format below declares: the position with rhw,
// then one pair of texture coordinates.
struct TexturedVertex {
  float x, y, z, rhw;
  float tu, tv;
};
const DWORD kTexturedVertexFvf = D3DFVF_XYZRHW | D3DFVF_TEX1;

}  // namespace

// The smallest power of two that holds n: 720 gives 1024, 512 stays 512, and 0 or less gives 1.
// The bound at 1 << 30 keeps the shift from overflowing an int.
int TextureSide(int n) {
  int side = 1;
  while (side < n && side < (1 << 30)) side <<= 1;
  return side;
}

// --- CD3D7SubPictureSurface ---

CD3D7SubPictureSurface::CD3D7SubPictureSurface(IDirect3DDevice7* pD3DDev, IDirectDrawSurface7* pSurface)
    : m_pD3DDev(pD3DDev), m_pSurface(pSurface) {
  DDSURFACEDESC2 ddsd;
  if (SUCCEEDED(DescribeTexture(ddsd))) {
    // The real texture size, which may be larger than what was asked for. All of it starts dirty,
    // so that the first ClearDirtyRect wipes the undefined contents of a new texture.
    m_maxsize = SIZE{static_cast<LONG>(ddsd.dwWidth), static_cast<LONG>(ddsd.dwHeight)};
    m_rcDirty = WholeRect(m_maxsize);
  }
}

HRESULT CD3D7SubPictureSurface::DescribeTexture(DDSURFACEDESC2& ddsd) {
  ZeroMemory(&ddsd, sizeof(ddsd));
  ddsd.dwSize = sizeof(ddsd);
  if (!m_pSurface) return E_POINTER;
  return m_pSurface->GetSurfaceDesc(&ddsd);
}

void CD3D7SubPictureSurface::FillDesc(const DDSURFACEDESC2& ddsd, SubPictureSurfaceDesc& desc) const {
  desc.type = 0;
  // The size is that of the used part, the pitch that of the whole texture. With 720 of 1024
  // pixels used at 32 bits, a row holds 2880 bytes of picture but the next starts at least 4096
  // bytes on, so writers must step by pitch.
  desc.w = m_size.cx;
  desc.h = m_size.cy;
  desc.bpp = static_cast<WORD>(ddsd.ddpfPixelFormat.dwRGBBitCount);
  desc.pitch = ddsd.lPitch;
  desc.bits = ddsd.lpSurface;
  desc.videoRect = m_vidrect;
}

STDMETHODIMP CD3D7SubPictureSurface::GetDesc(SubPictureSurfaceDesc& desc) {
  DDSURFACEDESC2 ddsd;
  HRESULT hr = DescribeTexture(ddsd);
  if (FAILED(hr)) return hr;
  FillDesc(ddsd, desc);  // bits null: not locked
  return S_OK;
}

STDMETHODIMP CD3D7SubPictureSurface::CopyTo(ISubPictureSurface* pSubPic) {
  HRESULT hr = CSubPictureSurfaceBase::CopyTo(pSubPic);
  if (FAILED(hr)) return hr;
  auto* pTarget = static_cast<IDirectDrawSurface7*>(pSubPic->GetObject());
  if (!m_pD3DDev || !pTarget) return E_FAIL;
  RECT rc = m_rcDirty;
  // The dirty part lands at the same position in the target, whose GetObject has to give a
  // DirectDraw 7 surface, since the cast cannot check it.
  POINT at = {rc.left, rc.top};
  if (::IsRectEmpty(&rc)) return S_OK;  // nothing drawn, nothing to load
  return SUCCEEDED(m_pD3DDev->Load(pTarget, &at, m_pSurface, &rc, 0)) ? S_OK : E_FAIL;
}

STDMETHODIMP CD3D7SubPictureSurface::ClearDirtyRect(DWORD color) {
  if (::IsRectEmpty(&m_rcDirty)) return S_FALSE;
  // A dirty rectangle set from outside may reach past the texture.
  RECT rc = ClippedTo(m_rcDirty, WholeRect(m_maxsize));
  if (!::IsRectEmpty(&rc)) {
    DDBLTFX fx = {};
    fx.dwSize = sizeof(fx);
    fx.dwFillColor = color;
    HRESULT hr = m_pSurface->Blt(&rc, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    // Leaves the rectangle dirty, so that a later call tries the same area again.
    if (FAILED(hr)) return hr;
  }
  ::SetRectEmpty(&m_rcDirty);
  return S_OK;
}

STDMETHODIMP CD3D7SubPictureSurface::Lock(SubPictureSurfaceDesc& desc) {
  DDSURFACEDESC2 ddsd = {};
  ddsd.dwSize = sizeof(ddsd);
  HRESULT hr = m_pSurface->Lock(nullptr, &ddsd, DDLOCK_WAIT, nullptr);
  if (FAILED(hr)) return hr;
  FillDesc(ddsd, desc);
  return S_OK;
}

STDMETHODIMP CD3D7SubPictureSurface::Unlock(const RECT* pChanged) {
  m_pSurface->Unlock(nullptr);
  RECT whole = WholeRect(m_size);
  if (pChanged) {
    // One pixel more on each side takes in the neighbours that linear filtering reads: 10,10,20,20
    // becomes 9,9,21,21, cut at the used size. The result replaces the former dirty rectangle, so
    // pChanged must cover all that was drawn since the last clear.
    RECT grown = *pChanged;
    ::InflateRect(&grown, 1, 1);
    m_rcDirty = ClippedTo(grown, whole);
  } else {
    m_rcDirty = whole;
  }
  return S_OK;
}

void CD3D7SubPictureSurface::SetBlendStates() {
  m_pD3DDev->SetTexture(0, m_pSurface);
  m_pD3DDev->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  m_pD3DDev->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
  m_pD3DDev->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
  // The result is texture colour + video * texture alpha, so alpha runs backwards: 0 hides the
  // video and 0xFF lets it through. The colour must already be multiplied by its opacity. A texel
  // of 100 with alpha 0x80 over a video value of 200 gives about 100 + 100 = 200.
  m_pD3DDev->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
  m_pD3DDev->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_SRCALPHA);
  m_pD3DDev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  m_pD3DDev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  m_pD3DDev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  m_pD3DDev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
  m_pD3DDev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
  m_pD3DDev->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_LINEAR);
  m_pD3DDev->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
  D3DDEVICEDESC7 caps = {};
  bool canCompareAlpha = SUCCEEDED(m_pD3DDev->GetCaps(&caps)) && (caps.dpcTriCaps.dwAlphaCmpCaps & D3DPCMPCAPS_LESS);
  m_pD3DDev->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, canCompareAlpha);
  if (canCompareAlpha) {
    // Pixels that let all of the video through are not drawn at all.
    m_pD3DDev->SetRenderState(D3DRENDERSTATE_ALPHAREF, 0xFE);
    m_pD3DDev->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_LESS);
  }
}

STDMETHODIMP CD3D7SubPictureSurface::Blend(const RECT* pSrc, const RECT* pDst, SubPictureSurfaceDesc*) {
  if (!m_pD3DDev || !m_pSurface || !pSrc || !pDst) return E_POINTER;
  DDSURFACEDESC2 ddsd;
  if (FAILED(DescribeTexture(ddsd)) || ddsd.dwWidth == 0 || ddsd.dwHeight == 0) return E_FAIL;
  // Texture coordinates are fractions of the whole texture, not of the used part: a right edge at
  // 720 in a texture 1024 wide becomes 0.703.
  const float tw = static_cast<float>(ddsd.dwWidth), th = static_cast<float>(ddsd.dwHeight);
  const RECT& s = *pSrc;
  const RECT& d = *pDst;
  TexturedVertex quad[4] = {
      {float(d.left), float(d.top), 0.5f, 2.0f, s.left / tw, s.top / th},
      {float(d.right), float(d.top), 0.5f, 2.0f, s.right / tw, s.top / th},
      {float(d.left), float(d.bottom), 0.5f, 2.0f, s.left / tw, s.bottom / th},
      {float(d.right), float(d.bottom), 0.5f, 2.0f, s.right / tw, s.bottom / th},
  };
  SetBlendStates();
  HRESULT hr = m_pD3DDev->BeginScene();
  if (FAILED(hr)) {
    m_pD3DDev->SetTexture(0, nullptr);
    return E_FAIL;
  }
  hr = m_pD3DDev->DrawPrimitive(D3DPT_TRIANGLESTRIP, kTexturedVertexFvf, quad, 4, 0);
  m_pD3DDev->EndScene();
  // Unbinding makes the device let go of its reference to the texture.
  m_pD3DDev->SetTexture(0, nullptr);
  return hr;
}

// --- CD3D7SubPictureAllocator ---

CD3D7SubPictureAllocator::CD3D7SubPictureAllocator(IDirect3DDevice7* pD3DDev, SIZE maxsize)
    : CSubPictureAllocatorBase(maxsize, true), m_pD3DDev(pD3DDev) {}

bool CD3D7SubPictureAllocator::Allocate(bool fStatic, ISubPictureSurface** ppSubPic) {
  if (!m_pD3DDev) return false;
  CComPtr<IDirectDrawSurface7> pTarget;
  // The texture has to come from the same DirectDraw object as the device, which is reached
  // through the render target.
  if (FAILED(m_pD3DDev->GetRenderTarget(&pTarget))) return false;
  CComPtr<IUnknown> pDDUnknown;
  if (FAILED(pTarget->GetDDInterface(reinterpret_cast<void**>(&pDDUnknown)))) return false;
  CComPtr<IDirectDraw7> pDD;
  if (FAILED(pDDUnknown->QueryInterface(IID_IDirectDraw7, reinterpret_cast<void**>(&pDD)))) return false;

  DDSURFACEDESC2 ddsd = {};
  ddsd.dwSize = sizeof(ddsd);
  ddsd.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  ddsd.dwWidth = TextureSide(m_maxsize.cx);
  ddsd.dwHeight = TextureSide(m_maxsize.cy);
  ddsd.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
  ddsd.ddpfPixelFormat.dwFlags = DDPF_RGB | DDPF_ALPHAPIXELS;
  ddsd.ddpfPixelFormat.dwRGBBitCount = 32;
  ddsd.ddpfPixelFormat.dwRBitMask = 0x00FF0000;
  ddsd.ddpfPixelFormat.dwGBitMask = 0x0000FF00;
  ddsd.ddpfPixelFormat.dwBBitMask = 0x000000FF;
  ddsd.ddpfPixelFormat.dwRGBAlphaBitMask = 0xFF000000;
  // The static surface sits in system memory, where the processor can lock and draw quickly; the
  // others are managed textures, which the driver can place in video memory.
  if (fStatic) {
    ddsd.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
  } else {
    ddsd.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    ddsd.ddsCaps.dwCaps2 = DDSCAPS2_TEXTUREMANAGE | DDSCAPS2_HINTSTATIC;
  }
  CComPtr<IDirectDrawSurface7> pTexture;
  if (FAILED(pDD->CreateSurface(&ddsd, &pTexture, nullptr))) return false;

  auto* pSubPic = new (std::nothrow) CD3D7SubPictureSurface(m_pD3DDev, pTexture);
  if (!pSubPic) return false;
  *ppSubPic = pSubPic;
  // The caller's reference. On the false returns above, *ppSubPic is left untouched.
  pSubPic->AddRef();
  return true;
}
