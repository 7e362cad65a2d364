/*
 * Keeps a picture as a 32-bit, top-down DIB section, so the same pixels can be written through a
 * pointer and drawn on by GDI through a short-lived memory DC. The loaders all end in Create,
 * which drops the old picture first. Smoothed text is drawn black on white at a multiple of its
 * size into a scratch picture, then each target pixel is blended by the share of black in its
 * cell. The font-based calls reduce a font to face and size, cut the text into lines and pass each
 * line on, moving down by the height it returns. GDI drawing is flushed before the pixels are read
 * directly.
 */
#include "panel/picture.h"

#include <olectl.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>

#include "classlib/app.h"
#include "classlib/dc.h"
#include "classlib/gdi.h"
#include "classlib/handle.h"
#include "classlib/leadbyte.h"

namespace {

// A memory DC compatible with the screen, with a bitmap selected when one is given; the bitmap
// is selected back out before the DC goes.
class CBitmapDC : public CDC {
public:
  explicit CBitmapDC(HBITMAP hBitmap = NULL) {
    // Without a bitmap the DC serves only for measuring text. When nothing was selected
    // m_hOldBitmap stays NULL, and the destructor has nothing to put back.
    if (CreateCompatibleDC(NULL) && hBitmap != NULL)
      m_hOldBitmap = ::SelectObject(m_hDC, hBitmap);
  }
  ~CBitmapDC() override {
    if (m_hOldBitmap != NULL)
      ::SelectObject(m_hDC, m_hOldBitmap);
  }

private:
  HGDIOBJ m_hOldBitmap = NULL;
};

// Two channel pairs at once: red and blue share one word, green has its own. The red-blue
// product is taken in 64 bits, since in 32 bits it overflows for large red differences; the
// masked result is the same.
PIXEL Blend(PIXEL d, PIXEL s, int alpha) {
  // alpha counts in 256ths. For alpha from 0 to 256 the blue sum never goes negative, so it
  // borrows nothing from red, and the fraction of red falls into bits 8 to 15, which the mask
  // clears.
  int64_t drb = d & 0x00FF00FF;
  int64_t srb = s & 0x00FF00FF;
  int64_t rb = (drb + ((alpha * (srb - drb)) >> 8)) & 0x00FF00FF;
  // Green fits in 32 bits: at most 0xFF00 * 256. From 0 to 0xFF00 with alpha 128 the sum is
  // 0x7F80, and the mask leaves 0x7F00. The top byte of both pixels is lost in the result.
  int32_t dg = d & 0x0000FF00;
  int32_t sg = s & 0x0000FF00;
  int32_t g = (dg + (((sg - dg) * alpha) >> 8)) & 0x0000FF00;
  return static_cast<PIXEL>(rb) | static_cast<PIXEL>(g);
}

// Tenths of a point of a font object's height at the screen's resolution; false without a
// LOGFONT.
bool GetFaceAndSize(CFont& font, LOGFONT* pLogFont, int* pSize) {
  if (font.GetSafeHandle() == NULL || font.GetLogFont(pLogFont) == 0)
    return false;
  HDC hScreen = ::GetDC(NULL);
  // A negative lfHeight is the character height in pixels. At 96 dpi a height of -16 gives 16 * 72
  // / 96 = 12 points, so 120; the division comes before the * 10, so the size is a whole number of
  // points: -15 gives 110.
  int dpi = ::GetDeviceCaps(hScreen, LOGPIXELSY);
  ::ReleaseDC(NULL, hScreen);
  *pSize = ((-pLogFont->lfHeight * 72) / dpi) * 10;
  return true;
}

// The text in black on white at factor times the size, for the coverage of the cells.
struct CScratchText {
  CPicture picture;
  // Side of a cell in scratch pixels; one cell becomes one pixel of the target.
  int factor = 1;
  // Distance to the next line in target pixels, rounded down, while Rows() rounds up: a scratch
  // height of 50 at factor 4 gives a lineHeight of 12 but 13 rows.
  int lineHeight = 0;

  bool Render(LPCSTR face, int size, int nFactor, LPCSTR text) {
    if (text == NULL || face == NULL || nFactor < 1)
      return false;
    factor = nFactor;
    CFont font;
    // The size is in tenths of a point, so size 120 at factor 4 asks for a 48-point font.
    if (!font.CreatePointFont(factor * size, face))
      return false;
    SIZE extent = {0, 0};
    {
      CBitmapDC dc;
      CScopedSelect selectFont(dc, font);
      ::GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &extent);
    }
    // An empty text has no width and fails here, so the callers get a height of 0 and a blank line
    // does not move the next one down.
    if (extent.cx <= 0 || extent.cy <= 0)
      return false;
    int width = extent.cx;
    // The width is rounded up to whole cells, because Coverage reads factor pixels from each
    // column without a check: 101 at factor 4 becomes 104, which is 26 columns.
    if (factor != 1)
      width = (width + factor - 1) / factor * factor;
    if (!picture.Create(width, extent.cy))
      return false;
    // Create leaves the picture black, which Coverage would count as text everywhere.
    picture.Fill(0x00FFFFFF);
    picture.DrawGdiText(0, 0, text, RGB(0, 0, 0), font);
    lineHeight = extent.cy / factor;
    return true;
  }

  int Rows() const { return (picture.GetHeight() + factor - 1) / factor; }
  int Columns() const { return picture.GetWidth() / factor; }

  // Percentage of the cell's scratch pixels that are exactly black.
  int Coverage(int row, int column) const {
    int covered = 0;
    // The height is not rounded up, so the last row of cells may be cut short. The divisor below
    // stays the full cell, and the absent lines count as white: 2 black lines of 4 give 50.
    int bottom = std::min((row + 1) * factor, picture.GetHeight());
    for (int sy = row * factor; sy < bottom; ++sy) {
      const PIXEL* p = picture.GetPixelPtr(column * factor, sy);
      for (int i = 0; i < factor; ++i)
        covered += p[i] == 0;
    }
    // With factor 4, 5 black pixels of 16 give 31. With factor 1 the answer is either 0 or 100, so
    // the edges are not smoothed.
    return covered * 100 / (factor * factor);
  }
};

// The pixel value a cell of the given coverage leaves; false when the pixel stays as it is.
bool ShadeCell(int coverage, int opacity, PIXEL old, PIXEL colour, PIXEL* pResult) {
  if (coverage == 0)
    return false;
  // Rounding down can bring a faint cell to nothing: 1 percent at opacity 50 becomes 0 and the
  // pixel stays. A full 100 takes the colour itself, since BlendPercent falls just short of it.
  coverage = coverage * opacity / 100;
  if (coverage == 0)
    return false;
  *pResult = coverage == 100 ? colour : BlendPercent(old, colour, coverage);
  return true;
}

// Cuts the text at its line feeds (never at the trail byte of a pair) and hands each line to
// drawLine, which answers whether to go on.
template <class DrawLine>
bool ForEachLine(LPCSTR text, DrawLine drawLine) {
  // CountLines and the search below both use MbFindByte, so they agree on where the lines end. A
  // text ending in a line feed has an empty last line.
  int lines = CPicture::CountLines(text);
  if (lines == 0)
    return false;
  int start = 0;
  for (int i = 0; i < lines; ++i) {
    int end = MbFindByte(text, '\n', start);
    if (end < 0)
      end = static_cast<int>(std::strlen(text));
    // The copy gives the line its own terminator and lives only for the duration of the call, so
    // drawLine must not keep the pointer.
    if (!drawLine(std::string(text + start, end - start).c_str()))
      break;
    start = end + 1;
  }
  // True means there was text to cut, even when drawLine stopped the loop early.
  return true;
}

}  // namespace

PIXEL BlendPercent(PIXEL d, PIXEL s, int percent) {
  // 100 percent becomes 255, not 256, so blending 0 towards 0xFF ends at 254. The whole colour is
  // returned only from 101 percent up, where alpha is 257.
  int alpha = percent * 255 / 100;
  if (alpha <= 0)
    return d;
  if (alpha >= 256)
    return s;
  return Blend(d, s, alpha);
}

// Returns a byte index, or -1. start must be the first byte of a character: started on a trail
// byte, the scan could take it for a lead byte and fall out of step with the pairs.
int MbFindByte(const char* text, char byte, int start) {
  if (text == NULL || start < 0)
    return -1;
  int length = static_cast<int>(std::strlen(text));
  for (int i = start; i < length; ++i) {
    if (text[i] == byte)
      return i;
    // The trail byte is skipped unread, so one that equals the wanted byte is no match.
    if (IsLeadByte(text[i]))
      ++i;
  }
  return -1;
}

CPicture::CPicture()
    : ClipRect{0, 0, 0, 0},
      m_hBitmap(NULL),
      m_pBits(NULL),
      m_nWidth(0),
      m_nHeight(0),
      m_nBitCount(0),
      m_nStride(0) {
  std::memset(&m_bmi, 0, sizeof(m_bmi));
}

CPicture::~CPicture() {
  Destroy();
}

// The old picture goes even when the new size is refused or the allocation fails; after false the
// object is empty.
bool CPicture::Create(int width, int height) {
  Destroy();
  if (width <= 0 || height <= 0)
    return false;
  BITMAPINFO bmi;
  std::memset(&bmi, 0, sizeof(bmi));
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = width;
  bmi.bmiHeader.biHeight = -height;  // top-down
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  void* pBits = NULL;
  // Windows allocates the pixels along with the bitmap and frees them with it, so m_pBits is never
  // freed by itself.
  HBITMAP hBitmap = ::CreateDIBSection(NULL, &bmi, DIB_RGB_COLORS, &pBits, NULL, 0);
  if (hBitmap == NULL || pBits == NULL) {
    if (hBitmap != NULL)
      ::DeleteObject(hBitmap);
    return false;
  }
  m_hBitmap = hBitmap;
  m_bmi = bmi;
  m_pBits = pBits;
  m_nWidth = width;
  m_nHeight = height;
  m_nBitCount = 32;
  // Rows of a DIB are padded to 4 bytes, which 32-bit pixels always fill. There are no gaps, and
  // Fill relies on this to write the picture as one run.
  m_nStride = width * 4;
  // Each new picture starts with the clip fully open; a ClipRect set earlier does not survive.
  ClipRect = RECT{0, 0, width, height};
  std::memset(m_pBits, 0, static_cast<size_t>(m_nStride) * height);
  return true;
}

// Can be called again on an empty picture. ClipRect keeps its old value, but GetPixelPtr then
// answers NULL for every position, so nothing is drawn.
void CPicture::Destroy() {
  if (m_hBitmap != NULL)
    ::DeleteObject(m_hBitmap);
  m_hBitmap = NULL;
  m_pBits = NULL;
  m_nWidth = m_nHeight = m_nBitCount = m_nStride = 0;
  std::memset(&m_bmi, 0, sizeof(m_bmi));
}

bool CPicture::CreateFromBitmap(HBITMAP hBitmap) {
  BITMAP bm;
  // The caller keeps ownership of hBitmap. If it is no bitmap, the test stops before Create and
  // the current picture remains.
  if (::GetObjectA(hBitmap, sizeof(bm), &bm) == 0 || !Create(bm.bmWidth, bm.bmHeight))
    return false;
  CBitmapDC source(hBitmap);
  CBitmapDC target(m_hBitmap);
  if (!::BitBlt(target, 0, 0, m_nWidth, m_nHeight, source, 0, 0, SRCCOPY)) {
    Destroy();
    return false;
  }
  ::GdiFlush();
  return true;
}

bool CPicture::LoadFromResource(UINT nBitmapId) {
  Destroy();
  HBITMAP hBitmap = static_cast<HBITMAP>(::LoadImageA(
      AfxGetResourceHandle(), MAKEINTRESOURCEA(nBitmapId), IMAGE_BITMAP, 0, 0, LR_DEFAULTSIZE));
  if (hBitmap == NULL)
    return false;
  // The result is held back because the loaded bitmap has to be deleted on success and failure
  // alike; the picture has its own copy.
  bool ok = CreateFromBitmap(hBitmap);
  ::DeleteObject(hBitmap);
  return ok;
}

bool CPicture::LoadFromFile(LPCSTR lpszPath) {
  Destroy();
  CHandle hFile(::CreateFileA(lpszPath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL));
  if (hFile == NULL)
    return false;
  DWORD dwSize = ::GetFileSize(hFile, NULL);
  bool ok = false;
  // GMEM_FIXED makes the handle the address of the block itself, so ReadFile can write straight to
  // it.
  HGLOBAL hBlock = dwSize != INVALID_FILE_SIZE && dwSize != 0 ? ::GlobalAlloc(GMEM_FIXED, dwSize)
                                                              : NULL;
  if (hBlock != NULL) {
    DWORD dwRead = 0;
    // A short read counts as a failure, so a partly read file is never decoded.
    if (::ReadFile(hFile, hBlock, dwSize, &dwRead, NULL) && dwRead == dwSize)
      ok = LoadFromMemory(hBlock, dwSize);
    ::GlobalFree(hBlock);
  }
  return ok;
}

bool CPicture::LoadFromMemory(HGLOBAL hBlock, DWORD dwSize) {
  Destroy();
  if (hBlock == NULL || dwSize == 0)
    return false;
  IStream* pStream = NULL;
  // FALSE leaves the block with the caller, who frees it after this returns; the stream and the
  // picture object are both released by then.
  if (FAILED(::CreateStreamOnHGlobal(hBlock, FALSE, &pStream)))
    return false;
  IPicture* pPicture = NULL;
  HRESULT hr = ::OleLoadPicture(pStream, static_cast<LONG>(dwSize), FALSE, IID_IPicture,
                                reinterpret_cast<void**>(&pPicture));
  pStream->Release();
  if (FAILED(hr) || pPicture == NULL)
    return false;
  bool ok = false;
  OLE_HANDLE handle = 0;
  OLE_XSIZE_HIMETRIC hmWidth = 0;
  OLE_YSIZE_HIMETRIC hmHeight = 0;
  BITMAP bm;
  // Two sizes are needed: the BITMAP gives the pixels to create, the HIMETRIC size describes the
  // source for Render. A picture whose handle is not a bitmap, such as an icon, does not load.
  if (SUCCEEDED(pPicture->get_Handle(&handle)) && SUCCEEDED(pPicture->get_Width(&hmWidth)) &&
      SUCCEEDED(pPicture->get_Height(&hmHeight)) &&
      ::GetObjectA(reinterpret_cast<HGDIOBJ>(static_cast<UINT_PTR>(handle)), sizeof(bm), &bm) != 0 &&
      Create(bm.bmWidth, bm.bmHeight)) {
    CBitmapDC dc(m_hBitmap);
    // The source rectangle is flipped (HIMETRIC runs upwards), so the picture lands upright.
    ok = SUCCEEDED(pPicture->Render(dc, 0, 0, m_nWidth, m_nHeight, 0, hmHeight, hmWidth,
                                    -hmHeight, NULL));
    ::GdiFlush();
    if (!ok)
      Destroy();
  }
  pPicture->Release();
  return ok;
}

// Covers the whole picture; ClipRect is not consulted.
void CPicture::Fill(PIXEL value) {
  if (m_pBits == NULL)
    return;
  PIXEL* p = static_cast<PIXEL*>(m_pBits);
  std::fill(p, p + static_cast<size_t>(m_nWidth) * m_nHeight, value);
}

// Checks only the bounds of the picture, not ClipRect. From the returned address a caller may run
// on to the end of the row.
PIXEL* CPicture::GetPixelPtr(int x, int y) const {
  if (m_pBits == NULL || x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight)
    return NULL;
  return reinterpret_cast<PIXEL*>(static_cast<BYTE*>(m_pBits) + m_nStride * y + 4 * x);
}

bool CPicture::InClip(int x, int y) const {
  return x >= ClipRect.left && x < ClipRect.right && y >= ClipRect.top && y < ClipRect.bottom;
}

bool CPicture::SetPixel(int x, int y, PIXEL value) {
  // Both tests are needed, since ClipRect is set from outside and may reach beyond the picture.
  PIXEL* p = InClip(x, y) ? GetPixelPtr(x, y) : NULL;
  if (p == NULL)
    return false;
  *p = value;
  return true;
}

bool CPicture::BlendPixel(int x, int y, PIXEL colour, int alpha) {
  PIXEL* p = InClip(x, y) ? GetPixelPtr(x, y) : NULL;
  if (p == NULL)
    return false;
  // alpha counts in 256ths as in Blend, so 255 is not yet the full colour. At 0 or below the pixel
  // stays, yet the answer is still true, because the position was inside.
  if (alpha >= 256)
    *p = colour;
  else if (alpha > 0)
    *p = Blend(*p, colour, alpha);
  return true;
}

void CPicture::BlendAlphaMap(int x, int y, int width, int height, const int* alpha,
                             PIXEL colour) {
  if (alpha == NULL)
    return;
  // alpha holds width * height values, row by row. Clipping is done per pixel, so the map may hang
  // over any edge.
  for (int j = 0; j < height; ++j)
    for (int k = 0; k < width; ++k)
      BlendPixel(x + k, y + j, colour, alpha[j * width + k]);
}

// Bresenham from the start to the end point, both included, in any direction.
void CPicture::DrawLine(int x1, int y1, int x2, int y2, PIXEL value) {
  int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  int stepX = x2 >= x1 ? 1 : -1, stepY = y2 >= y1 ? 1 : -1;
  bool xMajor = dx >= dy;
  int major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
  // From (0,0) to (4,2) the error starts at 0 and the line takes (0,0), (1,1), (2,1), (3,2),
  // (4,2): one pixel per step along the longer axis, with a side step whenever the error is not
  // negative.
  int error = 2 * minor - major;
  int x = x1, y = y1;
  SetPixel(x, y, value);
  for (int i = 0; i < major; ++i) {
    if (error >= 0) {
      if (xMajor)
        y += stepY;
      else
        x += stepX;
      error -= 2 * major;
    }
    error += 2 * minor;
    if (xMajor)
      x += stepX;
    else
      y += stepY;
    SetPixel(x, y, value);
  }
}

// Light top and left edges, dark bottom and right edges, all inside the rectangle.
void CPicture::DrawFrame(int left, int top, int right, int bottom, PIXEL light, PIXEL dark) {
  // right and bottom are exclusive. The dark lines come last, so the top right and bottom left
  // corners end up dark.
  DrawLine(left, top, right - 1, top, light);
  DrawLine(left, top, left, bottom - 1, light);
  DrawLine(left, bottom - 1, right - 1, bottom - 1, dark);
  DrawLine(right - 1, top, right - 1, bottom - 1, dark);
}

void CPicture::DrawScaled(int boxWidth, int boxHeight, const CPicture& source, int sx, int sy) {
  int sw = source.GetWidth(), sh = source.GetHeight();
  int cw = sw - sx, ch = sh - sy;
  if (IsEmpty() || source.IsEmpty() || cw <= 0 || ch <= 0)
    return;
  double e = 1.0;
  int rows = ch;
  // The source is only ever shrunk, keeping its proportions; a smaller one is centred at its own
  // size. A 200x100 source in a 100x80 box gets e = 0.5 and 50 rows, with 15 free above. In a
  // 100x40 box 50 rows are too many, so the height decides: e = 0.4, 80x40, with 10 free on the
  // left.
  if (boxWidth < cw || boxHeight < ch) {
    e = static_cast<double>(boxWidth) / sw;
    rows = static_cast<int>(e * ch);
    if (boxHeight < rows) {
      e = static_cast<double>(boxHeight) / sh;
      cw = static_cast<int>(cw * e);
      rows = static_cast<int>(ch * e);
    } else {
      cw = static_cast<int>(e * cw);
    }
  }
  int left = (boxWidth - cw) / 2, top = (boxHeight - rows) / 2;
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cw; ++j) {
      PIXEL value = 0;  // a source position outside the source gives black
      // e is exactly 1.0 when no scaling was chosen, and the pixel is then copied with its top
      // byte. Scaled pixels are picked singly, without averaging, and lose that byte.
      if (e == 1.0) {
        if (const PIXEL* p = source.GetPixelPtr(sx + j, sy + i))
          value = *p;
      } else if (const PIXEL* p = source.GetPixelPtr(static_cast<int>((sx + j) / e),
                                                     static_cast<int>((sy + i) / e))) {
        value = *p & 0x00FFFFFF;
      }
      SetPixel(left + j, top + i, value);
    }
  }
}

BOOL CPicture::Blit(HDC hTargetDC, int x, int y, int width, int height, int sx, int sy) const {
  if (IsEmpty() || hTargetDC == NULL)
    return FALSE;
  // Limits the copy to what the picture has right of sx and below sy.
  width = std::min(width, m_nWidth - sx);
  height = std::min(height, m_nHeight - sy);
  CBitmapDC source(m_hBitmap);
  // MM_TEXT makes x, y and the sizes device pixels whatever mapping the caller uses; his mode is
  // put back afterwards.
  int oldMode = ::SetMapMode(hTargetDC, MM_TEXT);
  BOOL ok = ::BitBlt(hTargetDC, x, y, width, height, source, sx, sy, SRCCOPY);
  ::SetMapMode(hTargetDC, oldMode);
  return ok;
}

// DT_NOPREFIX: feed texts are plain text, an ampersand in a title is no mnemonic.
void CPicture::DrawGdiText(int x, int y, LPCSTR text, COLORREF colour, CFont& font) {
  if (IsEmpty() || text == NULL)
    return;
  CBitmapDC dc(m_hBitmap);
  CScopedSelect selectFont(dc, font);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, colour);
  // The rectangle is as large as the picture but moved to x, y, so it can reach past the edges,
  // where the bitmap itself cuts the text off. ClipRect has no effect here.
  RECT rc = {x, y, x + m_nWidth, y + m_nHeight};
  ::DrawTextA(dc, text, -1, &rc, DT_NOPREFIX);
  ::GdiFlush();
}

int CPicture::DrawTextLine(LPCSTR face, int size, int factor, int x, int y, LPCSTR text,
                           PIXEL colour, int opacity) {
  // The starting point must lie in the picture; otherwise nothing is drawn and the line counts as
  // 0 high.
  if (GetPixelPtr(x, y) == NULL)
    return 0;
  CScratchText scratch;
  if (!scratch.Render(face, size, factor, text))
    return 0;
  opacity = std::max(0, std::min(100, opacity));
  for (int row = 0; row < scratch.Rows(); ++row) {
    int ty = y + row;
    if (ty >= m_nHeight || ty >= ClipRect.bottom)
      break;
    for (int column = 0; column < scratch.Columns(); ++column) {
      int tx = x + column;
      if (tx >= m_nWidth || tx >= ClipRect.right)
        break;
      // Never NULL: the start was checked above, and both loops stop at the right and bottom
      // edges.
      PIXEL* p = GetPixelPtr(tx, ty);
      PIXEL value;
      // Pixels holding PROTECTED_PIXEL keep their value, so text can pass behind them.
      if (*p != PROTECTED_PIXEL &&
          ShadeCell(scratch.Coverage(row, column), opacity, *p, colour, &value))
        *p = value;
    }
  }
  return scratch.lineHeight;
}

int CPicture::DrawTextLineToDC(HDC hDC, LPCSTR face, int size, int factor, int x, int y,
                               LPCSTR text, PIXEL colour, int opacity) {
  CScratchText scratch;
  if (hDC == NULL || !scratch.Render(face, size, factor, text))
    return 0;
  opacity = std::max(0, std::min(100, opacity));
  for (int row = 0; row < scratch.Rows(); ++row) {
    for (int column = 0; column < scratch.Columns(); ++column) {
      // GetPixel and SetPixelV use COLORREF order, so the value is swapped on the way in and again
      // on the way out. Unlike in DrawTextLine, no pixel value is protected here.
      PIXEL old = SwapRedBlue(::GetPixel(hDC, x + column, y + row));
      PIXEL value;
      if (ShadeCell(scratch.Coverage(row, column), opacity, old, colour, &value))
        ::SetPixelV(hDC, x + column, y + row, SwapRedBlue(value));
    }
  }
  return scratch.lineHeight;
}

int CPicture::CountLines(LPCSTR text) {
  if (text == NULL || *text == '\0')
    return 0;
  // The text after the last line feed counts too: "a\nb" and "a\n" both give 2.
  int lines = 1;
  for (int i = MbFindByte(text, '\n', 0); i >= 0; i = MbFindByte(text, '\n', i + 1))
    ++lines;
  return lines;
}

bool CPicture::DrawTextLines(LPCSTR face, int size, int factor, int x, int y, LPCSTR text,
                             PIXEL colour, int opacity) {
  if (IsEmpty())
    return false;
  // y is this call's own copy, captured by reference, so each line moves the start of the next.
  // Lines below the bottom edge are not rendered at all.
  return ForEachLine(text, [&](LPCSTR line) {
    y += DrawTextLine(face, size, factor, x, y, line, colour, opacity);
    return y < m_nHeight;
  });
}

bool CPicture::DrawTextLinesToDC(HDC hDC, LPCSTR face, int size, int factor, int x, int y,
                                 LPCSTR text, PIXEL colour, int opacity) {
  // A DC has no height to test here, so every line is drawn.
  return ForEachLine(text, [&](LPCSTR line) {
    y += DrawTextLineToDC(hDC, face, size, factor, x, y, line, colour, opacity);
    return true;
  });
}

// Each line is drawn as soon as it is complete, and wrapping stops once the picture is full: a
// long text costs what the lines that fit cost, not a measurement of every character.
bool CPicture::DrawWrappedText(LPCSTR face, int size, int factor, int x, int y, LPCSTR text,
                               PIXEL colour, int opacity, int wrapWidth) {
  if (IsEmpty() || text == NULL || face == NULL)
    return false;
  CFont font;
  // Measures at the final size, not at factor times it, because wrapWidth is in target pixels.
  if (!font.CreatePointFont(size, face))
    return false;
  if (*text == '\0')
    return false;
  CBitmapDC dc;
  CScopedSelect selectFont(dc, font);
  std::string line;
  int running = 0;
  // Draws the collected line, starts an empty one and tells whether there is still room below.
  auto drawLine = [&] {
    y += DrawTextLine(face, size, factor, x, y, line.c_str(), colour, opacity);
    line.clear();
    running = 0;
    return y < m_nHeight;
  };
  for (const char* p = text; *p != '\0';) {
    if (*p == '\n') {
      ++p;
      if (!drawLine())
        return true;
      continue;
    }
    // A lead byte at the very end of the text has no partner and is taken as a single byte, so p
    // never steps over the terminator.
    bool pair = IsLeadByte(*p) && p[1] != '\0';
    int length = pair ? 2 : 1;
    SIZE extent = {0, 0};
    ::GetTextExtentPoint32A(dc, p, length, &extent);
    // A pair is counted one pixel wider than measured. Lines break between characters, not words:
    // with wrapWidth 100 and 95 used, a character 8 wide makes 103, so the line is drawn and the
    // character opens the next one.
    int width = extent.cx + (pair ? 1 : 0);
    // A character wider than the whole line stays on a line of its own instead of
    // breaking before itself for ever.
    if (running + width > wrapWidth && running > 0 && !drawLine())
      return true;
    running += width;
    line.append(p, length);
    p += length;
  }
  // The last line has no line feed or overflow to trigger its drawing.
  drawLine();
  return true;
}

bool CPicture::DrawText(int x, int y, LPCSTR text, PIXEL colour, CFont& font, int factor,
                        int opacity) {
  LOGFONT lf;
  int size;
  // Only the face name and the size of the font are passed on; its other attributes do not reach
  // the scratch font. lf and size are read only after GetFaceAndSize has filled them.
  return GetFaceAndSize(font, &lf, &size) &&
         DrawTextLines(lf.lfFaceName, size, factor, x, y, text, colour, opacity);
}

CSize CPicture::MeasureText(CFont& font, int factor, LPCSTR text) {
  LOGFONT lf;
  int size;
  CScratchText scratch;
  // Renders the whole text just to measure it, and does not split it at line feeds. The height
  // comes from Rows(), so it can be one more than the step DrawTextLine returns.
  if (!GetFaceAndSize(font, &lf, &size) || !scratch.Render(lf.lfFaceName, size, factor, text))
    return CSize(0, 0);
  return CSize(scratch.Columns(), scratch.Rows());
}

bool CPicture::DrawWrappedTextWithFont(int x, int y, int wrapWidth, LPCSTR text, PIXEL colour,
                                       CFont& font, int factor, int opacity) {
  LOGFONT lf;
  int size;
  return GetFaceAndSize(font, &lf, &size) &&
         DrawWrappedText(lf.lfFaceName, size, factor, x, y, text, colour, opacity, wrapWidth);
}

bool CPicture::DrawTextToDC(HDC hDC, int x, int y, LPCSTR text, PIXEL colour, CFont& font,
                            int factor, int opacity) {
  LOGFONT lf;
  int size;
  return GetFaceAndSize(font, &lf, &size) &&
         DrawTextLinesToDC(hDC, lf.lfFaceName, size, factor, x, y, text, colour, opacity);
}
