/*
 * A button that is its own path field: a mouse press runs a dialog, and the chosen path is stored
 * only as the window text. DrawItem reads that text back when it paints, and the folder browser
 * takes it as its starting point. The hover flag, set by mouse moves and cleared on leaving,
 * selects the frame and text colours.
 */
#include "panel/dialogs/browsebutton.h"

#include "classlib/commondlg.h"
#include "panel/drawing/memdc.h"
#include "resources/resource.h"

namespace {

const char kFilter[] = "wave file(*.wav)|*wav|mp3 file(*.mp3)|*.mp3||";
const char kDefaultFile[] = "*.wav;*.mp3";
const COLORREF kFrameColor = RGB(226, 240, 240);
const COLORREF kHoverFrameColor = RGB(194, 208, 208);
const COLORREF kTextColor = RGB(144, 144, 144);
const COLORREF kHoverTextColor = RGB(122, 160, 255);

// Selects the start folder once the browser is up.
int CALLBACK SelectStartFolder(HWND hWnd, UINT uMsg, LPARAM lParam, LPARAM lpData) {
  // The selection can only be set once the browser has initialised; TRUE says that lpData is a
  // path string, not an item list.
  if (uMsg == BFFM_INITIALIZED)
    ::SendMessageA(hWnd, BFFM_SETSELECTIONA, TRUE, lpData);
  return 0;
}

}  // namespace

BEGIN_MESSAGE_MAP(CBrowseButton, CButton)
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSELEAVE()
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

bool CBrowseButton::Browse() { return m_nMode == kFileMode ? BrowseFile() : BrowseFolder(); }

bool CBrowseButton::BrowseFolder() {
  CString strTitle;
  strTitle.LoadString(IDS_BROWSE_FOLDER_TITLE);
  CString strStart;
  GetWindowText(strStart);
  BROWSEINFOA info = {};
  info.hwndOwner = m_hWnd;
  info.lpszTitle = strTitle;
  info.ulFlags = m_nFolderFlags;
  info.lpfn = SelectStartFolder;
  // The callback gets this pointer as lpData, so strStart must live until SHBrowseForFolderA
  // returns.
  info.lParam = reinterpret_cast<LPARAM>(strStart.GetString());
  PIDLIST_ABSOLUTE pidl = ::SHBrowseForFolderA(&info);
  if (pidl == NULL)
    return false;
  char szFolder[MAX_PATH];
  // The result is kept so that the item list is freed on both outcomes; the conversion fails for a
  // folder that has no file system path.
  const BOOL bPath = ::SHGetPathFromIDListA(pidl, szFolder);
  ::CoTaskMemFree(pidl);
  if (!bPath)
    return false;
  SetWindowText(szFolder);
  Invalidate();
  ::PostMessageA(::GetParent(m_hWnd), WM_COMMAND, 0, 0);
  return true;
}

bool CBrowseButton::BrowseFile() {
  CFileDialog dlg(TRUE, kDefaultFile, kDefaultFile, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter, this);
  if (dlg.DoModal() != IDOK)
    return false;
  SetWindowText(dlg.GetPathName());
  Invalidate();
  return true;
}

// The press opens the dialog and goes no further: the button never shows itself pushed.
void CBrowseButton::OnLButtonDown(UINT nFlags, CPoint point) {
  // Default() is not called, so the button class never sees the press and sends no BN_CLICKED for
  // it.
  Browse();
}

void CBrowseButton::OnMouseMove(UINT nFlags, CPoint point) {
  // Leave tracking ends once WM_MOUSELEAVE has been sent, so it is requested again with each move.
  TRACKMOUSEEVENT tme = {sizeof(tme), TME_LEAVE, m_hWnd, 0};
  ::TrackMouseEvent(&tme);
  if (!m_bHover) {
    m_bHover = TRUE;
    RedrawWindow();
  }
  Default();
}

void CBrowseButton::OnMouseLeave() {
  m_bHover = FALSE;
  RedrawWindow();
  Default();
}

// A white rounded field with a thin frame open at its corners, and the path in grey (blue while
// the mouse is over it), shortened in the middle when it is too long.
void CBrowseButton::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
  CDC* pDC = CDC::FromHandle(lpDrawItemStruct->hDC);
  const CRect rcItem(lpDrawItemStruct->rcItem);
  const int w = rcItem.Width(), h = rcItem.Height();
  CMemDC memDC;
  if (!memDC.Create(pDC, w, h))
    return;
  // The region leaves out its right and bottom edges, hence the extra 1 on each side.
  CRgn clip;
  if (clip.CreateRoundRectRgn(0, 0, w + 1, h + 1, 5, 5))
    memDC.SelectClipRgn(&clip);
  memDC.FillSolidRect(0, 0, w, h, RGB(255, 255, 255));

  const COLORREF crFrame = m_bHover ? kHoverFrameColor : kFrameColor;
  // The frame stops short of the right edge: with w 100 the top line covers x 2 to 89, the corner
  // dot is at 90 and the right line at 91.
  memDC.FillSolidRect(2, 0, w - 12, 1, crFrame);
  memDC.FillSolidRect(2, h - 2, w - 12, 1, crFrame);
  memDC.FillSolidRect(0, 2, 1, h - 5, crFrame);
  memDC.FillSolidRect(w - 9, 2, 1, h - 5, crFrame);
  for (const POINT& pt : {POINT{1, 1}, POINT{w - 10, 1}, POINT{1, h - 3}, POINT{w - 10, h - 3}})
    memDC.SetPixelV(pt.x, pt.y, crFrame);

  CString strText;
  GetWindowText(strText);
  CRect rcText(0, 0, w, h);
  rcText.DeflateRect(4, 4);
  memDC.SetBkMode(TRANSPARENT);
  memDC.SetTextColor(m_bHover ? kHoverTextColor : kTextColor);
  CFont* pFont = GetFont();
  if (pFont != NULL)
    memDC.SelectObject(pFont);
  memDC.DrawText(strText, rcText, DT_SINGLELINE | DT_VCENTER | DT_PATH_ELLIPSIS);
  memDC.SelectClipRgn(NULL);
  // Everything above is drawn with its origin at 0,0; the item's own position matters only here,
  // and the single copy avoids flicker.
  pDC->BitBlt(rcItem.left, rcItem.top, w, h, &memDC, 0, 0, SRCCOPY);
}
