#include "dshowbase/unknown.h"

#include <cassert>

namespace {
LPUNKNOWN OwnFace(INonDelegatingUnknown* self) {
  // Same vtable layout: IUnknown calls on this face reach the non-delegating methods.
  return reinterpret_cast<LPUNKNOWN>(self);
}
}  // namespace

CUnknown::CUnknown(LPCTSTR, LPUNKNOWN outer)
    : m_owner(outer ? outer : OwnFace(this)) {}

CUnknown::CUnknown(LPCTSTR name, LPUNKNOWN outer, HRESULT*) : CUnknown(name, outer) {}

STDMETHODIMP CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown) return GetInterface(OwnFace(this), ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingAddRef() {
  return static_cast<ULONG>(::InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingRelease() {
  LONG count = ::InterlockedDecrement(&m_cRef);
  assert(count >= 0);
  if (count == 0) {
    // A destructor that hands out and drops a reference of its own must not delete twice.
    m_cRef = 1;
    OnFinalRelease();
    delete this;
    return 0;
  }
  return static_cast<ULONG>(count);
}

HRESULT GetInterface(LPUNKNOWN unknown, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = unknown;
  unknown->AddRef();
  return NOERROR;
}
