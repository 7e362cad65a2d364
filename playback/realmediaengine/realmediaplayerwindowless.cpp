/*
 * Builds windowless sites whose pictures end up on the video surface of a presenter created with
 * the player. CreateSite hands that surface to the new top site, SizeChanged tells it the
 * picture's size before the base class acts, and queries for the presenter or its surface are
 * passed on to the presenter.
 */
#include "playback/realmediaengine/realmediaplayerwindowless.h"

#include <new>

#include "playback/realmediaengine/realmediawindowlesssite.h"

namespace DSObjects {

CRealMediaPlayerWindowless::CRealMediaPlayerWindowless(HWND hWndParent, CRealMediaGraph* pRMG,
                                                       const CPlayerSettings& settings, HRESULT& hr)
    : CRealMediaPlayer(hWndParent, pRMG) {
  CreateAllocatorPresenter(CLSID_RM7Presenter, hWndParent, settings, &hr, &m_pRMAP);
}

STDMETHODIMP CRealMediaPlayerWindowless::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (m_pRMAP && (riid == IID_ISubPicAllocatorPresenter || riid == IID_IRMAVideoSurface))
    return m_pRMAP->QueryInterface(riid, ppv);
  return CRealMediaPlayer::NonDelegatingQueryInterface(riid, ppv);
}

bool CRealMediaPlayerWindowless::CreateSite(IRMASite** ppSite) {
  if (!ppSite) return false;
  HRESULT hr = S_OK;
  auto* pWMWS = new (std::nothrow) CRealMediaWindowlessSite(hr, EnginePlayer());
  if (!pWMWS) return false;
  // This takes the first reference before hr is looked at, so returning on a failure also deletes
  // the site.
  CComPtr<IRMASite> pSite = static_cast<IRMASite*>(pWMWS);
  if (FAILED(hr)) return false;
  CComQIPtr<IRMAVideoSurface> pBltService(m_pRMAP.p);
  // Without a presenter surface this passes null, and the site's OptimizedBlt then returns
  // RMA_E_UNEXPECTED.
  pWMWS->SetBltService(pBltService);
  *ppSite = pSite.Detach();
  return true;
}

STDMETHODIMP CRealMediaPlayerWindowless::SizeChanged(PNxSize* pSize) {
  if (!pSize) return E_POINTER;
  CComQIPtr<IRMAVideoSurface> pSurface(m_pRMAP.p);
  if (pSurface) {
    RMABitmapInfoHeader bih = {};
    bih.biWidth = pSize->cx;
    bih.biHeight = pSize->cy;
    pSurface->BeginOptimizedBlt(&bih);
  }
  return CRealMediaPlayer::SizeChanged(pSize);
}

}  // namespace DSObjects
