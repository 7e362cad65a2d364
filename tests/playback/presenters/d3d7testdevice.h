// A Direct3D 7 HAL device on an off-screen surface of a real top-level window's DirectDraw
// object, for the sub-picture tests under Xvfb.
#pragma once

#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

#include <cstdint>

#include "comsupport/comptr.h"

// The constructor gives up at the first step that fails and reports nothing, so a null Device() is
// the sign of failure and a test must check it before anything else. What was acquired up to then
// stays in the members for the destructor to release.
class D3D7TestDevice {
public:
  D3D7TestDevice(int width = 320, int height = 240) {
    m_hWnd = ::CreateWindowExA(0, "STATIC", "d3d7", WS_POPUP | WS_VISIBLE, 0, 0, width, height, NULL, NULL,
                               ::GetModuleHandleA(NULL), NULL);
    if (FAILED(::DirectDrawCreateEx(NULL, reinterpret_cast<void**>(&m_pDD), IID_IDirectDraw7, NULL))) return;
    if (FAILED(m_pDD->SetCooperativeLevel(m_hWnd, DDSCL_NORMAL))) return;
    DDSURFACEDESC2 ddsd = {};
    ddsd.dwSize = sizeof(ddsd);
    ddsd.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    ddsd.dwWidth = width;
    ddsd.dwHeight = height;
    ddsd.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY | DDSCAPS_3DDEVICE;
    if (FAILED(m_pDD->CreateSurface(&ddsd, &m_pTarget, NULL))) return;
    CComPtr<IDirect3D7> pD3D;
    if (FAILED(m_pDD->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&pD3D)))) return;
    pD3D->CreateDevice(IID_IDirect3DHALDevice, m_pTarget, &m_pDevice);
  }
  ~D3D7TestDevice() {
    // Released by hand from the device back to the DirectDraw object, because the members' own
    // destructors would run after this body, when the window they were set up on is already
    // destroyed.
    m_pDevice.Release();
    m_pTarget.Release();
    m_pDD.Release();
    if (m_hWnd) ::DestroyWindow(m_hWnd);
  }
  D3D7TestDevice(const D3D7TestDevice&) = delete;
  D3D7TestDevice& operator=(const D3D7TestDevice&) = delete;

  IDirect3DDevice7* Device() const { return m_pDevice; }
  IDirectDrawSurface7* Target() const { return m_pTarget; }
  IDirectDraw7* DirectDraw() const { return m_pDD; }

private:
  HWND m_hWnd = NULL;
  CComPtr<IDirectDraw7> m_pDD;
  CComPtr<IDirectDrawSurface7> m_pTarget;
  CComPtr<IDirect3DDevice7> m_pDevice;
};

// One 32-bit pixel of a surface, read with Lock (0 when it cannot be locked or lies outside).
inline uint32_t ReadPixel32(IDirectDrawSurface7* pSurface, int x, int y) {
  DDSURFACEDESC2 ddsd = {};
  ddsd.dwSize = sizeof(ddsd);
  if (FAILED(pSurface->Lock(NULL, &ddsd, DDLOCK_WAIT | DDLOCK_READONLY, NULL))) return 0;
  uint32_t value = 0;
  // Checked against the size that Lock reported; the sign tests come first because a negative
  // value cast to DWORD would become huge. lPitch counts bytes, so the row is found on a BYTE
  // pointer and x then steps in 32-bit pixels.
  if (x >= 0 && y >= 0 && static_cast<DWORD>(x) < ddsd.dwWidth && static_cast<DWORD>(y) < ddsd.dwHeight)
    value = reinterpret_cast<const uint32_t*>(static_cast<const BYTE*>(ddsd.lpSurface) + y * ddsd.lPitch)[x];
  pSurface->Unlock(NULL);
  return value;
}
