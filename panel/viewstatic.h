// The panel's picture/media pane: the article's cached picture scaled into the pane, or the idle
// text. Video, Flash and sound addresses are taken and checked, but nothing plays them yet.
#pragma once

#include <windows.h>

#include "classlib/controls.h"
#include "classlib/dc.h"
#include "classlib/strings.h"
#include "panel/picture.h"

// A media link from a feed may go to the pane only as an internet address of another machine:
// no private-range host ("//192.", "//172.", "//10."), no loopback host, no file: URL, and no
// local or UNC path.
bool IsMediaUrlUsable(const CString& strAddress);

class CViewStatic : public CStatic {
public:
  CViewStatic() = default;

  // Each sets its address, empties the other two and the picture path, and plays it. False when
  // the address is unreachable (nothing is stopped or redrawn) or when nothing could play it:
  // without a playback engine the pane then shows its idle text.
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

  // An address with "://" is reachable when one internet open of it succeeds; anything else is
  // a local path, reachable when it exists.
  static bool IsReachable(const CString& strAddress);

protected:
  afx_msg void OnPaint();
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnDestroy();

  DECLARE_MESSAGE_MAP()

private:
  void SetMedia(LPCSTR lpszVideo, LPCSTR lpszFlash, LPCSTR lpszSound);
  bool PlayCurrentMedia();
  const CString& CurrentAddress() const;
  void Redraw();
  void DrawPicture(CDC& dc, const CRect& rc);
  void DrawIdle(CDC& dc, const CRect& rc);

  CString m_strPicturePath;
  CPicture m_picture;
  CString m_strSoundUrl;
  CString m_strVideoUrl;
  CString m_strFlashUrl;
};
