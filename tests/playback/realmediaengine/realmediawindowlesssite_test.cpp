/*
 * Checks CRealMediaWindowlessSite, a tree of drawing areas that share one surface without windows
 * of their own. A top site gets the surface and a size, children are created through their parent,
 * and moves, sizes, z-order and visibility decide the region in which a site may draw. Blits given
 * to a site are cut to that region and recorded by a fake surface, while fake users and watchers
 * see redraw events and changes. The sites are locals of the tests and so are gone before the
 * fixture releases the player they were built on.
 */
#include "playback/realmediaengine/realmediawindowlesssite.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/playback/realmediaengine/rmengine_support.h"

namespace {

using DSObjects::CRealMediaWindowlessSite;

// The presenter's side of a blit: what it was asked to draw, and a preferred format.
class RecordingSurface : public IRMAVideoSurface {
public:
  // Holds copies, since Blt receives its rectangles by reference and the caller may reuse them.
  struct Call {
    PNxRect dst, src;
  };
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = NULL;
    // Answers for nothing but these two interfaces. The constructor test uses that to offer the
    // site a context that has no class factory.
    if (riid != IID_IUnknown && riid != IID_IRMAVideoSurface) return E_NOINTERFACE;
    *ppv = static_cast<IRMAVideoSurface*>(this);
    return S_OK;
  }
  // Fixed counts again: the surface is a member of the fixture, and no Release may delete it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Blt(UCHAR*, RMABitmapInfoHeader* pHeader, PNxRect& dst, PNxRect& src) override {
    calls.push_back(Call{dst, src});
    // One field of the header is enough to show that the caller's header came through with the
    // blit.
    lastWidth = pHeader->biWidth;
    return S_OK;
  }
  STDMETHODIMP BeginOptimizedBlt(RMABitmapInfoHeader*) override { return E_NOTIMPL; }
  STDMETHODIMP OptimizedBlt(UCHAR*, PNxRect&, PNxRect&) override { return E_NOTIMPL; }
  STDMETHODIMP EndOptimizedBlt() override { return E_NOTIMPL; }
  STDMETHODIMP GetOptimizedFormat(RMA_COMPRESSION_TYPE&) override { return E_NOTIMPL; }
  STDMETHODIMP GetPreferredFormat(RMA_COMPRESSION_TYPE& type) override {
    type = MAKEFOURCC('I', '4', '2', '0');
    return S_OK;
  }
  std::vector<Call> calls;
  LONG lastWidth = 0;
};

// A site user that counts the redraw events it gets.
class CountingUser : public IRMASiteUser {
public:
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
    *ppv = NULL;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP AttachSite(IRMASite* pSite) override {
    // Kept without a reference and cleared on detach, so a test can see both ends of the
    // attachment.
    site = pSite;
    return S_OK;
  }
  STDMETHODIMP DetachSite() override {
    site = NULL;
    return S_OK;
  }
  STDMETHODIMP HandleEvent(PNxEvent* pEvent) override {
    ++events;
    // Copied, because the event belongs to the caller and is read by the test after the call has
    // returned.
    lastEvent = *pEvent;
    return S_OK;
  }
  STDMETHODIMP_(BOOL) NeedsWindowedSites() override { return FALSE; }
  IRMASite* site = NULL;
  int events = 0;
  PNxEvent lastEvent = {};
};

// Refuses every move; passes sizes.
class RefusingWatcher : public IRMASiteWatcher {
public:
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
    *ppv = NULL;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP AttachSite(IRMASite*) override { return S_OK; }
  STDMETHODIMP DetachSite() override { return S_OK; }
  // The error code is distinctive, so a test can tell that the watcher's own answer came back from
  // SetPosition.
  STDMETHODIMP ChangingPosition(PNxPoint, PNxPoint&) override { return E_ACCESSDENIED; }
  STDMETHODIMP ChangingSize(PNxSize, PNxSize&) override { return S_OK; }
};

class SiteTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_engine.Loaded());
    ASSERT_EQ(S_OK, m_engine.CreateEngine()(&m_pEngine));
    ASSERT_EQ(S_OK, m_pEngine->CreatePlayer(m_pPlayer));
  }
  void TearDown() override {
    // SetUp may have stopped halfway, so either pointer can still be null. The player goes before
    // the engine that created it.
    if (m_pPlayer) m_pPlayer->Release();
    if (m_pEngine) m_pEngine->Release();
  }
  // A top site of the given size, drawing into the recording surface.
  CComPtr<CRealMediaWindowlessSite> MakeTop(LONG cx, LONG cy) {
    // Starts as a failure, so the constructor has to report success itself.
    HRESULT hr = E_FAIL;
    CComPtr<CRealMediaWindowlessSite> pSite = new CRealMediaWindowlessSite(hr, m_pPlayer);
    EXPECT_EQ(S_OK, hr);
    pSite->SetBltService(&m_surface);
    // The size is what gives the site its first clip region; without one, blits are refused.
    pSite->SetSize(PNxSize{cx, cy});
    return pSite;
  }
  static CComPtr<CRealMediaWindowlessSite> MakeChild(CRealMediaWindowlessSite* pParent) {
    IRMASite* pChild = NULL;
    EXPECT_EQ(S_OK, pParent->CreateChild(pChild));
    // CreateChild hands over a reference of its own. The smart pointer adds another, and the
    // Release below gives back the first, leaving one for the test beside the parent's hold on its
    // child. The downcast relies on children being of the same class as their parent.
    CComPtr<CRealMediaWindowlessSite> p = static_cast<CRealMediaWindowlessSite*>(pChild);
    pChild->Release();
    return p;
  }

  StandInEngine m_engine;
  IRMAClientEngine* m_pEngine = NULL;
  IRMAPlayer* m_pPlayer = NULL;
  RecordingSurface m_surface;
};

TEST_F(SiteTest, ConstructionNeedsAnEnginePlayerWithAClassFactory) {
  // Starts as a success, so the failing constructor has to overwrite it.
  HRESULT hr = S_OK;
  CComPtr<CRealMediaWindowlessSite> pNoContext = new CRealMediaWindowlessSite(hr, NULL);
  EXPECT_EQ(E_POINTER, hr);
  // The surface is a valid COM object but refuses the interface for a class factory, which ends in
  // the same error as no context at all.
  CComPtr<CRealMediaWindowlessSite> pNoFactory = new CRealMediaWindowlessSite(hr, &m_surface);
  EXPECT_EQ(E_POINTER, hr);

  CComPtr<CRealMediaWindowlessSite> pSite = new CRealMediaWindowlessSite(hr, m_pPlayer);
  ASSERT_EQ(S_OK, hr);
  const IID* faces[] = {&IID_IRMASite, &IID_IRMASite2, &IID_IRMASiteWindowless, &IID_IRMAVideoSurface, &IID_IRMAValues};
  for (const IID* iid : faces) {
    CComPtr<IUnknown> pFace;
    EXPECT_EQ(S_OK, pSite->QueryInterface(*iid, reinterpret_cast<void**>(&pFace)));
  }
  // The property values answer for the site, but the site keeps its own identity.
  CComPtr<IUnknown> pIdentity, pFromValues;
  CComPtr<IRMAValues> pValues;
  ASSERT_EQ(S_OK, pSite->QueryInterface(IID_IRMAValues, reinterpret_cast<void**>(&pValues)));
  ASSERT_EQ(S_OK, pSite->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pIdentity)));
  ASSERT_EQ(S_OK, pValues->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pFromValues)));
  // COM identifies an object by its IUnknown pointer. The values object has one of its own, while
  // the IRMASite2 face must lead back to the site's.
  EXPECT_NE(pIdentity.p, pFromValues.p);
  CComPtr<IUnknown> pFromSite2;
  CComPtr<IRMASite2> pSite2;
  ASSERT_EQ(S_OK, pSite->QueryInterface(IID_IRMASite2, reinterpret_cast<void**>(&pSite2)));
  ASSERT_EQ(S_OK, pSite2->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pFromSite2)));
  EXPECT_EQ(pIdentity.p, pFromSite2.p);
}

// A tree of sites under a 200 x 100 top site, and points that its clip regions must or must not hold.
struct SiteSpec {
  int parent;  // index into the case's sites; 0 is the top site
  PNxPoint position;
  PNxSize size;
  // A negative value leaves the z-order that the site was created with.
  LONG zOrder;  // set when >= 0
  bool visible;
};
// Points are given in the coordinates of the top site, whichever site is asked. A site at (180,
// 80) is therefore probed at (190, 90), not at (10, 10).
struct Probe {
  int site;
  LONG x, y;
  bool inside;
};

TEST_F(SiteTest, ClipRegionsFollowSizesZOrderAndVisibility) {
  // In the first case the children span 10 to 60 and 30 to 80 on both axes. Point (40, 40) lies in
  // both and goes to the higher one; (15, 15) belongs to the lower one and is cut out of the
  // parent; (150, 50) is left to the top site. For the grandchild the offsets add up to (60, 30),
  // so (65, 35) is inside while (15, 15), right by its own position alone, is not.
  struct Case {
    const char* name;
    std::vector<SiteSpec> children;  // sites 1..n
    std::vector<Probe> probes;
  } cases[] = {
      {"the higher sibling covers part of the lower",
       {{0, {10, 10}, {50, 50}, 0, true}, {0, {30, 30}, {50, 50}, 1, true}},
       {{1, 15, 15, true}, {1, 40, 40, false}, {2, 40, 40, true}, {0, 15, 15, false}, {0, 150, 50, true}}},
      {"a sibling above covers the whole site",
       {{0, {20, 20}, {30, 30}, 0, true}, {0, {10, 10}, {60, 60}, 1, true}},
       {{1, 25, 25, false}, {1, 45, 45, false}, {2, 25, 25, true}}},
      {"a hidden sibling covers nothing",
       {{0, {10, 10}, {50, 50}, 0, true}, {0, {30, 30}, {50, 50}, 1, false}},
       {{1, 40, 40, true}, {2, 40, 40, false}, {0, 40, 40, false}, {0, 70, 70, true}}},
      {"a child is cut at its parent's edge",
       {{0, {180, 80}, {50, 50}, -1, true}},
       {{1, 190, 90, true}, {1, 210, 90, false}, {1, 190, 110, false}}},
      {"a grandchild sits at the sum of the positions",
       {{0, {50, 20}, {100, 60}, -1, true}, {1, {10, 10}, {20, 20}, -1, true}},
       {{2, 65, 35, true}, {2, 15, 15, false}, {1, 65, 35, false}, {1, 55, 25, true}}},
      {"the children of a hidden site are hidden too",
       {{0, {50, 20}, {100, 60}, -1, false}, {1, {10, 10}, {20, 20}, -1, true}},
       {{1, 55, 25, false}, {2, 65, 35, false}, {0, 55, 25, true}}},
  };
  for (const Case& c : cases) {
    // The top site takes index 0, which lines the vector up with the parent indexes; a parent has
    // to be listed before its children.
    std::vector<CComPtr<CRealMediaWindowlessSite>> sites{MakeTop(200, 100)};
    for (const SiteSpec& s : c.children) {
      CComPtr<CRealMediaWindowlessSite> p = MakeChild(sites[s.parent]);
      p->SetPosition(s.position);
      p->SetSize(s.size);
      if (s.zOrder >= 0) p->SetZOrder(s.zOrder);
      sites.push_back(p);
    }
    // The z-order and the visibility take effect at the next change.
    for (size_t i = 1; i < sites.size(); ++i) sites[i]->ShowSite(c.children[i - 1].visible);
    for (const Probe& probe : c.probes) {
      HRGN hClip = sites[probe.site]->GetClipRegion();
      // A site that is hidden or fully covered still has a region; it is empty, so the probes in
      // it come out false.
      ASSERT_TRUE(hClip) << c.name;
      EXPECT_EQ(probe.inside, ::PtInRegion(hClip, probe.x, probe.y) != FALSE)
          << c.name << ": site " << probe.site << " at (" << probe.x << ", " << probe.y << ")";
    }
  }
}

TEST_F(SiteTest, ZOrderIsRenumberedAmongTheSiblings) {
  // A move shifts the siblings between the old and the new place by one. Moving up from -1 to 2
  // pushes the others at -1 down to -2; moving down from 3 to 1 lifts those at 1 and 2 to 2 and 3.
  // Asking for -1 means the top, which is 3 among four children, and siblings outside the span
  // keep their numbers.
  struct Step {
    int child;
    LONG z;
    // The z-order of all four children after the step. The steps build on each other, so their
    // order cannot be changed.
    std::vector<LONG> expected;
  } steps[] = {
      // All start at 0: -1 puts one on top and the others below it.
      {0, -1, {3, -1, -1, -1}},
      // Numbering them 0..3 from the top down.
      {0, 3, {3, -1, -1, -1}},
      {1, 2, {3, 2, -2, -2}},
      {2, 1, {3, 2, 1, -3}},
      {3, 0, {3, 2, 1, 0}},
      // The one at 3 moves to 1: the former 1 and 2 go up.
      {0, 1, {1, 3, 2, 0}},
  };
  CComPtr<CRealMediaWindowlessSite> pTop = MakeTop(200, 100);
  std::vector<CComPtr<CRealMediaWindowlessSite>> children;
  for (int i = 0; i < 4; ++i) children.push_back(MakeChild(pTop));
  for (const Step& s : steps) {
    EXPECT_EQ(S_OK, children[s.child]->SetZOrder(s.z));
    for (size_t i = 0; i < children.size(); ++i) {
      // No step yields 99, so a GetZOrder that writes nothing is noticed.
      LONG z = 99;
      EXPECT_EQ(S_OK, children[i]->GetZOrder(z));
      EXPECT_EQ(s.expected[i], z) << "after child " << s.child << " to " << s.z << ", child " << i;
    }
  }
  LONG z = 0;
  // The top site has no parent and therefore no siblings to be ordered among.
  EXPECT_EQ(RMA_E_UNEXPECTED, pTop->SetZOrder(0));
  EXPECT_EQ(RMA_E_UNEXPECTED, pTop->GetZOrder(z));
  EXPECT_EQ(RMA_E_UNEXPECTED, pTop->MoveSiteToTop());
  EXPECT_EQ(E_NOTIMPL, children[0]->MoveSiteToTop());
}

TEST_F(SiteTest, BlitsAreCutToTheClipRegionAndScaled) {
  // Expected rectangles are in the top site's coordinates. In the first case 200 x 100 is drawn
  // from 100 x 50; the cover leaves 50 of 100 rows, so the source keeps 25 of its 50. In the
  // second the destination moves by (20, 10) and the source stays as it was. An empty source or
  // destination gives no scale and is refused.
  struct Case {
    const char* name;
    PNxPoint position;           // of the drawing site, a child of a 200 x 100 top site
    PNxSize size;
    bool coverBottomHalf;        // a sibling above it over its lower half
    PNxRect dst, src;
    HRESULT expected;
    std::vector<RecordingSurface::Call> calls;
  } cases[] = {
      {"twice the source, the lower half covered", {0, 0}, {200, 100}, true,
       {0, 0, 200, 100}, {0, 0, 100, 50}, S_OK, {{{0, 0, 200, 50}, {0, 0, 100, 25}}}},
      {"a site moved into the top site", {20, 10}, {100, 50}, false,
       {0, 0, 100, 50}, {0, 0, 100, 50}, S_OK, {{{20, 10, 120, 60}, {0, 0, 100, 50}}}},
      {"a destination and a source away from their origins", {0, 0}, {200, 100}, false,
       {50, 20, 150, 70}, {10, 10, 60, 35}, S_OK, {{{50, 20, 150, 70}, {10, 10, 60, 35}}}},
      {"a zero-width source", {0, 0}, {200, 100}, false, {0, 0, 200, 100}, {0, 0, 0, 50}, E_INVALIDARG, {}},
      {"a zero-height destination", {0, 0}, {200, 100}, false, {0, 0, 200, 0}, {0, 0, 100, 50}, E_INVALIDARG, {}},
  };
  BYTE image[16] = {};
  for (const Case& c : cases) {
    // The surface is shared by the cases, so the calls of the last one have to go first.
    m_surface.calls.clear();
    CComPtr<CRealMediaWindowlessSite> pTop = MakeTop(200, 100);
    CComPtr<CRealMediaWindowlessSite> pSite = MakeChild(pTop);
    pSite->SetPosition(c.position);
    pSite->SetSize(c.size);
    if (c.coverBottomHalf) {
      // This pointer ends with the block, but the parent keeps the child, so the cover is still in
      // place when the blit comes.
      CComPtr<CRealMediaWindowlessSite> pCover = MakeChild(pTop);
      // Set ahead of the position and size, because a new z-order takes effect with the next
      // change of the tree.
      pCover->SetZOrder(1);
      pCover->SetPosition(PNxPoint{0, 50});
      pCover->SetSize(PNxSize{200, 50});
    }
    RMABitmapInfoHeader header = {};
    header.biWidth = 123;
    // Blt takes its rectangles by non-const reference, so the constant case data is copied.
    PNxRect dst = c.dst, src = c.src;
    EXPECT_EQ(c.expected, pSite->Blt(image, &header, dst, src)) << c.name;
    // Stops the test on a wrong count, because the loop below indexes both lists by the expected
    // one.
    ASSERT_EQ(c.calls.size(), m_surface.calls.size()) << c.name;
    for (size_t i = 0; i < c.calls.size(); ++i) {
      const RecordingSurface::Call& want = c.calls[i];
      const RecordingSurface::Call& got = m_surface.calls[i];
      EXPECT_EQ(0, memcmp(&want.dst, &got.dst, sizeof(PNxRect))) << c.name << ": destination " << got.dst.left
                                                                   << "," << got.dst.top << "," << got.dst.right
                                                                   << "," << got.dst.bottom;
      EXPECT_EQ(0, memcmp(&want.src, &got.src, sizeof(PNxRect))) << c.name << ": source " << got.src.left << ","
                                                                   << got.src.top << "," << got.src.right << ","
                                                                   << got.src.bottom;
    }
    if (!c.calls.empty()) {
      EXPECT_EQ(123, m_surface.lastWidth) << c.name << ": the kept header goes with the blit";
    }
  }
}

TEST_F(SiteTest, BlitsWithoutASurfaceOrAClipRegionAreRefused) {
  HRESULT hr = E_FAIL;
  BYTE image[16] = {};
  PNxRect dst = {0, 0, 10, 10}, src = dst;
  RMA_COMPRESSION_TYPE format = 0;

  CComPtr<CRealMediaWindowlessSite> pNoSurface = new CRealMediaWindowlessSite(hr, m_pPlayer);
  // With a size the site has a clip region, which leaves the surface as the one thing it lacks.
  pNoSurface->SetSize(PNxSize{10, 10});
  EXPECT_EQ(RMA_E_UNEXPECTED, pNoSurface->OptimizedBlt(image, dst, src));
  EXPECT_EQ(RMA_E_UNEXPECTED, pNoSurface->GetPreferredFormat(format));

  // The opposite case: a surface is set, but without a size there is no clip region to draw in.
  CComPtr<CRealMediaWindowlessSite> pUnsized = new CRealMediaWindowlessSite(hr, m_pPlayer);
  pUnsized->SetBltService(&m_surface);
  EXPECT_EQ(RMA_E_UNEXPECTED, pUnsized->OptimizedBlt(image, dst, src));
  EXPECT_TRUE(m_surface.calls.empty());

  // A child finds the surface through its parent; covered completely, it draws nothing.
  CComPtr<CRealMediaWindowlessSite> pTop = MakeTop(100, 100);
  CComPtr<CRealMediaWindowlessSite> pChild = MakeChild(pTop);
  // The child covers 0 to 10 and its cover 0 to 50, both at the origin, so nothing of the child is
  // left.
  pChild->SetSize(PNxSize{10, 10});
  CComPtr<CRealMediaWindowlessSite> pCover = MakeChild(pTop);
  pCover->SetZOrder(1);
  pCover->SetSize(PNxSize{50, 50});
  EXPECT_EQ(S_OK, pChild->GetPreferredFormat(format));
  EXPECT_EQ(static_cast<RMA_COMPRESSION_TYPE>(MAKEFOURCC('I', '4', '2', '0')), format);
  // Being covered is no error: the blit succeeds with nothing sent to the surface, unlike the
  // refusals above.
  EXPECT_EQ(S_OK, pChild->OptimizedBlt(image, dst, src));
  EXPECT_TRUE(m_surface.calls.empty());
}

TEST_F(SiteTest, OnlyAChangedClipRegionRedrawsADamagedSite) {
  CComPtr<CRealMediaWindowlessSite> pTop = MakeTop(200, 100);
  CComPtr<CRealMediaWindowlessSite> pSite = MakeChild(pTop);
  CountingUser user;
  ASSERT_EQ(S_OK, pSite->AttachUser(&user));
  // A site takes one user at a time; a second attach fails, even with the same user.
  EXPECT_EQ(RMA_E_UNEXPECTED, pSite->AttachUser(&user));
  EXPECT_EQ(static_cast<IRMASite*>(pSite.p), user.site);

  // Damage alone sends no event. It is remembered until a change of the clip region brings the
  // redraw.
  pSite->DamageRect(PNxRect{0, 0, 1, 1});
  pSite->SetSize(PNxSize{40, 40});  // the first clipping of the site
  EXPECT_EQ(0, user.events);
  pSite->SetPosition(PNxPoint{0, 0});  // the same region again
  EXPECT_EQ(0, user.events);
  // The region moves for the first time since the damage was noted, so exactly one redraw is sent.
  pSite->SetPosition(PNxPoint{5, 5});
  ASSERT_EQ(1, user.events);
  EXPECT_EQ(RMA_SURFACE_UPDATE, user.lastEvent.event);
  // The event carries the site as its video surface. The inner cast matters: with several base
  // classes, each face can have a different address, and a void pointer keeps no trace of which
  // one it was.
  EXPECT_EQ(static_cast<void*>(static_cast<IRMAVideoSurface*>(pSite.p)), user.lastEvent.param1);
  EXPECT_EQ(nullptr, user.lastEvent.window);
  // The redraw repaired the damage: another change alone draws nothing.
  pSite->SetPosition(PNxPoint{6, 6});
  EXPECT_EQ(1, user.events);
  // A hidden site is not drawn.
  pSite->DamageRect(PNxRect{0, 0, 1, 1});
  // Hiding changes the region too, and the site is damaged, yet no event may follow.
  pSite->ShowSite(FALSE);
  EXPECT_EQ(1, user.events);
  EXPECT_EQ(S_OK, pSite->DetachUser());
  EXPECT_EQ(nullptr, user.site);
  EXPECT_EQ(RMA_E_UNEXPECTED, pSite->DetachUser());
}

TEST_F(SiteTest, SizesPositionsAndWatchers) {
  CComPtr<CRealMediaWindowlessSite> pTop = MakeTop(200, 100);
  PNxSize size = {};
  // A size with a zero side is accepted but has no effect, so the site keeps the 200 x 100 it was
  // made with.
  EXPECT_EQ(S_OK, pTop->SetSize(PNxSize{0, 50}));
  EXPECT_EQ(S_OK, pTop->GetSize(size));
  EXPECT_EQ(200, size.cx);
  EXPECT_EQ(100, size.cy);

  RefusingWatcher watcher;
  ASSERT_EQ(S_OK, pTop->AttachWatcher(&watcher));
  EXPECT_EQ(RMA_E_UNEXPECTED, pTop->AttachWatcher(&watcher));
  // The watcher is asked before the move, and its refusal is returned to the caller with the
  // position left at the origin.
  EXPECT_EQ(E_ACCESSDENIED, pTop->SetPosition(PNxPoint{3, 4}));
  // Filled with a value other than the expected one, so GetPosition must write to it.
  PNxPoint position = {9, 9};
  pTop->GetPosition(position);
  EXPECT_EQ(0, position.x);
  EXPECT_EQ(S_OK, pTop->DetachWatcher());
  EXPECT_EQ(RMA_E_UNEXPECTED, pTop->DetachWatcher());

  // Another top site is no child of this one, so it cannot be destroyed through it.
  CComPtr<CRealMediaWindowlessSite> pOther = MakeTop(10, 10);
  EXPECT_EQ(RMA_E_UNEXPECTED, pTop->DestroyChild(pOther));
  CComPtr<CRealMediaWindowlessSite> pChild = MakeChild(pTop);
  EXPECT_EQ(1u, pTop->GetNumberOfChildSites());
  // The parent drops the child from its list, while the test's own pointer still keeps the object
  // alive.
  EXPECT_EQ(S_OK, pTop->DestroyChild(pChild));
  EXPECT_EQ(0u, pTop->GetNumberOfChildSites());
  EXPECT_EQ(RMA_E_UNEXPECTED, pTop->RemovePassiveSiteWatcher(nullptr));

  RMABitmapInfoHeader header = {};
  header.biCompression = MAKEFOURCC('Y', 'V', '1', '2');
  RMA_COMPRESSION_TYPE format = 0;
  // The format lasts from Begin to End: it is the header's compression in between and 0
  // afterwards.
  EXPECT_EQ(S_OK, pTop->BeginOptimizedBlt(&header));
  pTop->GetOptimizedFormat(format);
  EXPECT_EQ(header.biCompression, format);
  pTop->EndOptimizedBlt();
  pTop->GetOptimizedFormat(format);
  EXPECT_EQ(0u, format);
}

TEST_F(SiteTest, AChildOutlivingItsParentNoLongerReachesIt) {
  CComPtr<CRealMediaWindowlessSite> pTop = MakeTop(200, 100);
  CComPtr<CRealMediaWindowlessSite> pChild = MakeChild(pTop);
  pChild->SetSize(PNxSize{20, 20});
  // Drops the test's reference to the parent; the child lives on through pChild and must no longer
  // follow its link upward.
  pTop.Release();  // the engine still holds the child

  BYTE image[16] = {};
  PNxRect dst = {0, 0, 10, 10}, src = dst;
  LONG z = 0;
  RMA_COMPRESSION_TYPE format = 0;
  EXPECT_EQ(RMA_E_UNEXPECTED, pChild->GetZOrder(z));
  // What the child can answer from its own state still works, such as visibility and position.
  // What needs the parent is refused: the z-order among siblings and the surface that it used to
  // reach through the parent.
  EXPECT_TRUE(pChild->IsSiteVisible());
  EXPECT_EQ(S_OK, pChild->SetPosition(PNxPoint{4, 4}));
  EXPECT_EQ(RMA_E_UNEXPECTED, pChild->OptimizedBlt(image, dst, src));
  EXPECT_EQ(RMA_E_UNEXPECTED, pChild->GetPreferredFormat(format));
  EXPECT_TRUE(m_surface.calls.empty());
}

}  // namespace
