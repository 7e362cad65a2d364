/*
 * Turns calls on control objects into the window messages of the common Windows controls, and
 * brings owner-draw messages back to the objects. Most methods fill an item structure whose mask
 * says which fields count, send it, and hand back the control's answer. Texts of unknown length
 * are read into a buffer that doubles until they fit. CImageList differs from the rest: it is no
 * window but the owner of an image list handle, which it destroys unless the handle is detached
 * first.
 */
#include "classlib/controls.h"

#include <cassert>

// ---- owner draw reaches the control's object ----

// A reflected WM_DRAWITEM or WM_MEASUREITEM goes to the control's overridable; anything else to
// its reflected map entries.
template <class TControl>
static BOOL OwnerDrawChildNotify(TControl* pControl, UINT message, LPARAM lParam) {
  // Only WM_DRAWITEM is taken here; the list box and combo box handle WM_MEASUREITEM before
  // calling this. TRUE ends the handling, while FALSE lets the caller's || go on to
  // CWnd::OnChildNotify.
  if (message == WM_DRAWITEM) {
    pControl->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    return TRUE;
  }
  return FALSE;
}

void CStatic::DrawItem(LPDRAWITEMSTRUCT) {
  // Reached when an owner-drawn control's class does not override DrawItem. With asserts compiled
  // out, the item simply stays undrawn.
  assert(false && "an owner-drawn static needs DrawItem");
}

BOOL CStatic::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  return OwnerDrawChildNotify(this, message, lParam) || CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

void CButton::DrawItem(LPDRAWITEMSTRUCT) {
  assert(false && "an owner-drawn button needs DrawItem");
}

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  return OwnerDrawChildNotify(this, message, lParam) || CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

void CListBox::DrawItem(LPDRAWITEMSTRUCT) {
  assert(false && "an owner-drawn list box needs DrawItem");
}

void CListBox::MeasureItem(LPMEASUREITEMSTRUCT) {
  assert(false && "a variable owner-drawn list box needs MeasureItem");
}

BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  // Windows asks for the item size through this message, and the override answers by filling in
  // the structure behind lParam.
  if (message == WM_MEASUREITEM) {
    MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
    return TRUE;
  }
  return OwnerDrawChildNotify(this, message, lParam) || CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

void CListBox::GetText(int nIndex, CString& rString) const {
  // The length excludes the terminating NUL. It is LB_ERR for an index outside the list, and
  // rString is then emptied rather than left with its old text.
  const int nLength = GetTextLen(nIndex);
  if (nLength == LB_ERR) {
    rString.Empty();
    return;
  }
  SendMessage(LB_GETTEXT, nIndex, reinterpret_cast<LPARAM>(rString.GetBuffer(nLength)));
  // The text is measured again here because the control may report a length larger than the text
  // it then copies.
  rString.ReleaseBuffer();
}

void CComboBox::DrawItem(LPDRAWITEMSTRUCT) {
  assert(false && "an owner-drawn combo box needs DrawItem");
}

void CComboBox::MeasureItem(LPMEASUREITEMSTRUCT) {
  assert(false && "a variable owner-drawn combo box needs MeasureItem");
}

BOOL CComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message == WM_MEASUREITEM) {
    MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
    return TRUE;
  }
  return OwnerDrawChildNotify(this, message, lParam) || CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

void CComboBox::GetLBText(int nIndex, CString& rString) const {
  // As in CListBox::GetText, a bad index gives an empty text, and the reported length is only an
  // upper bound for the buffer.
  const int nLength = GetLBTextLen(nIndex);
  if (nLength == CB_ERR) {
    rString.Empty();
    return;
  }
  SendMessage(CB_GETLBTEXT, nIndex, reinterpret_cast<LPARAM>(rString.GetBuffer(nLength)));
  rString.ReleaseBuffer();
}

// ---- list control ----

int CListCtrl::InsertColumn(int nCol, LPCSTR lpszColumnHeading, int nFormat, int nWidth, int nSubItem) {
  LVCOLUMNA column = {};
  column.mask = LVCF_TEXT | LVCF_FMT;
  column.fmt = nFormat;
  column.pszText = const_cast<LPSTR>(lpszColumnHeading);
  // -1 means not given: the mask bit stays off, so the control ignores the field and uses its own
  // default. The same holds for nSubItem below.
  if (nWidth != -1) {
    column.mask |= LVCF_WIDTH;
    column.cx = nWidth;
  }
  if (nSubItem != -1) {
    column.mask |= LVCF_SUBITEM;
    column.iSubItem = nSubItem;
  }
  return static_cast<int>(SendMessage(LVM_INSERTCOLUMNA, nCol, reinterpret_cast<LPARAM>(&column)));
}

int CListCtrl::InsertItem(int nItem, LPCSTR lpszItem) {
  LVITEMA item = {};
  item.mask = LVIF_TEXT;
  item.iItem = nItem;
  item.pszText = const_cast<LPSTR>(lpszItem);
  // The answer is the index the item really got, or -1 on failure. It can differ from nItem, for
  // example in a list that sorts itself, so later calls should use the answer.
  return static_cast<int>(SendMessage(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCSTR lpszText) {
  LVITEMA item = {};
  item.iSubItem = nSubItem;
  item.pszText = const_cast<LPSTR>(lpszText);
  // This message takes the item index in wParam, so neither iItem nor a mask is filled in.
  return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTA, nItem, reinterpret_cast<LPARAM>(&item)));
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const {
  // LVM_GETITEMTEXT answers the length copied; a full buffer may mean a longer text.
  CString strText;
  LVITEMA item = {};
  item.iSubItem = nSubItem;
  // With 256 bytes at most 255 characters fit before the NUL. A length of 254 is surely complete
  // and returns, while 255 may be cut off, so the text is read again with 512.
  for (int nSize = 256;; nSize *= 2) {
    item.cchTextMax = nSize;
    item.pszText = strText.GetBuffer(nSize);
    const int nLength = static_cast<int>(SendMessage(LVM_GETITEMTEXTA, nItem, reinterpret_cast<LPARAM>(&item)));
    strText.ReleaseBuffer(nLength);
    if (nLength < nSize - 1)
      return strText;
  }
}

// The state image index sits in bits 12 to 15 of the state: a checked item has 0x2000, which
// shifts to 2 and less 1 gives 1, TRUE. An unchecked one has 0x1000, which gives 0, FALSE.
BOOL CListCtrl::GetCheck(int nItem) const {
  // The state image index: 1 unchecked, 2 checked.
  return ((GetItemState(nItem, LVIS_STATEIMAGEMASK) >> 12) - 1) != 0;
}

BOOL CListCtrl::SetCheck(int nItem, BOOL fCheck) {
  // INDEXTOSTATEIMAGEMASK shifts the index left by 12, the reverse of GetCheck: 2 becomes 0x2000.
  // The mask keeps selection and focus untouched.
  return SetItemState(nItem, INDEXTOSTATEIMAGEMASK(fCheck ? 2 : 1), LVIS_STATEIMAGEMASK);
}

// Only the bits set in nMask change, each to its value in nState. The item index goes in wParam,
// where -1 means all items.
BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask) {
  LVITEMA item = {};
  item.stateMask = nMask;
  item.state = nState;
  return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, nItem, reinterpret_cast<LPARAM>(&item)));
}

// ---- tree control ----

HTREEITEM CTreeCtrl::InsertItem(UINT nMask, LPCSTR lpszItem, int nImage, int nSelectedImage, UINT nState,
                                UINT nStateMask, LPARAM lParam, HTREEITEM hParent, HTREEITEM hInsertAfter) {
  TVINSERTSTRUCTA insert = {};
  insert.hParent = hParent;
  insert.hInsertAfter = hInsertAfter;
  // nMask decides which of the fields below the control reads, so the shorter overloads can pass
  // zeros for those they leave out of it.
  insert.item.mask = nMask;
  insert.item.pszText = const_cast<LPSTR>(lpszItem);
  insert.item.iImage = nImage;
  insert.item.iSelectedImage = nSelectedImage;
  insert.item.state = nState;
  insert.item.stateMask = nStateMask;
  insert.item.lParam = lParam;
  return InsertItem(&insert);
}

HTREEITEM CTreeCtrl::InsertItem(LPCSTR lpszItem, int nImage, int nSelectedImage, HTREEITEM hParent,
                                HTREEITEM hInsertAfter) {
  return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, lpszItem, nImage, nSelectedImage, 0, 0, 0, hParent,
                    hInsertAfter);
}

HTREEITEM CTreeCtrl::InsertItem(LPCSTR lpszItem, HTREEITEM hParent, HTREEITEM hInsertAfter) {
  return InsertItem(TVIF_TEXT, lpszItem, 0, 0, 0, 0, 0, hParent, hInsertAfter);
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM hItem) const {
  TVITEMA item = {};
  item.hItem = hItem;
  item.mask = TVIF_CHILDREN;
  // This is the control's own child flag, which a program can set before it inserts any children.
  // A failed query answers FALSE too.
  return GetItem(&item) && item.cChildren != 0;
}

CString CTreeCtrl::GetItemText(HTREEITEM hItem) const {
  // TVM_GETITEM answers no length: a text that fills the buffer may be longer.
  CString strText;
  TVITEMA item = {};
  item.hItem = hItem;
  item.mask = TVIF_TEXT;
  for (int nSize = 256;; nSize *= 2) {
    item.cchTextMax = nSize;
    item.pszText = strText.GetBuffer(nSize);
    if (!GetItem(&item)) {
      // After a failed query the buffer's content means nothing, so it is released as an empty
      // text.
      strText.ReleaseBuffer(0);
      return strText;
    }
    strText.ReleaseBuffer();
    // The length measured up to the NUL stands in for the missing answer; one that fills the
    // buffer leads to another round with twice the size.
    if (strText.GetLength() < nSize - 1)
      return strText;
  }
}

BOOL CTreeCtrl::SetItemText(HTREEITEM hItem, LPCSTR lpszItem) {
  TVITEMA item = {};
  item.hItem = hItem;
  item.mask = TVIF_TEXT;
  item.pszText = const_cast<LPSTR>(lpszItem);
  return SetItem(&item);
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const {
  TVITEMA item = {};
  item.hItem = hItem;
  item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  // On failure both output arguments keep the caller's values.
  if (!GetItem(&item))
    return FALSE;
  nImage = item.iImage;
  nSelectedImage = item.iSelectedImage;
  return TRUE;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage) {
  TVITEMA item = {};
  item.hItem = hItem;
  item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  item.iImage = nImage;
  item.iSelectedImage = nSelectedImage;
  return SetItem(&item);
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM hItem) const {
  TVITEMA item = {};
  item.hItem = hItem;
  item.mask = TVIF_PARAM;
  // A stored value of 0 and a failed query look the same to the caller.
  return GetItem(&item) ? static_cast<DWORD_PTR>(item.lParam) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM hItem, DWORD_PTR dwData) {
  TVITEMA item = {};
  item.hItem = hItem;
  item.mask = TVIF_PARAM;
  item.lParam = static_cast<LPARAM>(dwData);
  return SetItem(&item);
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const {
  // TVM_GETITEMRECT takes the item in the rectangle it fills.
  *reinterpret_cast<HTREEITEM*>(lpRect) = hItem;
  // FALSE when the item is not visible. The rectangle then holds no coordinates, since the handle
  // was written over its start, so callers must check the answer.
  return static_cast<BOOL>(SendMessage(TVM_GETITEMRECT, bTextOnly, reinterpret_cast<LPARAM>(lpRect)));
}

HTREEITEM CTreeCtrl::HitTest(CPoint pt, UINT* pFlags) const {
  // The point is in the tree's client coordinates. The control fills in the flags, which tell the
  // part hit, or where the point lies when there is no item and the answer is NULL.
  TVHITTESTINFO hitTest = {};
  hitTest.pt = pt;
  HTREEITEM hItem = reinterpret_cast<HTREEITEM>(SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hitTest)));
  if (pFlags != NULL)
    *pFlags = hitTest.flags;
  return hItem;
}

CImageList* CTreeCtrl::SetImageList(CImageList* pImageList, int nImageListType) {
  // Answers the list that was set before; a NULL pImageList takes the current one away. The tree
  // does not own the list, so the CImageList must outlive its use there, because its destructor
  // destroys the handle.
  return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(
      SendMessage(TVM_SETIMAGELIST, nImageListType, reinterpret_cast<LPARAM>(pImageList != NULL ? pImageList->m_hImageList : NULL))));
}

CImageList* CTreeCtrl::GetImageList(int nImageListType) const {
  return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(TVM_GETIMAGELIST, nImageListType)));
}

CImageList* CTreeCtrl::CreateDragImage(HTREEITEM hItem) {
  HIMAGELIST hImageList =
      reinterpret_cast<HIMAGELIST>(SendMessage(TVM_CREATEDRAGIMAGE, 0, reinterpret_cast<LPARAM>(hItem)));
  if (hImageList == NULL)
    return NULL;
  // The control hands over a new image list that the caller must free. Deleting the returned
  // object does so through its destructor.
  CImageList* pImageList = new CImageList;
  pImageList->Attach(hImageList);
  return pImageList;
}

CEdit* CTreeCtrl::EditLabel(HTREEITEM hItem) {
  // The tree needs the focus for editing to start. The edit window is the tree's own and goes when
  // editing ends, so the pointer must not be kept beyond that.
  return static_cast<CEdit*>(
      FromHandle(reinterpret_cast<HWND>(SendMessage(TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(hItem)))));
}

CEdit* CTreeCtrl::GetEditControl() const {
  return static_cast<CEdit*>(FromHandle(reinterpret_cast<HWND>(SendMessage(TVM_GETEDITCONTROL))));
}

// ---- spin button, tooltip ----

void CSpinButtonCtrl::GetRange(int& lower, int& upper) const {
  // The control packs the upper limit in the low word and the lower one in the high word. The
  // casts to short restore the sign: 0xFFFB0064 gives lower -5 and upper 100.
  const DWORD dwRange = static_cast<DWORD>(SendMessage(UDM_GETRANGE));
  lower = static_cast<short>(HIWORD(dwRange));
  upper = static_cast<short>(LOWORD(dwRange));
}

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle) {
  return CreateEx(0, TOOLTIPS_CLASSA, NULL, WS_POPUP | dwStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                  CW_USEDEFAULT, CW_USEDEFAULT, pParentWnd != NULL ? pParentWnd->m_hWnd : NULL, NULL);
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, LPCSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool) {
  TTTOOLINFOA info = {};
  info.cbSize = sizeof(info);
  info.hinst = NULL;
  info.lpszText = const_cast<LPSTR>(lpszText);
  // With id 0 the whole window is the tool: its handle serves as the id, and its parent is the
  // window that gets the notifications. Any other id names an area inside pWnd, given by
  // lpRectTool. TTF_SUBCLASS is not set, so the tooltip sees mouse messages only when they are
  // relayed to it.
  if (nIDTool == 0) {
    info.hwnd = ::GetParent(pWnd->m_hWnd);
    info.uId = reinterpret_cast<UINT_PTR>(pWnd->m_hWnd);
    info.uFlags = TTF_IDISHWND;
  } else {
    info.hwnd = pWnd->m_hWnd;
    info.uId = nIDTool;
  }
  if (lpRectTool != NULL)
    info.rect = *lpRectTool;
  return static_cast<BOOL>(SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info)));
}

// ---- image list ----

CImageList::~CImageList() {
  DeleteImageList();
}

BOOL CImageList::Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow) {
  return Attach(ImageList_Create(cx, cy, nFlags, nInitial, nGrow));
}

BOOL CImageList::Attach(HIMAGELIST hImageList) {
  // Ownership passes to this object, which must be empty, or the handle it held would leak. A NULL
  // handle leaves it empty and answers FALSE, which is how Create reports a failure.
  assert(m_hImageList == NULL);
  if (hImageList == NULL)
    return FALSE;
  m_hImageList = hImageList;
  return TRUE;
}

HIMAGELIST CImageList::Detach() {
  // The caller becomes the owner, and the destructor then finds nothing to destroy.
  HIMAGELIST hImageList = m_hImageList;
  m_hImageList = NULL;
  return hImageList;
}

BOOL CImageList::DeleteImageList() {
  if (m_hImageList == NULL)
    return FALSE;
  // Detaching first empties the object whatever ImageList_Destroy answers, so a second call, or
  // the destructor after an explicit one, cannot destroy the handle twice.
  return ImageList_Destroy(Detach());
}
