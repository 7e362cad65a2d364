// ActiveX controls in a window of the class library: a control created in place inside a parent
// window, its own window attached to the wrapper, and dispatch calls on it that throw on failure.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <ocidl.h>

#include <initializer_list>

#include "classlib/exceptions.h"
#include "classlib/wnd.h"
#include "comsupport/comptr.h"
#include "comsupport/comvariant.h"

// A failed OLE call; m_sc is the HRESULT, or the control's own code when it raised an exception.
class COleException : public CException {
public:
  explicit COleException(SCODE sc) : m_sc(sc) {}
  SCODE m_sc;
};

class COleControlSite;

// A control wrapper: after CreateControl the object holds the control's window (subclassed, so
// the wrapper's message map sees its messages) and reaches the control through IDispatch.
class COleControlWnd : public CWnd {
public:
  COleControlWnd() = default;
  ~COleControlWnd() override;

  // Makes the object of clsid (in-process), gives it a site in pParentWnd and activates it in
  // place over rect; the window then gets nID and WS_VISIBLE as dwStyle says. FALSE, with nothing
  // left behind, when the class is not there or the control makes no window.
  BOOL CreateControl(REFCLSID clsid, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                     UINT nID);
  // Deactivates and closes the control, then destroys what is left of its window.
  BOOL DestroyWindow() override;

  // IDispatch::Invoke by dispid with the parameters in order; the result converted to vtRet
  // into pvRet (VT_EMPTY: none; VT_BSTR: a BSTR the caller frees). Throws COleException*.
  void InvokeHelper(DISPID dwDispID, WORD wFlags, VARTYPE vtRet, void* pvRet,
                    std::initializer_list<CComVariant> params = {});

private:
  void CloseControl();

  COleControlSite* m_pSite = NULL;
  CComPtr<IOleObject> m_spObject;
  CComPtr<IDispatch> m_spDispatch;
};
