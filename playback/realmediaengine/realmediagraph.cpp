/*
 * Turns filter graph calls into calls on a RealMedia player object, converting units and result
 * codes on the way. Commands go straight to the engine's player, while state, position, duration
 * and buffering are read from values the engine's callbacks last left in the player object. If
 * construction fails, m_pRMP stays null: the window placement calls then do nothing and return
 * S_OK, and the other forwarding calls answer E_UNEXPECTED once their own argument checks pass.
 */
#include "playback/realmediaengine/realmediagraph.h"

#include <cmath>
#include <climits>
#include <new>
#include <string>

#include "playback/presenters/allocatorpresenter.h"
#include "playback/realmediaengine/realmediaplayerwindowed.h"
#include "playback/realmediaengine/realmediaplayerwindowless.h"

namespace DSObjects {

namespace {

const LONG kSilence = -10000;         // hundredths of a decibel: the volume that is off
const size_t kMaxAnsiAddress = MAX_PATH;  // bytes of the converted address, its NUL included
const LONGLONG kProgressTotal = 100;

// Any nonzero engine code becomes E_FAIL, even a positive one that SUCCEEDED would accept.
HRESULT EngineResult(HRESULT hr) {
  return hr == 0 ? S_OK : E_FAIL;
}

// The address in the ANSI code page; false when it does not fit the engine's buffer, since a cut
// address would open something else.
bool ToAnsiAddress(LPCWSTR lpcwstrFile, std::string& url) {
  char buffer[kMaxAnsiAddress];
  // The length -1 converts the terminator too, so a success always leaves a terminated buffer;
  // text needing more than the buffer gives 0 and is refused.
  const int cb = ::WideCharToMultiByte(CP_ACP, 0, lpcwstrFile, -1, buffer, sizeof(buffer), NULL, NULL);
  if (cb <= 0) return false;
  url.assign(buffer);
  if (url.find("://") == std::string::npos) url.insert(0, "file://");
  return true;
}

}  // namespace

CRealMediaGraph::CRealMediaGraph(HWND hWndParent, bool bWindowless, const CPlayerSettings& settings,
                                 HRESULT* phr) {
  HRESULT hr = S_OK;
  std::string strEngine;
  // Without an engine the presenter is not made at all: it would take the window for DirectDraw.
  if (!CRealMediaPlayer::FindEngineLibrary(strEngine)) {
    if (phr) *phr = E_FAIL;
    return;
  }
  if (bWindowless)
    m_pRMP = new (std::nothrow) CRealMediaPlayerWindowless(hWndParent, this, settings, hr);
  else
    m_pRMP = new (std::nothrow) CRealMediaPlayerWindowed(hWndParent, this, settings);
  if (!m_pRMP) {
    hr = E_OUTOFMEMORY;
  } else {
    // A CUnknown starts with a count of zero. The count is taken before Init gives this object to
    // the engine, where a paired AddRef and Release would otherwise delete it.
    m_pRMP->AddRef();
    if (FAILED(hr) || !m_pRMP->Init()) {
      // An error from the windowless constructor is kept; Init reports only true or false, so its
      // failure becomes E_FAIL.
      if (SUCCEEDED(hr)) hr = E_FAIL;
      m_pRMP->Release();
      m_pRMP = NULL;
    }
  }
  if (phr) *phr = hr;
}

CRealMediaGraph::~CRealMediaGraph() {
  if (m_pRMP) {
    // Deinit explicitly withdraws the sinks and closes the engine, because Release alone does not
    // destroy a player that something else still holds.
    m_pRMP->Deinit();
    m_pRMP->Release();
  }
}

STDMETHODIMP CRealMediaGraph::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == NULL) return E_POINTER;
  // These two interfaces belong to the player, so the returned pointer counts references on the
  // player and not on the graph.
  if (m_pRMP && (riid == IID_ISubPicAllocatorPresenter || riid == IID_IRMAVideoSurface))
    return m_pRMP->QueryInterface(riid, ppv);
  return CBaseGraph::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CRealMediaGraph::RenderFile(LPCWSTR lpcwstrFile, LPCWSTR) {
  if (!m_pRMP) return E_UNEXPECTED;
  if (lpcwstrFile == NULL) return E_POINTER;
  std::string url;
  if (!ToAnsiAddress(lpcwstrFile, url)) return E_INVALIDARG;
  // Replaces a percentage left from an earlier file, so progress reads as complete until the
  // engine reports buffering.
  m_pRMP->SetBufferingPercent(100);
  // Flushed before the opening, so that events raised by OpenURL itself are not lost.
  FlushEvents();
  if (m_pRMP->EnginePlayer()->OpenURL(url.c_str()) != 0) return E_FAIL;
  // Asks the engine to hold the opened file until Run calls Begin; the result is not checked.
  m_pRMP->EnginePlayer()->Pause();
  return S_OK;
}

STDMETHODIMP CRealMediaGraph::Run() {
  if (!m_pRMP) return E_UNEXPECTED;
  m_pRMP->SetUserState(CRealMediaPlayer::kRunning);
  return EngineResult(m_pRMP->EnginePlayer()->Begin());
}

STDMETHODIMP CRealMediaGraph::Pause() {
  if (!m_pRMP) return E_UNEXPECTED;
  m_pRMP->SetUserState(CRealMediaPlayer::kPaused);
  return EngineResult(m_pRMP->EnginePlayer()->Pause());
}

STDMETHODIMP CRealMediaGraph::Stop() {
  if (!m_pRMP) return E_UNEXPECTED;
  // Recorded before the engine is told, because OnStop queues EC_COMPLETE unless the user state is
  // already kStopped. A requested stop is thus not announced as the end of playback.
  m_pRMP->SetUserState(CRealMediaPlayer::kStopped);
  return EngineResult(m_pRMP->EnginePlayer()->Stop());
}

// The timeout is ignored: the answer is the last reported state and may lag behind a Run or Pause
// just made. PlayState uses the same numbers as OAFilterState, so a cast is enough.
STDMETHODIMP CRealMediaGraph::GetState(LONG, OAFilterState* pfs) {
  if (pfs == NULL) return E_POINTER;
  if (!m_pRMP) return E_UNEXPECTED;
  *pfs = static_cast<OAFilterState>(m_pRMP->State());
  return S_OK;
}

STDMETHODIMP CRealMediaGraph::GetDuration(LONGLONG* pDuration) {
  if (pDuration == NULL) return E_POINTER;
  if (!m_pRMP) return E_UNEXPECTED;
  *pDuration = m_pRMP->Duration();
  return S_OK;
}

STDMETHODIMP CRealMediaGraph::GetCurrentPosition(LONGLONG* pCurrent) {
  if (pCurrent == NULL) return E_POINTER;
  if (!m_pRMP) return E_UNEXPECTED;
  *pCurrent = m_pRMP->Position();
  return S_OK;
}

STDMETHODIMP CRealMediaGraph::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG*, DWORD) {
  // Relative and incremental positions share the absolute bit; only an absolute one is a time.
  if ((dwCurrentFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_AbsolutePositioning) return E_FAIL;
  if (pCurrent == NULL) return E_POINTER;
  if (!m_pRMP) return E_UNEXPECTED;
  // 15,000,000 units become 1500 ms, and a remainder below one millisecond is dropped. The limits
  // are applied in 64 bits, before the cast to ULONG could wrap the value. The stop position is
  // ignored.
  LONGLONG ms = *pCurrent / 10000;
  if (ms < 0) ms = 0;
  if (ms > ULONG_MAX) ms = ULONG_MAX;
  return EngineResult(m_pRMP->EnginePlayer()->Seek(static_cast<ULONG>(ms)));
}

STDMETHODIMP CRealMediaGraph::SetWindowPosition(LONG left, LONG top, LONG width, LONG height) {
  if (m_pRMP) m_pRMP->SetWindowRect(CRect(left, top, left + width, top + height));
  return S_OK;
}

STDMETHODIMP CRealMediaGraph::SetDestinationPosition(LONG left, LONG top, LONG width, LONG height) {
  if (m_pRMP) m_pRMP->SetDestRect(CRect(left, top, left + width, top + height));
  return S_OK;
}

STDMETHODIMP CRealMediaGraph::GetVideoSize(LONG* pWidth, LONG* pHeight) {
  if (pWidth == NULL || pHeight == NULL) return E_POINTER;
  if (!m_pRMP) return E_UNEXPECTED;
  const CSize size = m_pRMP->GetVideoSize();
  *pWidth = size.cx;
  *pHeight = size.cy;
  return S_OK;
}

USHORT CRealMediaGraph::PercentFromVolume(LONG lVolume) {
  // Silence needs its own branch: the formula would give 10^0, which is 1 percent, for -10000.
  if (lVolume <= kSilence) return 0;
  // 0 gives 100 percent, -1505 gives 50 and -5000 gives 10; positive volumes are cut to 100.
  const double percent = std::trunc(std::pow(10.0, lVolume / 5000.0 + 2));
  return static_cast<USHORT>(percent > 100 ? 100 : percent < 0 ? 0 : percent);
}

LONG CRealMediaGraph::VolumeFromPercent(USHORT uPercent) {
  if (uPercent == 0) return kSilence;  // log10(0) is no number
  // The inverse of PercentFromVolume: 50 percent gives -1505, which converts back to 50. One
  // percent gives -10000, the same value as silence.
  const double volume = std::trunc(5000 * (std::log10(static_cast<double>(uPercent)) - 2));
  if (volume >= 0) return 0;
  return volume <= kSilence ? kSilence : static_cast<LONG>(volume);
}

STDMETHODIMP CRealMediaGraph::put_Volume(LONG lVolume) {
  // The volume object is checked separately because Init succeeds even when the engine supplies
  // none.
  if (!m_pRMP || !m_pRMP->Volume()) return E_UNEXPECTED;
  return EngineResult(m_pRMP->Volume()->SetVolume(PercentFromVolume(lVolume)));
}

STDMETHODIMP CRealMediaGraph::get_Volume(LONG* plVolume) {
  if (!m_pRMP || !m_pRMP->Volume()) return E_UNEXPECTED;
  if (plVolume == NULL) return E_POINTER;
  *plVolume = VolumeFromPercent(m_pRMP->Volume()->GetVolume());
  return S_OK;
}

STDMETHODIMP CRealMediaGraph::QueryProgress(LONGLONG* pllTotal, LONGLONG* pllCurrent) {
  if (pllTotal == NULL || pllCurrent == NULL) return E_POINTER;
  if (!m_pRMP) return E_UNEXPECTED;
  *pllTotal = kProgressTotal;
  // Zero, the value before any buffering report, is answered as 100 of 100; a report of 40 is
  // answered as 40 of 100.
  const USHORT percent = m_pRMP->BufferingPercent();
  *pllCurrent = percent == 0 ? kProgressTotal : percent;
  return S_OK;
}

}  // namespace DSObjects
