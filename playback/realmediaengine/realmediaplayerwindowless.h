// The windowless RealMedia player: the engine draws through windowless sites into the RealMedia
// presenter, which the media pane places.
#pragma once

#include "playback/settings/playersettings.h"
#include "playback/presenters/allocatorpresenter.h"
#include "playback/realmediaengine/realmediaplayer.h"

namespace DSObjects {

class CRealMediaPlayerWindowless : public CRealMediaPlayer {
public:
  // hr: the presenter's result.
  CRealMediaPlayerWindowless(HWND hWndParent, CRealMediaGraph* pRMG, const CPlayerSettings& settings,
                             HRESULT& hr);
  ~CRealMediaPlayerWindowless() override { Deinit(); }  // while DestroySite is still this class's

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  bool CreateSite(IRMASite** pSite) override;
  void DestroySite(IRMASite*) override {}

  // The presenter sizes its video surface first.
  STDMETHODIMP SizeChanged(PNxSize* pSize) override;

private:
  CComPtr<ISubPicAllocatorPresenter> m_pRMAP;
};

}  // namespace DSObjects
