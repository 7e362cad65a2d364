// A test-only stand-in for the QuickTime control: the dispatch calls the media pane makes, with
// movie 1 loaded after an open until the movie is closed.
#pragma once

#include <string>

#include "standins/standincontrol.h"

class CQTStandIn : public CStandInControl {
public:
  static const DISPID kResetView = 1;
  static const DISPID kCloseMovie = 2;
  static const DISPID kUrl = 3;
  static const DISPID kMovie = 10;
  static const DISPID kAfterOpen = 12;
  static const DISPID kHorizontalScale = 13;
  static const DISPID kVerticalScale = 14;
  static const DISPID kFileName = 52;
  static const DISPID kBorderStyle = -504;

  CQTStandIn();
  static CQTStandIn* Last();

  std::string m_strUrl;
  std::string m_strFileName;
  long m_nMovie = 0;
  float m_fHorizontalScale = 0;
  float m_fVerticalScale = 0;
  // A source opened while set is refused.
  bool m_bRefuseOpen = false;

protected:
  ~CQTStandIn() override;
  HRESULT OnInvoke(DISPID dispid, WORD wFlags, const std::vector<VARIANT>& args, VARIANT* pResult) override;
};
