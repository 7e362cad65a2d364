// CUnknown: the non-delegating IUnknown of every object of the layer, with COM aggregation.
// An aggregated object hands its IUnknown calls to the outer object; the outer object holds the
// inner one through the non-delegating face, whose vtable has IUnknown's layout.
#pragma once

#include <windows.h>
#include <unknwn.h>

struct INonDelegatingUnknown {
  virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};
typedef INonDelegatingUnknown* PNDUNKNOWN;

class CUnknown : public INonDelegatingUnknown {
public:
  // The object name only labels the object for a debugger; the layer keeps no copy.
  CUnknown(LPCTSTR name, LPUNKNOWN outer);
  CUnknown(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr);
  virtual ~CUnknown() = default;
  CUnknown(const CUnknown&) = delete;
  CUnknown& operator=(const CUnknown&) = delete;

  // The controlling unknown: the outer object when aggregated, else this object's own face.
  LPUNKNOWN GetOwner() const { return m_owner; }

  // IUnknown only; derived classes answer their interfaces first and end here.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
  STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

protected:
  // Runs when the last reference has gone, before the object is deleted, while every class of it
  // is still whole: a base ends here what runs over its derived classes' members.
  virtual void OnFinalRelease() {}

  volatile LONG m_cRef = 0;

private:
  const LPUNKNOWN m_owner;
};

// Hands out one interface of an object with a reference added (E_POINTER for a null out).
HRESULT GetInterface(LPUNKNOWN unknown, void** ppv);

// The three IUnknown methods of a class on CUnknown: every face delegates to the owner.
#define DECLARE_IUNKNOWN                                                  \
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {         \
    return GetOwner()->QueryInterface(riid, ppv);                         \
  }                                                                       \
  STDMETHODIMP_(ULONG) AddRef() override { return GetOwner()->AddRef(); } \
  STDMETHODIMP_(ULONG) Release() override { return GetOwner()->Release(); }
