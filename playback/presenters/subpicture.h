// The sub-picture library's interfaces: a timed overlay picture, its allocator, the source that
// renders overlays and the queue that hands a presenter the picture of the present time; with the
// base classes that hold what every implementation shares.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <strmif.h>

#include "comsupport/comptr.h"
#include "classlib/critsec.h"
#include "dshowbase/unknown.h"

// What a sub-picture reports about its pixels. A pixel holds its colour premultiplied by its
// opacity and, in the alpha byte, the share of the video that shows through: 0xFF000000 is
// fully transparent.
struct SubPictureSurfaceDesc {
  int type = 0;
  int w = 0, h = 0;
  WORD bpp = 0;
  int pitch = 0;
  void* bits = nullptr;  // only while locked
  RECT videoRect = {};
};

const DWORD kTransparentSubPixel = 0xFF000000;

// {449E11F3-52D1-4A27-AA61-E2733AC92CC0}
extern const IID IID_ISubPictureSurface;
struct ISubPictureSurface : public IUnknown {
  virtual STDMETHODIMP_(void*) GetObject() = 0;  // the texture surface
  virtual STDMETHODIMP_(REFERENCE_TIME) GetStart() = 0;
  virtual STDMETHODIMP_(REFERENCE_TIME) GetStop() = 0;
  virtual STDMETHODIMP_(void) SetStart(REFERENCE_TIME rtStart) = 0;
  virtual STDMETHODIMP_(void) SetStop(REFERENCE_TIME rtStop) = 0;
  virtual STDMETHODIMP GetDesc(SubPictureSurfaceDesc& desc) = 0;
  virtual STDMETHODIMP CopyTo(ISubPictureSurface* pSubPic) = 0;
  virtual STDMETHODIMP ClearDirtyRect(DWORD color) = 0;
  virtual STDMETHODIMP GetDirtyRect(RECT* pDirtyRect) = 0;
  virtual STDMETHODIMP SetDirtyRect(const RECT* pDirtyRect) = 0;
  virtual STDMETHODIMP GetMaxSize(SIZE* pMaxSize) = 0;
  virtual STDMETHODIMP SetSize(SIZE size) = 0;
  virtual STDMETHODIMP SetVideoRect(RECT videoRect) = 0;
  virtual STDMETHODIMP Lock(SubPictureSurfaceDesc& desc) = 0;
  virtual STDMETHODIMP Unlock(const RECT* pChanged) = 0;
  virtual STDMETHODIMP Blend(const RECT* pSrc, const RECT* pDst, SubPictureSurfaceDesc* pTarget) = 0;
};
__CRT_UUID_DECL(ISubPictureSurface, 0x449e11f3, 0x52d1, 0x4a27, 0xaa, 0x61, 0xe2, 0x73, 0x3a, 0xc9, 0x2c, 0xc0)

// {CF7C3C23-6392-4A42-9E72-0736CFF793CB}
extern const IID IID_ISubPictureAllocator;
struct ISubPictureAllocator : public IUnknown {
  virtual STDMETHODIMP SetCurSize(SIZE size) = 0;
  virtual STDMETHODIMP SetCurVideoRect(RECT videoRect) = 0;
  virtual STDMETHODIMP GetStatic(ISubPictureSurface** ppSubPic) = 0;
  virtual STDMETHODIMP AllocDynamic(ISubPictureSurface** ppSubPic) = 0;
  virtual STDMETHODIMP_(bool) IsDynamicWriteOnly() = 0;
};
__CRT_UUID_DECL(ISubPictureAllocator, 0xcf7c3c23, 0x6392, 0x4a42, 0x9e, 0x72, 0x07, 0x36, 0xcf, 0xf7, 0x93, 0xcb)

// A subtitle renderer. Positions are opaque; 0 is the end.
typedef void* SubPicturePosition;
struct ISubPictureSource : public IUnknown {
  virtual STDMETHODIMP Lock() = 0;
  virtual STDMETHODIMP Unlock() = 0;
  virtual STDMETHODIMP_(SubPicturePosition) GetStartPosition(REFERENCE_TIME rt, double fps) = 0;
  virtual STDMETHODIMP_(SubPicturePosition) GetNext(SubPicturePosition pos) = 0;
  virtual STDMETHODIMP_(REFERENCE_TIME) GetStart(SubPicturePosition pos, double fps) = 0;
  virtual STDMETHODIMP_(REFERENCE_TIME) GetStop(SubPicturePosition pos, double fps) = 0;
  virtual STDMETHODIMP_(bool) IsAnimated(SubPicturePosition pos) = 0;
  // S_FALSE: nothing drawn.
  virtual STDMETHODIMP Render(SubPictureSurfaceDesc& desc, REFERENCE_TIME rt, double fps, RECT& changed) = 0;
};

// {C8334466-CD1E-4AD1-9D2D-8EE8519BD180}
extern const IID IID_ISubPictureQueue;
struct ISubPictureQueue : public IUnknown {
  virtual STDMETHODIMP SetSubPictureSource(ISubPictureSource* pSource) = 0;
  virtual STDMETHODIMP GetSubPictureSource(ISubPictureSource** ppSource) = 0;
  virtual STDMETHODIMP SetFPS(double fps) = 0;
  virtual STDMETHODIMP SetTime(REFERENCE_TIME rtNow) = 0;
  virtual STDMETHODIMP Invalidate(REFERENCE_TIME rtInvalidate) = 0;
  virtual STDMETHODIMP_(bool) LookupSubPicture(REFERENCE_TIME rtNow, ISubPictureSurface** ppSubPic) = 0;
  virtual STDMETHODIMP GetStatsOf(int index, REFERENCE_TIME& start, REFERENCE_TIME& stop) = 0;
  virtual STDMETHODIMP GetStats(int& count, REFERENCE_TIME& now, REFERENCE_TIME& start, REFERENCE_TIME& stop) = 0;
};
__CRT_UUID_DECL(ISubPictureQueue, 0xc8334466, 0xcd1e, 0x4ad1, 0x9d, 0x2d, 0x8e, 0xe8, 0x51, 0x9b, 0xd1, 0x80)

// Times, rectangles and sizes; the pixels are the texture sub-picture's.
class CSubPictureSurfaceBase : public CUnknown, public ISubPictureSurface {
public:
  CSubPictureSurfaceBase();
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  STDMETHODIMP_(REFERENCE_TIME) GetStart() override { return m_rtStart; }
  STDMETHODIMP_(REFERENCE_TIME) GetStop() override { return m_rtStop; }
  STDMETHODIMP_(void) SetStart(REFERENCE_TIME rtStart) override { m_rtStart = rtStart; }
  STDMETHODIMP_(void) SetStop(REFERENCE_TIME rtStop) override { m_rtStop = rtStop; }
  STDMETHODIMP CopyTo(ISubPictureSurface* pSubPic) override;
  STDMETHODIMP GetDirtyRect(RECT* pDirtyRect) override;
  STDMETHODIMP SetDirtyRect(const RECT* pDirtyRect) override;
  STDMETHODIMP GetMaxSize(SIZE* pMaxSize) override;
  STDMETHODIMP SetSize(SIZE size) override;
  STDMETHODIMP SetVideoRect(RECT videoRect) override;

protected:
  REFERENCE_TIME m_rtStart = 0, m_rtStop = 0;
  RECT m_rcDirty = {};
  SIZE m_maxsize = {}, m_size = {};
  RECT m_vidrect = {};
};

// The static sub-picture (made once) and the dynamic ones, all made by Allocate.
class CSubPictureAllocatorBase : public CUnknown, public ISubPictureAllocator {
public:
  CSubPictureAllocatorBase(SIZE maxsize, bool bDynamicWriteOnly);
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  STDMETHODIMP SetCurSize(SIZE size) override;
  STDMETHODIMP SetCurVideoRect(RECT videoRect) override;
  STDMETHODIMP GetStatic(ISubPictureSurface** ppSubPic) override;
  STDMETHODIMP AllocDynamic(ISubPictureSurface** ppSubPic) override;
  STDMETHODIMP_(bool) IsDynamicWriteOnly() override { return m_bDynamicWriteOnly; }

protected:
  virtual bool Allocate(bool fStatic, ISubPictureSurface** ppSubPic) = 0;
  SIZE m_maxsize;

private:
  CCritSec m_lock;
  CComPtr<ISubPictureSurface> m_pStatic;
  SIZE m_cursize = {};
  RECT m_curvidrect = {};
  bool m_bDynamicWriteOnly;
};
