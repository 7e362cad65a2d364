/*
 * Answers DirectShow-style graph calls by driving one Flash control inside a player window. Calls
 * that can make the control throw go through CallControl, which turns a COleException into E_FAIL.
 * m_nState holds the state last asked for; Run, Pause and Stop change it only after the control
 * has obeyed, GetState corrects it from the control, and SetPositions uses it to decide whether
 * the movie should be playing after a seek. Window calls test the window handles first, and volume
 * calls go past the control to wave-out.
 */
#include "playback/shockwaveengine/shockwavegraph.h"

#include <mmsystem.h>

#include <cmath>

namespace DSObjects {

namespace {

// The control reports no size before the pane places the player window: a PAL quarter frame.
const LONG kDefaultWidth = 384;
const LONG kDefaultHeight = 288;
const long kReadyStateLoaded = 4;

// The control's failures arrive as exceptions; a COM caller gets E_FAIL.
template <class Call>
HRESULT CallControl(Call call) {
  // Only COleException pointers are caught here; anything else passes through. The catcher owns
  // the exception object, hence Delete.
  try {
    call();
    return S_OK;
  } catch (COleException* e) {
    e->Delete();
    return E_FAIL;
  }
}

}  // namespace

// The && keeps the control from being created without its host window. Both start with an empty
// rectangle, so GetVideoSize gives its default size until SetWindowPosition is called.
CShockwaveGraph::CShockwaveGraph(HWND hWndOwner, HRESULT* phr) {
  const CRect rcEmpty(0, 0, 0, 0);
  const bool bCreated =
      m_wndPlayer.Create(NULL, NULL, CPlayerWindow::kOwnerStyle, rcEmpty, CWnd::FromHandle(hWndOwner), 0) &&
      m_flash.Create(NULL, CPlayerWindow::kOwnerStyle, rcEmpty, &m_wndPlayer, 0);
  if (phr != NULL)
    *phr = bCreated ? S_OK : E_FAIL;
}

CShockwaveGraph::~CShockwaveGraph() {
  // The control's window goes before the window that hosts it.
  m_flash.DestroyWindow();
  m_wndPlayer.DestroyWindow();
}

STDMETHODIMP CShockwaveGraph::RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) {
  if (lpcwstrFile == NULL)
    return E_POINTER;
  return CallControl([&] { m_flash.LoadMovie(0, lpcwstrFile); });
}

STDMETHODIMP CShockwaveGraph::Run() {
  if (m_nState != kRunning && FAILED(CallControl([&] { m_flash.Play(); })))
    return E_FAIL;
  m_nState = kRunning;
  m_wndPlayer.EnableWindow(TRUE);
  return S_OK;
}

STDMETHODIMP CShockwaveGraph::Pause() {
  // A stopped graph becomes paused without a call to the control.
  if (m_nState == kRunning && FAILED(CallControl([&] { m_flash.StopPlay(); })))
    return E_FAIL;
  m_nState = kPaused;
  return S_OK;
}

STDMETHODIMP CShockwaveGraph::Stop() {
  // Unlike Pause, this calls the control whatever m_nState says, so it also halts a movie that
  // started playing by itself.
  if (FAILED(CallControl([&] { m_flash.StopPlay(); })))
    return E_FAIL;
  m_nState = kStopped;
  return S_OK;
}

STDMETHODIMP CShockwaveGraph::GetState(LONG msTimeout, OAFilterState* pfs) {
  const HRESULT hr = CallControl([&] {
    // kPaused matches neither branch, so a paused graph stays paused whatever the control reports.
    // The correction is made even when pfs is NULL.
    if (m_flash.IsPlaying() && m_nState == kStopped)
      m_nState = kRunning;
    else if (!m_flash.IsPlaying() && m_nState == kRunning)
      m_nState = kStopped;  // the movie has ended
  });
  if (FAILED(hr))
    return hr;
  if (pfs == NULL)
    return E_POINTER;
  *pfs = static_cast<OAFilterState>(m_nState);
  return S_OK;
}

STDMETHODIMP CShockwaveGraph::IsFormatSupported(const GUID* pFormat) {
  if (pFormat == NULL)
    return E_POINTER;
  // S_FALSE is a success code, so callers must compare with S_OK rather than use SUCCEEDED.
  return *pFormat == TIME_FORMAT_FRAME ? S_OK : S_FALSE;
}

STDMETHODIMP CShockwaveGraph::GetTimeFormat(GUID* pFormat) {
  if (pFormat == NULL)
    return E_POINTER;
  *pFormat = TIME_FORMAT_FRAME;
  return S_OK;
}

// The control calls may throw, so call this only inside CallControl.
LONGLONG CShockwaveGraph::LoadedFrameValue(bool bCount) {
  if (m_flash.GetReadyState() < kReadyStateLoaded)
    return 0;
  return bCount ? m_flash.GetTotalFrames() : m_flash.GetFrameNum();
}

STDMETHODIMP CShockwaveGraph::GetDuration(LONGLONG* pDuration) {
  if (pDuration == NULL)
    return E_POINTER;
  *pDuration = 0;
  // A result of 0 with S_OK can mean the movie is still loading; after a control failure the 0
  // comes with E_FAIL.
  return CallControl([&] { *pDuration = LoadedFrameValue(true); });
}

STDMETHODIMP CShockwaveGraph::GetCurrentPosition(LONGLONG* pCurrent) {
  if (pCurrent == NULL)
    return E_POINTER;
  *pCurrent = 0;
  return CallControl([&] { *pCurrent = LoadedFrameValue(false); });
}

STDMETHODIMP CShockwaveGraph::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                           DWORD dwStopFlags) {
  if ((dwCurrentFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_AbsolutePositioning)
    return E_INVALIDARG;
  if (pCurrent == NULL)
    return E_POINTER;
  // A control failure must not escape through COM: E_FAIL like the other calls.
  return CallControl([&] {
    m_flash.SetFrameNum(static_cast<long>(*pCurrent & 0xFFFFFFFF));
    // After the jump, playback is brought back in line with m_nState: a running graph plays on, a
    // paused or stopped one rests on the new frame.
    if (m_nState == kRunning) {
      if (!m_flash.IsPlaying())
        m_flash.Play();
    } else if (m_flash.IsPlaying()) {
      m_flash.StopPlay();
    }
    m_flash.SetSeekDone(1);
  });
}

STDMETHODIMP CShockwaveGraph::put_Visible(LONG bVisible) {
  // OATRUE is -1, so any other value, 1 included, hides the control.
  if (m_flash.m_hWnd != NULL)
    m_flash.ShowWindow(bVisible == OATRUE ? SW_SHOW : SW_HIDE);
  return S_OK;
}

STDMETHODIMP CShockwaveGraph::get_Visible(LONG* pbVisible) {
  if (pbVisible == NULL)
    return E_POINTER;
  *pbVisible = m_flash.m_hWnd != NULL && m_flash.IsWindowVisible() ? OATRUE : OAFALSE;
  return S_OK;
}

// The control fills the player window: the pane places the player window, and a control offset
// inside it by the same amount would be cut off at its right and bottom.
STDMETHODIMP CShockwaveGraph::SetWindowPosition(LONG left, LONG top, LONG width, LONG height) {
  if (m_wndPlayer.m_hWnd != NULL) {
    m_wndPlayer.MoveWindow(left, top, width, height);
    if (m_flash.m_hWnd != NULL)
      m_flash.MoveWindow(0, 0, width, height);
  }
  return S_OK;
}

STDMETHODIMP CShockwaveGraph::SetDestinationPosition(LONG left, LONG top, LONG width, LONG height) {
  // Moves the control alone; the next SetWindowPosition makes it fill the player window again.
  if (m_flash.m_hWnd != NULL)
    m_flash.MoveWindow(left, top, width, height);
  return S_OK;
}

STDMETHODIMP CShockwaveGraph::GetVideoSize(LONG* pWidth, LONG* pHeight) {
  if (pWidth == NULL || pHeight == NULL)
    return E_POINTER;
  CRect rc(0, 0, 0, 0);
  if (m_wndPlayer.m_hWnd != NULL)
    m_wndPlayer.GetClientRect(&rc);
  // True without a player window too, since rc then keeps its zeros.
  if (rc.IsRectEmpty()) {
    *pWidth = kDefaultWidth;
    *pHeight = kDefaultHeight;
    QueueEvent(EC_ENGINE_AUDIO_CHANNELS, 2, 0);
    return S_OK;
  }
  *pWidth = rc.Width();
  *pHeight = rc.Height();
  return S_OK;
}

DWORD CShockwaveGraph::WaveOutLevelFromVolume(LONG lVolume) {
  // -10000 needs its own case because the formula would give 1 percent, not silence. For -5000 the
  // power is 10 to the 1, so 10 percent, level 6553 (0x1999), and 0x19991999 with both channels.
  const long nPercent = lVolume == -10000 ? 0 : static_cast<long>(std::pow(10.0, lVolume / 5000.0 + 2));
  long nLevel = nPercent * 65536 / 100;
  // 100 percent gives 65536, one more than a 16-bit channel holds.
  nLevel = nLevel < 0 ? 0 : nLevel > 0xFFFF ? 0xFFFF : nLevel;
  return static_cast<DWORD>(nLevel) + static_cast<DWORD>(nLevel) * 65536;
}

LONG CShockwaveGraph::VolumeFromWaveOutLevel(DWORD dwLevel) {
  // The two channels are averaged. For 0x80008000 the level is 32768, which is 50 percent and a
  // volume of -1505.
  const long nLevel = (static_cast<long>(LOWORD(dwLevel)) + HIWORD(dwLevel)) / 2;
  const long nPercent = nLevel * 100 / 65536;
  // Zero must leave here, as log10 has no finite value for it.
  if (nPercent <= 0)
    return -10000;
  const LONG lVolume = static_cast<LONG>(5000 * (std::log10(static_cast<double>(nPercent)) - 2));
  return lVolume >= 0 ? 0 : lVolume <= -10000 ? -10000 : lVolume;
}

STDMETHODIMP CShockwaveGraph::put_Volume(LONG lVolume) {
  ::waveOutSetVolume(reinterpret_cast<HWAVEOUT>(0), WaveOutLevelFromVolume(lVolume));
  return S_OK;
}

STDMETHODIMP CShockwaveGraph::get_Volume(LONG* plVolume) {
  if (plVolume == NULL)
    return E_POINTER;
  DWORD dwLevel = 0;
  ::waveOutGetVolume(reinterpret_cast<HWAVEOUT>(0), &dwLevel);
  *plVolume = VolumeFromWaveOutLevel(dwLevel);
  return S_OK;
}

STDMETHODIMP CShockwaveGraph::QueryProgress(LONGLONG* pllTotal, LONGLONG* pllCurrent) {
  if (pllTotal == NULL || pllCurrent == NULL)
    return E_POINTER;
  *pllTotal = 100;
  *pllCurrent = 0;
  // If the control fails, the caller is left with 0 of 100 and E_FAIL.
  return CallControl([&] { *pllCurrent = m_flash.PercentLoaded(); });
}

}  // namespace DSObjects
