// CUnknown: reference counts of an inner object and of the outer object that aggregates it.
#include "dshowbase/unknown.h"

#include <gtest/gtest.h>
#include <objidl.h>

namespace {

// An inner object answering IPersist, on the layer's CUnknown.
class CInner : public CUnknown, public IPersist {
public:
  CInner(LPUNKNOWN outer, bool* destroyed) : CUnknown("inner", outer), m_destroyed(destroyed) {}
  ~CInner() override { *m_destroyed = true; }
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IPersist) return GetInterface(static_cast<IPersist*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP GetClassID(CLSID* clsid) override {
    *clsid = CLSID_NULL;
    return S_OK;
  }
  LONG Count() const { return m_cRef; }

private:
  bool* m_destroyed;
};

// A plain COM object that aggregates the inner one and passes IPersist to it.
class COuter : public IUnknown {
public:
  explicit COuter(bool* innerDestroyed) : m_inner(new CInner(this, innerDestroyed)) {
    m_inner->NonDelegatingAddRef();
  }
  ~COuter() { m_inner->NonDelegatingRelease(); }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) return GetInterface(this, ppv);
    return m_inner->NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_count; }
  STDMETHODIMP_(ULONG) Release() override { return --m_count; }  // lives on the stack

  CInner* m_inner;
  LONG m_count = 1;
};

IUnknown* NonDelegatingFace(CInner* inner) {
  return reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(inner));
}

struct AggregationCase {
  const char* name;
  HRESULT (*act)(COuter& outer, void** out);
  HRESULT result;
  LONG outerDelta;  // change of the outer object's count
  LONG innerDelta;  // change of the inner object's own count
  bool answersOuter;  // the pointer handed out is the outer object's IUnknown
};

const AggregationCase kAggregationCases[] = {
    {"outer QI IPersist reaches the inner object", [](COuter& o, void** out) {
       return o.QueryInterface(IID_IPersist, out); }, S_OK, +1, 0, false},
    {"IPersist face AddRef counts on the outer object", [](COuter& o, void**) {
       IPersist* p = o.m_inner; p->AddRef(); return S_OK; }, S_OK, +1, 0, false},
    {"IPersist face Release counts on the outer object", [](COuter& o, void**) {
       IPersist* p = o.m_inner; p->Release(); return S_OK; }, S_OK, -1, 0, false},
    {"QI IUnknown through the inner face answers the outer object", [](COuter& o, void** out) {
       IPersist* p = o.m_inner; return p->QueryInterface(IID_IUnknown, out); }, S_OK, +1, 0, true},
    {"non-delegating QI IUnknown answers the inner object itself", [](COuter& o, void** out) {
       return o.m_inner->NonDelegatingQueryInterface(IID_IUnknown, out); }, S_OK, 0, +1, false},
    {"non-delegating AddRef counts on the inner object", [](COuter& o, void**) {
       o.m_inner->NonDelegatingAddRef(); return S_OK; }, S_OK, 0, +1, false},
    {"an unknown interface is refused without a reference", [](COuter& o, void** out) {
       return o.QueryInterface(IID_IStream, out); }, E_NOINTERFACE, 0, 0, false},
    {"a null out pointer is refused", [](COuter& o, void**) {
       return o.m_inner->NonDelegatingQueryInterface(IID_IPersist, nullptr); }, E_POINTER, 0, 0, false},
};

TEST(CUnknown, AggregatedReferenceCounts) {
  for (const AggregationCase& c : kAggregationCases) {
    SCOPED_TRACE(c.name);
    bool innerDestroyed = false;
    COuter outer(&innerDestroyed);
    outer.m_inner->NonDelegatingAddRef();  // a spare reference, so that Release cases stay alive
    LONG outerBefore = outer.m_count, innerBefore = outer.m_inner->Count();
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(c.result, c.act(outer, &out));
    EXPECT_EQ(c.outerDelta, outer.m_count - outerBefore);
    EXPECT_EQ(c.innerDelta, outer.m_inner->Count() - innerBefore);
    if (c.result == E_NOINTERFACE) {
      EXPECT_EQ(nullptr, out);
    }
    if (c.answersOuter) {
      EXPECT_EQ(static_cast<IUnknown*>(&outer), out);
    }
    while (outer.m_inner->Count() > 1) outer.m_inner->NonDelegatingRelease();
    EXPECT_FALSE(innerDestroyed);
  }
}

TEST(CUnknown, AggregatedInnerLivesUntilTheOuterDropsIt) {
  bool destroyed = false;
  {
    COuter outer(&destroyed);
    IPersist* persist = nullptr;
    ASSERT_EQ(S_OK, outer.QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist)));
    EXPECT_EQ(1, outer.m_inner->Count());
    persist->Release();  // the outer's count, never the inner's
    EXPECT_FALSE(destroyed);
  }
  EXPECT_TRUE(destroyed);
}

TEST(CUnknown, StandaloneObjectCountsOnItselfAndDeletesAtZero) {
  bool destroyed = false;
  CInner* inner = new CInner(nullptr, &destroyed);
  IUnknown* self = NonDelegatingFace(inner);
  EXPECT_EQ(self, inner->GetOwner());
  EXPECT_EQ(1u, self->AddRef());
  IPersist* persist = nullptr;
  ASSERT_EQ(S_OK, inner->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist)));
  EXPECT_EQ(2, inner->Count());
  IUnknown* identity = nullptr;
  ASSERT_EQ(S_OK, persist->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
  EXPECT_EQ(self, identity);
  EXPECT_EQ(2u, identity->Release());
  EXPECT_EQ(1u, persist->Release());
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(0u, self->Release());
  EXPECT_TRUE(destroyed);
}

}  // namespace
