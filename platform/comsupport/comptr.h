// Smart COM interface pointers: CComPtr owns one reference, CComQIPtr acquires it by QueryInterface.
// Interface ids come from __uuidof (mingw declares it for its interfaces) or from a template argument.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <cassert>
#include <memory>
#include <type_traits>

template <class T>
class CComPtr {
public:
  T* p = nullptr;

  CComPtr() = default;
  CComPtr(T* lp) : p(lp) { AddRefIfSet(); }
  CComPtr(const CComPtr& other) : p(other.p) { AddRefIfSet(); }
  CComPtr(CComPtr&& other) noexcept : p(other.p) { other.p = nullptr; }
  ~CComPtr() { Release(); }

  CComPtr& operator=(T* lp) {
    if (lp) lp->AddRef();  // first, so that self-assignment keeps the object alive
    Release();
    p = lp;
    return *this;
  }
  CComPtr& operator=(const CComPtr& other) { return *this = other.p; }
  CComPtr& operator=(CComPtr&& other) noexcept {
    if (this != std::addressof(other)) {  // operator& is the out-parameter form
      Release();
      p = other.p;
      other.p = nullptr;
    }
    return *this;
  }

  operator T*() const { return p; }
  T& operator*() const { assert(p); return *p; }
  T* operator->() const { assert(p); return p; }
  // For out parameters: the pointer must be empty, or the old reference would leak.
  T** operator&() { assert(!p); return &p; }
  bool operator!() const { return p == nullptr; }
  bool operator==(T* other) const { return p == other; }
  bool operator!=(T* other) const { return p != other; }

  void Release() {
    T* old = p;
    p = nullptr;
    if (old) old->Release();
  }
  void Attach(T* lp) {  // takes over a reference the caller owns
    Release();
    p = lp;
  }
  T* Detach() {
    T* old = p;
    p = nullptr;
    return old;
  }
  HRESULT CopyTo(T** out) const {
    if (!out) return E_POINTER;
    *out = p;
    if (p) p->AddRef();
    return S_OK;
  }

  HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) {
    assert(!p);
    return ::CoCreateInstance(clsid, outer, context, __uuidof(T), reinterpret_cast<void**>(&p));
  }
  template <class Q>
  HRESULT QueryInterface(Q** out) const {
    assert(out && !*out);
    if (!p) return E_POINTER;
    return p->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(out));
  }
  // COM identity: two pointers name one object when their IUnknowns are equal.
  bool IsEqualObject(IUnknown* other) const {
    if (!p || !other) return p == nullptr && other == nullptr;
    CComPtr<IUnknown> mine, theirs;
    if (FAILED(p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&mine.p)))) return false;
    if (FAILED(other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&theirs.p)))) return false;
    return mine.p == theirs.p;
  }

private:
  void AddRefIfSet() {
    if (p) p->AddRef();
  }
};

template <class T, const IID* piid>
struct ComInterfaceId {
  static const IID& Get() { return *piid; }
};
template <class T>
struct ComInterfaceId<T, nullptr> {
  static const IID& Get() { return __uuidof(T); }
};

// piid names the interface id; null means __uuidof(T).
template <class T, const IID* piid = nullptr>
class CComQIPtr : public CComPtr<T> {
  template <class U>
  using IfOtherInterface =
      std::enable_if_t<!std::is_same_v<T, U> && std::is_base_of_v<IUnknown, U>>;

public:
  CComQIPtr() = default;
  CComQIPtr(T* lp) : CComPtr<T>(lp) {}
  CComQIPtr(const CComQIPtr& other) : CComPtr<T>(other.p) {}
  template <class U, typename = IfOtherInterface<U>>
  CComQIPtr(U* other) {
    Acquire(other);
  }
  template <class U, typename = IfOtherInterface<U>>
  CComQIPtr(const CComPtr<U>& other) {
    Acquire(other.p);
  }

  CComQIPtr& operator=(T* lp) {
    CComPtr<T>::operator=(lp);
    return *this;
  }
  CComQIPtr& operator=(const CComQIPtr& other) { return *this = other.p; }
  template <class U, typename = IfOtherInterface<U>>
  CComQIPtr& operator=(U* other) {
    CComQIPtr fresh(other);
    this->Attach(fresh.Detach());
    return *this;
  }

  static const IID& Iid() { return ComInterfaceId<T, piid>::Get(); }

private:
  // A failed QueryInterface leaves the pointer empty; callers test it.
  void Acquire(IUnknown* other) {
    if (other) other->QueryInterface(Iid(), reinterpret_cast<void**>(&this->p));
  }
};
