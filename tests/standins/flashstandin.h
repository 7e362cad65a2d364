// A test-only stand-in for the Shockwave Flash control: the nine dispatch calls the Flash engine
// graph makes, over a movie of a fixed number of frames that "loads" at once unless a test holds
// it in loading.
#pragma once

#include <string>

#include "standins/standincontrol.h"

class CFlashStandIn : public CStandInControl {
public:
  static const DISPID kReadyState = -525;
  static const DISPID kSeekDone = 105;
  static const DISPID kFrameNum = 107;
  static const DISPID kPlay = 112;
  static const DISPID kStopPlay = 113;
  static const DISPID kTotalFrames = 124;
  static const DISPID kIsPlaying = 129;
  static const DISPID kPercentLoaded = 130;
  static const DISPID kLoadMovie = 142;

  CFlashStandIn();
  // The one made last in this process, while it lives.
  static CFlashStandIn* Last();

  std::wstring m_strMovie;
  long m_nLayer = -1;
  long m_nReadyState = 0;
  long m_nTotalFrames = 120;
  long m_nFrame = 0;
  long m_nSeekDone = 0;
  long m_nPercentLoaded = 0;
  bool m_bPlaying = false;
  // A movie loaded while set stays at ready state 3 and 40 percent.
  bool m_bHoldLoading = false;

protected:
  ~CFlashStandIn() override;
  HRESULT OnInvoke(DISPID dispid, WORD wFlags, const std::vector<VARIANT>& args, VARIANT* pResult) override;
};
