// The Flash engine graph: the Shockwave Flash control, hosted in a player window inside the media
// pane, driven as a filter graph. Positions are frame numbers; the volume is the system's wave-out
// volume, since the control has none of its own.
#pragma once

// The windows first: dshow.h brings windowsx.h, whose macros share names with window methods.
#include "playback/enginegraph/playerwindow.h"
#include "playback/shockwaveengine/shockwaveflash.h"

#include "playback/enginegraph/basegraph.h"

namespace DSObjects {

class CShockwaveGraph : public CBaseGraph {
public:
  // *phr E_FAIL when the player window or the control cannot be created (the control is not
  // installed); the caller then releases the graph.
  CShockwaveGraph(HWND hWndOwner, HRESULT* phr);
  ~CShockwaveGraph() override;

  // IGraphBuilder: the name or address goes to the control unchanged.
  STDMETHODIMP RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) override;

  // IMediaControl; the state follows the control when the movie ends by itself.
  STDMETHODIMP Run() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP GetState(LONG msTimeout, OAFilterState* pfs) override;

  // IMediaSeeking, in frames.
  STDMETHODIMP IsFormatSupported(const GUID* pFormat) override;
  STDMETHODIMP GetTimeFormat(GUID* pFormat) override;
  STDMETHODIMP GetDuration(LONGLONG* pDuration) override;
  STDMETHODIMP GetCurrentPosition(LONGLONG* pCurrent) override;
  STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) override;

  // IVideoWindow
  STDMETHODIMP put_Visible(LONG bVisible) override;
  STDMETHODIMP get_Visible(LONG* pbVisible) override;
  STDMETHODIMP SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override;

  // IBasicVideo
  STDMETHODIMP SetDestinationPosition(LONG left, LONG top, LONG width, LONG height) override;
  STDMETHODIMP GetVideoSize(LONG* pWidth, LONG* pHeight) override;

  // IBasicAudio, on wave-out device 0.
  STDMETHODIMP put_Volume(LONG lVolume) override;
  STDMETHODIMP get_Volume(LONG* plVolume) override;

  // IAMOpenProgress, in percent.
  STDMETHODIMP QueryProgress(LONGLONG* pllTotal, LONGLONG* pllCurrent) override;

  MediaEngine STDMETHODCALLTYPE QueryEngineKind() override { return MediaEngineShockwave; }

  // The wave-out level of both channels for a DirectShow volume (hundredths of a decibel), and
  // back.
  static DWORD WaveOutLevelFromVolume(LONG lVolume);
  static LONG VolumeFromWaveOutLevel(DWORD dwLevel);

private:
  enum PlayState { kStopped = 0, kPaused = 1, kRunning = 2 };

  // The frame number that the control answers, or 0 while the movie is still loading.
  LONGLONG LoadedFrameValue(bool bCount);

  CPlayerWindow m_wndPlayer;
  CShockwaveFlash m_flash;
  int m_nState = kStopped;
};

}  // namespace DSObjects
