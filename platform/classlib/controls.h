// Controls of the class library: thin SendMessage wrappers over the system's controls, the
// image list, and the owner-draw overridables that reflected WM_DRAWITEM/WM_MEASUREITEM reach.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "classlib/wnd.h"

// Turns typed C++ calls into window messages: apart from the image list, the wrappers written out
// here hold no data of their own and send one message, or two, to the object's window, so the
// state lives in the control and the window must exist first. Results are the control's raw
// answers, cast back from LRESULT, so errors arrive as values such as -1 or NULL. Owner-drawn
// controls work the other way round: the message sent to the parent comes back through
// OnChildNotify and ends in a virtual that a derived class overrides. The image list is no window;
// it wraps a handle for the ImageList_ functions, and the tree control takes and answers such
// objects.
class CImageList;

class CScrollBar : public CWnd {};

class CStatic : public CWnd {
public:
  // SS_OWNERDRAW: the reflected WM_DRAWITEM.
  virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
  // The system sends WM_DRAWITEM to the control's parent, not to the control, so this override is
  // where the reflected message comes in.
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

class CButton : public CWnd {
public:
  int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
  void SetCheck(int nCheck) { SendMessage(BM_SETCHECK, nCheck); }
  // A bit mask, not one value: the check state sits in the low two bits, beside BST_PUSHED (4) and
  // BST_FOCUS (8). A checked box with the focus answers 9, so test with a mask and do not compare
  // with BST_CHECKED.
  UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
  // The low word holds the button's own styles, the high word the WS_ ones: 0x50010003 (visible
  // child with a tab stop) gives 3, BS_AUTOCHECKBOX.
  UINT GetButtonStyle() const { return GetStyle() & 0xFFFF; }
  void SetButtonStyle(UINT nStyle, BOOL bRedraw = TRUE) { SendMessage(BM_SETSTYLE, nStyle, bRedraw); }

  // BS_OWNERDRAW: the reflected WM_DRAWITEM.
  virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

class CEdit : public CWnd {
public:
  // 0 and -1 select the whole text; a start of -1 removes the selection. EM_SETSEL does not
  // scroll, so EM_SCROLLCARET has to follow it, once the caret stands at its new place.
  void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE) {
    SendMessage(EM_SETSEL, nStartChar, nEndChar);
    if (!bNoScroll)
      SendMessage(EM_SCROLLCARET);
  }
  // The start is in the low word and the position after the last selected character in the high
  // word: characters 2 to 4 selected give 2 and 5. Positions above 65535 do not fit, and the
  // control then answers -1.
  DWORD GetSel() const { return static_cast<DWORD>(SendMessage(EM_GETSEL)); }
  // Without a selection the text goes in at the caret. By default the user cannot undo the change.
  void ReplaceSel(LPCSTR lpszNewText, BOOL bCanUndo = FALSE) {
    SendMessage(EM_REPLACESEL, bCanUndo, reinterpret_cast<LPARAM>(lpszNewText));
  }
  BOOL SetReadOnly(BOOL bReadOnly = TRUE) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, bReadOnly)); }
  // 0 stands for the control's largest limit, not for no text. The limit holds for what the user
  // enters; text already there is not cut.
  void LimitText(int nChars = 0) { SendMessage(EM_LIMITTEXT, nChars); }
};

class CListBox : public CWnd {
public:
  int GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
  // In a sorted list box (LBS_SORT) the new item may land anywhere, so use the index answered, for
  // instance for SetItemData. Negative answers are errors: LB_ERR or LB_ERRSPACE.
  int AddString(LPCSTR lpszItem) { return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszItem))); }
  // An index of -1 appends. Unlike AddString, this does not sort, even with LBS_SORT.
  int InsertString(int nIndex, LPCSTR lpszItem) {
    return static_cast<int>(SendMessage(LB_INSERTSTRING, nIndex, reinterpret_cast<LPARAM>(lpszItem)));
  }
  // Answers how many items remain. Later items move down by one, so a loop that deletes several
  // should run from the last index to the first.
  int DeleteString(UINT nIndex) { return static_cast<int>(SendMessage(LB_DELETESTRING, nIndex)); }
  void ResetContent() { SendMessage(LB_RESETCONTENT); }
  int GetCurSel() const { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
  // -1 clears the selection, and the answer is then LB_ERR although nothing failed. For
  // single-selection list boxes only.
  int SetCurSel(int nSelect) { return static_cast<int>(SendMessage(LB_SETCURSEL, nSelect)); }
  int GetTextLen(int nIndex) const { return static_cast<int>(SendMessage(LB_GETTEXTLEN, nIndex)); }
  void GetText(int nIndex, CString& rString) const;
  // LB_ERR is -1, so a stored value with all bits set cannot be told from a bad index.
  DWORD_PTR GetItemData(int nIndex) const { return static_cast<DWORD_PTR>(SendMessage(LB_GETITEMDATA, nIndex)); }
  int SetItemData(int nIndex, DWORD_PTR dwItemData) { return static_cast<int>(SendMessage(LB_SETITEMDATA, nIndex, dwItemData)); }
  int GetItemRect(int nIndex, LPRECT lpRect) const {
    return static_cast<int>(SendMessage(LB_GETITEMRECT, nIndex, reinterpret_cast<LPARAM>(lpRect)));
  }
  // nIndex counts only with LBS_OWNERDRAWVARIABLE; otherwise it must be 0 and the height holds for
  // all items.
  int SetItemHeight(int nIndex, UINT cyItemHeight) { return static_cast<int>(SendMessage(LB_SETITEMHEIGHT, nIndex, cyItemHeight)); }
  int GetTopIndex() const { return static_cast<int>(SendMessage(LB_GETTOPINDEX)); }

  // LBS_OWNERDRAW*: the reflected WM_DRAWITEM and WM_MEASUREITEM.
  virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
  // With LBS_OWNERDRAWFIXED the message comes once, while the list box is being created. An object
  // attached to an existing window is too late for it and can use SetItemHeight instead.
  virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

class CComboBox : public CWnd {
public:
  int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
  int AddString(LPCSTR lpszString) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszString))); }
  int InsertString(int nIndex, LPCSTR lpszString) {
    return static_cast<int>(SendMessage(CB_INSERTSTRING, nIndex, reinterpret_cast<LPARAM>(lpszString)));
  }
  int DeleteString(UINT nIndex) { return static_cast<int>(SendMessage(CB_DELETESTRING, nIndex)); }
  // The text in the combo box's edit field goes too, not only the list.
  void ResetContent() { SendMessage(CB_RESETCONTENT); }
  int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
  // Selecting by message sends the parent no CBN_SELCHANGE, so code that depends on that
  // notification must be called separately. -1 clears the selection and answers CB_ERR without a
  // failure.
  int SetCurSel(int nSelect) { return static_cast<int>(SendMessage(CB_SETCURSEL, nSelect)); }
  int GetLBTextLen(int nIndex) const { return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, nIndex)); }
  void GetLBText(int nIndex, CString& rString) const;
  // The search starts after nIndexStart and wraps: from 2 in a list of five it looks at 3, 4, 0,
  // 1, 2. Pass -1 to search from the top. Upper and lower case count as equal.
  int FindStringExact(int nIndexStart, LPCSTR lpszFind) const {
    return static_cast<int>(SendMessage(CB_FINDSTRINGEXACT, nIndexStart, reinterpret_cast<LPARAM>(lpszFind)));
  }
  DWORD_PTR GetItemData(int nIndex) const { return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, nIndex)); }
  int SetItemData(int nIndex, DWORD_PTR dwItemData) { return static_cast<int>(SendMessage(CB_SETITEMDATA, nIndex, dwItemData)); }

  // CBS_OWNERDRAW*: the reflected WM_DRAWITEM and WM_MEASUREITEM.
  virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
  virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

class CListCtrl : public CWnd {
public:
  int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
  int InsertColumn(int nCol, LPCSTR lpszColumnHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1, int nSubItem = -1);
  // The width travels in the low word, so LVSCW_AUTOSIZE (-1) goes out as 0xFFFF, which the
  // control reads as a signed 16-bit number.
  BOOL SetColumnWidth(int nCol, int cx) { return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, nCol, MAKELPARAM(cx, 0))); }
  int InsertItem(int nItem, LPCSTR lpszItem);
  BOOL SetItemText(int nItem, int nSubItem, LPCSTR lpszText);
  CString GetItemText(int nItem, int nSubItem) const;
  BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
  BOOL DeleteItem(int nItem) { return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, nItem)); }
  // The mask in wParam is 0, which replaces the whole set of extended styles: with
  // LVS_EX_FULLROWSELECT (0x20) on, passing LVS_EX_CHECKBOXES (4) leaves just 4. To add a style,
  // combine it with GetExtendedStyle(). Answers the previous styles.
  DWORD SetExtendedStyle(DWORD dwNewStyle) {
    return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, dwNewStyle));
  }
  DWORD GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
  // The check box of LVS_EX_CHECKBOXES.
  BOOL GetCheck(int nItem) const;
  BOOL SetCheck(int nItem, BOOL fCheck = TRUE);
  // The search leaves out nItem itself; -1 starts before the first item, and -1 comes back when
  // nothing more matches. To walk the selection, begin with -1 and LVNI_SELECTED and pass each
  // answer back in.
  int GetNextItem(int nItem, int nFlags) const { return static_cast<int>(SendMessage(LVM_GETNEXTITEM, nItem, MAKELPARAM(nFlags, 0))); }
  BOOL SetItemState(int nItem, UINT nState, UINT nMask);
  // Only the bits in nMask are asked for. With LVIS_STATEIMAGEMASK a ticked check box gives
  // 0x2000, state image 2, and an empty one 0x1000.
  UINT GetItemState(int nItem, UINT nMask) const { return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, nItem, nMask)); }
  BOOL EnsureVisible(int nItem, BOOL bPartialOK) { return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, nItem, bPartialOK)); }
};

class CTreeCtrl : public CWnd {
public:
  HTREEITEM InsertItem(LPTVINSERTSTRUCTA lpInsertStruct) {
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(lpInsertStruct)));
  }
  HTREEITEM InsertItem(UINT nMask, LPCSTR lpszItem, int nImage, int nSelectedImage, UINT nState, UINT nStateMask,
                       LPARAM lParam, HTREEITEM hParent, HTREEITEM hInsertAfter);
  // Two literal zeros after the text pick this overload, since int matches them better than a
  // handle does.
  HTREEITEM InsertItem(LPCSTR lpszItem, int nImage, int nSelectedImage, HTREEITEM hParent = TVI_ROOT,
                       HTREEITEM hInsertAfter = TVI_LAST);
  HTREEITEM InsertItem(LPCSTR lpszItem, HTREEITEM hParent = TVI_ROOT, HTREEITEM hInsertAfter = TVI_LAST);
  // The item's children go with it, and the parent window gets TVN_DELETEITEM for each, the place
  // to free what their item data points to. Their handles are dead afterwards.
  BOOL DeleteItem(HTREEITEM hItem) { return static_cast<BOOL>(SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(hItem))); }
  BOOL DeleteAllItems() { return DeleteItem(TVI_ROOT); }
  UINT GetCount() const { return static_cast<UINT>(SendMessage(TVM_GETCOUNT)); }

  // The named getters below all come through here, and NULL means there is no such item. A full
  // walk starts at GetRootItem, goes down by GetChildItem and across by GetNextSiblingItem until
  // NULL.
  HTREEITEM GetNextItem(HTREEITEM hItem, UINT nCode) const {
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_GETNEXTITEM, nCode, reinterpret_cast<LPARAM>(hItem)));
  }
  // The first top-level item only; a tree may have several, reached as its siblings.
  HTREEITEM GetRootItem() const { return GetNextItem(NULL, TVGN_ROOT); }
  HTREEITEM GetChildItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_CHILD); }
  HTREEITEM GetNextSiblingItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_NEXT); }
  HTREEITEM GetPrevSiblingItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PREVIOUS); }
  HTREEITEM GetParentItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PARENT); }
  HTREEITEM GetFirstVisibleItem() const { return GetNextItem(NULL, TVGN_FIRSTVISIBLE); }
  // hItem must itself be visible.
  HTREEITEM GetNextVisibleItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_NEXTVISIBLE); }
  HTREEITEM GetPrevVisibleItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PREVIOUSVISIBLE); }
  HTREEITEM GetSelectedItem() const { return GetNextItem(NULL, TVGN_CARET); }
  HTREEITEM GetDropHilightItem() const { return GetNextItem(NULL, TVGN_DROPHILITE); }
  BOOL ItemHasChildren(HTREEITEM hItem) const;
  // How many items fit fully in the window, not how many there are: 200 pixels at 16 an item give
  // 12, even for a tree of three.
  UINT GetVisibleCount() const { return static_cast<UINT>(SendMessage(TVM_GETVISIBLECOUNT)); }

  BOOL Select(HTREEITEM hItem, UINT nCode) {
    return static_cast<BOOL>(SendMessage(TVM_SELECTITEM, nCode, reinterpret_cast<LPARAM>(hItem)));
  }
  // Expands a collapsed parent if need be and notifies the parent window, which can refuse the
  // change in TVN_SELCHANGING.
  BOOL SelectItem(HTREEITEM hItem) { return Select(hItem, TVGN_CARET); }
  // Highlights without moving the selection. Pass NULL when a drag ends, or the highlight stays.
  BOOL SelectDropTarget(HTREEITEM hItem) { return Select(hItem, TVGN_DROPHILITE); }
  // A NULL item removes the mark.
  BOOL SetInsertMark(HTREEITEM hItem, BOOL fAfter = TRUE) {
    return static_cast<BOOL>(SendMessage(TVM_SETINSERTMARK, fAfter, reinterpret_cast<LPARAM>(hItem)));
  }
  // TVE_COLLAPSERESET works only together with TVE_COLLAPSE, and then deletes the children.
  BOOL Expand(HTREEITEM hItem, UINT nCode) {
    return static_cast<BOOL>(SendMessage(TVM_EXPAND, nCode, reinterpret_cast<LPARAM>(hItem)));
  }
  // Zero is no failure: the control also answers it when it had to expand items or did not scroll.
  BOOL EnsureVisible(HTREEITEM hItem) { return static_cast<BOOL>(SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(hItem))); }

  // The caller fills in hItem and mask, and for TVIF_TEXT also pszText and cchTextMax. Read the
  // text through pszText afterwards, as the control may point it at a buffer of its own.
  BOOL GetItem(TVITEMA* pItem) const { return static_cast<BOOL>(SendMessage(TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(pItem))); }
  BOOL SetItem(TVITEMA* pItem) { return static_cast<BOOL>(SendMessage(TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(pItem))); }
  CString GetItemText(HTREEITEM hItem) const;
  BOOL SetItemText(HTREEITEM hItem, LPCSTR lpszItem);
  BOOL GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const;
  BOOL SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage);
  DWORD_PTR GetItemData(HTREEITEM hItem) const;
  BOOL SetItemData(HTREEITEM hItem, DWORD_PTR dwData);
  // The handle goes in wParam here, not in lParam as in the other tree wrappers above.
  UINT GetItemState(HTREEITEM hItem, UINT nStateMask) const {
    return static_cast<UINT>(SendMessage(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(hItem), nStateMask));
  }
  BOOL GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const;
  HTREEITEM HitTest(CPoint pt, UINT* pFlags = NULL) const;

  // The image lists answered are temporary objects (tempobjects.h).
  CImageList* SetImageList(CImageList* pImageList, int nImageListType);
  CImageList* GetImageList(int nImageListType) const;
  // A new image list that the caller deletes.
  CImageList* CreateDragImage(HTREEITEM hItem);
  // The label's edit control, as a temporary object.
  CEdit* EditLabel(HTREEITEM hItem);
  CEdit* GetEditControl() const;
};

class CSpinButtonCtrl : public CWnd {
public:
  // Answers the previous buddy. NULL is tested first because m_hWnd is read through the pointer.
  CWnd* SetBuddy(CWnd* pWndBuddy) {
    return FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(pWndBuddy != NULL ? pWndBuddy->m_hWnd : NULL))));
  }
  CWnd* GetBuddy() const { return FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_GETBUDDY))); }
  // The upper limit goes in the low word and the lower in the high word: 0 to 100 is sent as
  // 0x00000064. An upper limit below the lower one is allowed and makes the up arrow count down.
  void SetRange(short nLower, short nUpper) { SendMessage(UDM_SETRANGE, 0, MAKELPARAM(nUpper, nLower)); }
  void GetRange(int& lower, int& upper) const;
  // Answers the previous position. The cast to short restores its sign: -5 comes back as 0xFFFB,
  // which would otherwise read as 65531. nPos must fit in 16 bits too.
  int SetPos(int nPos) { return static_cast<short>(LOWORD(SendMessage(UDM_SETPOS, 0, MAKELPARAM(nPos, 0)))); }
  // The position, or the class library's error form: the high word non-zero when the buddy's
  // text is not a number in the range.
  int GetPos() const { return static_cast<int>(SendMessage(UDM_GETPOS)); }
};

class CToolTipCtrl : public CWnd {
public:
  BOOL Create(CWnd* pParentWnd, DWORD dwStyle = 0);
  // nIDTool 0: the tool is pWnd itself (TTF_IDISHWND, shown over its whole window); otherwise
  // the rectangle lpRectTool of pWnd, known by nIDTool.
  BOOL AddTool(CWnd* pWnd, LPCSTR lpszText, LPCRECT lpRectTool = NULL, UINT_PTR nIDTool = 0);
  // Tools without TTF_SUBCLASS need this: the tip control learns of the mouse over them only from
  // messages passed on here before they are dispatched.
  void RelayEvent(LPMSG lpMsg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(lpMsg)); }
  // Setting a width also allows tips of several lines; -1 takes the limit away. Answers the
  // previous width.
  int SetMaxTipWidth(int iWidth) { return static_cast<int>(SendMessage(TTM_SETMAXTIPWIDTH, 0, iWidth)); }
  void Activate(BOOL bActivate) { SendMessage(TTM_ACTIVATE, bActivate); }
};

// Owns an HIMAGELIST (ImageList_Destroy) unless detached.
class CImageList {
public:
  CImageList() = default;
  virtual ~CImageList();
  // A copy would hold the same handle, and both destructors would destroy it.
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;

  BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
  BOOL Attach(HIMAGELIST hImageList);
  HIMAGELIST Detach();
  BOOL DeleteImageList();
  // The object answered is temporary, so do not keep the pointer; keep the handle.
  static CImageList* FromHandle(HIMAGELIST hImageList) { return AfxGetTempObject<CImageList>(hImageList); }

  HIMAGELIST GetSafeHandle() const { return m_hImageList; }
  operator HIMAGELIST() const { return m_hImageList; }
  int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
  // The bitmap's images, crMask standing for transparent; the bitmap stays the caller's.
  int Add(CBitmap* pbmImage, COLORREF crMask) { return ImageList_AddMasked(m_hImageList, *pbmImage, crMask); }
  // The image list takes a copy of the picture, so the icon stays the caller's to destroy. Answers
  // the new index, or -1.
  int Add(HICON hIcon) { return ImageList_AddIcon(m_hImageList, hIcon); }
  BOOL Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle) { return ImageList_Draw(m_hImageList, nImage, *pDC, pt.x, pt.y, nStyle); }
  // A new icon that the caller destroys.
  HICON ExtractIcon(int nImage) { return ImageList_GetIcon(m_hImageList, nImage, ILD_NORMAL); }

  // The hot spot counts from the image's upper left corner. A drag runs BeginDrag, DragEnter,
  // DragMove for each mouse move, DragLeave, EndDrag. The later steps are static because the
  // system keeps the drag's state, not this object.
  BOOL BeginDrag(int nImage, CPoint ptHotSpot) { return ImageList_BeginDrag(m_hImageList, nImage, ptHotSpot.x, ptHotSpot.y); }
  // The point counts from the window's upper left corner, borders included, not from its client
  // area; with NULL it is in screen coordinates. Updates of the window are locked until DragLeave.
  static BOOL DragEnter(CWnd* pWndLock, CPoint point) { return ImageList_DragEnter(pWndLock != NULL ? pWndLock->m_hWnd : NULL, point.x, point.y); }
  static BOOL DragMove(CPoint pt) { return ImageList_DragMove(pt.x, pt.y); }
  // Pass the same window as to DragEnter, so that the one locked there is unlocked.
  static BOOL DragLeave(CWnd* pWndLock) { return ImageList_DragLeave(pWndLock != NULL ? pWndLock->m_hWnd : NULL); }
  // Hide the image before changing what lies under it, such as a drop highlight, and show it again
  // after, or remains of it stay on the screen.
  static BOOL DragShowNolock(BOOL bShow) { return ImageList_DragShowNolock(bShow); }
  static void EndDrag() { ImageList_EndDrag(); }

  // NULL while the object is empty. Assigning to it directly would lose the handle it owns.
  HIMAGELIST m_hImageList = NULL;
};
