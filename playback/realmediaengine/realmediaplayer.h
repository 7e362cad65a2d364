// The RealPlayer engine's client: loads the installed engine, makes its player, turns the
// engine's callbacks into graph events and supplies the sites the engine draws into. The
// windowless and windowed players differ in the sites they make.
#pragma once

#include <string>

// The windows first: dshow.h brings windowsx.h, whose macros share names with window methods.
#include "playback/enginegraph/playerwindow.h"

#include <dshow.h>

#include "classlib/collections.h"
#include "classlib/loadedlibrary.h"
#include "comsupport/comptr.h"
#include "dshowbase/unknown.h"
#include "playback/realmediaengine/rmainterfaces.h"

namespace DSObjects {

class CRealMediaGraph;

class CRealMediaPlayer : public CUnknown,
                         public IRMAErrorSink,
                         public IRMAClientAdviseSink,
                         public IRMAAuthenticationManager,
                         public IRMASiteSupplier,
                         public IRMAPassiveSiteWatcher,
                         public IRMAAudioHook {
public:
  enum PlayState { kStopped = 0, kPaused = 1, kRunning = 2 };

  CRealMediaPlayer(HWND hWndParent, CRealMediaGraph* pRMG);
  ~CRealMediaPlayer() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  virtual CSize GetVideoSize() { return m_VideoSize; }
  virtual void SetWindowRect(CRect) {}
  virtual void SetDestRect(CRect) {}
  virtual bool CreateSite(IRMASite** pSite) = 0;
  virtual void DestroySite(IRMASite* pSite) = 0;

  // Where the installed engine's library is; false when no engine is installed.
  static bool FindEngineLibrary(std::string& path);
  // Loads the engine and makes its player; false, with nothing held, when a piece is missing.
  bool Init();
  // Stops and closes the engine's player, then the engine; safe to call again. The players'
  // destructors call it, since it destroys the sites the engine did not give up.
  void Deinit();

  IRMAPlayer* EnginePlayer() const { return m_pPlayer; }
  IRMAVolume* Volume() const { return m_pVolume; }
  int State() const { return m_State; }
  void SetUserState(int state) { m_UserState = state; }
  REFERENCE_TIME Position() const { return m_nCurrent; }
  REFERENCE_TIME Duration() const { return m_nDuration; }
  USHORT BufferingPercent() const { return m_unPercentComplete; }
  void SetBufferingPercent(USHORT percent) { m_unPercentComplete = percent; }

  // IRMAErrorSink
  STDMETHODIMP ErrorOccurred(UCHAR unSeverity, ULONG ulRMACode, ULONG ulUserCode, const char* pUserString,
                             const char* pMoreInfoURL) override;

  // IRMAClientAdviseSink
  STDMETHODIMP OnPosLength(ULONG ulPosition, ULONG ulLength) override;
  STDMETHODIMP OnPresentationOpened() override { return S_OK; }
  STDMETHODIMP OnPresentationClosed() override { return S_OK; }
  STDMETHODIMP OnStatisticsChanged() override;
  STDMETHODIMP OnPreSeek(ULONG ulOldTime, ULONG ulNewTime) override;
  STDMETHODIMP OnPostSeek(ULONG ulOldTime, ULONG ulNewTime) override;
  STDMETHODIMP OnStop() override;
  STDMETHODIMP OnPause(ULONG ulTime) override;
  STDMETHODIMP OnBegin(ULONG ulTime) override;
  STDMETHODIMP OnBuffering(ULONG ulFlags, USHORT unPercentComplete) override;
  STDMETHODIMP OnContacting(const char*) override { return S_OK; }

  // IRMAAuthenticationManager
  STDMETHODIMP HandleAuthenticationRequest(IUnknown*) override { return E_NOTIMPL; }

  // IRMASiteSupplier
  STDMETHODIMP SitesNeeded(ULONG ulRequestID, IRMAValues* pSiteProps) override;
  STDMETHODIMP SitesNotNeeded(ULONG ulRequestID) override;
  STDMETHODIMP BeginChangeLayout() override { return E_NOTIMPL; }
  STDMETHODIMP EndChangeLayout() override;

  // IRMAPassiveSiteWatcher
  STDMETHODIMP PositionChanged(PNxPoint*) override { return E_NOTIMPL; }
  STDMETHODIMP SizeChanged(PNxSize* pSize) override;

  // IRMAAudioHook
  STDMETHODIMP OnInit(RMAAudioFormat* pFormat) override;
  STDMETHODIMP OnBuffer(RMAAudioData*, RMAAudioData*) override { return E_NOTIMPL; }

  // Milliseconds of the engine to 100-ns units, in 64 bits.
  static REFERENCE_TIME FromMilliseconds(ULONG ms) { return static_cast<REFERENCE_TIME>(ms) * 10000; }

protected:
  HWND m_hWndParent;
  CSize m_VideoSize;
  CPlayerWindow m_wndWindowFrame, m_wndDestFrame;
  CComPtr<IRMASite> m_pTheSite;
  CComPtr<IRMASite2> m_pTheSite2;
  CComPtr<IRMACommonClassFactory> m_pCommonClassFactory;

private:
  bool LoadEngineLibrary();
  void SetAccessPaths();
  bool CreateEnginePlayer();
  // Takes a site out of the site manager and the map's hold, and destroys it.
  void GiveUpSite(IRMASite* pSite);
  void QueueEvent(LONG lEventCode, LONG_PTR lParam1 = 0, LONG_PTR lParam2 = 0);
  // The engine's text for an error code in a CoTaskMemAlloc block; "RealMedia error" without one.
  char* ErrorText(ULONG ulRMACode);

  CRealMediaGraph* m_pRMG;  // not held: the graph holds this player
  CLoadedLibrary m_realMediaCore;
  FPRMCREATEENGINE m_fpCreateEngine = NULL;
  FPRMCLOSEENGINE m_fpCloseEngine = NULL;
  FPRMSETDLLACCESSPATH m_fpSetDLLAccessPath = NULL;
  CComPtr<IRMAClientEngine> m_pEngine;
  CComPtr<IRMAPlayer> m_pPlayer;
  CComPtr<IRMAAudioPlayer> m_pAudioPlayer;
  CComPtr<IRMAVolume> m_pVolume;
  CComPtr<IRMASiteManager> m_pSiteManager;
  CMap<UINT, UINT, IRMASite*, IRMASite*> m_CreatedSites{10};  // each held
  bool m_bHooked = false;
  bool m_bErrorSinkAdded = false;
  bool m_bAdviseSinkAdded = false;
  int m_State = kStopped, m_UserState = kStopped;
  REFERENCE_TIME m_nCurrent = 0, m_nDuration = 0;
  USHORT m_unPercentComplete = 0;
};

}  // namespace DSObjects
