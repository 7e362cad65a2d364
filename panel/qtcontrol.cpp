/*
 * Drives an ActiveX movie control along two paths. Opening, scaling, resetting and closing are
 * dispatch calls by number, while starting, stopping and rewinding take the Movie handle out of
 * the control and pass it straight to the runtime's functions. Open records the movie's box in
 * m_rcMovie, and SetBounds needs that box to work out a scale, so a movie has to be opened before
 * it can be fitted. A COleException from a dispatch call is caught and deleted here, so callers
 * see only FALSE, NULL or no effect.
 */
#include "panel/qtcontrol.h"

const CLSID CLSID_QTControl = {0x24ba3caf, 0x4be8, 0x4aec, {0xa7, 0xc8, 0x6f, 0x47, 0xd5, 0x68, 0x46, 0x02}};

namespace {

const DISPID kDispidResetView = 1;
const DISPID kDispidCloseMovie = 2;
const DISPID kDispidUrl = 3;
const DISPID kDispidMovie = 10;
const DISPID kDispidAfterOpen = 12;
const DISPID kDispidHorizontalScale = 13;
const DISPID kDispidVerticalScale = 14;
const DISPID kDispidFileName = 52;
const DISPID kDispidBorderStyle = -504;

CComVariant FloatVariant(float fValue) {
  CComVariant value;
  value.vt = VT_R4;
  value.fltVal = fValue;
  return value;
}

}  // namespace

BEGIN_MESSAGE_MAP(CQTControl, COleControlWnd)
  ON_WM_RBUTTONUP()
END_MESSAGE_MAP()

BOOL CQTControl::Create(LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  // Without the runtime the movie could be opened but never played.
  if (CQuickTimeRuntime::Get() == NULL)
    return FALSE;
  return CreateControl(CLSID_QTControl, lpszWindowName, dwStyle, rect, pParentWnd, nID);
}

// Asks the control on every call instead of keeping the handle, so callers work on the movie it
// holds now. The 32-bit value is widened to LONG_PTR first to match the size of a pointer.
Movie CQTControl::GetMovie() {
  LONG nMovie = 0;
  try {
    InvokeHelper(kDispidMovie, DISPATCH_PROPERTYGET, VT_I4, &nMovie);
  } catch (COleException* e) {
    e->Delete();
    return NULL;
  }
  return reinterpret_cast<Movie>(static_cast<LONG_PTR>(nMovie));
}

void CQTControl::Play() {
  const CQuickTimeRuntime* pRuntime = CQuickTimeRuntime::Get();
  Movie movie = GetMovie();
  if (pRuntime != NULL && movie != NULL)
    pRuntime->StartMovie(movie);
  // Set even when there was no movie to start: the state follows the request, and TogglePause
  // decides by it alone.
  m_nMovieState = kPlaying;
}

// Pausing stops the movie without rewinding, so Play resumes at the same place. In the stopped
// state nothing happens.
void CQTControl::TogglePause() {
  if (m_nMovieState == kPlaying) {
    const CQuickTimeRuntime* pRuntime = CQuickTimeRuntime::Get();
    Movie movie = GetMovie();
    if (pRuntime != NULL && movie != NULL)
      pRuntime->StopMovie(movie);
    m_nMovieState = kPaused;
  } else if (m_nMovieState == kPaused) {
    Play();
  }
}

void CQTControl::StopMovie() {
  const CQuickTimeRuntime* pRuntime = CQuickTimeRuntime::Get();
  Movie movie = GetMovie();
  if (pRuntime != NULL && movie != NULL) {
    pRuntime->StopMovie(movie);
    pRuntime->GoToBeginningOfMovie(movie);
  }
  m_nMovieState = kStopped;
}

BOOL CQTControl::OpenUrl(LPCSTR lpszUrl) {
  return Open(kDispidUrl, lpszUrl);
}

BOOL CQTControl::OpenFile(LPCSTR lpszPath) {
  return Open(kDispidFileName, lpszPath);
}

// A refusal in any of the three puts returns before m_rcMovie and the state are touched.
BOOL CQTControl::Open(DISPID dispid, LPCSTR lpszSource) {
  try {
    InvokeHelper(dispid, DISPATCH_PROPERTYPUT, VT_EMPTY, NULL, {CComVariant(lpszSource)});
    InvokeHelper(kDispidAfterOpen, DISPATCH_PROPERTYPUT, VT_EMPTY, NULL, {CComVariant(0L)});
    InvokeHelper(kDispidBorderStyle, DISPATCH_PROPERTYPUT, VT_EMPTY, NULL, {CComVariant(0L)});
  } catch (COleException* e) {
    e->Delete();
    return FALSE;
  }
  // Cleared first, so that the previous movie's size cannot survive when no box can be read.
  m_rcMovie = QTRect{};
  const CQuickTimeRuntime* pRuntime = CQuickTimeRuntime::Get();
  Movie movie = GetMovie();
  if (pRuntime != NULL && movie != NULL)
    pRuntime->GetMovieBox(movie, &m_rcMovie);
  m_nMovieState = kStopped;
  return TRUE;
}

void CQTControl::SetBounds(int x, int y, int w, int h) {
  if (m_hWnd == NULL)
    return;
  const int nMovieWidth = m_rcMovie.right - m_rcMovie.left;
  const int nMovieHeight = m_rcMovie.bottom - m_rcMovie.top;
  // An empty box (no movie, or one without video) has no scale.
  if (nMovieWidth > 0 && nMovieHeight > 0 && GetMovie() != NULL) {
    // The longer side of the pane sets one factor for both directions, and a square pane goes by
    // its height. A 160 x 120 movie in a 320 x 240 pane gets 320 / 160 = 2.0. The box dates from
    // opening, so repeated calls do not multiply the scale.
    const float fScale = h < w ? static_cast<float>(w) / nMovieWidth : static_cast<float>(h) / nMovieHeight;
    try {
      InvokeHelper(kDispidHorizontalScale, DISPATCH_PROPERTYPUT, VT_EMPTY, NULL, {FloatVariant(fScale)});
      InvokeHelper(kDispidVerticalScale, DISPATCH_PROPERTYPUT, VT_EMPTY, NULL, {FloatVariant(fScale)});
    } catch (COleException* e) {
      e->Delete();
    }
  }
  // The window moves even when there is no movie or the control refuses the scale.
  MoveWindow(x, y, w, h);
}

void CQTControl::ResetView() {
  try {
    InvokeHelper(kDispidResetView, DISPATCH_METHOD, VT_EMPTY, NULL, {CComVariant(BYTE{0}), CComVariant(BYTE{0})});
  } catch (COleException* e) {
    e->Delete();
  }
}

void CQTControl::CloseMovie() {
  try {
    InvokeHelper(kDispidCloseMovie, DISPATCH_METHOD, VT_EMPTY, NULL);
  } catch (COleException* e) {
    e->Delete();
  }
}

// The pane shows its player menu for a right click on the movie too.
void CQTControl::OnRButtonUp(UINT nFlags, CPoint point) {
  // Posted, so Default finishes before the parent reacts. The parent receives zeros, not the point
  // of the click.
  CWnd* pParent = GetParent();
  if (pParent != NULL)
    pParent->PostMessage(WM_RBUTTONUP, 0, 0);
  Default();
}
