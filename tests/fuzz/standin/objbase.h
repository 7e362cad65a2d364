// In place of the COM declarations: IUnknown and the interface ids of the interfaces declared
// here, found by __uuidof as mingw-w64 finds them (a template specialised per interface).
#pragma once

#include <windows.h>

#define STDMETHODCALLTYPE
#define STDMETHOD(name) virtual HRESULT STDMETHODCALLTYPE name
#define STDMETHOD_(type, name) virtual type STDMETHODCALLTYPE name
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE
#define CLSCTX_ALL 0x17u

template <class T>
const GUID& InterfaceIdOf();
#define __uuidof(T) InterfaceIdOf<T>()
#define STANDIN_INTERFACE_ID(T, d1, d2, d3, b0, b1, b2, b3, b4, b5, b6, b7)     \
  template <>                                                                      \
  inline const GUID& InterfaceIdOf<T>() {                                         \
    static const GUID id = {d1, d2, d3, {b0, b1, b2, b3, b4, b5, b6, b7}};       \
    return id;                                                                     \
  }

const GUID GUID_NULL = {};

struct IUnknown {
  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) = 0;
  STDMETHOD_(ULONG, AddRef)() = 0;
  STDMETHOD_(ULONG, Release)() = 0;
};
STANDIN_INTERFACE_ID(IUnknown, 0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46)
#define IID_IUnknown __uuidof(IUnknown)

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv);
