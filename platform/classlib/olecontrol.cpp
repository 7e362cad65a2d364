/*
 * Hosts an ActiveX control in place inside a parent window and calls it through IDispatch.
 * CreateControl makes the object, gives it a site that knows the parent's HWND and the rectangle,
 * activates it and subclasses the window it made. While it is activated the control calls back
 * into the site, a single object with one reference count that answers as client site, in-place
 * site and frame. CloseControl takes all this down and is shared by the failure path,
 * DestroyWindow and the destructor. InvokeHelper needs the m_spDispatch that CreateControl sets
 * and CloseControl clears.
 */
#include "classlib/olecontrol.h"

#include <cassert>
#include <vector>

// The container side of one in-place control: its client site, in-place site and the frame
// behind it. The control asks the site for the parent window and the rectangle; everything a
// document container would add (menus, borders, undo, monikers) is declined.
class COleControlSite final : public IOleClientSite, public IOleInPlaceSite, public IOleInPlaceFrame {
public:
  COleControlSite(HWND hWndParent, const RECT& rect) : m_hWndParent(hWndParent), m_rect(rect) {}

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == NULL)
      return E_POINTER;
    // IUnknown is a base of all three interfaces, so one path must be picked; using IOleClientSite
    // each time keeps COM's rule that an object has one IUnknown pointer. IOleWindow is reached
    // through the in-place site for the same reason.
    if (riid == IID_IUnknown || riid == IID_IOleClientSite)
      *ppv = static_cast<IOleClientSite*>(this);
    else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite)
      *ppv = static_cast<IOleInPlaceSite*>(this);
    else if (riid == IID_IOleInPlaceUIWindow || riid == IID_IOleInPlaceFrame)
      *ppv = static_cast<IOleInPlaceFrame*>(this);
    else {
      *ppv = NULL;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&m_cRef)); }
  STDMETHODIMP_(ULONG) Release() override {
    // The new count is held in a local because m_cRef is gone once the object has deleted itself.
    const LONG cRef = ::InterlockedDecrement(&m_cRef);
    if (cRef == 0)
      delete this;
    return static_cast<ULONG>(cRef);
  }

  // IOleClientSite
  STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** ppmk) override { return Decline(ppmk); }
  STDMETHODIMP GetContainer(IOleContainer** ppContainer) override {
    if (ppContainer != NULL)
      *ppContainer = NULL;
    return E_NOINTERFACE;
  }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow, for the in-place site and the frame alike.
  STDMETHODIMP GetWindow(HWND* phwnd) override {
    if (phwnd == NULL)
      return E_POINTER;
    *phwnd = m_hWndParent;
    return S_OK;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IOleInPlaceSite
  STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnUIActivate() override { return S_OK; }
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc, LPRECT lprcPosRect,
                                LPRECT lprcClipRect, LPOLEINPLACEFRAMEINFO lpFrameInfo) override {
    if (ppFrame == NULL || ppDoc == NULL || lprcPosRect == NULL || lprcClipRect == NULL || lpFrameInfo == NULL)
      return E_POINTER;
    *ppFrame = static_cast<IOleInPlaceFrame*>(this);
    // The frame pointer goes out as a counted reference that the control releases; without this
    // AddRef that release would take away a reference held by someone else.
    AddRef();
    *ppDoc = NULL;
    *lprcPosRect = m_rect;
    *lprcClipRect = m_rect;
    lpFrameInfo->cb = sizeof(OLEINPLACEFRAMEINFO);
    lpFrameInfo->fMDIApp = FALSE;
    lpFrameInfo->hwndFrame = ::GetAncestor(m_hWndParent, GA_ROOT);
    lpFrameInfo->haccel = NULL;
    lpFrameInfo->cAccelEntries = 0;
    return S_OK;
  }
  STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
  STDMETHODIMP DiscardUndoState() override { return E_NOTIMPL; }
  STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
  STDMETHODIMP OnPosRectChange(LPCRECT lprcPosRect) override {
    if (lprcPosRect == NULL)
      return E_POINTER;
    // Kept so that a later GetWindowContext answers with the new rectangle.
    m_rect = *lprcPosRect;
    return S_OK;
  }

  // IOleInPlaceUIWindow, IOleInPlaceFrame
  STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
  STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
  STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
  STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  STDMETHODIMP RemoveMenus(HMENU) override { return E_NOTIMPL; }
  STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
  // S_FALSE tells the control that the frame did not use the keystroke.
  STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

private:
  // Private, so that a site can only live on the heap and end through Release.
  ~COleControlSite() = default;

  template <class T>
  static HRESULT Decline(T** ppOut) {
    if (ppOut != NULL)
      *ppOut = NULL;
    return E_NOTIMPL;
  }

  // Starts at 1 for the creator: CreateControl keeps that reference in m_pSite and CloseControl
  // gives it back.
  LONG m_cRef = 1;
  HWND m_hWndParent;
  RECT m_rect;
};

COleControlWnd::~COleControlWnd() {
  // The smart pointers would only drop their references; the control must also be deactivated and
  // closed, and m_pSite is a raw pointer that needs its own Release.
  CloseControl();
}

BOOL COleControlWnd::CreateControl(REFCLSID clsid, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                                   CWnd* pParentWnd, UINT nID) {
  assert(m_hWnd == NULL && m_spObject == NULL);
  if (pParentWnd == NULL || pParentWnd->m_hWnd == NULL)
    return FALSE;
  // Nothing has to be undone on this return, as the site does not exist yet.
  if (FAILED(::CoCreateInstance(clsid, NULL, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                reinterpret_cast<void**>(&m_spObject))))
    return FALSE;
  m_pSite = new COleControlSite(pParentWnd->m_hWnd, rect);
  CComQIPtr<IPersistStreamInit> spInit(m_spObject);
  // A control that keeps state must start from a fresh one before it is activated.
  HWND hWndControl = NULL;
  RECT rcPosition = rect;
  // Each step runs only when the ones before it succeeded. The site has to be set before DoVerb,
  // because activation asks it for the parent window and the rectangle. A control without
  // IPersistStreamInit skips InitNew.
  bool bCreated = (spInit == NULL || SUCCEEDED(spInit->InitNew())) &&
                  SUCCEEDED(m_spObject->SetClientSite(m_pSite)) &&
                  SUCCEEDED(m_spObject->DoVerb(OLEIVERB_INPLACEACTIVATE, NULL, m_pSite, 0, pParentWnd->m_hWnd,
                                               &rcPosition));
  CComQIPtr<IOleInPlaceObject> spInPlace(m_spObject);
  bCreated = bCreated && spInPlace != NULL && SUCCEEDED(spInPlace->GetWindow(&hWndControl)) &&
             hWndControl != NULL && SubclassWindow(hWndControl);
  m_spDispatch = CComQIPtr<IDispatch>(m_spObject);
  // A control without IDispatch counts as a failure too, since InvokeHelper could not reach it.
  // CloseControl copes with whatever part of the sequence was completed.
  if (!bCreated || m_spDispatch == NULL) {
    CloseControl();
    return FALSE;
  }
  ::SetWindowLongPtrA(m_hWnd, GWLP_ID, static_cast<LONG_PTR>(nID));
  if (lpszWindowName != NULL)
    ::SetWindowTextA(m_hWnd, lpszWindowName);
  // SW_SHOWNA shows the window without activating it. WS_VISIBLE is the one bit of dwStyle that is
  // used.
  ShowWindow((dwStyle & WS_VISIBLE) != 0 ? SW_SHOWNA : SW_HIDE);
  return TRUE;
}

BOOL COleControlWnd::DestroyWindow() {
  CloseControl();
  // If closing the control has already taken the window away and m_hWnd is NULL, that counts as
  // success.
  return m_hWnd != NULL ? CWnd::DestroyWindow() : TRUE;
}

// The control destroys its own window when it is deactivated; whatever it leaves is destroyed
// by the caller.
void COleControlWnd::CloseControl() {
  // Every pointer is cleared on the way, so a second call, such as the destructor's after
  // DestroyWindow, does nothing.
  m_spDispatch.Release();
  if (m_spObject != NULL) {
    CComQIPtr<IOleInPlaceObject> spInPlace(m_spObject);
    if (spInPlace != NULL)
      spInPlace->InPlaceDeactivate();
    m_spObject->Close(OLECLOSE_NOSAVE);
    // Makes the control let go of its reference to the site, so that the Release of m_pSite below
    // can be the last one.
    m_spObject->SetClientSite(NULL);
    m_spObject.Release();
  }
  if (m_pSite != NULL) {
    // Comes after the control is closed, because deactivation still calls the site.
    m_pSite->Release();
    m_pSite = NULL;
  }
}

void COleControlWnd::InvokeHelper(DISPID dwDispID, WORD wFlags, VARTYPE vtRet, void* pvRet,
                                  std::initializer_list<CComVariant> params) {
  if (m_spDispatch == NULL)
    throw new COleException(E_UNEXPECTED);
  // Invoke takes the arguments last to first.
  std::vector<VARIANTARG> args(params.begin(), params.end());
  // The copies are plain VARIANTARGs that own nothing; params keeps the strings and interfaces
  // alive during the call. Three arguments 10, 20, 30 become 30, 20, 10: one swap, with the middle
  // one left in place.
  for (size_t i = 0; i < args.size() / 2; ++i)
    std::swap(args[i], args[args.size() - 1 - i]);
  DISPPARAMS dispParams = {args.empty() ? NULL : args.data(), NULL, static_cast<UINT>(args.size()), 0};
  DISPID dispidNamed = DISPID_PROPERTYPUT;
  // A property put must name its new value DISPID_PROPERTYPUT. Named arguments come first in the
  // array, so after the reversal the value has to be the last of params.
  if ((wFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0) {
    dispParams.rgdispidNamedArgs = &dispidNamed;
    dispParams.cNamedArgs = 1;
  }
  CComVariant result;
  EXCEPINFO excepInfo = {};
  UINT nArgErr = 0;
  HRESULT hr = m_spDispatch->Invoke(dwDispID, IID_NULL, LOCALE_USER_DEFAULT, wFlags, &dispParams,
                                    vtRet != VT_EMPTY ? &result : NULL, &excepInfo, &nArgErr);
  if (hr == DISP_E_EXCEPTION) {
    // A control may put off filling in the exception details until asked, so scode is read only
    // after this call.
    if (excepInfo.pfnDeferredFillIn != NULL)
      excepInfo.pfnDeferredFillIn(&excepInfo);
    // A control may report its error without an scode; E_FAIL then keeps the exception from
    // carrying a success code. The three strings belong to the caller and are freed before the
    // throw.
    const SCODE sc = excepInfo.scode != 0 ? excepInfo.scode : E_FAIL;
    ::SysFreeString(excepInfo.bstrSource);
    ::SysFreeString(excepInfo.bstrDescription);
    ::SysFreeString(excepInfo.bstrHelpFile);
    throw new COleException(sc);
  }
  if (FAILED(hr))
    throw new COleException(hr);
  if (vtRet == VT_EMPTY)
    return;
  // Converts in place, so a control that answers VT_I2 7 still satisfies a caller asking for
  // VT_I4. pvRet must point to the type that the matching case below writes.
  hr = result.ChangeType(vtRet);
  if (FAILED(hr))
    throw new COleException(hr);
  switch (vtRet) {
    case VT_I4: *static_cast<LONG*>(pvRet) = result.lVal; break;
    case VT_I2: *static_cast<SHORT*>(pvRet) = result.iVal; break;
    case VT_UI1: *static_cast<BYTE*>(pvRet) = result.bVal; break;
    case VT_R4: *static_cast<float*>(pvRet) = result.fltVal; break;
    case VT_R8: *static_cast<double*>(pvRet) = result.dblVal; break;
    // Writes a full BOOL, turning VARIANT_TRUE, which is -1, into 1.
    case VT_BOOL: *static_cast<BOOL*>(pvRet) = result.boolVal != VARIANT_FALSE; break;
    // Marking result empty passes ownership to the caller; otherwise its destructor would free the
    // string just handed out. The two interface cases do the same, and their caller must release
    // the pointer.
    case VT_BSTR: *static_cast<BSTR*>(pvRet) = result.bstrVal; result.vt = VT_EMPTY; break;
    case VT_DISPATCH: *static_cast<IDispatch**>(pvRet) = result.pdispVal; result.vt = VT_EMPTY; break;
    case VT_UNKNOWN: *static_cast<IUnknown**>(pvRet) = result.punkVal; result.vt = VT_EMPTY; break;
    default:
      assert(!"a result type InvokeHelper does not hand out");
      throw new COleException(DISP_E_BADVARTYPE);
  }
}
