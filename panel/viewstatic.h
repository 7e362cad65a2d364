// The panel's picture/media pane: the article's cached picture scaled into the pane, the idle
// text, or the article's video, Flash or sound link played through a graph of the playback engine
// (or the QuickTime control), with the player menu to play, pause and stop it.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "classlib/collections.h"
#include "classlib/controls.h"
#include "classlib/dc.h"
#include "classlib/strings.h"
#include "comsupport/comptr.h"
#include "panel/picture.h"
#include "panel/qtcontrol.h"
#include "playback/graphengine.h"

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

// A media link from a feed may go to the pane only as an http or https address of another
// machine: no private-range host, no file: URL, no local or UNC path, and no loopback host unless
// bLoopbackAllowed (the profile's setting for the demo and the tests).
bool IsMediaUrlUsable(const CString& strAddress, bool bLoopbackAllowed = false);

// The reason given for a failed render of the graph builder.
CString RenderFailureText(HRESULT hr);

class CViewStatic : public CStatic {
public:
  enum PlayState { kStopped = 0, kPlaying = 1, kPaused = 2 };
  enum OpenState { kClosed = 0, kOpening = 1, kOpen = 2, kClosing = 3 };

  // Out of line: the graph's interfaces are complete types only there.
  CViewStatic();
  ~CViewStatic() override;

  // Each sets its address, empties the other two and the picture path, and plays it. False when
  // the address is unreachable (nothing is stopped), true once it was tried, even when no attempt
  // opened it (the pane then shows its idle text).
  bool PlayVideo(LPCSTR lpszAddress);
  bool PlayFlash(LPCSTR lpszAddress);
  bool PlaySound(LPCSTR lpszAddress);

  // False, and the addresses and the path unchanged, when the file does not load as a picture.
  bool ShowPicture(LPCSTR lpszPath);
  // Back to the idle text.
  void Clear();

  void Stop();
  void Close();
  void StopAndClose();

  // An http or https address is reachable when one internet open of it succeeds within a few
  // seconds; anything else is a local path, reachable when it exists. Blocks the calling thread.
  static bool IsReachable(const CString& strAddress);

  // Every open from now on ends at its next step with "Aborted". Nothing in the program asks
  // for it.
  void RequestAbort() { m_bAbortRequested = true; }

  int GetPlayState() const { return m_nPlayState; }
  int GetOpenState() const { return m_nOpenState; }
  int GetOpenAttempts() const { return m_nOpenAttempts; }
  // The reason the last open failed, "" after one that succeeded. Never shown to the user.
  const CString& GetOpenError() const { return m_strOpenError; }
  IGraphBuilder* GetGraph() const { return m_spGraph.p; }
  CSize GetVideoSize() const { return CSize(m_nVideoWidth, m_nVideoHeight); }
  const RECT& GetVideoRect() const { return m_rcVideo; }
  const CArray<LONGLONG, LONGLONG>& GetKeyFrames() const { return m_keyFrames; }

protected:
  afx_msg void OnPaint();
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnDestroy();
  afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnPlay();
  afx_msg void OnPause();
  afx_msg void OnStopPlayback();

  DECLARE_MESSAGE_MAP()

private:
  void SetMedia(LPCSTR lpszVideo, LPCSTR lpszFlash, LPCSTR lpszSound);
  bool PlayCurrentMedia();
  const CString& CurrentAddress() const;
  // IsReachable on a worker thread while this one pumps its messages; an address found
  // unreachable is not asked again for a while.
  bool CheckReachable(const CString& strAddress);
  static MediaEngine EngineOf(const CString& strAddress);
  static bool NeedsLocalCopy(const CString& strAddress);
  CString FetchLocalCopy(const CString& strAddress);
  // The SHOUTcast source loaded with the address on a worker thread while this one pumps; null
  // when the address is no stream.
  static CComPtr<IBaseFilter> OpenStreamSource(const CString& strAddress);
  void DeleteLocalCopy();

  bool Open(const CString& strAddress);
  void RefuseIfAborted() const;
  void BuildGraph(const CString& strAddress);
  void BuildEngineGraph(MediaEngine engine);
  void BuildRealMediaGraph();
  void BuildQuickTime();
  void QueryPlaybackInterfaces();
  void RenderFile(const CString& strAddress);
  void ReadKeyFrames();
  void UpdateVideoSize();
  void Layout(int cx, int cy);
  void Run();
  void Pause();
  void RewindNetworkSource();
  void ReleaseGraph();

  void Redraw();
  void DrawVideoFrame(CDC& dc, const CRect& rc);
  void DrawSoundMode(CDC& dc, const CRect& rc);
  void DrawPicture(CDC& dc, const CRect& rc);
  void DrawIdle(CDC& dc, const CRect& rc);

  CString m_strPicturePath;
  CPicture m_picture;
  CString m_strSoundUrl;
  CString m_strVideoUrl;
  CString m_strFlashUrl;
  int m_nVideoWidth = 0;
  int m_nVideoHeight = 0;
  int m_nOpenAttempts = 0;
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
  bool m_bEngineGraph = false;
  bool m_bRealMedia = false;
  bool m_bShockwave = false;
  bool m_bQuickTime = false;
  bool m_bNoVideo = false;
  bool m_bAbortRequested = false;
  int m_nPlayState = kStopped;
  CQTControl m_qtControl;
  RECT m_rcVideo = {};
  int m_nOpenState = kClosed;

  CString m_strOpenError;
  // The temporary copy of a web address that is playing, "" when none.
  CString m_strLocalCopy;
  // A stream source loaded for the address being opened, which the next render starts from.
  CComPtr<IBaseFilter> m_spStreamSource;
  std::vector<std::string> m_undeletedCopies;
  // Which media the pane was last asked for: a play call that a newer one overtook while its
  // address was being checked gives up.
  unsigned m_nMediaRequest = 0;
  // Unreachable addresses and when they were found so (GetTickCount).
  std::map<std::string, DWORD> m_unreachable;
};
