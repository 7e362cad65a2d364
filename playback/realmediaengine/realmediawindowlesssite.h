// A windowless RealMedia site: a node of a site tree with a position, a size, a z-order and
// visibility. Its visible part is kept as a clip region, and every picture the engine draws
// through it goes to the presenter's surface, cut to that region and scaled.
#pragma once

#include <vector>

#include "comsupport/comptr.h"
#include "classlib/collections.h"
#include "dshowbase/unknown.h"
#include "playback/realmediaengine/rmainterfaces.h"

namespace DSObjects {

class CRealMediaWindowlessSite : public CUnknown,
                                 public IRMASite,
                                 public IRMASite2,
                                 public IRMASiteWindowless,
                                 public IRMAVideoSurface {
public:
  // hr E_POINTER without an engine player or when it has no class factory; the class factory's
  // error when it cannot make the property values. A top site has no parent.
  CRealMediaWindowlessSite(HRESULT& hr, IUnknown* pContext, CRealMediaWindowlessSite* pParentSite = NULL,
                           IUnknown* pUnkOuter = NULL);
  ~CRealMediaWindowlessSite() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // The presenter's surface, on the top site only.
  void SetBltService(IRMAVideoSurface* pBltService);

  // The regions of the last clipping; null before the first.
  HRGN GetClipRegion() const { return m_clip.hrgn; }
  HRGN GetSiteRegion() const { return m_site.hrgn; }

  // IRMASite
  STDMETHODIMP AttachUser(IRMASiteUser* pUser) override;
  STDMETHODIMP DetachUser() override;
  STDMETHODIMP GetUser(IRMASiteUser*& pUser) override;
  STDMETHODIMP CreateChild(IRMASite*& pChildSite) override;
  STDMETHODIMP DestroyChild(IRMASite* pChildSite) override;
  STDMETHODIMP AttachWatcher(IRMASiteWatcher* pWatcher) override;
  STDMETHODIMP DetachWatcher() override;
  STDMETHODIMP SetPosition(PNxPoint position) override;
  STDMETHODIMP GetPosition(PNxPoint& position) override;
  STDMETHODIMP SetSize(PNxSize size) override;
  STDMETHODIMP GetSize(PNxSize& size) override;
  STDMETHODIMP DamageRect(PNxRect rect) override;
  STDMETHODIMP DamageRegion(HRGN region) override;
  STDMETHODIMP ForceRedraw() override;

  // IRMASite2
  STDMETHODIMP UpdateSiteWindow(PNxWindow* pWindow) override;
  STDMETHODIMP ShowSite(BOOL bShow) override;
  STDMETHODIMP_(BOOL) IsSiteVisible() override;
  STDMETHODIMP SetZOrder(LONG lZOrder) override;
  STDMETHODIMP GetZOrder(LONG& lZOrder) override;
  STDMETHODIMP MoveSiteToTop() override;
  STDMETHODIMP GetVideoSurface(IRMAVideoSurface*& pSurface) override;
  STDMETHODIMP_(ULONG) GetNumberOfChildSites() override;
  STDMETHODIMP AddPassiveSiteWatcher(IRMAPassiveSiteWatcher* pWatcher) override;
  STDMETHODIMP RemovePassiveSiteWatcher(IRMAPassiveSiteWatcher* pWatcher) override;
  STDMETHODIMP SetCursor(HCURSOR hCursor, HCURSOR& hOldCursor) override;

  // IRMASiteWindowless
  STDMETHODIMP EventOccurred(PNxEvent* pEvent) override;
  STDMETHODIMP_(PNxWindow*) GetParentWindow() override;

  // IRMAVideoSurface
  STDMETHODIMP Blt(UCHAR* pImageData, RMABitmapInfoHeader* pBitmapInfo, PNxRect& rDestRect,
                   PNxRect& rSrcRect) override;
  STDMETHODIMP BeginOptimizedBlt(RMABitmapInfoHeader* pBitmapInfo) override;
  STDMETHODIMP OptimizedBlt(UCHAR* pImageBits, PNxRect& rDestRect, PNxRect& rSrcRect) override;
  STDMETHODIMP EndOptimizedBlt() override;
  STDMETHODIMP GetOptimizedFormat(RMA_COMPRESSION_TYPE& ulType) override;
  STDMETHODIMP GetPreferredFormat(RMA_COMPRESSION_TYPE& ulType) override;

private:
  // A region and its rectangles, refreshed from the HRGN after every change.
  struct CRegionRecord {
    HRGN hrgn = NULL;
    std::vector<RECT> rects;
    RECT bound = {};
    ~CRegionRecord();
    void Take(HRGN hNew);
  };

  CRealMediaWindowlessSite* TopSite();
  IRMAVideoSurface* BltService();
  PNxPoint AbsolutePosition() const;
  RECT AbsoluteRect() const;
  CRealMediaWindowlessSite* ChildOf(IRMASite* pSite, POSITION* pPosition);
  void RenumberChildren(CRealMediaWindowlessSite* pMoved, LONG lOld, LONG lNew);
  // The clipping of the whole tree, from its top site down.
  void RecomputeTreeClipping();
  void RecomputeClipping();

  CComPtr<IRMACommonClassFactory> m_pCCF;
  CComPtr<IUnknown> m_pContext;
  CComPtr<IRMAValues> m_pValues;
  CComPtr<IRMASiteUser> m_pUser;
  CRealMediaWindowlessSite* m_pParentSite;           // not held: a parent clears this before it goes
  CList<CRealMediaWindowlessSite*> m_pChildren{10};  // each held
  CComPtr<IRMASiteWatcher> m_pWatcher;
  CList<IRMAPassiveSiteWatcher*> m_pPassiveWatchers{10};  // each held
  PNxSize m_size = {};
  PNxPoint m_position = {};
  bool m_bDamaged = false;
  bool m_bInRedraw = false;
  bool m_bIsVisible = true;
  LONG m_lZOrder = 0;
  CRegionRecord m_clip, m_site;
  RMABitmapInfoHeader m_bitmapInfo = {};
  CComPtr<IRMAVideoSurface> m_pBltService;
};

}  // namespace DSObjects
