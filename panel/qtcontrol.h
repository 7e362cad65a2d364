// The QuickTime control as a window of the class library, hosted by the media pane: opening by
// address or file, playing through the Movie Toolbox of the runtime, and scaling the movie to
// the pane.
#pragma once

#include "classlib/olecontrol.h"
#include "panel/quicktimeruntime.h"

// {24BA3CAF-4BE8-4AEC-A7C8-6F47D5684602}
extern const CLSID CLSID_QTControl;

class CQTControl : public COleControlWnd {
public:
  enum MovieState { kStopped = 0, kPlaying = 1, kPaused = 2 };

  CQTControl() = default;

  // FALSE when the control or the QuickTime runtime is not installed.
  BOOL Create(LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

  void Play();
  void TogglePause();
  void StopMovie();
  // FALSE when the control refuses the address or file.
  BOOL OpenUrl(LPCSTR lpszUrl);
  BOOL OpenFile(LPCSTR lpszPath);
  // Scales the movie to fit (x, y, w, h) and moves the window there.
  void SetBounds(int x, int y, int w, int h);
  // The control's method 1 with (0, 0), called after it is created or shown again.
  void ResetView();
  // The control's method 2.
  void CloseMovie();

  int GetMovieState() const { return m_nMovieState; }
  const QTRect& GetMovieBox() const { return m_rcMovie; }

protected:
  afx_msg void OnRButtonUp(UINT nFlags, CPoint point);

  DECLARE_MESSAGE_MAP()

private:
  // NULL when no movie is loaded or the control fails.
  Movie GetMovie();
  BOOL Open(DISPID dispid, LPCSTR lpszSource);

  QTRect m_rcMovie = {};
  int m_nMovieState = kStopped;
};
