// The 32-bit picture every skinned element draws into off screen: a top-down DIB section with
// pixel writes, alpha blends, lines, a scaled copy and supersampled (anti-aliased) text.
#pragma once

#include <windows.h>

#include "classlib/geometry.h"

class CFont;

// Pixels are 0x00RRGGBB (blue in the low byte); a COLORREF (0x00BBGGRR) has its red and blue
// exchanged before it is drawn. The high byte is no alpha: blends clear it.
typedef DWORD PIXEL;

// A COLORREF as a pixel, and a pixel as a COLORREF: the same exchange of red and blue.
inline PIXEL SwapRedBlue(DWORD value) {
  return (value & 0x0000FF00) | ((value & 0xFF) << 16) | ((value >> 16) & 0xFF);
}

// Text never draws on a pixel of this value.
const PIXEL PROTECTED_PIXEL = 0xFFFFFFFF;

// Old pixel d blended towards colour s by percent (0-100).
PIXEL BlendPercent(PIXEL d, PIXEL s, int percent);

// First index at or after start of a byte in Shift-JIS text, stepping over double-byte
// characters (classlib/leadbyte.h); -1 when absent.
int MbFindByte(const char* text, char byte, int start);

class CPicture {
public:
  CPicture();
  virtual ~CPicture();
  CPicture(const CPicture&) = delete;
  CPicture& operator=(const CPicture&) = delete;

  // A new picture, every pixel 0, clip = the whole picture. False (and empty) on failure.
  bool Create(int width, int height);
  void Destroy();
  bool LoadFromResource(UINT nBitmapId);
  bool LoadFromFile(LPCSTR lpszPath);
  // Decodes a picture (BMP, JPEG, GIF...) held in a global memory block; the block stays the
  // caller's.
  bool LoadFromMemory(HGLOBAL hBlock, DWORD dwSize);

  bool IsEmpty() const { return m_hBitmap == NULL; }
  int GetWidth() const { return m_nWidth; }
  int GetHeight() const { return m_nHeight; }
  HBITMAP GetBitmap() const { return m_hBitmap; }

  void Fill(PIXEL value);  // ignores the clip
  PIXEL* GetPixelPtr(int x, int y) const;
  bool SetPixel(int x, int y, PIXEL value);
  bool BlendPixel(int x, int y, PIXEL colour, int alpha);
  void BlendAlphaMap(int x, int y, int width, int height, const int* alpha, PIXEL colour);
  void DrawLine(int x1, int y1, int x2, int y2, PIXEL value);
  void DrawFrame(int left, int top, int right, int bottom, PIXEL light, PIXEL dark);
  // Copies source from (sx, sy) into a box at (0, 0), shrunk to fit (never enlarged), centred.
  void DrawScaled(int boxWidth, int boxHeight, const CPicture& source, int sx, int sy);
  BOOL Blit(HDC hTargetDC, int x, int y, int width, int height, int sx, int sy) const;

  void DrawGdiText(int x, int y, LPCSTR text, COLORREF colour, CFont& font);

  // Supersampled text, size in tenths of a point, opacity 0-100. The line forms answer the
  // line height in pixels (0 when nothing could be drawn).
  int DrawTextLine(LPCSTR face, int size, int factor, int x, int y, LPCSTR text, PIXEL colour,
                   int opacity);
  int DrawTextLineToDC(HDC hDC, LPCSTR face, int size, int factor, int x, int y, LPCSTR text,
                       PIXEL colour, int opacity);
  bool DrawTextLines(LPCSTR face, int size, int factor, int x, int y, LPCSTR text, PIXEL colour,
                     int opacity);
  bool DrawWrappedText(LPCSTR face, int size, int factor, int x, int y, LPCSTR text,
                       PIXEL colour, int opacity, int wrapWidth);
  bool DrawTextLinesToDC(HDC hDC, LPCSTR face, int size, int factor, int x, int y, LPCSTR text,
                         PIXEL colour, int opacity);

  // Front ends that take the face and size from a font object.
  bool DrawText(int x, int y, LPCSTR text, PIXEL colour, CFont& font, int factor, int opacity);
  bool DrawWrappedTextWithFont(int x, int y, int wrapWidth, LPCSTR text, PIXEL colour,
                               CFont& font, int factor, int opacity);
  bool DrawTextToDC(HDC hDC, int x, int y, LPCSTR text, PIXEL colour, CFont& font, int factor,
                    int opacity);
  // The pixels one line of DrawText covers (0 x 0 when nothing could be drawn).
  static CSize MeasureText(CFont& font, int factor, LPCSTR text);

  // Line feeds that are not the trail byte of a double-byte character, plus one; 0 for no text.
  static int CountLines(LPCSTR text);

  // Pixel writes, blends, lines and the scaled copy stay inside it (right and bottom exclusive).
  RECT ClipRect;

private:
  bool CreateFromBitmap(HBITMAP hBitmap);
  bool InClip(int x, int y) const;

  HBITMAP m_hBitmap;
  BITMAPINFO m_bmi;
  void* m_pBits;  // owned by the DIB section
  int m_nWidth;
  int m_nHeight;
  int m_nBitCount;
  int m_nStride;
};
