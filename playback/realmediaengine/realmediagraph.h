// The RealMedia engine graph: the installed RealPlayer engine, driven as a filter graph through
// its player object, windowless (drawing through a presenter) or in windows of its own.
#pragma once

#include "playback/realmediaengine/realmediaplayer.h"

#include "playback/settings/playersettings.h"
#include "playback/enginegraph/basegraph.h"

namespace DSObjects {

class CRealMediaGraph : public CBaseGraph {
public:
  // *phr E_FAIL when the engine is not installed or lacks a piece, E_OUTOFMEMORY without memory;
  // the caller then releases the graph. The players read the settings given.
  CRealMediaGraph(HWND hWndParent, bool bWindowless, const CPlayerSettings& settings, HRESULT* phr);
  ~CRealMediaGraph() override;

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IGraphBuilder: a name without "://" is a local file.
  STDMETHODIMP RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) override;

  // IMediaControl; the state is the engine's, as its callbacks report it.
  STDMETHODIMP Run() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP GetState(LONG msTimeout, OAFilterState* pfs) override;

  // IMediaSeeking, in 100-ns units.
  STDMETHODIMP GetDuration(LONGLONG* pDuration) override;
  STDMETHODIMP GetCurrentPosition(LONGLONG* pCurrent) override;
  STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) override;

  // IVideoWindow, IBasicVideo
  STDMETHODIMP SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override;
  STDMETHODIMP SetDestinationPosition(LONG left, LONG top, LONG width, LONG height) override;
  STDMETHODIMP GetVideoSize(LONG* pWidth, LONG* pHeight) override;

  // IBasicAudio: hundredths of a decibel to and from the engine's percent.
  STDMETHODIMP put_Volume(LONG lVolume) override;
  STDMETHODIMP get_Volume(LONG* plVolume) override;

  // IAMOpenProgress, in percent.
  STDMETHODIMP QueryProgress(LONGLONG* pllTotal, LONGLONG* pllCurrent) override;

  MediaEngine STDMETHODCALLTYPE QueryEngineKind() override { return MediaEngineRealMedia; }

  static USHORT PercentFromVolume(LONG lVolume);
  static LONG VolumeFromPercent(USHORT uPercent);

private:
  friend class CRealMediaPlayer;  // queues the engine's events

  CRealMediaPlayer* m_pRMP = NULL;  // held; null when the engine could not be loaded
};

}  // namespace DSObjects
