/*
 * Keeps a tree of drawing areas and cuts each picture drawn into one of them to the part that is
 * really visible. Moving, resizing or showing a site recomputes two regions per site from the top
 * of the tree down: the area it may occupy, and that area less its visible children. A picture
 * arrives through the site's own surface methods, is shifted to the tree's coordinates, split
 * along the rectangles of the second region and sent piece by piece to the surface that the top
 * site holds. Redraws go the other way: damage is noted first, and ForceRedraw then asks the
 * attached user to draw.
 */
#include "playback/realmediaengine/realmediawindowlesssite.h"

#include <cstring>
#include <new>

namespace DSObjects {

// BeginOptimizedBlt compares and copies this header as a whole, and the presenter's surface gets
// it by address, so its layout has to stay fixed.
static_assert(sizeof(RMABitmapInfoHeader) == 52, "the engine's bitmap header");

namespace {

LONG Width(const PNxRect& r) { return r.right - r.left; }
LONG Height(const PNxRect& r) { return r.bottom - r.top; }

HRGN EmptyRegion() { return ::CreateRectRgn(0, 0, 0, 0); }

// Rounds as the engine expects: +0.5, truncated.
LONG Rounded(double v) { return static_cast<LONG>(v + 0.5); }

// The source rectangle that a part of the destination shows, at the scale of destination to
// source in each direction. Both rectangles are checked to be non-empty by the caller.
PNxRect SourcePart(const RECT& part, const PNxRect& dst, const PNxRect& src) {
  // Both edges are scaled from the destination's origin, not as an origin and a width, so
  // neighbouring parts meet at the same source edge. With a destination 0..200 and a source 0..100
  // the scale is 0.5, and a part 50..151 shows 25..76, as 75.5 rounds up. The part lies inside the
  // destination, so the offsets given to Rounded are not negative.
  const double sx = static_cast<double>(Width(src)) / Width(dst);
  const double sy = static_cast<double>(Height(src)) / Height(dst);
  return PNxRect{src.left + Rounded((part.left - dst.left) * sx), src.top + Rounded((part.top - dst.top) * sy),
                 src.left + Rounded((part.right - dst.left) * sx), src.top + Rounded((part.bottom - dst.top) * sy)};
}

}  // namespace

CRealMediaWindowlessSite::CRegionRecord::~CRegionRecord() {
  if (hrgn != NULL) ::DeleteObject(hrgn);
}

// Takes ownership of hNew and frees the region held before, so the caller must not delete or reuse
// the handle. The rectangles and the bound are rebuilt from the new region; if its data cannot be
// read they stay empty, and OptimizedBlt then draws nothing.
void CRealMediaWindowlessSite::CRegionRecord::Take(HRGN hNew) {
  if (hrgn != NULL) ::DeleteObject(hrgn);
  hrgn = hNew;
  rects.clear();
  bound = RECT{};
  // The first call only asks for the byte count, which varies with the number of rectangles; the
  // second fills the buffer.
  const DWORD cb = ::GetRegionData(hrgn, 0, NULL);
  if (cb < sizeof(RGNDATAHEADER)) return;
  std::vector<BYTE> data(cb);
  auto* pData = reinterpret_cast<RGNDATA*>(data.data());
  if (::GetRegionData(hrgn, cb, pData) != cb) return;
  const auto* pRects = reinterpret_cast<const RECT*>(pData->Buffer);
  rects.assign(pRects, pRects + pData->rdh.nCount);
  bound = pData->rdh.rcBound;
}

CRealMediaWindowlessSite::CRealMediaWindowlessSite(HRESULT& hr, IUnknown* pContext,
                                                   CRealMediaWindowlessSite* pParentSite, IUnknown* pUnkOuter)
    : CUnknown(TEXT("CRealMediaWindowlessSite"), pUnkOuter), m_pContext(pContext), m_pParentSite(pParentSite) {
  hr = S_OK;
  // The context is also where the class factory comes from, and CreateChild passes the same
  // context on to each child.
  if (!m_pContext ||
      FAILED(m_pContext->QueryInterface(IID_IRMACommonClassFactory, reinterpret_cast<void**>(&m_pCCF)))) {
    hr = E_POINTER;
    return;
  }
  hr = m_pCCF->CreateInstance(IID_IRMAValues, reinterpret_cast<void**>(&m_pValues));
  if (SUCCEEDED(hr) && !m_pValues) hr = E_POINTER;
}

CRealMediaWindowlessSite::~CRealMediaWindowlessSite() {
  // Children the engine still holds must not reach back to this site once it is gone.
  while (!m_pChildren.IsEmpty()) {
    CRealMediaWindowlessSite* pChild = m_pChildren.RemoveHead();
    pChild->m_pParentSite = NULL;
    pChild->Release();
  }
  while (!m_pPassiveWatchers.IsEmpty()) m_pPassiveWatchers.RemoveHead()->Release();
}

STDMETHODIMP CRealMediaWindowlessSite::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv == NULL) return E_POINTER;
  // Several bases derive from IUnknown, so each cast has to name the interface whose method table
  // the caller expects.
  if (riid == IID_IRMASite) return GetInterface(static_cast<IRMASite*>(this), ppv);
  if (riid == IID_IRMASite2) return GetInterface(static_cast<IRMASite2*>(this), ppv);
  if (riid == IID_IRMASiteWindowless) return GetInterface(static_cast<IRMASiteWindowless*>(this), ppv);
  if (riid == IID_IRMAVideoSurface) return GetInterface(static_cast<IRMAVideoSurface*>(this), ppv);
  // IUnknown stays the site's own, so that the site keeps one identity.
  if (riid != IID_IUnknown && m_pValues && SUCCEEDED(m_pValues->QueryInterface(riid, ppv))) return S_OK;
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

void CRealMediaWindowlessSite::SetBltService(IRMAVideoSurface* pBltService) {
  m_pBltService = pBltService;
}

// --- IRMASite ---

STDMETHODIMP CRealMediaWindowlessSite::AttachUser(IRMASiteUser* pUser) {
  if (m_pUser) return RMA_E_UNEXPECTED;
  if (!pUser) return E_POINTER;
  // The user is stored only after it has accepted the site. While AttachSite runs, GetUser
  // therefore still fails and ForceRedraw does nothing.
  const HRESULT hr = pUser->AttachSite(static_cast<IRMASite*>(this));
  if (SUCCEEDED(hr)) m_pUser = pUser;
  return hr;
}

STDMETHODIMP CRealMediaWindowlessSite::DetachUser() {
  if (!m_pUser) return RMA_E_UNEXPECTED;
  const HRESULT hr = m_pUser->DetachSite();
  // A user that refuses to detach stays attached and keeps receiving draw events.
  if (SUCCEEDED(hr)) m_pUser.Release();
  return hr;
}

STDMETHODIMP CRealMediaWindowlessSite::GetUser(IRMASiteUser*& pUser) {
  if (!m_pUser) return RMA_E_UNEXPECTED;
  pUser = m_pUser;
  pUser->AddRef();
  return S_OK;
}

STDMETHODIMP CRealMediaWindowlessSite::CreateChild(IRMASite*& pChildSite) {
  HRESULT hr = S_OK;
  auto* pChild = new (std::nothrow) CRealMediaWindowlessSite(hr, m_pContext, this);
  if (!pChild) return E_FAIL;
  // A new site starts without references, so this one is needed before any Release; on failure the
  // Release below deletes the child.
  pChild->AddRef();
  if (FAILED(hr)) {
    pChild->Release();
    return E_FAIL;
  }
  m_pChildren.AddTail(pChild);  // the list keeps this reference
  pChildSite = static_cast<IRMASite*>(pChild);
  // This second reference is the caller's. DestroyChild drops only the list's, so the caller must
  // release its own. The child has no clip region until the tree is next clipped, and OptimizedBlt
  // refuses to draw until then.
  pChildSite->AddRef();
  return S_OK;
}

CRealMediaWindowlessSite* CRealMediaWindowlessSite::ChildOf(IRMASite* pSite, POSITION* pPosition) {
  for (POSITION pos = m_pChildren.GetHeadPosition(); pos != NULL;) {
    // GetNext moves pos on, so the position of the child being compared is saved first. The
    // pointer passed in is only compared, so null or another tree's site simply gives NULL.
    const POSITION here = pos;
    CRealMediaWindowlessSite* pChild = m_pChildren.GetNext(pos);
    if (static_cast<IRMASite*>(pChild) == pSite) {
      if (pPosition) *pPosition = here;
      return pChild;
    }
  }
  return NULL;
}

STDMETHODIMP CRealMediaWindowlessSite::DestroyChild(IRMASite* pChildSite) {
  POSITION pos = NULL;
  CRealMediaWindowlessSite* pChild = ChildOf(pChildSite, &pos);
  if (!pChild) return RMA_E_UNEXPECTED;
  m_pChildren.RemoveAt(pos);
  // The caller may still hold the child. Cut off from its parent, it counts as a top site with no
  // surface of its own, so it can no longer draw through the old tree.
  pChild->m_pParentSite = NULL;
  pChild->Release();
  return S_OK;
}

STDMETHODIMP CRealMediaWindowlessSite::AttachWatcher(IRMASiteWatcher* pWatcher) {
  if (m_pWatcher) return RMA_E_UNEXPECTED;
  if (!pWatcher) return E_POINTER;
  m_pWatcher = pWatcher;
  return m_pWatcher->AttachSite(static_cast<IRMASite*>(this));
}

STDMETHODIMP CRealMediaWindowlessSite::DetachWatcher() {
  if (!m_pWatcher) return RMA_E_UNEXPECTED;
  const HRESULT hr = m_pWatcher->DetachSite();
  // Unlike a user, a watcher is let go whatever DetachSite returns.
  m_pWatcher.Release();
  return hr;
}

STDMETHODIMP CRealMediaWindowlessSite::SetPosition(PNxPoint position) {
  if (m_pWatcher) {
    // The watcher sees the new position by reference, so it can alter it as well as refuse it;
    // what it leaves there is what gets stored.
    const HRESULT hr = m_pWatcher->ChangingPosition(m_position, position);
    if (FAILED(hr)) return hr;
  }
  m_position = position;
  // Passive watchers hear of the move once it is stored, but before the regions follow. pos has
  // moved on before each call, so a watcher may remove itself from within it.
  for (POSITION pos = m_pPassiveWatchers.GetHeadPosition(); pos != NULL;)
    m_pPassiveWatchers.GetNext(pos)->PositionChanged(&position);
  RecomputeTreeClipping();
  return S_OK;
}

STDMETHODIMP CRealMediaWindowlessSite::GetPosition(PNxPoint& position) {
  position = m_position;
  return S_OK;
}

STDMETHODIMP CRealMediaWindowlessSite::SetSize(PNxSize size) {
  // An empty size is accepted and ignored: nothing could be drawn into it.
  if (size.cx <= 0 || size.cy <= 0) return S_OK;
  if (m_pWatcher) {
    const HRESULT hr = m_pWatcher->ChangingSize(m_size, size);
    if (FAILED(hr)) return hr;
    // The watcher may have changed the size to an empty one; that is ignored too, and the old size
    // stays.
    if (size.cx <= 0 || size.cy <= 0) return S_OK;
  }
  m_size = size;
  for (POSITION pos = m_pPassiveWatchers.GetHeadPosition(); pos != NULL;)
    m_pPassiveWatchers.GetNext(pos)->SizeChanged(&size);
  RecomputeTreeClipping();
  return S_OK;
}

STDMETHODIMP CRealMediaWindowlessSite::GetSize(PNxSize& size) {
  size = m_size;
  return S_OK;
}

STDMETHODIMP CRealMediaWindowlessSite::DamageRect(PNxRect) {
  // Only the fact of damage is kept, not its area: the next redraw asks for the whole site.
  m_bDamaged = true;
  return S_OK;
}

STDMETHODIMP CRealMediaWindowlessSite::DamageRegion(HRGN) {
  m_bDamaged = true;
  return S_OK;
}

STDMETHODIMP CRealMediaWindowlessSite::ForceRedraw() {
  // The first test stops recursion when the user's drawing leads back here, for example by moving
  // the site. Damage to a hidden site, or to one without a user, stays noted for a later call.
  if (m_bInRedraw || !m_bDamaged || !IsSiteVisible() || !m_pUser) return S_OK;
  m_bInRedraw = true;
  CComPtr<IRMASiteUser> pUser = m_pUser;  // the user may detach itself while it draws
  // The surface is lent for the length of the call, with no reference added for the user.
  PNxEvent event = {RMA_SURFACE_UPDATE, NULL, static_cast<IRMAVideoSurface*>(this), NULL, 0, FALSE};
  pUser->HandleEvent(&event);
  m_bInRedraw = false;
  m_bDamaged = false;
  return S_OK;
}

// --- IRMASite2 ---

STDMETHODIMP CRealMediaWindowlessSite::UpdateSiteWindow(PNxWindow*) {
  return S_OK;
}

STDMETHODIMP CRealMediaWindowlessSite::ShowSite(BOOL bShow) {
  // Only this site's own flag changes. Descendants keep theirs, but IsSiteVisible walks up through
  // the parents, so hiding a site empties the regions of its whole subtree.
  m_bIsVisible = bShow != FALSE;
  RecomputeTreeClipping();
  return S_OK;
}

STDMETHODIMP_(BOOL) CRealMediaWindowlessSite::IsSiteVisible() {
  return m_bIsVisible && (!m_pParentSite || m_pParentSite->IsSiteVisible());
}

STDMETHODIMP CRealMediaWindowlessSite::SetZOrder(LONG lZOrder) {
  if (!m_pParentSite) return RMA_E_UNEXPECTED;
  const LONG lCount = static_cast<LONG>(m_pParentSite->m_pChildren.GetCount());
  // Anything out of range means the last place: among three children, both -1 and 7 become 2. A
  // higher number lies further in front, as RecomputeClipping cuts a site by its siblings with
  // higher numbers.
  if (lZOrder < 0 || lZOrder >= lCount) lZOrder = lCount - 1;
  if (lZOrder != m_lZOrder) m_pParentSite->RenumberChildren(this, m_lZOrder, lZOrder);
  return S_OK;
}

void CRealMediaWindowlessSite::RenumberChildren(CRealMediaWindowlessSite* pMoved, LONG lOld, LONG lNew) {
  for (POSITION pos = m_pChildren.GetHeadPosition(); pos != NULL;) {
    CRealMediaWindowlessSite* pChild = m_pChildren.GetNext(pos);
    if (pChild == pMoved) continue;
    LONG& z = pChild->m_lZOrder;
    if (lNew > lOld && z >= lOld && z < lNew) --z;
    if (lNew < lOld && z >= lNew && z < lOld) ++z;
  }
  pMoved->m_lZOrder = lNew;
}

STDMETHODIMP CRealMediaWindowlessSite::GetZOrder(LONG& lZOrder) {
  if (!m_pParentSite) return RMA_E_UNEXPECTED;
  lZOrder = m_lZOrder;
  return S_OK;
}

STDMETHODIMP CRealMediaWindowlessSite::MoveSiteToTop() {
  return m_pParentSite ? E_NOTIMPL : RMA_E_UNEXPECTED;
}

STDMETHODIMP CRealMediaWindowlessSite::GetVideoSurface(IRMAVideoSurface*& pSurface) {
  // The site is its own surface, so this reference keeps the whole site alive, and drawing through
  // it comes back to Blt or OptimizedBlt.
  pSurface = static_cast<IRMAVideoSurface*>(this);
  pSurface->AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) CRealMediaWindowlessSite::GetNumberOfChildSites() {
  return static_cast<ULONG>(m_pChildren.GetCount());
}

STDMETHODIMP CRealMediaWindowlessSite::AddPassiveSiteWatcher(IRMAPassiveSiteWatcher* pWatcher) {
  if (!pWatcher) return E_POINTER;
  // Each entry holds its own reference. A watcher added twice is told twice and must be removed
  // twice.
  pWatcher->AddRef();
  m_pPassiveWatchers.AddTail(pWatcher);
  return S_OK;
}

STDMETHODIMP CRealMediaWindowlessSite::RemovePassiveSiteWatcher(IRMAPassiveSiteWatcher* pWatcher) {
  const POSITION pos = m_pPassiveWatchers.Find(pWatcher);
  if (pos == NULL) return RMA_E_UNEXPECTED;
  m_pPassiveWatchers.RemoveAt(pos);
  pWatcher->Release();
  return S_OK;
}

STDMETHODIMP CRealMediaWindowlessSite::SetCursor(HCURSOR, HCURSOR&) {
  return E_NOTIMPL;
}

// --- IRMASiteWindowless ---

STDMETHODIMP CRealMediaWindowlessSite::EventOccurred(PNxEvent*) {
  return E_NOTIMPL;
}

STDMETHODIMP_(PNxWindow*) CRealMediaWindowlessSite::GetParentWindow() {
  return NULL;
}

// --- the tree and its clipping ---

CRealMediaWindowlessSite* CRealMediaWindowlessSite::TopSite() {
  CRealMediaWindowlessSite* pSite = this;
  while (pSite->m_pParentSite) pSite = pSite->m_pParentSite;
  return pSite;
}

IRMAVideoSurface* CRealMediaWindowlessSite::BltService() {
  // Looked up at each use, since only the top site's surface counts; one set on a child is never
  // used.
  return TopSite()->m_pBltService;
}

PNxPoint CRealMediaWindowlessSite::AbsolutePosition() const {
  // Positions are relative to the parent, so they add up: a child at (10, 5) in a top site at
  // (100, 50) lies at (110, 55).
  PNxPoint p = m_position;
  for (const CRealMediaWindowlessSite* pAncestor = m_pParentSite; pAncestor; pAncestor = pAncestor->m_pParentSite) {
    p.x += pAncestor->m_position.x;
    p.y += pAncestor->m_position.y;
  }
  return p;
}

RECT CRealMediaWindowlessSite::AbsoluteRect() const {
  const PNxPoint p = AbsolutePosition();
  return RECT{p.x, p.y, p.x + m_size.cx, p.y + m_size.cy};
}

void CRealMediaWindowlessSite::RecomputeTreeClipping() {
  // One site's change can uncover or hide its siblings and their descendants, so the work starts
  // at the top and not at the changed site.
  TopSite()->RecomputeClipping();
}

// Computes this site's two regions, then those of its children. Parents must come first, because a
// child is cut to its parent's stored site region. For example, a visible 100 by 100 site with a
// child covering 10..50 in both directions keeps the whole square as its site region, while its
// clip region is the square without the child, four rectangles in all.
void CRealMediaWindowlessSite::RecomputeClipping() {
  // Both regions exist from the start because CombineRgn needs a valid target, and so that a
  // hidden site ends up with empty regions instead of null ones.
  HRGN hSite = EmptyRegion();
  HRGN hClip = EmptyRegion();
  if (IsSiteVisible()) {
    const RECT rc = AbsoluteRect();
    ::SetRectRgn(hSite, rc.left, rc.top, rc.right, rc.bottom);
    if (m_pParentSite) {
      if (m_pParentSite->m_site.hrgn) ::CombineRgn(hSite, hSite, m_pParentSite->m_site.hrgn, RGN_AND);
      for (POSITION pos = m_pParentSite->m_pChildren.GetHeadPosition(); pos != NULL;) {
        CRealMediaWindowlessSite* pSibling = m_pParentSite->m_pChildren.GetNext(pos);
        // Only visible siblings with a higher z-order cover this site; those with an equal one do
        // not cut each other.
        if (pSibling == this || pSibling->m_lZOrder <= m_lZOrder || !pSibling->IsSiteVisible()) continue;
        const RECT rs = pSibling->AbsoluteRect();
        HRGN hSibling = ::CreateRectRgn(rs.left, rs.top, rs.right, rs.bottom);
        ::CombineRgn(hSite, hSite, hSibling, RGN_DIFF);
        ::DeleteObject(hSibling);
      }
    }
    ::CombineRgn(hClip, hSite, NULL, RGN_COPY);
    for (POSITION pos = m_pChildren.GetHeadPosition(); pos != NULL;) {
      CRealMediaWindowlessSite* pChild = m_pChildren.GetNext(pos);
      if (!pChild->IsSiteVisible()) continue;
      const RECT rs = pChild->AbsoluteRect();
      HRGN hChild = ::CreateRectRgn(rs.left, rs.top, rs.right, rs.bottom);
      ::CombineRgn(hClip, hClip, hChild, RGN_DIFF);
      ::DeleteObject(hChild);
    }
  }
  // Stored before the recursion at the end, where the children read it.
  m_site.Take(hSite);
  // The first clipping of a site redraws nothing; after that, only a change does.
  const bool bHadClip = m_clip.hrgn != NULL;
  // Compared before Take, which deletes the old region.
  const bool bSameRegion = bHadClip && ::EqualRgn(m_clip.hrgn, hClip);
  const RECT oldBound = m_clip.bound;
  m_clip.Take(hClip);
  // ForceRedraw still returns at once unless damage has been noted.
  if (bHadClip && (!bSameRegion || !::EqualRect(&oldBound, &m_clip.bound))) ForceRedraw();
  for (POSITION pos = m_pChildren.GetHeadPosition(); pos != NULL;) m_pChildren.GetNext(pos)->RecomputeClipping();
}

// --- IRMAVideoSurface ---

STDMETHODIMP CRealMediaWindowlessSite::Blt(UCHAR* pImageData, RMABitmapInfoHeader* pBitmapInfo, PNxRect& rDestRect,
                                           PNxRect& rSrcRect) {
  // The header stays stored afterwards, so a later OptimizedBlt without a header of its own uses
  // it.
  const HRESULT hr = BeginOptimizedBlt(pBitmapInfo);
  if (FAILED(hr)) return hr;
  return OptimizedBlt(pImageData, rDestRect, rSrcRect);
}

STDMETHODIMP CRealMediaWindowlessSite::BeginOptimizedBlt(RMABitmapInfoHeader* pBitmapInfo) {
  if (!pBitmapInfo) return E_POINTER;
  if (std::memcmp(&m_bitmapInfo, pBitmapInfo, sizeof(m_bitmapInfo)) != 0) m_bitmapInfo = *pBitmapInfo;
  return S_OK;
}

STDMETHODIMP CRealMediaWindowlessSite::OptimizedBlt(UCHAR* pImageBits, PNxRect& rDestRect, PNxRect& rSrcRect) {
  IRMAVideoSurface* pBltService = BltService();
  if (!pBltService || !m_clip.hrgn) return RMA_E_UNEXPECTED;
  // An empty source or destination has no scale between them.
  if (Width(rDestRect) <= 0 || Height(rDestRect) <= 0 || Width(rSrcRect) <= 0 || Height(rSrcRect) <= 0)
    return E_INVALIDARG;
  // The destination is relative to this site, while the clip rectangles use the tree's
  // coordinates. At (100, 50), a destination of 320 by 240 becomes 100..420 by 50..290; with a 640
  // by 480 source, a visible part 100..260 across then takes source columns 0..320.
  const PNxPoint origin = AbsolutePosition();
  const PNxRect dst = {rDestRect.left + origin.x, rDestRect.top + origin.y, rDestRect.right + origin.x,
                       rDestRect.bottom + origin.y};
  const RECT rcDst = {dst.left, dst.top, dst.right, dst.bottom};
  for (const RECT& clip : m_clip.rects) {
    RECT part;
    if (!::IntersectRect(&part, &clip, &rcDst)) continue;
    // Blt takes its rectangles by non-const reference, so each piece gets copies and the caller's
    // rectangles stay as they were.
    PNxRect dstPart = {part.left, part.top, part.right, part.bottom};
    PNxRect srcPart = SourcePart(part, dst, rSrcRect);
    const HRESULT hr = pBltService->Blt(pImageBits, &m_bitmapInfo, dstPart, srcPart);
    // Pieces sent before a failure stay drawn. A fully covered site has no clip rectangles and
    // returns S_OK without drawing.
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

STDMETHODIMP CRealMediaWindowlessSite::EndOptimizedBlt() {
  // Clears the stored format, so GetOptimizedFormat reports zero until the next BeginOptimizedBlt.
  m_bitmapInfo = RMABitmapInfoHeader{};
  return S_OK;
}

STDMETHODIMP CRealMediaWindowlessSite::GetOptimizedFormat(RMA_COMPRESSION_TYPE& ulType) {
  ulType = m_bitmapInfo.biCompression;
  return S_OK;
}

STDMETHODIMP CRealMediaWindowlessSite::GetPreferredFormat(RMA_COMPRESSION_TYPE& ulType) {
  IRMAVideoSurface* pBltService = BltService();
  // The format is the presenter surface's choice, so there is no answer without one.
  if (!pBltService) return RMA_E_UNEXPECTED;
  return pBltService->GetPreferredFormat(ulType);
}

}  // namespace DSObjects
