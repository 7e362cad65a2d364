/*
 * Ties window handles to CWnd objects and turns window messages into calls of the handlers listed
 * in message maps. AfxWndProc looks up the object in its thread's map; the message then passes
 * through CallWindowProcForObject, WindowProc and OnWndMsg to a handler, or else to the default
 * procedure. Commands and notifications are offered to the control that sent them before the
 * window's own map is searched. A routed object is detached after WM_NCDESTROY has been handled,
 * and PostNcDestroy is the last call made on it.
 */
#include "classlib/wnd.h"

#include <cassert>
#include <unordered_map>

#include "classlib/app.h"
#include "classlib/controls.h"
#include "classlib/menu.h"

// Handlers are stored as AFX_PMSG and cast back to the exact type they were stored from.
#pragma GCC diagnostic ignored "-Wcast-function-type"

namespace {

// Each thread's windows and their objects: only the thread that attached a window reaches its
// object. Kept in the process because a window property costs a Wine server round trip, and
// the lookup runs for every message.
std::unordered_map<HWND, CWnd*>& PermanentMap() {
  // A lookup from another thread finds nothing here, so FromHandle gives that thread a temporary
  // wrapper instead of the real object.
  thread_local std::unordered_map<HWND, CWnd*> map;
  return map;
}

}  // namespace

// These wrap the special insert-after values of SetWindowPos, not real windows.
const CWnd CWnd::wndTop(HWND_TOP);
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

// ---- the map chain ----

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // The root of the chain: no entries before the end marker and no base map, so a climb through
  // pfnGetBaseMap ends here.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, nullptr}};
  static const AFX_MSGMAP messageMap = {nullptr, &entries[0]};
  return &messageMap;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const {
  return GetThisMessageMap();
}

// Searches from the given map towards its bases and answers the first match, so an entry of a
// derived class hides the same entry of its base. The code must match exactly, while the ID may
// lie anywhere from nID to nLastID.
const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(const AFX_MSGMAP* pMap, UINT nMessage, UINT nCode, UINT nID) {
  for (; pMap != nullptr; pMap = pMap->pfnGetBaseMap != nullptr ? pMap->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* pEntry = pMap->lpEntries; pEntry->nSig != AfxSig_end; ++pEntry) {
      if (pEntry->nMessage == nMessage && pEntry->nCode == nCode && nID >= pEntry->nID && nID <= pEntry->nLastID)
        return pEntry;
    }
  }
  return nullptr;
}

// The first matching entry ends the search. With pHandlerInfo the handler is only reported and not
// run, so a caller can ask whether a command has a handler.
BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  // Notification codes are negative numbers; entries and MAKELONG(code, WM_NOTIFY) both keep
  // their low word.
  const bool bNotify = HIWORD(nCode) == WM_NOTIFY;
  // OnNotify packs its code as MAKELONG(code, WM_NOTIFY). NM_CLICK is -2, so its low word is
  // 0xFFFE and nCode is 0x004EFFFE: the high word 0x004E marks a notification, and the low word is
  // compared with the entry's.
  const UINT nMessage = bNotify ? WM_NOTIFY : WM_COMMAND;
  const WORD wCode = LOWORD(nCode);
  for (const AFX_MSGMAP* pMap = GetMessageMap(); pMap != nullptr;
       pMap = pMap->pfnGetBaseMap != nullptr ? pMap->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* pEntry = pMap->lpEntries; pEntry->nSig != AfxSig_end; ++pEntry) {
      if (pEntry->nMessage != nMessage || LOWORD(pEntry->nCode) != wCode || nID < pEntry->nID || nID > pEntry->nLastID)
        continue;
      if (pHandlerInfo != nullptr) {
        pHandlerInfo->pTarget = this;
        pHandlerInfo->pmf = pEntry->pfn;
        return TRUE;
      }
      // nSig alone tells the handler's real type, so it must agree with the function stored in the
      // entry; calling through another type is undefined.
      switch (pEntry->nSig) {
        case AfxSig_v_range:
          (this->*reinterpret_cast<void (CCmdTarget::*)(UINT)>(pEntry->pfn))(nID);
          break;
        // This signature needs pExtra to be an AFX_NOTIFY, as OnNotify passes it.
        case AfxSig_v_NOTIFY: {
          AFX_NOTIFY* pNotify = static_cast<AFX_NOTIFY*>(pExtra);
          (this->*reinterpret_cast<void (CCmdTarget::*)(NMHDR*, LRESULT*)>(pEntry->pfn))(pNotify->pNMHDR, pNotify->pResult);
          break;
        }
        default:
          (this->*pEntry->pfn)();
          break;
      }
      return TRUE;
    }
  }
  return FALSE;
}

// CWnd's own entries: the three messages whose default handling reflects them to the child.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
  ON_WM_CTLCOLOR()
  ON_WM_DRAWITEM()
  ON_WM_MEASUREITEM()
END_MESSAGE_MAP()

// ---- handles and objects ----

CWnd::~CWnd() {
  // Only the object the map names destroys the window; any other wrapper leaves it alive. The
  // derived part of the object is already gone, so handlers of derived classes do not see the
  // messages sent from here.
  if (m_hWnd != NULL && FromHandlePermanent(m_hWnd) == this)
    DestroyWindow();
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
  if (hWnd == NULL) return NULL;
  const auto& map = PermanentMap();
  auto found = map.find(hWnd);
  return found != map.end() ? found->second : NULL;
}

// The answer may be a temporary wrapper, which is deleted when the message loop idles; it must not
// be kept beyond the current message.
CWnd* CWnd::FromHandle(HWND hWnd) {
  CWnd* pWnd = FromHandlePermanent(hWnd);
  return pWnd != NULL ? pWnd : AfxGetTempObject<CWnd>(hWnd);
}

// Makes this the handle's one permanent object and refuses a handle that already has one. The
// window procedure stays as it is, so no messages reach the object until SubclassWindow routes
// them.
BOOL CWnd::Attach(HWND hWndNew) {
  assert(m_hWnd == NULL);
  if (hWndNew == NULL || FromHandlePermanent(hWndNew) != NULL)
    return FALSE;
  PermanentMap()[hWndNew] = this;
  m_hWnd = hWndNew;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND hWnd = m_hWnd;
  // A temporary wrapper is detached as well before it is deleted; the comparison keeps it from
  // erasing the entry of the window's permanent object.
  if (hWnd != NULL && FromHandlePermanent(hWnd) == this)
    PermanentMap().erase(hWnd);
  m_hWnd = NULL;
  m_bRouted = false;
  return hWnd;
}

// Called from AfxWndProc once its lookup has found no object for the handle, so it does not check
// again. The window already runs AfxWndProc, hence it is routed at once.
void CWnd::AttachObject(HWND hWnd) {
  PermanentMap()[hWnd] = this;
  m_hWnd = hWnd;
  m_bRouted = true;
}

// The object is attached before the procedure is exchanged, so AfxWndProc finds it from the first
// message on.
BOOL CWnd::SubclassWindow(HWND hWnd) {
  if (!Attach(hWnd))
    return FALSE;
  PreSubclassWindow();
  WNDPROC pfnOld = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
  // If AfxWndProc was already installed, keeping it as the previous procedure would make
  // DefWindowProc call back into AfxWndProc without end.
  m_pfnSuper = pfnOld != &AfxWndProc ? pfnOld : NULL;
  m_bRouted = true;
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
  HWND hWndControl = ::GetDlgItem(pParent->m_hWnd, nID);
  return hWndControl != NULL && SubclassWindow(hWndControl);
}

// ---- creation and destruction ----

BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) {
  // TRUE lets CreateEx go on; an override may change cs first or cancel the creation with FALSE.
  return TRUE;
}

BOOL CWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                  UINT nID) {
  return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                    CWnd* pParentWnd, UINT nID) {
  // The API wants a size, not corners: left 10 and right 110 give a width of 100. The ID travels
  // in the menu argument, which holds the identifier of a child window.
  return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, pParentWnd != NULL ? pParentWnd->m_hWnd : NULL,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)));
}

// A window whose class already uses AfxWndProc gets this object during WM_NCCREATE, so its
// handlers see the creation messages. A window of another class, such as a system control, is
// subclassed after it has been created, and its creation messages have then passed.
BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu) {
  assert(m_hWnd == NULL);
  CREATESTRUCTA cs = {};
  cs.dwExStyle = dwExStyle;
  cs.lpszClass = lpszClassName;
  cs.lpszName = lpszWindowName;
  cs.style = dwStyle;
  cs.x = x;
  cs.y = y;
  cs.cx = nWidth;
  cs.cy = nHeight;
  cs.hwndParent = hWndParent;
  cs.hMenu = nIDorHMenu;
  cs.hInstance = AfxGetInstanceHandle();
  // Asked before the class is looked up, because an override may choose another class name.
  if (!PreCreateWindow(cs))
    return FALSE;

  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof(wc);
  // The object's address goes along as the creation parameter only when AfxWndProc will be there
  // to read it; another procedure could take it for something of its own.
  const bool bOwnClass = ::GetClassInfoExA(cs.hInstance, cs.lpszClass, &wc) && wc.lpfnWndProc == &AfxWndProc;
  HWND hWnd = ::CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName, cs.style, cs.x, cs.y, cs.cx, cs.cy,
                                cs.hwndParent, cs.hMenu, cs.hInstance, bOwnClass ? this : NULL);
  // On failure after WM_NCCREATE the window was destroyed and PostNcDestroy has run: a frame
  // may be gone already.
  if (hWnd == NULL)
    return FALSE;
  if (!bOwnClass)
    SubclassWindow(hWnd);
  return TRUE;
}

int CWnd::ReleaseDC(CDC* pDC) {
  // Kept for the lookup below, because the DC object has given up its handle by then. If pDC was a
  // temporary wrapper it is deleted here, so the caller must not use it again.
  HDC hDC = pDC->GetSafeHdc();
  int nReleased = ::ReleaseDC(m_hWnd, pDC->Detach());
  AfxForgetTempObject(hDC, pDC);
  return nReleased;
}

BOOL CWnd::DestroyWindow() {
  if (m_hWnd == NULL)
    return FALSE;
  // Copied before the call because the member may no longer exist after it.
  const bool bRouted = m_bRouted;
  BOOL bResult = ::DestroyWindow(m_hWnd);
  // A routed window was detached by its WM_NCDESTROY (and this object may be deleted by now);
  // one that was only attached is detached here.
  if (!bRouted)
    Detach();
  return bResult;
}

void CWnd::OnNcDestroyed() {
  CWinApp* pApp = AfxGetApp();
  // The end of the main window ends the program's message loop. The pointer is cleared so that
  // nobody reaches the object through it afterwards.
  if (pApp != NULL && pApp->m_pMainWnd == this) {
    pApp->m_pMainWnd = NULL;
    ::PostQuitMessage(0);
  }
  // The former procedure is put back only while ours is still the installed one; if someone
  // subclassed the window later, writing here would throw their procedure out. This needs m_hWnd,
  // so it comes before Detach.
  if (m_pfnSuper != NULL &&
      reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(m_hWnd, GWLP_WNDPROC)) == &AfxWndProc)
    ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = NULL;
  Detach();
  // Comes last, because an override may delete the object.
  PostNcDestroy();
}

// ---- the window procedure ----

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
  // The map has no entry until WM_NCCREATE brings the pointer CreateEx passed, so earlier messages
  // go to the system's default. Whoever creates a window of such a class by other means must pass
  // a CWnd or NULL as the creation parameter.
  if (pWnd == NULL && message == WM_NCCREATE) {
    pWnd = static_cast<CWnd*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
    if (pWnd != NULL) {
      pWnd->AttachObject(hWnd);
      pWnd->PreSubclassWindow();
    }
  }
  if (pWnd == NULL)
    return ::DefWindowProcA(hWnd, message, wParam, lParam);
  return pWnd->CallWindowProcForObject(message, wParam, lParam);
}

// Keeps the message being handled in m_msgCur for Default. The outer message is restored on
// return, which writes to this object, so a handler must not delete it.
LRESULT CWnd::CallWindowProcForObject(UINT message, WPARAM wParam, LPARAM lParam) {
  const MSG msgOuter = m_msgCur;  // messages nest: a handler may send another one
  m_msgCur.hwnd = m_hWnd;
  m_msgCur.message = message;
  m_msgCur.wParam = wParam;
  m_msgCur.lParam = lParam;
  LRESULT lResult = WindowProc(message, wParam, lParam);
  m_msgCur = msgOuter;
  // Done after the handlers and the default procedure have seen the last message, because it
  // detaches the object and may delete it.
  if (message == WM_NCDESTROY)
    OnNcDestroyed();
  return lResult;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT lResult = 0;
  if (!OnWndMsg(message, wParam, lParam, &lResult))
    lResult = DefWindowProc(message, wParam, lParam);
  return lResult;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A subclassed window falls back on the procedure it had before, which is what makes a system
  // control still behave like one.
  if (m_pfnSuper != NULL)
    return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

// Passes on the message as it arrived, so changes a handler made to its own arguments have no
// effect. It is meaningful only while a message is being handled.
LRESULT CWnd::Default() {
  return DefWindowProc(m_msgCur.message, m_msgCur.wParam, m_msgCur.lParam);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message == WM_COMMAND) {
    if (!OnCommand(wParam, lParam))
      return FALSE;
    *pResult = 1;
    return TRUE;
  }
  if (message == WM_NOTIFY) {
    const NMHDR* pNMHDR = reinterpret_cast<const NMHDR*>(lParam);
    // A notification that names no sender window is left to the default procedure.
    return pNMHDR->hwndFrom != NULL && OnNotify(wParam, lParam, pResult);
  }
  if (message == WM_INITMENUPOPUP)
    m_hMenuInitPopup = reinterpret_cast<HMENU>(wParam);

  // The seven messages from WM_CTLCOLORMSGBOX to WM_CTLCOLORSTATIC share one map entry. Dispatch
  // still gets the original number, from which it works out the kind of control.
  UINT nLookup = message;
  if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC)
    nLookup = WM_CTLCOLOR;
  const AFX_MSGMAP_ENTRY* pEntry = FindMessageEntry(GetMessageMap(), nLookup, 0, 0);
  if (pEntry == nullptr)
    return FALSE;
  *pResult = Dispatch(pEntry, message, wParam, lParam);
  return TRUE;
}

// Cracks the message for the entry's signature and calls its handler.
LRESULT CWnd::Dispatch(const AFX_MSGMAP_ENTRY* pEntry, UINT message, WPARAM wParam, LPARAM lParam) {
  // Each case must cast to the exact type its signature stands for. Handlers without a result
  // answer 0 to the system, apart from the draw and measure cases, which answer TRUE for handled.
  const AFX_PMSG pfn = pEntry->pfn;
#define AFX_CALL(type) (this->*reinterpret_cast<type>(pfn))
  switch (pEntry->nSig) {
    case AfxSig_v_v:
      AFX_CALL(void (CWnd::*)())();
      return 0;
    case AfxSig_i_CREATE:
      return AFX_CALL(int (CWnd::*)(LPCREATESTRUCT))(reinterpret_cast<LPCREATESTRUCT>(lParam));
    case AfxSig_v_TIMER:
      AFX_CALL(void (CWnd::*)(UINT_PTR))(wParam);
      return 0;
    case AfxSig_v_u_pt:
      AFX_CALL(void (CWnd::*)(UINT, CPoint))(static_cast<UINT>(wParam), CPoint(lParam));
      return 0;
    case AfxSig_l_pt:
      return AFX_CALL(LRESULT (CWnd::*)(CPoint))(CPoint(lParam));
    case AfxSig_b_D:
      return AFX_CALL(BOOL (CWnd::*)(CDC*))(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
    case AfxSig_hbr_D_W_u:
      // The kind is the distance from the first message of the group: WM_CTLCOLORSTATIC is 0x138,
      // less 0x132 gives 6, which is CTLCOLOR_STATIC.
      return reinterpret_cast<LRESULT>(AFX_CALL(HBRUSH (CWnd::*)(CDC*, CWnd*, UINT))(
          CDC::FromHandle(reinterpret_cast<HDC>(wParam)), FromHandle(reinterpret_cast<HWND>(lParam)),
          message - WM_CTLCOLORMSGBOX));
    case AfxSig_v_i_DRAW:
      AFX_CALL(void (CWnd::*)(int, LPDRAWITEMSTRUCT))(static_cast<int>(wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
      return TRUE;
    case AfxSig_v_i_MEASURE:
      AFX_CALL(void (CWnd::*)(int, LPMEASUREITEMSTRUCT))(static_cast<int>(wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
      return TRUE;
    case AfxSig_v_u_i_i:
      AFX_CALL(void (CWnd::*)(UINT, int, int))(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
      return 0;
    // Without the cast to short the word 0xFFF6 would arrive as 65526 instead of -10.
    case AfxSig_v_i_i:  // client positions may be negative
      AFX_CALL(void (CWnd::*)(int, int))(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      return 0;
    case AfxSig_b_W_u_u:
      return AFX_CALL(BOOL (CWnd::*)(CWnd*, UINT, UINT))(FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(lParam), HIWORD(lParam));
    case AfxSig_v_u_l:
      AFX_CALL(void (CWnd::*)(UINT, LPARAM))(static_cast<UINT>(wParam), lParam);
      return 0;
    case AfxSig_hcur_v:
      return reinterpret_cast<LRESULT>(AFX_CALL(HCURSOR (CWnd::*)())());
    case AfxSig_v_W_pt:
      AFX_CALL(void (CWnd::*)(CWnd*, CPoint))(FromHandle(reinterpret_cast<HWND>(wParam)), CPoint(lParam));
      return 0;
    case AfxSig_v_u_u_u:
      AFX_CALL(void (CWnd::*)(UINT, UINT, UINT))(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
      return 0;
    case AfxSig_v_W:
      AFX_CALL(void (CWnd::*)(CWnd*))(FromHandle(reinterpret_cast<HWND>(wParam)));
      return 0;
    // The window's own scroll bars send a null lParam, so the handler gets NULL for them.
    case AfxSig_v_u_u_SB:
      // The scroll bar or spin control that sent it, typed as the class library types it.
      AFX_CALL(void (CWnd::*)(UINT, UINT, CScrollBar*))(LOWORD(wParam), HIWORD(wParam),
                                                       static_cast<CScrollBar*>(FromHandle(reinterpret_cast<HWND>(lParam))));
      return 0;
    case AfxSig_u_v:
      return AFX_CALL(UINT (CWnd::*)())();
    case AfxSig_v_b_dw:
      AFX_CALL(void (CWnd::*)(BOOL, DWORD))(static_cast<BOOL>(wParam), static_cast<DWORD>(lParam));
      return 0;
    case AfxSig_v_b:
      AFX_CALL(void (CWnd::*)(BOOL))(static_cast<BOOL>(wParam));
      return 0;
    case AfxSig_l_w_l:
      return AFX_CALL(LRESULT (CWnd::*)(WPARAM, LPARAM))(wParam, lParam);
    default:
      // With assertions compiled out, an unknown signature calls nothing and answers 0.
      assert(false && "message map entry of an unknown signature");
      return 0;
  }
#undef AFX_CALL
}

// ---- commands, notifications and reflection ----

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT nID = LOWORD(wParam);
  const HWND hWndCtrl = reinterpret_cast<HWND>(lParam);
  int nCode = HIWORD(wParam);
  // Without a control the high word is 1 for an accelerator and 0 for a menu item; setting one
  // code lets a single map entry serve both.
  if (hWndCtrl == NULL) {
    nCode = CN_COMMAND;  // menus and accelerators alike
  } else {
    LRESULT lResult = 0;
    // The control's own object goes first, and if it handles the message the parent's map is not
    // searched.
    if (ReflectToChild(hWndCtrl, WM_COMMAND, wParam, lParam, &lResult))
      return TRUE;
  }
  return OnCmdMsg(nID, nCode, NULL, NULL);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  NMHDR* pNMHDR = reinterpret_cast<NMHDR*>(lParam);
  // As with commands, the sender gets the first chance. A handler in either place sets its answer
  // through pResult.
  if (ReflectToChild(pNMHDR->hwndFrom, WM_NOTIFY, wParam, lParam, pResult))
    return TRUE;
  AFX_NOTIFY notify = {pResult, pNMHDR};
  return OnCmdMsg(static_cast<UINT>(pNMHDR->idFrom), MAKELONG(pNMHDR->code, WM_NOTIFY), &notify, NULL);
}

BOOL CWnd::ReflectToChild(HWND hWndChild, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  // Only a control with a permanent object in this thread can take a reflected message; a
  // temporary wrapper would have no handlers of its own to offer.
  CWnd* pChild = FromHandlePermanent(hWndChild);
  return pChild != NULL && pChild->OnChildNotify(message, wParam, lParam, pResult);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  return ReflectChildNotify(message, wParam, lParam, pResult);
}

// Looks in the child's map under WM_REFLECT_BASE plus the message, so reflected entries cannot be
// confused with messages the child receives itself. FALSE hands the message back to the parent.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message == WM_COMMAND) {
    const AFX_MSGMAP_ENTRY* pEntry = FindMessageEntry(GetMessageMap(), WM_REFLECT_BASE + WM_COMMAND, HIWORD(wParam), 0);
    if (pEntry == nullptr)
      return FALSE;
    (this->*pEntry->pfn)();
    *pResult = 0;
    return TRUE;
  }
  if (message == WM_NOTIFY) {
    NMHDR* pNMHDR = reinterpret_cast<NMHDR*>(lParam);
    const AFX_MSGMAP_ENTRY* pEntry = FindMessageEntry(GetMessageMap(), WM_REFLECT_BASE + WM_NOTIFY, pNMHDR->code, 0);
    if (pEntry == nullptr)
      return FALSE;
    *pResult = 0;
    (this->*reinterpret_cast<void (CCmdTarget::*)(NMHDR*, LRESULT*)>(pEntry->pfn))(pNMHDR, pResult);
    return TRUE;
  }
  if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
    const AFX_MSGMAP_ENTRY* pEntry = FindMessageEntry(GetMessageMap(), WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0);
    if (pEntry == nullptr)
      return FALSE;
    HBRUSH hBrush = (this->*reinterpret_cast<HBRUSH (CWnd::*)(CDC*, UINT)>(pEntry->pfn))(
        CDC::FromHandle(reinterpret_cast<HDC>(wParam)), message - WM_CTLCOLORMSGBOX);
    // A NULL brush counts as not handled, so a child can look at the message and still leave the
    // colours to its parent.
    if (hBrush == NULL)
      return FALSE;
    *pResult = reinterpret_cast<LRESULT>(hBrush);
    return TRUE;
  }
  // Reflected WM_DRAWITEM and WM_MEASUREITEM end here as not handled unless the child overrides
  // OnChildNotify.
  return FALSE;
}

HBRUSH CWnd::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  LRESULT lResult = 0;
  // Turns the kind back into the message that Dispatch took it from: 6 becomes WM_CTLCOLORSTATIC
  // again.
  if (pWnd != NULL && ReflectToChild(pWnd->m_hWnd, WM_CTLCOLORMSGBOX + nCtlColor, reinterpret_cast<WPARAM>(pDC->m_hDC),
                                     reinterpret_cast<LPARAM>(pWnd->m_hWnd), &lResult))
    return reinterpret_cast<HBRUSH>(lResult);
  return reinterpret_cast<HBRUSH>(Default());
}

void CWnd::OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct) {
  if (lpDrawItemStruct->CtlType == ODT_MENU) {
    // For a menu, hwndItem holds the menu's handle and not a window's. A menu without a permanent
    // object is left to the default procedure.
    CMenu* pMenu = CMenu::FromHandlePermanent(reinterpret_cast<HMENU>(lpDrawItemStruct->hwndItem));
    if (pMenu != NULL) {
      pMenu->DrawItem(lpDrawItemStruct);
      return;
    }
  } else {
    LRESULT lResult = 0;
    if (ReflectToChild(lpDrawItemStruct->hwndItem, WM_DRAWITEM, nIDCtl, reinterpret_cast<LPARAM>(lpDrawItemStruct), &lResult))
      return;
  }
  Default();
}

void CWnd::OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct) {
  if (lpMeasureItemStruct->CtlType == ODT_MENU) {
    // The structure names no menu: it is the popup whose WM_INITMENUPOPUP came just before.
    CMenu* pMenu = CMenu::FromHandlePermanent(m_hMenuInitPopup);
    if (pMenu != NULL) {
      pMenu->MeasureItem(lpMeasureItemStruct);
      return;
    }
  } else {
    LRESULT lResult = 0;
    // This structure carries no window handle either, only the control's ID, so the child is
    // looked up by it.
    if (ReflectToChild(::GetDlgItem(m_hWnd, lpMeasureItemStruct->CtlID), WM_MEASUREITEM, nIDCtl,
                       reinterpret_cast<LPARAM>(lpMeasureItemStruct), &lResult))
      return;
  }
  Default();
}

// ---- members over the API ----

BOOL CWnd::PreTranslateMessage(MSG* pMsg) {
  // FALSE lets the message go on to TranslateMessage and DispatchMessage; TRUE means it has been
  // used up.
  return FALSE;
}

// Starts at the window the message is for and climbs, so the innermost window decides first.
// GetParent answers the owner for an owned popup, so the walk goes on from a dialog to its owner.
BOOL CWnd::WalkPreTranslateTree(MSG* pMsg) {
  for (HWND hWnd = pMsg->hwnd; hWnd != NULL; hWnd = ::GetParent(hWnd)) {
    CWnd* pWnd = FromHandlePermanent(hWnd);
    if (pWnd != NULL && pWnd->PreTranslateMessage(pMsg))
      return TRUE;
  }
  return FALSE;
}

BOOL AfxPreTranslateMessage(MSG* pMsg) {
  CWinApp* pApp = AfxGetApp();
  return pApp != NULL ? pApp->PreTranslateMessage(pMsg) : CWnd::WalkPreTranslateTree(pMsg);
}

// Runs a nested message loop until isDone answers true. The wait ends after 20 ms at the latest,
// so isDone is asked again even when no message comes; it is not asked while the queue is being
// emptied.
void AfxPumpMessagesUntil(const std::function<bool()>& isDone) {
  bool bQuit = false;
  WPARAM nExitCode = 0;
  while (!isDone()) {
    ::MsgWaitForMultipleObjects(0, NULL, FALSE, 20, QS_ALLINPUT);
    MSG msg;
    while (::PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
      // WM_QUIT does not end this loop, since the caller still waits for isDone. It is remembered
      // and posted again at the end, so that the outer loop receives it with its exit code.
      if (msg.message == WM_QUIT) {
        bQuit = true;
        nExitCode = msg.wParam;
        continue;
      }
      if (!AfxPreTranslateMessage(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
      }
    }
  }
  if (bQuit)
    ::PostQuitMessage(static_cast<int>(nExitCode));
}

static BOOL ModifyStyleOf(HWND hWnd, int nStyleOffset, DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
  const DWORD dwStyle = static_cast<DWORD>(::GetWindowLongPtrA(hWnd, nStyleOffset));
  // Removal comes before adding, so a bit named in both ends up set: style 6 without 2 and with 1
  // becomes 5.
  const DWORD dwNewStyle = (dwStyle & ~dwRemove) | dwAdd;
  if (dwStyle == dwNewStyle)
    return FALSE;
  ::SetWindowLongPtrA(hWnd, nStyleOffset, static_cast<LONG_PTR>(dwNewStyle));
  // Some style changes, those of the frame among them, show only after SetWindowPos with flags
  // such as SWP_FRAMECHANGED; the fixed flags keep size, place and order.
  if (nFlags != 0)
    ::SetWindowPos(hWnd, NULL, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
  return TRUE;
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
  return ModifyStyleOf(m_hWnd, GWL_STYLE, dwRemove, dwAdd, nFlags);
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
  return ModifyStyleOf(m_hWnd, GWL_EXSTYLE, dwRemove, dwAdd, nFlags);
}

void CWnd::GetWindowText(CString& rString) const {
  // The reported length may be larger than the real text, so ReleaseBuffer then cuts at the
  // terminator. The extra 1 in the call is the terminator's place, which GetBuffer provides beyond
  // nLength.
  const int nLength = ::GetWindowTextLengthA(m_hWnd);
  ::GetWindowTextA(m_hWnd, rString.GetBuffer(nLength), nLength + 1);
  rString.ReleaseBuffer();
}

int CWnd::GetDlgItemText(int nID, CString& rString) const {
  // Emptied first, so a missing control gives an empty text and the answer 0.
  rString.Empty();
  HWND hWndItem = ::GetDlgItem(m_hWnd, nID);
  if (hWndItem != NULL)
    FromHandle(hWndItem)->GetWindowText(rString);
  return rString.GetLength();
}

void CWnd::SetFont(CFont* pFont, BOOL bRedraw) {
  // A NULL font selects the system font. The window does not take the font over, so it must live
  // as long as the window uses it.
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(pFont != NULL ? pFont->m_hObject : NULL), bRedraw);
}

CFont* CWnd::GetFont() const {
  return CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
  return reinterpret_cast<HICON>(SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
}

// A child is placed in its parent's client coordinates, any other window in screen coordinates
// within the work area of its nearest monitor.
void CWnd::CenterWindow(CWnd* pAlternateOwner) {
  const bool bChild = (GetStyle() & WS_CHILD) != 0;
  HWND hWndCenter = pAlternateOwner != NULL ? pAlternateOwner->m_hWnd
                                            : (bChild ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER));
  CRect rcArea;
  CRect rcCenter;
  if (bChild) {
    ::GetClientRect(::GetParent(m_hWnd), &rcArea);
    rcCenter = rcArea;
    if (hWndCenter != ::GetParent(m_hWnd) && hWndCenter != NULL) {
      ::GetWindowRect(hWndCenter, &rcCenter);
      ::MapWindowPoints(NULL, ::GetParent(m_hWnd), reinterpret_cast<LPPOINT>(&rcCenter), 2);
    }
  } else {
    MONITORINFO mi = {};
    mi.cbSize = sizeof(mi);
    ::GetMonitorInfoA(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &mi);
    rcArea = mi.rcWork;
    rcCenter = rcArea;
    // A hidden or minimized owner gives no useful place, so the window is then centred in the work
    // area.
    if (hWndCenter != NULL && ::IsWindowVisible(hWndCenter) && !::IsIconic(hWndCenter))
      ::GetWindowRect(hWndCenter, &rcCenter);
  }
  CRect rcWindow;
  GetWindowRect(&rcWindow);
  if (bChild)
    ::MapWindowPoints(NULL, ::GetParent(m_hWnd), reinterpret_cast<LPPOINT>(&rcWindow), 2);
  // With a centre area from 0 to 800 and a window 200 wide, x is 400 - 100 = 300.
  int x = rcCenter.CenterPoint().x - rcWindow.Width() / 2;
  int y = rcCenter.CenterPoint().y - rcWindow.Height() / 2;
  // Keep the window inside the area it is centred in.
  if (x + rcWindow.Width() > rcArea.right)
    x = rcArea.right - rcWindow.Width();
  // The left edge is checked after the right one, so it wins when the window is too wide: 1000 in
  // an area of 0 to 800 gives -100, then -200, then 0. The top wins over the bottom in the same
  // way.
  if (x < rcArea.left)
    x = rcArea.left;
  if (y + rcWindow.Height() > rcArea.bottom)
    y = rcArea.bottom - rcWindow.Height();
  if (y < rcArea.top)
    y = rcArea.top;
  ::SetWindowPos(m_hWnd, NULL, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int CWnd::MessageBox(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) {
  return ::MessageBoxA(m_hWnd, lpszText, lpszCaption != NULL ? lpszCaption : AfxGetAppName(), nType);
}

// Finds the window a dialog should belong to: from hParent, or else the main window, up to the
// first one that is not a child. Its last active popup is answered, so a new dialog lies above one
// already open; without a window to start from the answer is NULL.
HWND CWnd::GetSafeOwner_(HWND hParent) {
  HWND hWnd = hParent;
  if (hWnd == NULL) {
    CWnd* pMainWnd = AfxGetMainWnd();
    hWnd = pMainWnd != NULL ? pMainWnd->m_hWnd : NULL;
  }
  while (hWnd != NULL && (::GetWindowLongPtrA(hWnd, GWL_STYLE) & WS_CHILD))
    hWnd = ::GetParent(hWnd);
  return hWnd != NULL ? ::GetLastActivePopup(hWnd) : NULL;
}
