/*
 * An owner-drawn button that holds one colour and lets the user change it in a popup. A click,
 * Down or F4 opens the popup, whose messages come back to this control; the handlers update the
 * colour and pass the news to the parent. m_bPopupActive is set from the opening until one of the
 * two end messages, which bars a second popup and keeps the face pressed. Painting runs from
 * DrawItem to a themed or classic face, which returns the rectangle left for the swatch and text.
 */
#include "panel/dialogs/colourpickerxp.h"

#include <vsstyle.h>

#include <algorithm>

namespace {

const char kDefaultText[] = "Automatic";
const char kCustomText[] = "More Colors...";
const char kRGBText[] = "RGB";
const int kArrowAreaWidth = 12;

int ButtonState(bool bDisabled, bool bPressed, bool bHot) {
  // The order of the tests is the priority: disabled beats pressed, and pressed beats hot, so an
  // open popup shows as pressed even under the mouse.
  if (bDisabled)
    return PBS_DISABLED;
  if (bPressed)
    return PBS_PRESSED;
  return bHot ? PBS_HOT : PBS_NORMAL;
}

int ComboButtonState(bool bDisabled, bool bPressed, bool bHot) {
  if (bDisabled)
    return CBXS_DISABLED;
  if (bPressed)
    return CBXS_PRESSED;
  return bHot ? CBXS_HOT : CBXS_NORMAL;
}

}  // namespace

// BN_CLICKED is reflected from the parent, so the control opens its popup without any code in the
// dialog.
BEGIN_MESSAGE_MAP(CColourPickerXP, CButton)
  ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
  ON_WM_KEYDOWN()
  ON_WM_GETDLGCODE()
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSELEAVE()
  ON_WM_DESTROY()
  ON_MESSAGE(WM_COLOURPICK_CHANGE, OnSelChange)
  ON_MESSAGE(WM_COLOURPICK_ENDOK, OnSelEndOK)
  ON_MESSAGE(WM_COLOURPICK_ENDCANCEL, OnSelEndCancel)
END_MESSAGE_MAP()

CColourPickerXP::CColourPickerXP()
    : m_crDefaultColour(::GetSysColor(COLOR_APPWORKSPACE)),
      m_strDefaultText(kDefaultText),
      m_strCustomText(kCustomText),
      m_strRGBText(kRGBText) {}

COLORREF CColourPickerXP::GetColour(bool bResolve) const {
  // COLOUR_AUTOMATIC is a marker, not a colour to paint with. Callers that draw must pass true;
  // with false they can get the marker itself.
  return bResolve && m_crColour == COLOUR_AUTOMATIC ? m_crDefaultColour : m_crColour;
}

void CColourPickerXP::SetColour(COLORREF crColour) {
  m_crColour = crColour;
  // Colours may be set before the control is attached to a window; there is nothing to repaint
  // then.
  if (m_hWnd != NULL)
    Invalidate();
}

void CColourPickerXP::SetDefaultColour(COLORREF crColour) {
  m_crDefaultColour = crColour;
  if (m_hWnd != NULL)
    Invalidate();
}

void CColourPickerXP::SetComboStyle(BOOL bComboStyle) {
  m_bComboStyle = bComboStyle;
  // Without a window the height cannot be measured yet; PreSubclassWindow does it later for a
  // style set early.
  if (m_hWnd != NULL) {
    FitComboHeight();
    Invalidate();
  }
}

void CColourPickerXP::SetShowText(BOOL bShowText) {
  m_bShowText = bShowText;
  if (m_hWnd != NULL)
    Invalidate();
}

void CColourPickerXP::SetRGBText(LPCSTR lpszRGBText) {
  m_strRGBText = lpszRGBText;
  // GetColourText reads characters 0 to 2 as the channel labels, so a shorter text is padded with
  // spaces.
  while (m_strRGBText.GetLength() < 3)
    m_strRGBText += ' ';
  if (m_hWnd != NULL)
    Invalidate();
}

CString CColourPickerXP::GetColourText() const {
  if (m_crColour == COLOUR_AUTOMATIC)
    return m_strDefaultText;
  CString strRGB;
  // With the labels "RGB", the colour RGB(255, 128, 0) reads "R:255 G:128 B:0". Each label is a
  // single char, wrapped in a CString because %s needs a terminated string.
  strRGB.Format("%s:%d %s:%d %s:%d", CString(m_strRGBText[0]).GetString(), GetRValue(m_crColour),
                CString(m_strRGBText[1]).GetString(), GetGValue(m_crColour), CString(m_strRGBText[2]).GetString(),
                GetBValue(m_crColour));
  const int nCell = CColourPopupXP::FindColour(m_crColour);
  if (nCell == CColourPopupXP::kNoBox)
    return strRGB;
  const char* szName = CColourPopupXP::GetTableEntry(nCell).szName;
  // The show-text setting matters only for colours in the popup's table: it adds the numbers after
  // the name. Other colours give the numbers either way.
  if (!m_bShowText)
    return CString(szName);
  CString strText;
  strText.Format("%s (%s)", szName, strRGB.GetString());
  return strText;
}

void CColourPickerXP::PreSubclassWindow() {
  // The button type is a value within the mask, not a set of separate flags, so the old type is
  // cleared as a whole before owner-draw is set.
  ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
  if (!::SystemParametersInfoA(SPI_GETFLATMENU, 0, &m_bFlatMenus, 0))
    m_bFlatMenus = FALSE;
  // The theme handles belong to this window and stay open until OnDestroy closes them.
  m_themeButton.Open(m_hWnd, L"BUTTON");
  m_themeEdit.Open(m_hWnd, L"EDIT");
  m_themeCombo.Open(m_hWnd, L"COMBOBOX");
  if (m_bComboStyle)
    FitComboHeight();
}

void CColourPickerXP::FitComboHeight() {
  CClientDC dc(this);
  CFont* pFont = GetFont();
  // A new DC starts with the system font; the control's own must be selected for the metrics to
  // fit the text that is drawn.
  CFont* pOldFont = pFont != NULL ? dc.SelectObject(pFont) : NULL;
  TEXTMETRICA tm;
  dc.GetTextMetrics(&tm);
  if (pOldFont != NULL)
    dc.SelectObject(pOldFont);
  CRect rc;
  GetWindowRect(rc);
  // Only the height changes: a font 13 pixels high gives a control of 21.
  SetWindowPos(NULL, 0, 0, rc.Width(), tm.tmHeight + 8, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CColourPickerXP::OnDestroy() {
  m_themeButton.Close();
  m_themeEdit.Close();
  m_themeCombo.Close();
  Default();
}

// ---- the popup ----

void CColourPickerXP::OnClicked() {
  OpenPopup();
}

void CColourPickerXP::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  // Down and F4 open the popup as in a combo box. Up is swallowed, and the other keys go on to the
  // button.
  if (nChar == VK_DOWN || nChar == VK_F4)
    OpenPopup();
  else if (nChar != VK_UP)
    Default();
}

UINT CColourPickerXP::OnGetDlgCode() {
  // Without DLGC_WANTARROWS the dialog would use the arrow keys to move the focus and OnKeyDown
  // would not see Down. The default answer is kept and only added to.
  return static_cast<UINT>(Default()) | DLGC_WANTARROWS;
}

void CColourPickerXP::OpenPopup() {
  if (m_bPopupActive)
    return;
  // Set before the popup opens, so a second request meanwhile returns at the check above.
  m_bPopupActive = TRUE;
  // Kept for OnSelEndOK, since tracking can change m_crColour while the popup is open.
  m_crBeforePopup = m_crColour;
  Invalidate();
  CRect rcButton;
  GetWindowRect(rcButton);
  if (CColourPopupXP::Open(rcButton, m_crColour, this, m_strDefaultText, m_strCustomText, m_strRegSection) == NULL) {
    // If the flag stayed set after a failed open, the button could never open its popup again.
    m_bPopupActive = FALSE;
    return;
  }
  NotifyParent(WM_COLOURPICK_DROPDOWN, m_crColour);
}

void CColourPickerXP::NotifyParent(UINT nMessage, COLORREF crColour) {
  HWND hWndParent = ::GetParent(m_hWnd);
  // The parent gets the colour in wParam and the control's ID in lParam, and has handled the
  // message before this call returns.
  if (hWndParent != NULL)
    ::SendMessageA(hWndParent, nMessage, crColour, GetDlgCtrlID());
}

LRESULT CColourPickerXP::OnSelChange(WPARAM wParam, LPARAM lParam) {
  const COLORREF crColour = static_cast<COLORREF>(wParam);
  // With tracking off the parent still hears of each colour, but the control keeps its own until
  // the popup ends with OK.
  if (m_bTrackSelection)
    SetColour(crColour);
  NotifyParent(WM_COLOURPICK_CHANGE, crColour);
  return 0;
}

LRESULT CColourPickerXP::OnSelEndOK(WPARAM wParam, LPARAM lParam) {
  const COLORREF crColour = static_cast<COLORREF>(wParam);
  // The flag falls before the parent is told, so a handler there already finds the popup closed.
  m_bPopupActive = FALSE;
  SetColour(crColour);
  NotifyParent(WM_COLOURPICK_CLOSEUP, crColour);
  NotifyParent(WM_COLOURPICK_ENDOK, crColour);
  // Compared with the colour from before the opening, not the current one, which SetColour has
  // just made equal to crColour.
  if (crColour != m_crBeforePopup)
    NotifyParent(WM_COLOURPICK_CHANGE, crColour);
  return 0;
}

LRESULT CColourPickerXP::OnSelEndCancel(WPARAM wParam, LPARAM lParam) {
  const COLORREF crColour = static_cast<COLORREF>(wParam);
  m_bPopupActive = FALSE;
  // The colour sent with the cancel is taken as it is, without a look at m_crBeforePopup, so
  // undoing a tracked colour depends on what the sender passes. No change message follows.
  SetColour(crColour);
  NotifyParent(WM_COLOURPICK_CLOSEUP, crColour);
  NotifyParent(WM_COLOURPICK_ENDCANCEL, crColour);
  return 0;
}

// ---- hover ----

void CColourPickerXP::OnMouseMove(UINT nFlags, CPoint point) {
  // Tracking is requested once for each entry; OnMouseLeave clears the flag, so the next move asks
  // for it again.
  if (!m_bMouseOver) {
    m_bMouseOver = TRUE;
    TRACKMOUSEEVENT tme = {sizeof(tme), TME_LEAVE, m_hWnd, 0};
    ::TrackMouseEvent(&tme);
    Invalidate();
  }
  Default();
}

void CColourPickerXP::OnMouseLeave() {
  m_bMouseOver = FALSE;
  Invalidate();
  Default();
}

// ---- drawing ----

void CColourPickerXP::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
  CDC* pDC = CDC::FromHandle(lpDrawItemStruct->hDC);
  const CRect rcItem(lpDrawItemStruct->rcItem);
  const UINT nState = lpDrawItemStruct->itemState;
  const bool bDisabled = (nState & ODS_DISABLED) != 0;
  // The drawing below changes the font, text colour and background mode without putting them back;
  // RestoreDC undoes it all at the end.
  const int nSaved = pDC->SaveDC();
  CRect rcContent = DrawFace(pDC, rcItem, nState);
  if ((nState & ODS_FOCUS) != 0 && (nState & ODS_NOFOCUSRECT) == 0)
    pDC->DrawFocusRect(rcContent);
  rcContent.DeflateRect(1, 1);
  if (m_bComboStyle)
    DrawComboContent(pDC, rcContent, bDisabled);
  else
    DrawArrowAndSwatch(pDC, rcContent, bDisabled);
  pDC->RestoreDC(nSaved);
}

CRect CColourPickerXP::DrawFace(CDC* pDC, const CRect& rcItem, UINT nState) {
  const bool bDisabled = (nState & ODS_DISABLED) != 0;
  // An open popup counts as both pressed and hot, wherever the mouse is.
  const bool bPressed = (nState & ODS_SELECTED) != 0 || m_bPopupActive;
  const bool bHot = m_bMouseOver || m_bPopupActive;
  if (m_themeButton.Get() != NULL && CThemeApi::Get().IsAppThemed())
    return DrawThemedFace(pDC, rcItem, bDisabled, bPressed, bHot);

  CRect rc = rcItem;
  if (!m_bComboStyle) {
    pDC->DrawFrameControl(rc, DFC_BUTTON,
                          DFCS_BUTTONPUSH | (bPressed ? DFCS_PUSHED : 0) | (bDisabled ? DFCS_INACTIVE : 0));
    rc.DeflateRect(3, 3);
    // The content moves with the pushed face, so that it seems to sink with the button.
    if (bPressed)
      rc.OffsetRect(1, 1);
    return rc;
  }
  // BF_ADJUST shrinks rc to the inside of the edge, so the fill and the arrow below do not paint
  // over it.
  pDC->DrawEdge(rc, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  pDC->FillSolidRect(rc, ::GetSysColor(bDisabled ? COLOR_BTNFACE : COLOR_WINDOW));
  CRect rcArrow(rc.right - ::GetSystemMetrics(SM_CXVSCROLL), rc.top, rc.right, rc.bottom);
  pDC->DrawFrameControl(rcArrow, DFC_SCROLL,
                        DFCS_SCROLLCOMBOBOX | (bPressed ? DFCS_PUSHED : 0) | (bDisabled ? DFCS_INACTIVE : 0));
  // The content ends where the arrow button begins.
  rc.right = rcArrow.left;
  return rc;
}

CRect CColourPickerXP::DrawThemedFace(CDC* pDC, const CRect& rcItem, bool bDisabled, bool bPressed, bool bHot) {
  const CThemeApi& api = CThemeApi::Get();
  CRect rcContent = rcItem;
  if (!m_bComboStyle) {
    const int nState = ButtonState(bDisabled, bPressed, bHot);
    api.DrawThemeBackground(m_themeButton.Get(), *pDC, BP_PUSHBUTTON, nState, &rcItem, NULL);
    api.GetThemeBackgroundContentRect(m_themeButton.Get(), *pDC, BP_PUSHBUTTON, nState, &rcItem, &rcContent);
    return rcContent;
  }
  // The combo look is put together from two theme classes: the edit field's frame and the combo
  // box's arrow button. Only the arrow shows the pressed state.
  const int nEditState = bDisabled ? ETS_DISABLED : (bHot ? ETS_HOT : ETS_NORMAL);
  api.DrawThemeBackground(m_themeEdit.Get(), *pDC, EP_EDITTEXT, nEditState, &rcItem, NULL);
  api.GetThemeBackgroundContentRect(m_themeEdit.Get(), *pDC, EP_EDITTEXT, nEditState, &rcItem, &rcContent);
  CRect rcArrow(rcContent.right - ::GetSystemMetrics(SM_CXVSCROLL), rcContent.top, rcContent.right,
                rcContent.bottom);
  api.DrawThemeBackground(m_themeCombo.Get(), *pDC, CP_DROPDOWNBUTTON, ComboButtonState(bDisabled, bPressed, bHot),
                          &rcArrow, NULL);
  rcContent.right = rcArrow.left;
  return rcContent;
}

// The drop-down arrow and an etched separator at the right, the swatch filling the rest.
void CColourPickerXP::DrawArrowAndSwatch(CDC* pDC, CRect rc, bool bDisabled) {
  const CRect rcArrow(rc.right - kArrowAreaWidth, rc.top, rc.right, rc.bottom);
  const CPoint ptCentre = rcArrow.CenterPoint();
  // Around a centre of (50, 10) the corners are (47, 8), (54, 8) and (50, 12), a triangle that
  // points down.
  const POINT arrow[3] = {{ptCentre.x - 3, ptCentre.y - 2}, {ptCentre.x + 4, ptCentre.y - 2}, {ptCentre.x, ptCentre.y + 2}};
  const COLORREF crArrow = bDisabled ? ::GetSysColor(COLOR_GRAYTEXT) : RGB(0, 0, 0);
  CBrush arrowBrush(crArrow);
  CPen arrowPen(PS_SOLID, 1, crArrow);
  CBrush* pOldBrush = pDC->SelectObject(&arrowBrush);
  CPen* pOldPen = pDC->SelectObject(&arrowPen);
  pDC->Polygon(arrow, 3);
  // The pen and brush must be out of the DC before their objects are destroyed at the end of the
  // method.
  pDC->SelectObject(pOldPen);
  pDC->SelectObject(pOldBrush);

  CRect rcSeparator(rcArrow.left - 2, rc.top + 1, rcArrow.left, rc.bottom - 1);
  pDC->DrawEdge(rcSeparator, EDGE_ETCHED, BF_LEFT);

  // For rc from x 0 to 60 the arrow area starts at 48, the separator at 46, and the swatch runs
  // from 1 to 44.
  CRect rcSwatch(rc.left + 1, rc.top + 1, rcSeparator.left - 2, rc.bottom - 1);
  if (rcSwatch.IsRectEmpty())
    return;
  // A disabled control shows only the grey frame, without its colour.
  if (!bDisabled)
    pDC->FillSolidRect(rcSwatch, GetColour(true));
  CBrush frame(::GetSysColor(bDisabled ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
  pDC->FrameRect(rcSwatch, &frame);
}

// A square swatch at the left and the colour's text after it.
void CColourPickerXP::DrawComboContent(CDC* pDC, CRect rc, bool bDisabled) {
  // The square leaves a pixel free above and below: a height of 16 gives a side of 14. Very low
  // rectangles are held at 0.
  const int nSide = std::max<int>(rc.Height() - 2, 0);
  CRect rcSwatch(rc.left + 1, rc.top + (rc.Height() - nSide) / 2, rc.left + 1 + nSide, 0);
  rcSwatch.bottom = rcSwatch.top + nSide;
  if (!bDisabled)
    pDC->FillSolidRect(rcSwatch, GetColour(true));
  CBrush frame(::GetSysColor(bDisabled ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
  pDC->FrameRect(rcSwatch, &frame);

  CRect rcText(rcSwatch.right + 4, rc.top, rc.right, rc.bottom);
  CFont* pFont = GetFont();
  if (pFont != NULL)
    pDC->SelectObject(pFont);
  pDC->SetBkMode(TRANSPARENT);
  pDC->SetTextColor(::GetSysColor(bDisabled ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
  // DT_NOPREFIX keeps an ampersand in the text from being drawn as an underline, and text that is
  // too long ends in an ellipsis.
  pDC->DrawText(GetColourText(), rcText, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}
