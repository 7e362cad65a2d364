// The surfaces through which the RealPlayer engine and the QuickTime host hand decoded frames to
// a presenter: the engine's IRMAVideoSurface (our declaration of the engine's interface) and the
// program's own IQTVideoSurface.
#pragma once

#include <windows.h>
#include <objbase.h>

typedef ULONG RMA_COMPRESSION_TYPE;

struct RMABitmapInfoHeader {
  ULONG biSize;
  LONG biWidth;
  LONG biHeight;  // negative: rows top-down
  USHORT biPlanes;
  USHORT biBitCount;
  ULONG biCompression;  // 0 (RGB), 3 (bit fields) or a four-character code
  ULONG biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  ULONG biClrUsed;
  ULONG biClrImportant;
  ULONG rcolor, gcolor, bcolor;
};

struct PNxRect {
  LONG left, top, right, bottom;
};

// {00002200-0901-11D1-8B06-00A024406D59}
extern const IID IID_IRMAVideoSurface;
struct IRMAVideoSurface : public IUnknown {
  virtual STDMETHODIMP Blt(UCHAR* pImageData, RMABitmapInfoHeader* pBitmapInfo, PNxRect& rDestRect,
                           PNxRect& rSrcRect) = 0;
  virtual STDMETHODIMP BeginOptimizedBlt(RMABitmapInfoHeader* pBitmapInfo) = 0;
  virtual STDMETHODIMP OptimizedBlt(UCHAR* pImageBits, PNxRect& rDestRect, PNxRect& rSrcRect) = 0;
  virtual STDMETHODIMP EndOptimizedBlt() = 0;
  virtual STDMETHODIMP GetOptimizedFormat(RMA_COMPRESSION_TYPE& ulType) = 0;
  virtual STDMETHODIMP GetPreferredFormat(RMA_COMPRESSION_TYPE& ulType) = 0;
};
__CRT_UUID_DECL(IRMAVideoSurface, 0x00002200, 0x0901, 0x11d1, 0x8b, 0x06, 0x00, 0xa0, 0x24, 0x40, 0x6d, 0x59)

// {D9E4E5B8-1E0F-4C47-9A5B-7F0C3A2E6B41}
extern const IID IID_IQTVideoSurface;
struct IQTVideoSurface : public IUnknown {
  virtual STDMETHODIMP AnnounceFormat(const BITMAP& bm) = 0;
  virtual STDMETHODIMP DrawFrame(const BITMAP& bm) = 0;
};
__CRT_UUID_DECL(IQTVideoSurface, 0xd9e4e5b8, 0x1e0f, 0x4c47, 0x9a, 0x5b, 0x7f, 0x0c, 0x3a, 0x2e, 0x6b, 0x41)
