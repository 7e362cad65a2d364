// Message maps of the class library: CCmdTarget, the map tables and the macros that fill them.
// Each entry macro binds one message, command or notification to a handler of one fixed signature.
#pragma once

#include <windows.h>

class CCmdTarget;
class CWnd;

typedef void (CCmdTarget::*AFX_PMSG)();

// Marks message handlers in class declarations; nothing to the compiler.
#define afx_msg

// Handler signatures; the dispatcher in wnd.cpp calls each one with its message's arguments.
enum AfxSig : UINT {
  AfxSig_end = 0,
  AfxSig_v_v,          // void ()
  AfxSig_i_CREATE,     // int (LPCREATESTRUCT)
  AfxSig_v_TIMER,      // void (UINT_PTR)
  AfxSig_v_u_pt,       // void (UINT, CPoint)
  AfxSig_l_pt,         // LRESULT (CPoint)
  AfxSig_b_D,          // BOOL (CDC*)
  AfxSig_hbr_D_W_u,    // HBRUSH (CDC*, CWnd*, UINT)
  AfxSig_hbr_D_u,      // HBRUSH (CDC*, UINT), reflected
  AfxSig_v_i_DRAW,     // void (int, LPDRAWITEMSTRUCT)
  AfxSig_v_i_MEASURE,  // void (int, LPMEASUREITEMSTRUCT)
  AfxSig_v_u_i_i,      // void (UINT, int, int)
  AfxSig_v_i_i,        // void (int, int)
  AfxSig_b_W_u_u,      // BOOL (CWnd*, UINT, UINT)
  AfxSig_v_u_l,        // void (UINT, LPARAM)
  AfxSig_hcur_v,       // HCURSOR ()
  AfxSig_v_W_pt,       // void (CWnd*, CPoint)
  AfxSig_v_u_u_u,      // void (UINT, UINT, UINT)
  AfxSig_v_W,          // void (CWnd*)
  AfxSig_v_u_u_SB,     // void (UINT, UINT, CScrollBar*)
  AfxSig_u_v,          // UINT ()
  AfxSig_v_b_dw,       // void (BOOL, DWORD)
  AfxSig_v_b,          // void (BOOL)
  AfxSig_l_w_l,        // LRESULT (WPARAM, LPARAM)
  AfxSig_v_NOTIFY,     // void (NMHDR*, LRESULT*)
  AfxSig_v_range,      // void (UINT), for command ranges
};

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;  // window message, or WM_COMMAND / WM_NOTIFY, or a reflected message
  UINT nCode;     // control notification code (0 for plain commands)
  UINT nID;       // control or command id (0 for window messages)
  UINT nLastID;   // last id of a range
  UINT nSig;      // AfxSig
  AFX_PMSG pfn;
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// What reaches a handler of WM_NOTIFY through OnCmdMsg (pExtra).
struct AFX_NOTIFY {
  LRESULT* pResult;
  NMHDR* pNMHDR;
};

struct AFX_CMDHANDLERINFO {
  CCmdTarget* pTarget;
  AFX_PMSG pmf;
};

// Codes of OnCmdMsg besides control notification codes.
#define CN_COMMAND 0
// Messages reflected to the child that sent them are looked up as WM_REFLECT_BASE + message.
#define WM_REFLECT_BASE 0xBC00
// WM_CTLCOLORMSGBOX..WM_CTLCOLORSTATIC all reach one entry, with the CTLCOLOR_* kind.
#ifndef WM_CTLCOLOR
#define WM_CTLCOLOR 0x0019
#endif

// Something that handles commands through a message map: windows and the application.
class CCmdTarget {
public:
  virtual ~CCmdTarget() = default;

  // Routes a command (nCode CN_COMMAND or a control notification code) or a notification
  // (nCode MAKELONG(code, WM_NOTIFY), pExtra an AFX_NOTIFY) through this object's map chain.
  virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;

protected:
  // The first entry of the map chain that matches, or NULL.
  static const AFX_MSGMAP_ENTRY* FindMessageEntry(const AFX_MSGMAP* pMap, UINT nMessage, UINT nCode, UINT nID);
};

#define DECLARE_MESSAGE_MAP()                     \
 public:                                          \
  static const AFX_MSGMAP* GetThisMessageMap();   \
                                                  \
 protected:                                       \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                       \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
    using ThisClass [[maybe_unused]] = theClass;                                     \
    using TheBaseClass = baseClass;                                                  \
    _Pragma("GCC diagnostic push")                                                   \
    _Pragma("GCC diagnostic ignored \"-Wcast-function-type\"")                      \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                        \
  { 0, 0, 0, 0, AfxSig_end, nullptr }                                            \
  };                                                                             \
  _Pragma("GCC diagnostic pop")                                                  \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                            \
  }

// The static_cast checks the handler against the entry's signature; the stored pointer is cast
// back to exactly that type before the call (a round trip the language defines, hence the
// warning about the cast is silenced inside the map).
#define AFX_MSG_HANDLER(type, fn) reinterpret_cast<AFX_PMSG>(static_cast<type>(fn))
#define AFX_WND_ENTRY(msg, sig, type, fn) {msg, 0, 0, 0, sig, AFX_MSG_HANDLER(type, &ThisClass::fn)},

// Window messages. Each handler's signature, as it must be declared:
#define ON_WM_CREATE() AFX_WND_ENTRY(WM_CREATE, AfxSig_i_CREATE, int (CWnd::*)(LPCREATESTRUCT), OnCreate)  // int OnCreate(LPCREATESTRUCT lpCreateStruct)
#define ON_WM_DESTROY() AFX_WND_ENTRY(WM_DESTROY, AfxSig_v_v, void (CWnd::*)(), OnDestroy)  // void OnDestroy()
#define ON_WM_CLOSE() AFX_WND_ENTRY(WM_CLOSE, AfxSig_v_v, void (CWnd::*)(), OnClose)  // void OnClose()
#define ON_WM_PAINT() AFX_WND_ENTRY(WM_PAINT, AfxSig_v_v, void (CWnd::*)(), OnPaint)  // void OnPaint()
#define ON_WM_ERASEBKGND() AFX_WND_ENTRY(WM_ERASEBKGND, AfxSig_b_D, BOOL (CWnd::*)(CDC*), OnEraseBkgnd)  // BOOL OnEraseBkgnd(CDC* pDC)
#define ON_WM_TIMER() AFX_WND_ENTRY(WM_TIMER, AfxSig_v_TIMER, void (CWnd::*)(UINT_PTR), OnTimer)  // void OnTimer(UINT_PTR nIDEvent)
#define ON_WM_SIZE() AFX_WND_ENTRY(WM_SIZE, AfxSig_v_u_i_i, void (CWnd::*)(UINT, int, int), OnSize)  // void OnSize(UINT nType, int cx, int cy)
#define ON_WM_MOVE() AFX_WND_ENTRY(WM_MOVE, AfxSig_v_i_i, void (CWnd::*)(int, int), OnMove)  // void OnMove(int x, int y)
#define ON_WM_LBUTTONDOWN() AFX_WND_ENTRY(WM_LBUTTONDOWN, AfxSig_v_u_pt, void (CWnd::*)(UINT, CPoint), OnLButtonDown)  // void OnLButtonDown(UINT nFlags, CPoint point)
#define ON_WM_LBUTTONUP() AFX_WND_ENTRY(WM_LBUTTONUP, AfxSig_v_u_pt, void (CWnd::*)(UINT, CPoint), OnLButtonUp)  // void OnLButtonUp(UINT nFlags, CPoint point)
#define ON_WM_LBUTTONDBLCLK() AFX_WND_ENTRY(WM_LBUTTONDBLCLK, AfxSig_v_u_pt, void (CWnd::*)(UINT, CPoint), OnLButtonDblClk)  // void OnLButtonDblClk(UINT nFlags, CPoint point)
#define ON_WM_RBUTTONDOWN() AFX_WND_ENTRY(WM_RBUTTONDOWN, AfxSig_v_u_pt, void (CWnd::*)(UINT, CPoint), OnRButtonDown)  // void OnRButtonDown(UINT nFlags, CPoint point)
#define ON_WM_RBUTTONUP() AFX_WND_ENTRY(WM_RBUTTONUP, AfxSig_v_u_pt, void (CWnd::*)(UINT, CPoint), OnRButtonUp)  // void OnRButtonUp(UINT nFlags, CPoint point)
#define ON_WM_MBUTTONDOWN() AFX_WND_ENTRY(WM_MBUTTONDOWN, AfxSig_v_u_pt, void (CWnd::*)(UINT, CPoint), OnMButtonDown)  // void OnMButtonDown(UINT nFlags, CPoint point)
#define ON_WM_MBUTTONUP() AFX_WND_ENTRY(WM_MBUTTONUP, AfxSig_v_u_pt, void (CWnd::*)(UINT, CPoint), OnMButtonUp)  // void OnMButtonUp(UINT nFlags, CPoint point)
#define ON_WM_MOUSEMOVE() AFX_WND_ENTRY(WM_MOUSEMOVE, AfxSig_v_u_pt, void (CWnd::*)(UINT, CPoint), OnMouseMove)  // void OnMouseMove(UINT nFlags, CPoint point)
#define ON_WM_MOUSELEAVE() AFX_WND_ENTRY(WM_MOUSELEAVE, AfxSig_v_v, void (CWnd::*)(), OnMouseLeave)  // void OnMouseLeave()
#define ON_WM_NCHITTEST() AFX_WND_ENTRY(WM_NCHITTEST, AfxSig_l_pt, LRESULT (CWnd::*)(CPoint), OnNcHitTest)  // LRESULT OnNcHitTest(CPoint point), screen coordinates
#define ON_WM_NCRBUTTONUP() AFX_WND_ENTRY(WM_NCRBUTTONUP, AfxSig_v_u_pt, void (CWnd::*)(UINT, CPoint), OnNcRButtonUp)  // void OnNcRButtonUp(UINT nHitTest, CPoint point)
#define ON_WM_SETCURSOR() AFX_WND_ENTRY(WM_SETCURSOR, AfxSig_b_W_u_u, BOOL (CWnd::*)(CWnd*, UINT, UINT), OnSetCursor)  // BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
#define ON_WM_SETFOCUS() AFX_WND_ENTRY(WM_SETFOCUS, AfxSig_v_W, void (CWnd::*)(CWnd*), OnSetFocus)  // void OnSetFocus(CWnd* pOldWnd)
#define ON_WM_KEYDOWN() AFX_WND_ENTRY(WM_KEYDOWN, AfxSig_v_u_u_u, void (CWnd::*)(UINT, UINT, UINT), OnKeyDown)  // void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
#define ON_WM_GETDLGCODE() AFX_WND_ENTRY(WM_GETDLGCODE, AfxSig_u_v, UINT (CWnd::*)(), OnGetDlgCode)  // UINT OnGetDlgCode()
#define ON_WM_VSCROLL() AFX_WND_ENTRY(WM_VSCROLL, AfxSig_v_u_u_SB, void (CWnd::*)(UINT, UINT, CScrollBar*), OnVScroll)  // void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
#define ON_WM_SYSCOMMAND() AFX_WND_ENTRY(WM_SYSCOMMAND, AfxSig_v_u_l, void (CWnd::*)(UINT, LPARAM), OnSysCommand)  // void OnSysCommand(UINT nID, LPARAM lParam)
#define ON_WM_QUERYDRAGICON() AFX_WND_ENTRY(WM_QUERYDRAGICON, AfxSig_hcur_v, HCURSOR (CWnd::*)(), OnQueryDragIcon)  // HCURSOR OnQueryDragIcon()
#define ON_WM_CONTEXTMENU() AFX_WND_ENTRY(WM_CONTEXTMENU, AfxSig_v_W_pt, void (CWnd::*)(CWnd*, CPoint), OnContextMenu)  // void OnContextMenu(CWnd* pWnd, CPoint pos)
#define ON_WM_ACTIVATEAPP() AFX_WND_ENTRY(WM_ACTIVATEAPP, AfxSig_v_b_dw, void (CWnd::*)(BOOL, DWORD), OnActivateApp)  // void OnActivateApp(BOOL bActive, DWORD dwThreadID)
#define ON_WM_ENDSESSION() AFX_WND_ENTRY(WM_ENDSESSION, AfxSig_v_b, void (CWnd::*)(BOOL), OnEndSession)  // void OnEndSession(BOOL bEnding)
#define ON_WM_CTLCOLOR() AFX_WND_ENTRY(WM_CTLCOLOR, AfxSig_hbr_D_W_u, HBRUSH (CWnd::*)(CDC*, CWnd*, UINT), OnCtlColor)  // HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
#define ON_WM_DRAWITEM() AFX_WND_ENTRY(WM_DRAWITEM, AfxSig_v_i_DRAW, void (CWnd::*)(int, LPDRAWITEMSTRUCT), OnDrawItem)  // void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct)
#define ON_WM_MEASUREITEM() AFX_WND_ENTRY(WM_MEASUREITEM, AfxSig_v_i_MEASURE, void (CWnd::*)(int, LPMEASUREITEMSTRUCT), OnMeasureItem)  // void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct)

// Any message by number: LRESULT memberFxn(WPARAM wParam, LPARAM lParam)
#define ON_MESSAGE(message, memberFxn) \
  {message, 0, 0, 0, AfxSig_l_w_l, AFX_MSG_HANDLER(LRESULT (CWnd::*)(WPARAM, LPARAM), &ThisClass::memberFxn)},

// Commands (menus, accelerators, BN_CLICKED): void memberFxn()
#define ON_COMMAND(id, memberFxn) \
  {WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(id), AfxSig_v_v, AFX_MSG_HANDLER(void (CCmdTarget::*)(), &ThisClass::memberFxn)},
// A range of commands: void memberFxn(UINT nID)
#define ON_COMMAND_RANGE(id, idLast, memberFxn) \
  {WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(idLast), AfxSig_v_range, AFX_MSG_HANDLER(void (CCmdTarget::*)(UINT), &ThisClass::memberFxn)},
// A control notification sent to the parent in WM_COMMAND: void memberFxn()
#define ON_CONTROL(wNotifyCode, id, memberFxn) \
  {WM_COMMAND, static_cast<UINT>(wNotifyCode), static_cast<UINT>(id), static_cast<UINT>(id), AfxSig_v_v, AFX_MSG_HANDLER(void (CCmdTarget::*)(), &ThisClass::memberFxn)},
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
// WM_NOTIFY from control id: void memberFxn(NMHDR* pNMHDR, LRESULT* pResult)
#define ON_NOTIFY(wNotifyCode, id, memberFxn) \
  {WM_NOTIFY, static_cast<UINT>(wNotifyCode), static_cast<UINT>(id), static_cast<UINT>(id), AfxSig_v_NOTIFY, AFX_MSG_HANDLER(void (CCmdTarget::*)(NMHDR*, LRESULT*), &ThisClass::memberFxn)},

// Reflected to the control that sent them, before the parent sees them.
// WM_COMMAND notification: void memberFxn()
#define ON_CONTROL_REFLECT(wNotifyCode, memberFxn) \
  {WM_REFLECT_BASE + WM_COMMAND, static_cast<UINT>(wNotifyCode), 0, 0, AfxSig_v_v, AFX_MSG_HANDLER(void (CCmdTarget::*)(), &ThisClass::memberFxn)},
// WM_NOTIFY: void memberFxn(NMHDR* pNMHDR, LRESULT* pResult)
#define ON_NOTIFY_REFLECT(wNotifyCode, memberFxn) \
  {WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(wNotifyCode), 0, 0, AfxSig_v_NOTIFY, AFX_MSG_HANDLER(void (CCmdTarget::*)(NMHDR*, LRESULT*), &ThisClass::memberFxn)},
// WM_CTLCOLOR*: HBRUSH CtlColor(CDC* pDC, UINT nCtlColor); NULL lets the parent colour the control
#define ON_WM_CTLCOLOR_REFLECT() \
  {WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0, 0, AfxSig_hbr_D_u, AFX_MSG_HANDLER(HBRUSH (CWnd::*)(CDC*, UINT), &ThisClass::CtlColor)},
