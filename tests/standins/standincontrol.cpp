/*
 * Provides a minimal ActiveX control for tests, and a class registration that lets COM create it
 * in this process. CoCreateInstance reaches the factory, which calls the test's own function to
 * make the control. The host then sets a client site and calls DoVerb, which creates a plain grey
 * child window in the parent the site names. Script-style calls arrive at Invoke, which logs them
 * and passes them on to OnInvoke with the arguments in natural order. Deactivation destroys the
 * window and tells the client site, so the site has to stay set until then.
 */
#include "standins/standincontrol.h"

#include <algorithm>

namespace {

const char kWindowClass[] = "TidelarkStandInControl";

// The static initialiser registers the class once per process, and later calls reuse its outcome,
// a failure included. NULL makes DoVerb fail with E_FAIL.
const char* RegisterWindowClass() {
  static const ATOM atom = [] {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = ::GetModuleHandleA(NULL);
    wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(GRAY_BRUSH));
    wc.lpszClassName = kWindowClass;
    return ::RegisterClassA(&wc);
  }();
  return atom != 0 ? kWindowClass : NULL;
}

class CStandInFactory final : public IClassFactory {
public:
  explicit CStandInFactory(std::function<CStandInControl*()> create) : m_create(std::move(create)) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = NULL;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_cRef; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG cRef = --m_cRef;
    if (cRef == 0)
      delete this;
    return cRef;
  }
  STDMETHODIMP CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv) override {
    if (pOuter != NULL)
      return CLASS_E_NOAGGREGATION;
    // The pointer is taken to carry one reference, which the Release below gives up. After a
    // successful QueryInterface the caller's own reference keeps the control alive.
    CStandInControl* pControl = m_create();
    const HRESULT hr = pControl->QueryInterface(riid, ppv);
    pControl->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
  std::function<CStandInControl*()> m_create;
  // The first reference belongs to the CStandInRegistration that created the factory, which drops
  // it in its destructor.
  ULONG m_cRef = 1;
};

}  // namespace

CStandInControl::~CStandInControl() {
  // Must come before the site is let go, because deactivation notifies the site through
  // m_pClientSite.
  InPlaceDeactivate();
  SetClientSite(NULL);
}

STDMETHODIMP CStandInControl::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == NULL)
    return E_POINTER;
  // Each interface needs the pointer to its own base. IUnknown always gets the IOleObject one,
  // since COM compares IUnknown pointers to tell whether two interfaces belong to one object.
  if (riid == IID_IUnknown || riid == IID_IOleObject)
    *ppv = static_cast<IOleObject*>(this);
  else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceObject)
    *ppv = static_cast<IOleInPlaceObject*>(this);
  else if (riid == IID_IDispatch)
    *ppv = static_cast<IDispatch*>(this);
  else {
    *ppv = NULL;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) CStandInControl::AddRef() {
  return static_cast<ULONG>(++m_cRef);
}

STDMETHODIMP_(ULONG) CStandInControl::Release() {
  // Kept in a local because the member no longer exists once the object has deleted itself.
  const LONG cRef = --m_cRef;
  if (cRef == 0)
    delete this;
  return static_cast<ULONG>(cRef);
}

STDMETHODIMP CStandInControl::SetClientSite(IOleClientSite* pClientSite) {
  // The new site is referenced before the old one is released, so setting the same site again
  // cannot destroy it in between.
  if (pClientSite != NULL)
    pClientSite->AddRef();
  if (m_pClientSite != NULL)
    m_pClientSite->Release();
  m_pClientSite = pClientSite;
  return S_OK;
}

STDMETHODIMP CStandInControl::GetClientSite(IOleClientSite** ppClientSite) {
  if (ppClientSite == NULL)
    return E_POINTER;
  *ppClientSite = m_pClientSite;
  if (m_pClientSite != NULL)
    m_pClientSite->AddRef();
  return S_OK;
}

STDMETHODIMP CStandInControl::Close(DWORD) {
  return InPlaceDeactivate();
}

// In-place activation as a real control does it: the site names the parent window and the
// rectangle, and hears of the activation.
STDMETHODIMP CStandInControl::DoVerb(LONG iVerb, LPMSG, IOleClientSite* pActiveSite, LONG, HWND hwndParent,
                                     LPCRECT lprcPosRect) {
  if (iVerb != OLEIVERB_INPLACEACTIVATE && iVerb != OLEIVERB_SHOW)
    return OLEOBJ_S_INVALIDVERB;
  // Already active: a repeated verb succeeds without a second window or a second notice to the
  // site.
  if (m_hWnd != NULL)
    return S_OK;
  IOleClientSite* pSite = pActiveSite != NULL ? pActiveSite : m_pClientSite;
  IOleInPlaceSite* pInPlaceSite = NULL;
  if (pSite == NULL || FAILED(pSite->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&pInPlaceSite))))
    return E_UNEXPECTED;
  HWND hWndSite = NULL;
  RECT rcPos = lprcPosRect != NULL ? *lprcPosRect : RECT{};
  // Compared with S_OK because a site refuses with S_FALSE, which SUCCEEDED would accept.
  HRESULT hr = pInPlaceSite->CanInPlaceActivate() == S_OK ? pInPlaceSite->GetWindow(&hWndSite) : E_FAIL;
  if (SUCCEEDED(hr)) {
    IOleInPlaceFrame* pFrame = NULL;
    IOleInPlaceUIWindow* pDoc = NULL;
    RECT rcClip;
    OLEINPLACEFRAMEINFO frameInfo = {sizeof(frameInfo)};
    hr = pInPlaceSite->GetWindowContext(&pFrame, &pDoc, &rcPos, &rcClip, &frameInfo);
    // The site hands out both pointers with a reference, and the control has no further use for
    // them.
    if (pFrame != NULL) pFrame->Release();
    if (pDoc != NULL) pDoc->Release();
  }
  const char* pszClass = RegisterWindowClass();
  if (SUCCEEDED(hr) && (hWndSite == NULL || pszClass == NULL))
    hr = E_FAIL;
  if (SUCCEEDED(hr)) {
    // The rectangle gives edges in the parent's coordinates while the call wants a size: left 10
    // and right 330 make a width of 320.
    m_hWnd = ::CreateWindowExA(0, pszClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, rcPos.left, rcPos.top,
                               rcPos.right - rcPos.left, rcPos.bottom - rcPos.top, hWndSite, NULL,
                               ::GetModuleHandleA(NULL), NULL);
    m_hWndParent = hWndSite;
    hr = m_hWnd != NULL ? pInPlaceSite->OnInPlaceActivate() : E_FAIL;
  }
  pInPlaceSite->Release();
  return hr;
}

STDMETHODIMP CStandInControl::GetMiscStatus(DWORD, DWORD* pdwStatus) {
  if (pdwStatus == NULL)
    return E_POINTER;
  *pdwStatus = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_INSIDEOUT | OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST;
  return S_OK;
}

STDMETHODIMP CStandInControl::GetWindow(HWND* phwnd) {
  if (phwnd == NULL)
    return E_POINTER;
  *phwnd = m_hWnd;
  return m_hWnd != NULL ? S_OK : E_FAIL;
}

STDMETHODIMP CStandInControl::InPlaceDeactivate() {
  if (m_hWnd == NULL)
    return S_OK;
  // Destroying the parent also destroys this child window, so the handle may already be dead here.
  if (::IsWindow(m_hWnd))
    ::DestroyWindow(m_hWnd);
  // Cleared before the site is told, so a deactivation that the site starts from its handler
  // returns at once.
  m_hWnd = NULL;
  IOleInPlaceSite* pInPlaceSite = NULL;
  if (m_pClientSite != NULL &&
      SUCCEEDED(m_pClientSite->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&pInPlaceSite)))) {
    pInPlaceSite->OnInPlaceDeactivate();
    pInPlaceSite->Release();
  }
  return S_OK;
}

STDMETHODIMP CStandInControl::SetObjectRects(LPCRECT lprcPosRect, LPCRECT) {
  if (lprcPosRect == NULL)
    return E_POINTER;
  // Without a window the rectangle is accepted but not kept; DoVerb asks the site for the position
  // anyway.
  if (m_hWnd != NULL)
    ::MoveWindow(m_hWnd, lprcPosRect->left, lprcPosRect->top, lprcPosRect->right - lprcPosRect->left,
                 lprcPosRect->bottom - lprcPosRect->top, TRUE);
  return S_OK;
}

STDMETHODIMP CStandInControl::GetTypeInfoCount(UINT* pctinfo) {
  if (pctinfo == NULL)
    return E_POINTER;
  *pctinfo = 0;
  return S_OK;
}

STDMETHODIMP CStandInControl::Invoke(DISPID dispid, REFIID, LCID, WORD wFlags, DISPPARAMS* pParams, VARIANT* pResult,
                                     EXCEPINFO* pExcepInfo, UINT*) {
  // Logged before the failure switch is looked at, so that CountCalls sees refused calls too.
  m_calls.push_back(Call{dispid, wFlags});
  if (m_bFailCalls) {
    // The structure is cleared first, so the caller finds null strings instead of leftovers beside
    // the error code.
    if (pExcepInfo != NULL) {
      *pExcepInfo = EXCEPINFO{};
      pExcepInfo->scode = E_FAIL;
    }
    return DISP_E_EXCEPTION;
  }
  std::vector<VARIANT> args;
  if (pParams != NULL)
    args.assign(pParams->rgvarg, pParams->rgvarg + pParams->cArgs);
  // Automation passes arguments last first: a call f(1, 2) arrives as 2, 1 and is turned back
  // here. The VARIANTs are plain copies whose strings and objects still belong to the caller, so
  // OnInvoke must not clear them.
  std::reverse(args.begin(), args.end());
  return OnInvoke(dispid, wFlags, args, pResult);
}

// Zero flags match any kind of call; otherwise the flags must be equal, so a call logged with
// method and property-get combined is not counted under either alone.
int CStandInControl::CountCalls(DISPID dispid, WORD wFlags) const {
  return static_cast<int>(std::count_if(m_calls.begin(), m_calls.end(), [&](const Call& call) {
    return call.dispid == dispid && (wFlags == 0 || call.wFlags == wFlags);
  }));
}

CStandInRegistration::CStandInRegistration(REFCLSID clsid, std::function<CStandInControl*()> create)
    : m_pFactory(new CStandInFactory(std::move(create))) {
  // A zero cookie marks a failed registration, and the destructor then skips the revoke.
  if (FAILED(::CoRegisterClassObject(clsid, m_pFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_dwCookie)))
    m_dwCookie = 0;
}

CStandInRegistration::~CStandInRegistration() {
  if (m_dwCookie != 0)
    ::CoRevokeClassObject(m_dwCookie);
  // Drops the registration's own reference after COM has been told to let go; the factory lives on
  // if a client still holds it.
  m_pFactory->Release();
}
