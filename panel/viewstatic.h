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
#include "feedcore/servicesettings.h"
#include "panel/picture.h"
#include "panel/qtcontrol.h"
#include "panel/medialink.h"
#include "playback/panegraph.h"

class CViewStatic : public CStatic {
public:
  enum PlayState { kStopped = 0, kPlaying = 1, kPaused = 2 };
  enum OpenState { kClosed = 0, kOpening = 1, kOpen = 2, kClosing = 3 };

  // Out of line: the stream source's interface is a complete type only there.
  // Where its media fetches may be redirected comes from the services.
  explicit CViewStatic(const CServiceSettings& services = CServiceSettings());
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
  // Redirects lead to public hosts only unless the caller allows more.
  static bool IsReachable(const CString& strAddress, HttpRedirectHosts redirects = HttpRedirectHosts::Public);

  // Every open from now on ends at its next step with "Aborted". Nothing in the program asks
  // for it.
  void RequestAbort() { m_bAbortRequested = true; }

  int GetPlayState() const { return m_nPlayState; }
  int GetOpenState() const { return m_nOpenState; }
  int GetOpenAttempts() const { return m_nOpenAttempts; }
  // The reason the last open failed, "" after one that succeeded. Never shown to the user.
  const CString& GetOpenError() const { return m_strOpenError; }
  IGraphBuilder* GetGraph() const { return m_graph.GetGraph(); }
  CSize GetVideoSize() const { return CSize(m_nVideoWidth, m_nVideoHeight); }
  const RECT& GetVideoRect() const { return m_rcVideo; }
  const CArray<LONGLONG, LONGLONG>& GetKeyFrames() const { return m_graph.GetKeyFrames(); }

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
  CString FetchLocalCopy(const CString& strAddress);
  // The builder's stream source loaded with the address on a worker thread while this one pumps;
  // null when the address is no stream.
  static CComPtr<IBaseFilter> OpenStreamSource(const CString& strAddress);
  void DeleteLocalCopy();

  bool Open(const CString& strAddress, MediaEngine engine);
  void RefuseIfAborted() const;
  void BuildQuickTime();
  void RenderFile(const CString& strAddress);
  void UpdateVideoSize();
  void Layout(int cx, int cy);
  void Run();
  void Pause();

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
  const HttpRedirectHosts m_mediaRedirects;
  CPaneGraph m_graph;
  // The media plays in the QuickTime control, not in the graph.
  bool m_bQuickTime = false;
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
