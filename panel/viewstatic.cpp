#include "panel/viewstatic.h"

#include <strmif.h>

#include <cassert>
#include <cctype>
#include <cstring>
#include <string>

#include "classlib/backgroundwork.h"
#include "feedcore/stringutil.h"
#include "net/address.h"
#include "net/httpget.h"
#include "panel/drawing/memdc.h"
#include "panel/drawing/menuex.h"
#include "panel/pavolineapp.h"
#include "playback/settings/mediaformats.h"
#include "resources/fixedtexts.h"
#include "resources/resource.h"

namespace {

const COLORREF kFrameColor = 0xD8D8D8;
const COLORREF kVideoFrameLight = 0xC8C8C8;
const COLORREF kVideoFrameDark = 0xA8A8A8;
const COLORREF kIdleBackground = 0xF0F0F0;
const PIXEL kTextColor = 0x404040;
const char kTextFace[] = "Arial";
const char kIdleText[] = "Now Printing";
const char kSoundText[] = "Sound Mode";
const int kTextFactor = 8;
const int kTextOpacity = 100;
// Tenths of a point: the large size once the pane is enlarged.
const int kLargeTextSize = 240;

// The engines read the player settings of the application object.
const CPlayerSettings& ApplicationPlayerSettings() {
  auto* pApp = static_cast<CPavolineApp*>(AfxGetApp());
  assert(pApp != NULL);
  return pApp->m_s;
}
const int kSmallTextSize = 75;
const int kLargeTextMinWidth = 320;
// Side bands of a 4:3 video in a pane wider than the enlarged one.
const int kBandMinWidth = 425;
const int kLeftBandWidth = 53;
const int kRightBandLeft = 368;

const int kOpenRounds = 5;
const UINT kQuickTimeControlId = 1000;

// A media server that does not answer must not hold the panel: a few seconds, and an address
// found unreachable is not asked again before this long.
const HttpTimeouts kReachTimeouts = {3000, 3000, 4000};
const DWORD kUnreachableMemoryMs = 5 * 60 * 1000;
// Media of the filter graph are fetched whole before they play; past this they do not play.
const size_t kMediaCopyCap = 64 * 1024 * 1024;

[[noreturn]] void Refuse(LPCSTR lpszText) {
  throw CString(lpszText);
}

void RefuseIfFailed(const CString& strError) {
  if (!strError.IsEmpty())
    Refuse(strError);
}

// The box the picture is scaled into: the largest of its shape that fits the pane.
CSize PictureBox(int nWidth, int nHeight, int nPictureWidth, int nPictureHeight) {
  double scale = std::min(static_cast<double>(nWidth) / nPictureWidth, static_cast<double>(nHeight) / nPictureHeight);
  return CSize(static_cast<int>(nPictureWidth * scale), static_cast<int>(nPictureHeight * scale));
}

// The extension of a web address's path, its query left out, by which the sources are chosen;
// "" unless it is made of letters and digits only, so that nothing else of the address reaches
// the name of a file.
CString ExtensionOfWebAddress(const CString& strAddress) {
  AddressParts parts;
  if (!SplitAddress(strAddress, parts))
    return CString();
  const std::string path = parts.path.substr(0, parts.path.find('?'));
  const CString strExtension = LowerCaseExtension(CString(path.c_str()));
  for (int i = 1; i < strExtension.GetLength(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(strExtension[i])))
      return CString();
  return strExtension;
}

// A new empty file in the temporary folder whose name ends in the extension, "" when none could
// be made. The file holds its name until the copy takes its place, so that no other fetch gets
// the same name meanwhile.
CString ReserveTempFile(const CString& strExtension) {
  char szFolder[MAX_PATH];
  char szPath[MAX_PATH];
  if (::GetTempPathA(MAX_PATH, szFolder) == 0 || ::GetTempFileNameA(szFolder, "tlm", 0, szPath) == 0)
    return CString();
  const CString strReserved = CString(szPath) + strExtension;
  if (strExtension.IsEmpty() || ::MoveFileA(szPath, strReserved))
    return strReserved;
  ::DeleteFileA(szPath);
  return CString();
}

}  // namespace

BEGIN_MESSAGE_MAP(CViewStatic, CStatic)
  ON_WM_PAINT()
  ON_WM_SIZE()
  ON_WM_DESTROY()
  ON_WM_RBUTTONUP()
  ON_COMMAND(ID_PLAY, OnPlay)
  ON_COMMAND(ID_PAUSE, OnPause)
  ON_COMMAND(ID_STOP_PLAYBACK, OnStopPlayback)
END_MESSAGE_MAP()

CViewStatic::CViewStatic(const CServiceSettings& services) : m_mediaRedirects(services.MediaRedirectHosts()) {}

CViewStatic::~CViewStatic() {
  m_graph.Close();
  DeleteLocalCopy();
}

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
  // The caller's texts may be our own, emptied below.
  CString strVideo(lpszVideo), strFlash(lpszFlash), strSound(lpszSound);
  m_strVideoUrl = strVideo;
  m_strFlashUrl = strFlash;
  m_strSoundUrl = strSound;
  m_strPicturePath.Empty();
  m_nOpenAttempts = 0;
  ++m_nMediaRequest;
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
  CString strAddress = CurrentAddress();
  const unsigned nRequest = m_nMediaRequest;
  // The check and the fetch pump messages: the panel may have moved on, or closed, meanwhile.
  if (!CheckReachable(strAddress) || nRequest != m_nMediaRequest || m_hWnd == NULL)
    return false;
  // The old media's graph may hold its copy open until it closes.
  Stop();
  Close();
  DeleteLocalCopy();
  m_spStreamSource.Release();
  const MediaEngine engine = CPaneGraph::EngineFor(strAddress);
  const bool bNeedsCopy = CPaneGraph::NeedsLocalCopy(strAddress, engine);
  // A stream is offered to the stream source first; only what that refuses is fetched whole.
  CComPtr<IBaseFilter> spStream;
  if (bNeedsCopy) {
    spStream = OpenStreamSource(strAddress);
    if (nRequest != m_nMediaRequest || m_hWnd == NULL)
      return false;
  }
  if (spStream != NULL) {
    m_spStreamSource = spStream;
  } else if (bNeedsCopy) {
    const CString strCopy = FetchLocalCopy(strAddress);
    // A newer call took the pane while this fetch ran (and may be playing a copy of its own):
    // this copy is of no use.
    if (nRequest != m_nMediaRequest || m_hWnd == NULL) {
      if (!strCopy.IsEmpty())
        ::DeleteFileA(strCopy);
      return false;
    }
    if (!strCopy.IsEmpty()) {
      m_strLocalCopy = strCopy;
      strAddress = strCopy;
    }
  }
  m_nOpenAttempts = 0;
  while (m_nOpenAttempts < kOpenRounds) {
    ++m_nOpenAttempts;
    Stop();
    Close();
    if (Open(strAddress, engine))
      break;
  }
  Run();
  return true;
}

// The copy's path, "" when the fetch failed (the address is then tried as it is); the caller
// decides whether the copy is still wanted. The copy keeps the extension of the address's path.
CString CViewStatic::FetchLocalCopy(const CString& strAddress) {
  const CString strPath = ReserveTempFile(ExtensionOfWebAddress(strAddress));
  if (strPath.IsEmpty())
    return CString();
  bool bFetched = false;
  RunWhilePumping([this, strAddress, strPath, &bFetched] {
    CHttpGet get(MediaAgent, kMediaCopyCap);
    get.LimitRedirects(m_mediaRedirects);
    bFetched = get.Open(strAddress) == S_OK && get.GetStatus() == 200 && get.SaveBody(strPath) == S_OK;
  });
  if (bFetched)
    return strPath;
  ::DeleteFileA(strPath);
  return CString();
}

CComPtr<IBaseFilter> CViewStatic::OpenStreamSource(const CString& strAddress) {
  CComPtr<IBaseFilter> spLoaded;
  // The source connects and reads the server's answer: never on this thread.
  RunWhilePumping([strAddress, &spLoaded] { spLoaded = CPaneGraph::LoadStreamSource(strAddress); });
  return spLoaded;
}

// A copy that a filter still holds open is deleted at a later try.
void CViewStatic::DeleteLocalCopy() {
  if (!m_strLocalCopy.IsEmpty())
    m_undeletedCopies.push_back(std::string(m_strLocalCopy));
  m_strLocalCopy.Empty();
  std::vector<std::string> held;
  for (const std::string& path : m_undeletedCopies)
    if (!::DeleteFileA(path.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND)
      held.push_back(path);
  m_undeletedCopies.swap(held);
}

bool CViewStatic::IsReachable(const CString& strAddress, HttpRedirectHosts redirects) {
  if (!IsWebAddress(strAddress))
    return ::GetFileAttributesA(strAddress) != INVALID_FILE_ATTRIBUTES;
  // One answer of the server is enough.
  CHttpGet get(MediaAgent, 0);
  get.LimitRedirects(redirects);
  get.CapTimeouts(kReachTimeouts);
  return get.Open(strAddress) == S_OK;
}

bool CViewStatic::CheckReachable(const CString& strAddress) {
  if (!IsWebAddress(strAddress))
    return IsReachable(strAddress);
  const std::string key(strAddress);
  auto found = m_unreachable.find(key);
  if (found != m_unreachable.end() && ::GetTickCount() - found->second < kUnreachableMemoryMs)
    return false;
  bool bReachable = false;
  RunWhilePumping([this, strAddress, &bReachable] { bReachable = IsReachable(strAddress, m_mediaRedirects); });
  if (bReachable)
    m_unreachable.erase(key);
  else
    m_unreachable[key] = ::GetTickCount();
  return bReachable;
}

bool CViewStatic::Open(const CString& strAddress, MediaEngine engine) {
  Close();
  m_nOpenState = kOpening;
  m_strOpenError.Empty();
  try {
    RefuseIfAborted();
    if (engine == MediaEngineQuickTime)
      BuildQuickTime();
    else
      RefuseIfFailed(m_graph.Build(engine, m_hWnd, ApplicationPlayerSettings()));
    RefuseIfAborted();
    RenderFile(strAddress);
    RefuseIfAborted();
    m_nVideoWidth = m_nVideoHeight = 1;
    UpdateVideoSize();
    m_nOpenState = kOpen;
  } catch (const CString& strError) {
    m_strOpenError = strError;
  }
  if (m_strOpenError.IsEmpty())
    Redraw();
  return m_strOpenError.IsEmpty();
}

void CViewStatic::RefuseIfAborted() const {
  if (m_bAbortRequested)
    Refuse("Aborted");
}

void CViewStatic::BuildQuickTime() {
  if (m_qtControl.GetSafeHwnd() != NULL) {
    m_qtControl.ShowWindow(SW_SHOW);
  } else {
    CRect rc;
    GetClientRect(&rc);
    // Without the control the open would go on to a window that is not there.
    if (!m_qtControl.Create("QT View", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                            CRect(1, 1, rc.Width() - 2, rc.Height() - 2), this, kQuickTimeControlId))
      Refuse("QuickTime is not installed");
  }
  m_qtControl.ResetView();
  m_bQuickTime = true;
}

void CViewStatic::RenderFile(const CString& strAddress) {
  if (m_bQuickTime) {
    const BOOL bOpened = IsWebAddress(strAddress) ? m_qtControl.OpenUrl(strAddress) : m_qtControl.OpenFile(strAddress);
    if (!bOpened)
      Refuse("Failed to render the file");
    return;
  }
  // A stream source loaded off this thread is used once; a later round chooses afresh.
  const CString strError = m_graph.Render(strAddress, m_spStreamSource);
  m_spStreamSource.Release();
  RefuseIfFailed(strError);
}

void CViewStatic::UpdateVideoSize() {
  CRect rc;
  GetClientRect(&rc);
  if (!m_bQuickTime) {
    // The pane's own painting must not cover the video window.
    if (!m_graph.UsesPresenter())
      ModifyStyle(0, WS_CLIPCHILDREN);
    const SIZE size = m_graph.ShowVideo();
    m_nVideoWidth = size.cx;
    m_nVideoHeight = size.cy;
  }
  Layout(rc.Width(), rc.Height());
}

void CViewStatic::Layout(int cx, int cy) {
  if (!m_graph.HasVideoOutput() && m_qtControl.GetSafeHwnd() == NULL)
    return;
  {
    CClientDC dc(this);
    dc.FillSolidRect(0, 0, cx, cy, RGB(0, 0, 0));
  }
  int w = cx, h = cy;
  if (m_nVideoWidth != 0 && m_nVideoHeight != 0) {
    w = m_nVideoWidth;
    h = m_nVideoHeight;
    if (cx < w) {
      h = static_cast<int>(static_cast<double>(cx) / w * h);
      w = cx;
    }
    if (cy < h) {
      w = static_cast<int>(static_cast<double>(cy) / h * w);
      h = cy;
    }
  }
  const int nInset = m_bQuickTime ? 4 : 2;
  w -= nInset;
  h -= nInset;
  int x = (cx - w) / 2, y = (cy - h) / 2;
  if (x < 0)
    x = 1;
  if (y < 0)
    y = 1;
  m_rcVideo = CRect(x, y, x + w, y + h);
  if (m_bQuickTime)
    m_qtControl.SetBounds(2, 2, cx - 4, cy - 4);
  else
    m_graph.PlaceVideo(m_rcVideo);
}

void CViewStatic::Run() {
  if (m_bQuickTime)
    m_qtControl.Play();
  else if (!m_graph.Run())
    return;
  m_nPlayState = kPlaying;
  Redraw();
}

void CViewStatic::Pause() {
  if (m_bQuickTime)
    m_qtControl.TogglePause();
  else if (!m_graph.Pause())
    return;
  m_nPlayState = kPaused;
  Redraw();
}

void CViewStatic::Stop() {
  if (m_bQuickTime) {
    m_qtControl.StopMovie();
    m_qtControl.ShowWindow(SW_HIDE);
  } else {
    m_graph.Stop();
  }
  m_nPlayState = kStopped;
  Redraw();
}

void CViewStatic::Close() {
  m_nOpenState = kClosing;
  Stop();
  if (m_bQuickTime)
    m_qtControl.CloseMovie();
  m_graph.Close();
  m_nVideoWidth = m_nVideoHeight = 0;
  m_nOpenState = kClosed;
  m_bQuickTime = false;
}

void CViewStatic::StopAndClose() {
  if (m_bQuickTime) {
    Stop();
    ::Sleep(10);
    m_qtControl.CloseMovie();
    ::Sleep(10);
    m_qtControl.DestroyWindow();
    m_bQuickTime = false;
  }
  Stop();
  Close();
}

bool CViewStatic::ShowPicture(LPCSTR lpszPath) {
  if (!m_picture.LoadFromFile(lpszPath))
    return false;
  CString strPath(lpszPath);  // the caller's text may be our own path, emptied below
  Stop();
  Close();
  DeleteLocalCopy();
  SetMedia("", "", "");
  m_strPicturePath = strPath;
  Redraw();
  return true;
}

void CViewStatic::Clear() {
  Stop();
  Close();
  DeleteLocalCopy();
  SetMedia("", "", "");
  Redraw();
}

// RedrawWindow without a window would repaint the whole desktop.
void CViewStatic::Redraw() {
  if (m_hWnd != NULL)
    RedrawWindow();
}

void CViewStatic::OnDestroy() {
  StopAndClose();
  CStatic::OnDestroy();
}

void CViewStatic::OnSize(UINT nType, int cx, int cy) {
  CStatic::OnSize(nType, cx, cy);
  Layout(cx, cy);
  // The idle text is centred and the picture box follows the pane's size, so a resize (the
  // panel's normal and enlarged modes) repaints it all.
  Invalidate(FALSE);
}

void CViewStatic::OnRButtonUp(UINT nFlags, CPoint point) {
  (void)nFlags;
  (void)point;
  if (!m_strVideoUrl.IsEmpty() || !m_strSoundUrl.IsEmpty()) {
    CMenuEx menu;
    if (menu.LoadMenu(IDR_PLAYER_MENU)) {
      menu.MakeOwnerDraw();
      CMenu* pPopup = menu.GetSubMenu(0);
      CPoint cursor;
      ::GetCursorPos(&cursor);
      if (pPopup != NULL)
        pPopup->TrackPopupMenu(TPM_RIGHTBUTTON, cursor.x, cursor.y, this);
    }
  }
  Default();
}

void CViewStatic::OnPlay() {
  if (m_nPlayState == kStopped) {
    Stop();
    Run();
  } else if (m_nPlayState == kPaused) {
    Run();
  }
}

void CViewStatic::OnPause() {
  if (m_nPlayState == kPlaying)
    Pause();
  else if (m_nPlayState == kPaused)
    Run();
}

void CViewStatic::OnStopPlayback() {
  if (m_nPlayState != kStopped)
    Stop();
}

void CViewStatic::OnPaint() {
  CPaintDC dc(this);
  CRect rc;
  GetClientRect(&rc);
  CMemDC memDC;
  if (rc.IsRectEmpty() || !memDC.Create(&dc, rc.Width(), rc.Height()))
    return;
  // A link that did not open shows the idle text, never a black box.
  const bool bOpen = m_nOpenState == kOpen;
  if (bOpen && (!m_strVideoUrl.IsEmpty() || !m_strFlashUrl.IsEmpty()))
    DrawVideoFrame(memDC, rc);
  else if (bOpen && !m_strSoundUrl.IsEmpty())
    DrawSoundMode(memDC, rc);
  else if (!m_strPicturePath.IsEmpty())
    DrawPicture(memDC, rc);
  else
    DrawIdle(memDC, rc);
  dc.BitBlt(0, 0, rc.Width(), rc.Height(), &memDC, 0, 0, SRCCOPY);
}

// The video itself is drawn by its window, which the pane clips out.
void CViewStatic::DrawVideoFrame(CDC& dc, const CRect& rc) {
  dc.FillSolidRect(&rc, RGB(0, 0, 0));
  if (m_nVideoWidth / 4 == m_nVideoHeight / 3 && rc.Width() >= kBandMinWidth) {
    dc.FillSolidRect(0, 0, kLeftBandWidth, rc.Height(), RGB(0, 0, 0));
    dc.FillSolidRect(kRightBandLeft, 0, rc.Width() - kRightBandLeft, rc.Height(), RGB(0, 0, 0));
  }
  dc.Draw3dRect(&rc, kVideoFrameLight, kVideoFrameDark);
}

namespace {

// The pane's label at x (or centred with nOffsetX when x is negative), vertically centred.
void DrawLabel(CDC& dc, const CRect& rc, LPCSTR lpszText, int x, int nOffsetX) {
  dc.FillSolidRect(&rc, kIdleBackground);
  CFont font;
  int nSize = rc.Width() >= kLargeTextMinWidth ? kLargeTextSize : kSmallTextSize;
  if (CreatePointFontByName(&font, kTextFace, nSize, FW_NORMAL, DEFAULT_CHARSET)) {
    CSize extent;
    {
      CScopedSelect selectFont(dc, font);
      extent = dc.GetTextExtent(lpszText, static_cast<int>(std::strlen(lpszText)));
    }
    if (x < 0)
      x = (rc.Width() - extent.cx) / 2 + nOffsetX;
    int y = (rc.Height() - extent.cy) / 2 + 1;
    CPicture text;
    text.DrawTextToDC(dc, x, y, lpszText, kTextColor, font, kTextFactor, kTextOpacity);
  }
  dc.Draw3dRect(&rc, kFrameColor, kFrameColor);
}

}  // namespace

void CViewStatic::DrawSoundMode(CDC& dc, const CRect& rc) {
  DrawLabel(dc, rc, kSoundText, 5, 0);
}

void CViewStatic::DrawIdle(CDC& dc, const CRect& rc) {
  DrawLabel(dc, rc, kIdleText, -1, 3);
}

void CViewStatic::DrawPicture(CDC& dc, const CRect& rc) {
  int nWidth = rc.Width(), nHeight = rc.Height();
  dc.FillSolidRect(&rc, RGB(0, 0, 0));
  CSize box = PictureBox(nWidth, nHeight, m_picture.GetWidth(), m_picture.GetHeight());
  CPicture scratch;
  // A very thin picture leaves a box without width or height: nothing to draw.
  if (box.cx > 0 && box.cy > 0 && scratch.Create(nWidth, nHeight)) {
    scratch.DrawScaled(box.cx, box.cy, m_picture, 0, 0);
    scratch.Blit(dc, (nWidth - box.cx) / 2, (nHeight - box.cy) / 2, box.cx, box.cy, 0, 0);
  }
  dc.Draw3dRect(&rc, kFrameColor, kFrameColor);
}
