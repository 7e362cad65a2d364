// The Shockwave Flash control as a window of the class library: the calls the Flash engine graph
// makes on it, each one dispatch call that throws COleException* when the control fails.
#pragma once

#include "classlib/olecontrol.h"

// {D27CDB6E-AE6D-11CF-96B8-444553540000}
extern const CLSID CLSID_ShockwaveFlash;

class CShockwaveFlash : public COleControlWnd {
public:
  // FALSE when the control is not installed or makes no window.
  BOOL Create(LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CreateControl(CLSID_ShockwaveFlash, lpszWindowName, dwStyle, rect, pParentWnd, nID);
  }

  void Play();
  // The movie keeps its frame.
  void StopPlay();
  BOOL IsPlaying();
  long GetReadyState();  // 4: fully loaded
  long GetTotalFrames();
  long GetFrameNum();
  void SetFrameNum(long nFrame);
  // Written 1 after every seek.
  void SetSeekDone(long nValue);
  long PercentLoaded();
  void LoadMovie(long nLayer, LPCWSTR lpszUrl);

private:
  long GetLongProperty(DISPID dispid);
};
