/*
 * Hosts an engine-made windowed site inside two nested player windows and keeps their sizes in
 * step. The constructor makes the outer window and then the inner one as its child; CreateSite
 * makes the site's own window in the inner one, and DestroySite takes it down. Teardown runs the
 * other way, from the site out to the outer window.
 */
#include "playback/realmediaengine/realmediaplayerwindowed.h"

namespace DSObjects {

namespace {

// The site's window without input: WS_CHILD | WS_VISIBLE | WS_DISABLED | WS_CLIPSIBLINGS |
// WS_CLIPCHILDREN.
const DWORD kSiteStyleNoInput = 0x5E000000;
static_assert(kSiteStyleNoInput == (CPlayerWindow::kOwnerStyle | WS_DISABLED), "the site's style without input");

}  // namespace

CRealMediaPlayerWindowed::CRealMediaPlayerWindowed(HWND hWndParent, CRealMediaGraph* pRMG,
                                                   const CPlayerSettings& settings)
    : CRealMediaPlayer(hWndParent, pRMG), m_settings(settings) {
  const CRect rcEmpty(0, 0, 0, 0);
  // The inner window is made only when the outer one exists. A failure leaves a null handle, which
  // the placing methods skip and CreateSite answers with false.
  if (m_wndWindowFrame.CreateEx(WS_EX_NOPARENTNOTIFY, NULL, NULL, CPlayerWindow::kOwnerStyle, rcEmpty,
                                CWnd::FromHandle(hWndParent), 0))
    m_wndDestFrame.Create(NULL, NULL, CPlayerWindow::kOwnerStyle, rcEmpty, &m_wndWindowFrame, 0);
}

CRealMediaPlayerWindowed::~CRealMediaPlayerWindowed() {
  Deinit();  // while DestroySite is still this class's, and before the windows the site is in
  if (m_wndDestFrame.m_hWnd != NULL) m_wndDestFrame.DestroyWindow();
  if (m_wndWindowFrame.m_hWnd != NULL) m_wndWindowFrame.DestroyWindow();
}

void CRealMediaPlayerWindowed::SetWindowRect(CRect r) {
  if (m_wndWindowFrame.m_hWnd != NULL) m_wndWindowFrame.MoveWindow(&r);
}

void CRealMediaPlayerWindowed::SetDestRect(CRect r) {
  if (m_wndDestFrame.m_hWnd != NULL) m_wndDestFrame.MoveWindow(&r);
  // The site gets only a size: its window lies in the inner window, which carries the position.
  if (m_pTheSite) m_pTheSite->SetSize(PNxSize{r.Width(), r.Height()});
}

bool CRealMediaPlayerWindowed::CreateSite(IRMASite** ppSite) {
  if (!ppSite || !m_pCommonClassFactory || m_wndDestFrame.m_hWnd == NULL) return false;
  CComPtr<IUnknown> pUnk;
  if (FAILED(m_pCommonClassFactory->CreateInstance(IID_IRMASiteWindowed, reinterpret_cast<void**>(&pUnk))) || !pUnk)
    return false;
  // Both interfaces are obtained before the native window is made, so a missing one leaves no
  // window to destroy.
  CComQIPtr<IRMASiteWindowed> pWindowed(pUnk.p);
  CComQIPtr<IRMASite> pSite(pUnk.p);
  if (!pWindowed || !pSite) return false;
  const DWORD style = m_settings.RealMediaWindowInput ? CPlayerWindow::kOwnerStyle : kSiteStyleNoInput;
  if (FAILED(pWindowed->Create(m_wndDestFrame.m_hWnd, style))) return false;
  *ppSite = pSite.Detach();
  return true;
}

void CRealMediaPlayerWindowed::DestroySite(IRMASite* pSite) {
  CComQIPtr<IRMASiteWindowed> pWindowed(pSite);
  if (pWindowed) pWindowed->Destroy();
}

}  // namespace DSObjects
