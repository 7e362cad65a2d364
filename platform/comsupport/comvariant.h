// CComVariant is a VARIANT that owns its contents and clears them when it goes.
// A copy that fails leaves VT_ERROR with the failure in scode; running out of memory throws.
#pragma once

#include <windows.h>
#include <oleauto.h>

class CComBSTR;

class CComVariant : public tagVARIANT {
public:
  CComVariant() { ::VariantInit(this); }
  CComVariant(const VARIANT& source);
  CComVariant(const CComVariant& source) : CComVariant(static_cast<const VARIANT&>(source)) {}
  CComVariant(CComVariant&& source) noexcept;
  CComVariant(LPCOLESTR text);
  CComVariant(const char* ansiText);
  CComVariant(const CComBSTR& text);
  CComVariant(bool value);
  CComVariant(int value);
  CComVariant(long value);
  CComVariant(BYTE value);
  CComVariant(short value);
  CComVariant(double value);
  // Copies the array; the type becomes VT_ARRAY with the array's element type.
  CComVariant(const SAFEARRAY* array);
  ~CComVariant() { ::VariantClear(this); }

  // Each assignment builds the new value first, so assigning a variant its own contents is safe.
  template <class T>
  CComVariant& operator=(const T& value) {
    CComVariant fresh(value);
    Swap(fresh);
    return *this;
  }
  CComVariant& operator=(const CComVariant& source) { return operator=<VARIANT>(source); }
  CComVariant& operator=(CComVariant&& source) noexcept {
    Swap(source);
    return *this;
  }

  HRESULT Clear() { return ::VariantClear(this); }
  HRESULT Copy(const VARIANT* source);
  // Takes over the source's contents and leaves it VT_EMPTY.
  HRESULT Attach(VARIANT* source);
  // Hands the contents to the destination (cleared first) and leaves this VT_EMPTY.
  HRESULT Detach(VARIANT* destination);
  // Converts the source (this one when null) to type, in place, with the user's locale.
  HRESULT ChangeType(VARTYPE type, const VARIANT* source = nullptr);

  void Swap(VARIANT& other) noexcept;
};
