// CPaneGraph: the graph that plays one media address in a window of the panel's media pane. It is
// made for the engine that the media-format table names for the address (a filter graph that the
// graph builder renders, or the RealMedia or Shockwave engine graph), rendered, run, paused,
// stopped and closed here; the pane draws around its video and hosts the QuickTime control, which
// is no graph.
#pragma once

#include <windows.h>

#include "classlib/collections.h"
#include "classlib/strings.h"
#include "comsupport/comptr.h"
#include "playback/enginegraph/graphengine.h"

// Declared only: dshow.h brings windowsx.h, whose macros would rename the window methods of the
// files that include this one.
struct IGraphBuilder;
struct IMediaControl;
struct IMediaEventEx;
struct IVideoWindow;
struct IBasicVideo;
struct IMediaSeeking;
struct IVideoFrameStep;
struct IAMOpenProgress;
struct IBaseFilter;
struct ISubPicAllocatorPresenter;
class CPlayerSettings;

// The reason given for a failed render of the graph builder.
CString RenderFailureText(HRESULT hr);

class CPaneGraph {
public:
  // Out of line: the graph's interfaces are complete types only there.
  CPaneGraph();
  ~CPaneGraph();
  CPaneGraph(const CPaneGraph&) = delete;
  CPaneGraph& operator=(const CPaneGraph&) = delete;

  // The engine that plays the address, from the profile's media-format table: asked once a play.
  static MediaEngine EngineFor(const CString& strAddress);
  // Wine's filter graph opens no web address, so a web address of the filter graph plays from a
  // copy (or a stream source); the engine graphs and the QuickTime control open addresses
  // themselves.
  static bool NeedsLocalCopy(const CString& strAddress, MediaEngine engine);
  // The graph builder's stream source loaded with a web address, for Render to start from; null
  // when the address is no stream. It connects and reads the server's answer: never on the UI
  // thread.
  static CComPtr<IBaseFilter> LoadStreamSource(const CString& strAddress);

  // The graph of the engine (never QuickTime) whose video goes to hWnd, with the settings the
  // engines and the builder read; "" or the reason none was made.
  CString Build(MediaEngine engine, HWND hWnd, const CPlayerSettings& settings);
  // Renders the address, or the outputs of a stream source loaded for it (null for none);
  // "" or the reason it failed.
  CString Render(const CString& strAddress, IBaseFilter* pStreamSource);
  // The video size that the graph's basic video tells, 0 by 0 when it tells none.
  SIZE NativeVideoSize() const;
  // Shows the video in the graph's window: the presenter draws there itself, else the video
  // window becomes a child of it (the window must clip its children first, see UsesPresenter).
  // The size of the video shown.
  SIZE ShowVideo();
  void PlaceVideo(const RECT& rcVideo);

  bool Run();
  bool Pause();
  // A network source is loaded again, so that the next Run starts at the beginning.
  void Stop();
  void Close();

  bool IsBuilt() const { return m_spGraph != NULL; }
  bool UsesPresenter() const { return m_spPresenter != NULL; }
  // Whether there is a video to place: a presenter or a video window.
  bool HasVideoOutput() const;
  IGraphBuilder* GetGraph() const { return m_spGraph.p; }
  const CArray<LONGLONG, LONGLONG>& GetKeyFrames() const { return m_keyFrames; }

private:
  CString BuildEngineGraph();
  CString BuildRealMediaGraph();
  CString QueryPlaybackInterfaces();
  void FindOpenProgress();
  void ReadKeyFrames();
  void RewindNetworkSource();

  MediaEngine m_engine = MediaEngineDirectShow;
  HWND m_hWnd = NULL;
  const CPlayerSettings* m_pSettings = nullptr;
  DWORD m_dwRotCookie = 0;
  CComPtr<IGraphBuilder> m_spGraph;
  CComPtr<IMediaControl> m_spMediaControl;
  CComPtr<IMediaEventEx> m_spMediaEvent;
  CComPtr<IVideoWindow> m_spVideoWindow;
  CComPtr<IBasicVideo> m_spBasicVideo;
  CComPtr<IMediaSeeking> m_spMediaSeeking;
  CComPtr<IVideoFrameStep> m_spFrameStep;
  CComPtr<IAMOpenProgress> m_spOpenProgress;
  CComPtr<ISubPicAllocatorPresenter> m_spPresenter;
  CArray<LONGLONG, LONGLONG> m_keyFrames;
};
