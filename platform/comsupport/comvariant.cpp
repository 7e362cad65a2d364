// CComVariant: construction from plain values, copying and conversion over the OLE automation calls.
#include "comsupport/comvariant.h"

#include <new>
#include <utility>

#include "comsupport/combstr.h"

namespace {

void SetError(VARIANT& target, HRESULT hr) {
  target.vt = VT_ERROR;
  target.scode = hr;
}

void SetBstr(VARIANT& target, BSTR text) {
  target.vt = VT_BSTR;
  target.bstrVal = text;
}

}  // namespace

CComVariant::CComVariant(const VARIANT& source) {
  ::VariantInit(this);
  // VariantCopy clears its destination first, so the VariantInit above must have run, or it would
  // act on garbage.
  HRESULT hr = ::VariantCopy(this, const_cast<VARIANT*>(&source));
  if (FAILED(hr)) SetError(*this, hr);
}

CComVariant::CComVariant(CComVariant&& source) noexcept {
  ::VariantInit(this);
  // The source receives the empty value set up above, so its destructor has nothing to free.
  Swap(source);
}

CComVariant::CComVariant(LPCOLESTR text) {
  ::VariantInit(this);
  // Detach keeps the temporary from freeing the BSTR at the end of the statement. Null text gives
  // VT_BSTR with a null pointer.
  SetBstr(*this, CComBSTR(text).Detach());
}

CComVariant::CComVariant(const char* ansiText) {
  ::VariantInit(this);
  SetBstr(*this, AllocBstrFromAnsi(ansiText));
}

CComVariant::CComVariant(const CComBSTR& text) {
  ::VariantInit(this);
  SetBstr(*this, text.Copy());
}

CComVariant::CComVariant(bool value) {
  ::VariantInit(this);
  vt = VT_BOOL;
  // Automation's true is -1, all bits set, so a C++ true cannot be stored as it is.
  boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

CComVariant::CComVariant(int value) : CComVariant(static_cast<long>(value)) {}

CComVariant::CComVariant(long value) {
  ::VariantInit(this);
  vt = VT_I4;
  lVal = value;
}

CComVariant::CComVariant(BYTE value) {
  ::VariantInit(this);
  vt = VT_UI1;
  bVal = value;
}

CComVariant::CComVariant(short value) {
  ::VariantInit(this);
  vt = VT_I2;
  iVal = value;
}

CComVariant::CComVariant(double value) {
  ::VariantInit(this);
  vt = VT_R8;
  dblVal = value;
}

CComVariant::CComVariant(const SAFEARRAY* array) {
  ::VariantInit(this);
  if (!array) {
    SetError(*this, E_INVALIDARG);
    return;
  }
  SAFEARRAY* source = const_cast<SAFEARRAY*>(array);
  VARTYPE elementType = VT_EMPTY;
  HRESULT hr = ::SafeArrayGetVartype(source, &elementType);
  SAFEARRAY* copy = nullptr;
  // The element type is read before the copy is made, so a failure at either step leaves no copy
  // to destroy.
  if (SUCCEEDED(hr)) hr = ::SafeArrayCopy(source, &copy);
  if (FAILED(hr)) {
    SetError(*this, hr);
    return;
  }
  vt = VT_ARRAY | elementType;
  parray = copy;
}

HRESULT CComVariant::Copy(const VARIANT* source) {
  if (!source) return E_POINTER;
  return ::VariantCopy(this, const_cast<VARIANT*>(source));
}

HRESULT CComVariant::Attach(VARIANT* source) {
  if (!source) return E_POINTER;
  if (source == this) return S_OK;
  // The old contents go first; if clearing fails, as it does for a locked array, the source keeps
  // its contents.
  HRESULT hr = Clear();
  if (FAILED(hr)) return hr;
  *static_cast<VARIANT*>(this) = *source;
  // After the bitwise copy both variants hold the same pointers; marking the source empty leaves
  // one owner.
  source->vt = VT_EMPTY;
  return S_OK;
}

HRESULT CComVariant::Detach(VARIANT* destination) {
  if (!destination) return E_POINTER;
  if (destination == this) return S_OK;
  // The destination must be an initialised VARIANT, because VariantClear acts on its vt.
  HRESULT hr = ::VariantClear(destination);
  if (FAILED(hr)) return hr;
  *destination = *this;
  vt = VT_EMPTY;
  return S_OK;
}

HRESULT CComVariant::ChangeType(VARTYPE type, const VARIANT* source) {
  VARIANT* from = const_cast<VARIANT*>(source ? source : this);
  return ::VariantChangeType(this, from, 0, type);
}

void CComVariant::Swap(VARIANT& other) noexcept {
  // The cast swaps the plain structs, so ownership changes hands without a VariantCopy or
  // VariantClear.
  std::swap(*static_cast<VARIANT*>(this), other);
}
