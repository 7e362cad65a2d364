// Sub-pictures as Direct3D 7 textures (32-bit ARGB) and the allocator that makes them through
// the DirectDraw object behind a device.
#pragma once

#include <ddraw.h>
#include <d3d.h>

#include "playback/presenters/subpicture.h"

class CD3D7SubPictureSurface : public CSubPictureSurfaceBase {
public:
  CD3D7SubPictureSurface(IDirect3DDevice7* pD3DDev, IDirectDrawSurface7* pSurface);

  STDMETHODIMP_(void*) GetObject() override { return m_pSurface.p; }
  STDMETHODIMP GetDesc(SubPictureSurfaceDesc& desc) override;
  STDMETHODIMP CopyTo(ISubPictureSurface* pSubPic) override;
  STDMETHODIMP ClearDirtyRect(DWORD color) override;
  STDMETHODIMP Lock(SubPictureSurfaceDesc& desc) override;
  STDMETHODIMP Unlock(const RECT* pChanged) override;
  STDMETHODIMP Blend(const RECT* pSrc, const RECT* pDst, SubPictureSurfaceDesc* pTarget) override;

private:
  HRESULT DescribeTexture(DDSURFACEDESC2& ddsd);
  void FillDesc(const DDSURFACEDESC2& ddsd, SubPictureSurfaceDesc& desc) const;
  void SetBlendStates();

  CComPtr<IDirect3DDevice7> m_pD3DDev;
  CComPtr<IDirectDrawSurface7> m_pSurface;
};

class CD3D7SubPictureAllocator : public CSubPictureAllocatorBase {
public:
  CD3D7SubPictureAllocator(IDirect3DDevice7* pD3DDev, SIZE maxsize);

protected:
  bool Allocate(bool fStatic, ISubPictureSurface** ppSubPic) override;

private:
  CComPtr<IDirect3DDevice7> m_pD3DDev;
};

// The smallest power of two not below n (1 for n below 2).
int TextureSide(int n);
