#include "panel/viewstatic.h"

#include <cstring>

#include "feedcore/stringutil.h"
#include "net/address.h"
#include "net/httpget.h"
#include "panel/memdc.h"

namespace {

const COLORREF kFrameColor = 0xD8D8D8;
const COLORREF kIdleBackground = 0xF0F0F0;
const PIXEL kTextColor = 0x404040;
const char kTextFace[] = "Arial";
const char kIdleText[] = "Now Printing";
const int kTextFactor = 8;
const int kTextOpacity = 100;
// Tenths of a point: the large size once the pane is enlarged.
const int kLargeTextSize = 240;
const int kSmallTextSize = 75;
const int kLargeTextMinWidth = 320;

// The box the picture is scaled into: as wide as the pane for a portrait picture, as high as the
// pane for a landscape or square one.
CSize PictureBox(int nWidth, int nHeight, int nPictureWidth, int nPictureHeight) {
  if (nPictureHeight < nPictureWidth)
    return CSize(static_cast<int>(static_cast<double>(nWidth) * nPictureHeight / nPictureWidth), nHeight);
  if (nPictureWidth < nPictureHeight)
    return CSize(nWidth, static_cast<int>(static_cast<double>(nHeight) * nPictureWidth / nPictureHeight));
  return CSize(nHeight, nHeight);
}

}  // namespace

bool IsMediaUrlUsable(const CString& strAddress) {
  // Without "scheme://" the text is a local or UNC path, which a feed must not make the program
  // open; nor may it point the player at this machine or a private network.
  AddressParts parts;
  if (!SplitAddress(strAddress, parts) || parts.scheme == "file")
    return false;
  return !IsLoopbackHost(parts.host) && !IsPrivateHost(parts.host);
}

BEGIN_MESSAGE_MAP(CViewStatic, CStatic)
  ON_WM_PAINT()
  ON_WM_SIZE()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

bool CViewStatic::PlayVideo(LPCSTR lpszAddress) {
  SetMedia(lpszAddress, "", "");
  return PlayCurrentMedia();
}

bool CViewStatic::PlayFlash(LPCSTR lpszAddress) {
  SetMedia("", lpszAddress, "");
  return PlayCurrentMedia();
}

bool CViewStatic::PlaySound(LPCSTR lpszAddress) {
  SetMedia("", "", lpszAddress);
  return PlayCurrentMedia();
}

void CViewStatic::SetMedia(LPCSTR lpszVideo, LPCSTR lpszFlash, LPCSTR lpszSound) {
  m_strVideoUrl = lpszVideo;
  m_strFlashUrl = lpszFlash;
  m_strSoundUrl = lpszSound;
  m_strPicturePath.Empty();
}

const CString& CViewStatic::CurrentAddress() const {
  if (!m_strVideoUrl.IsEmpty())
    return m_strVideoUrl;
  if (!m_strFlashUrl.IsEmpty())
    return m_strFlashUrl;
  if (!m_strSoundUrl.IsEmpty())
    return m_strSoundUrl;
  return m_strPicturePath;
}

bool CViewStatic::PlayCurrentMedia() {
  if (!IsReachable(CurrentAddress()))
    return false;
  // No playback engine builds graphs yet: nothing opens, and the pane shows its idle text.
  Redraw();
  return false;
}

bool CViewStatic::IsReachable(const CString& strAddress) {
  if (MbFind(strAddress, "://", 0) < 0)
    return ::GetFileAttributesA(strAddress) != INVALID_FILE_ATTRIBUTES;
  // One answer of the server is enough; the fetch's time limits keep a silent one from holding
  // the pane.
  CHttpGet get("Tidelark", 0);
  return get.Open(strAddress) == S_OK;
}

bool CViewStatic::ShowPicture(LPCSTR lpszPath) {
  if (!m_picture.LoadFromFile(lpszPath))
    return false;
  CString strPath(lpszPath);  // the caller's text may be our own path, emptied below
  Stop();
  Close();
  SetMedia("", "", "");
  m_strPicturePath = strPath;
  Redraw();
  return true;
}

void CViewStatic::Clear() {
  Stop();
  Close();
  SetMedia("", "", "");
  Redraw();
}

void CViewStatic::Stop() {
  Redraw();
}

// RedrawWindow without a window would repaint the whole desktop.
void CViewStatic::Redraw() {
  if (m_hWnd != NULL)
    RedrawWindow();
}

// Nothing is ever open until the playback engine builds graphs.
void CViewStatic::Close() {
  Stop();
}

void CViewStatic::StopAndClose() {
  Stop();
  Close();
}

void CViewStatic::OnDestroy() {
  Stop();
  Close();
  CStatic::OnDestroy();
}

// The idle text is centred and the picture box follows the pane's size, so a resize (the
// panel's normal and enlarged modes) repaints it all.
void CViewStatic::OnSize(UINT nType, int cx, int cy) {
  CStatic::OnSize(nType, cx, cy);
  Invalidate(FALSE);
}

void CViewStatic::OnPaint() {
  CPaintDC dc(this);
  CRect rc;
  GetClientRect(&rc);
  CMemDC memDC;
  if (rc.IsRectEmpty() || !memDC.Create(&dc, rc.Width(), rc.Height()))
    return;
  if (!m_strPicturePath.IsEmpty())
    DrawPicture(memDC, rc);
  else
    DrawIdle(memDC, rc);
  dc.BitBlt(0, 0, rc.Width(), rc.Height(), &memDC, 0, 0, SRCCOPY);
}

void CViewStatic::DrawPicture(CDC& dc, const CRect& rc) {
  int nWidth = rc.Width(), nHeight = rc.Height();
  dc.FillSolidRect(&rc, RGB(0, 0, 0));
  int nPictureHeight = m_picture.GetHeight();
  CSize box = PictureBox(nWidth, nHeight, m_picture.GetWidth(), nPictureHeight);
  CPicture scratch;
  // A very thin picture leaves a box without width or height: nothing to draw.
  if (box.cx > 0 && box.cy > 0 && scratch.Create(nWidth, nHeight)) {
    scratch.DrawScaled(box.cx, box.cy, m_picture, 0, 0);
    int x = (nWidth - box.cx) / 2 + (nPictureHeight % box.cx != 0 ? 1 : 0);
    int y = nWidth % box.cy != 0 ? 1 : 0;
    scratch.Blit(dc, x, y, box.cx, box.cy, 0, 0);
  }
  dc.Draw3dRect(&rc, kFrameColor, kFrameColor);
}

void CViewStatic::DrawIdle(CDC& dc, const CRect& rc) {
  dc.FillSolidRect(&rc, kIdleBackground);
  CFont font;
  int nSize = rc.Width() >= kLargeTextMinWidth ? kLargeTextSize : kSmallTextSize;
  if (CreatePointFontByName(&font, kTextFace, nSize, FW_NORMAL, DEFAULT_CHARSET)) {
    CSize extent;
    {
      CScopedSelect selectFont(dc, font);
      extent = dc.GetTextExtent(kIdleText, static_cast<int>(std::strlen(kIdleText)));
    }
    int x = (rc.Width() - extent.cx) / 2 + 3, y = (rc.Height() - extent.cy) / 2 + 1;
    CPicture text;
    text.DrawTextToDC(dc, x, y, kIdleText, kTextColor, font, kTextFactor, kTextOpacity);
  }
  dc.Draw3dRect(&rc, kFrameColor, kFrameColor);
}
