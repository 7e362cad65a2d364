/*
 * Keeps the times, sizes and rectangles of overlay pictures, and hands out pictures that the
 * derived class's Allocate makes. The allocator remembers the current size and video rectangle
 * under its own lock and stamps them on each picture it returns, so both have to be set before a
 * picture is asked for. The picture's own setters take no lock; threads that share a picture have
 * to serialise their calls.
 */
#include "playback/presenters/subpicture.h"

const IID IID_ISubPictureSurface = {0x449e11f3, 0x52d1, 0x4a27, {0xaa, 0x61, 0xe2, 0x73, 0x3a, 0xc9, 0x2c, 0xc0}};
const IID IID_ISubPictureAllocator = {0xcf7c3c23, 0x6392, 0x4a42, {0x9e, 0x72, 0x07, 0x36, 0xcf, 0xf7, 0x93, 0xcb}};
const IID IID_ISubPictureQueue = {0xc8334466, 0xcd1e, 0x4ad1, {0x9d, 0x2d, 0x8e, 0xe8, 0x51, 0x9b, 0xd1, 0x80}};

// --- CSubPictureSurfaceBase ---

CSubPictureSurfaceBase::CSubPictureSurfaceBase() : CUnknown("CSubPictureSurfaceBase", nullptr) {}

STDMETHODIMP CSubPictureSurfaceBase::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_ISubPictureSurface) return GetInterface(static_cast<ISubPictureSurface*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// Copies the description only, no pixels. The size passes through the target's SetSize, so a
// target of this class fits it again to its own maximum.
STDMETHODIMP CSubPictureSurfaceBase::CopyTo(ISubPictureSurface* pSubPic) {
  if (!pSubPic) return E_POINTER;
  pSubPic->SetStart(m_rtStart);
  pSubPic->SetStop(m_rtStop);
  pSubPic->SetDirtyRect(&m_rcDirty);
  pSubPic->SetSize(m_size);
  pSubPic->SetVideoRect(m_vidrect);
  return S_OK;
}

STDMETHODIMP CSubPictureSurfaceBase::GetDirtyRect(RECT* pDirtyRect) {
  if (!pDirtyRect) return E_POINTER;
  *pDirtyRect = m_rcDirty;
  return S_OK;
}

STDMETHODIMP CSubPictureSurfaceBase::SetDirtyRect(const RECT* pDirtyRect) {
  if (!pDirtyRect) return E_POINTER;
  m_rcDirty = *pDirtyRect;
  return S_OK;
}

STDMETHODIMP CSubPictureSurfaceBase::GetMaxSize(SIZE* pMaxSize) {
  if (!pMaxSize) return E_POINTER;
  *pMaxSize = m_maxsize;
  return S_OK;
}

// Shrinks the size to fit the maximum and keeps its proportions. With a maximum of 1024x768,
// 1920x1080 becomes 1024x576 in the first step and 800x1200 becomes 512x768 in the second. The
// height is tested last because the width step may already have reduced it.
STDMETHODIMP CSubPictureSurfaceBase::SetSize(SIZE size) {
  m_size = size;
  if (m_size.cx > m_maxsize.cx) {
    m_size.cy = MulDiv(m_size.cy, m_maxsize.cx, m_size.cx);
    m_size.cx = m_maxsize.cx;
  }
  if (m_size.cy > m_maxsize.cy) {
    m_size.cx = MulDiv(m_size.cx, m_maxsize.cy, m_size.cy);
    m_size.cy = m_maxsize.cy;
  }
  return S_OK;
}

STDMETHODIMP CSubPictureSurfaceBase::SetVideoRect(RECT videoRect) {
  m_vidrect = videoRect;
  return S_OK;
}

// --- CSubPictureAllocatorBase ---

CSubPictureAllocatorBase::CSubPictureAllocatorBase(SIZE maxsize, bool bDynamicWriteOnly)
    : CUnknown("CSubPictureAllocatorBase", nullptr), m_maxsize(maxsize), m_bDynamicWriteOnly(bDynamicWriteOnly) {}

STDMETHODIMP CSubPictureAllocatorBase::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_ISubPictureAllocator) return GetInterface(static_cast<ISubPictureAllocator*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CSubPictureAllocatorBase::SetCurSize(SIZE size) {
  CAutoLock lock(&m_lock);
  m_cursize = size;
  return S_OK;
}

STDMETHODIMP CSubPictureAllocatorBase::SetCurVideoRect(RECT videoRect) {
  CAutoLock lock(&m_lock);
  m_curvidrect = videoRect;
  return S_OK;
}

STDMETHODIMP CSubPictureAllocatorBase::GetStatic(ISubPictureSurface** ppSubPic) {
  if (!ppSubPic) return E_POINTER;
  *ppSubPic = nullptr;
  CAutoLock lock(&m_lock);
  // Made on the first call and kept: every caller gets the same picture, so a later call also
  // resizes it for earlier holders.
  if (!m_pStatic && !Allocate(true, &m_pStatic)) return E_OUTOFMEMORY;
  m_pStatic->SetSize(m_cursize);
  m_pStatic->SetVideoRect(m_curvidrect);
  return m_pStatic.CopyTo(ppSubPic);
}

STDMETHODIMP CSubPictureAllocatorBase::AllocDynamic(ISubPictureSurface** ppSubPic) {
  if (!ppSubPic) return E_POINTER;
  *ppSubPic = nullptr;
  CAutoLock lock(&m_lock);
  if (!Allocate(false, ppSubPic)) return E_OUTOFMEMORY;
  (*ppSubPic)->SetSize(m_cursize);
  (*ppSubPic)->SetVideoRect(m_curvidrect);
  return S_OK;
}
