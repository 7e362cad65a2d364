// The windowed RealMedia player: the engine draws into a windowed site of its own inside two
// player windows, the outer one placed as the video window, the inner one as the destination.
#pragma once

#include "playback/settings/playersettings.h"
#include "playback/realmediaengine/realmediaplayer.h"

namespace DSObjects {

class CRealMediaPlayerWindowed : public CRealMediaPlayer {
public:
  CRealMediaPlayerWindowed(HWND hWndParent, CRealMediaGraph* pRMG, const CPlayerSettings& settings);
  ~CRealMediaPlayerWindowed() override;

  void SetWindowRect(CRect r) override;
  void SetDestRect(CRect r) override;
  bool CreateSite(IRMASite** pSite) override;
  void DestroySite(IRMASite* pSite) override;

  HWND WindowFrame() const { return m_wndWindowFrame.m_hWnd; }
  HWND DestFrame() const { return m_wndDestFrame.m_hWnd; }

private:
  const CPlayerSettings& m_settings;
};

}  // namespace DSObjects
