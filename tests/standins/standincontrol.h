// The common half of the test-only stand-ins for ActiveX controls that are not on these
// machines: an in-place object with a plain child window, a dispatch interface that each
// stand-in answers for its own dispids, a log of the calls, and its registration for the test
// process only. Nothing here ships with the program.
#pragma once

#include <windows.h>
#include <ole2.h>

#include <functional>
#include <vector>

class CStandInControl : public IOleObject, public IOleInPlaceObject, public IDispatch {
public:
  struct Call {
    DISPID dispid;
    WORD wFlags;
  };

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IOleObject: only the client site and in-place activation do anything.
  STDMETHODIMP SetClientSite(IOleClientSite* pClientSite) override;
  STDMETHODIMP GetClientSite(IOleClientSite** ppClientSite) override;
  STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
  STDMETHODIMP Close(DWORD) override;
  STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
  STDMETHODIMP DoVerb(LONG iVerb, LPMSG, IOleClientSite* pActiveSite, LONG, HWND hwndParent, LPCRECT lprcPosRect) override;
  STDMETHODIMP EnumVerbs(IEnumOLEVERB**) override { return E_NOTIMPL; }
  STDMETHODIMP Update() override { return S_OK; }
  STDMETHODIMP IsUpToDate() override { return S_OK; }
  STDMETHODIMP GetUserClassID(CLSID*) override { return E_NOTIMPL; }
  STDMETHODIMP GetUserType(DWORD, LPOLESTR*) override { return E_NOTIMPL; }
  STDMETHODIMP SetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
  STDMETHODIMP GetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
  STDMETHODIMP Advise(IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP Unadvise(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP EnumAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
  STDMETHODIMP GetMiscStatus(DWORD, DWORD* pdwStatus) override;
  STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

  // IOleWindow, IOleInPlaceObject
  STDMETHODIMP GetWindow(HWND* phwnd) override;
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP InPlaceDeactivate() override;
  STDMETHODIMP UIDeactivate() override { return S_OK; }
  STDMETHODIMP SetObjectRects(LPCRECT lprcPosRect, LPCRECT) override;
  STDMETHODIMP ReactivateAndUndo() override { return E_NOTIMPL; }

  // IDispatch: by dispid only. While m_bFailCalls is set every call raises an exception.
  STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  STDMETHODIMP Invoke(DISPID dispid, REFIID, LCID, WORD wFlags, DISPPARAMS* pParams, VARIANT* pResult,
                      EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

  // How many times the dispid was called with these flags (0: any).
  int CountCalls(DISPID dispid, WORD wFlags = 0) const;
  void ClearCalls() { m_calls.clear(); }

  HWND m_hWnd = NULL;
  HWND m_hWndParent = NULL;
  bool m_bFailCalls = false;
  std::vector<Call> m_calls;

protected:
  CStandInControl() = default;
  virtual ~CStandInControl();

  // The stand-in's own answer for one call; arguments in the caller's order.
  virtual HRESULT OnInvoke(DISPID dispid, WORD wFlags, const std::vector<VARIANT>& args, VARIANT* pResult) = 0;

private:
  LONG m_cRef = 1;
  IOleClientSite* m_pClientSite = NULL;
};

// Registers a class object for CLSID in this process only, for the lifetime of the object; the
// factory makes a fresh stand-in for each CoCreateInstance.
class CStandInRegistration {
public:
  CStandInRegistration(REFCLSID clsid, std::function<CStandInControl*()> create);
  ~CStandInRegistration();
  CStandInRegistration(const CStandInRegistration&) = delete;
  CStandInRegistration& operator=(const CStandInRegistration&) = delete;

  bool Registered() const { return m_dwCookie != 0; }

private:
  IClassFactory* m_pFactory = NULL;
  DWORD m_dwCookie = 0;
};
