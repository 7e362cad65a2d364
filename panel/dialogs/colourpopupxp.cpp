/*
 * Runs the colour grid popup from opening to self-deletion. Opening reads the system look, builds
 * a palette and lays out the boxes, which fixes the window size before the window is made, and
 * then takes the mouse capture. Mouse and arrow keys both end in ChangeSelection, which redraws
 * two boxes and reports the colour to the picker; a click, Enter, Space, Escape or loss of
 * activation ends in EndSelection, which reports the outcome and destroys the window. Box numbers
 * are the shared currency: cells count from 0 and the text boxes are negative, so layout, hit
 * testing, drawing and colour look-up must agree on them.
 */
#include "panel/dialogs/colourpopupxp.h"

#include <versionhelpers.h>

#include <algorithm>
#include <vector>

#include "classlib/app.h"
#include "classlib/commondlg.h"
#include "panel/dialogs/memdcex.h"

namespace {

// Values are COLORREFs, blue in the high byte and red in the low one, so 0x0000FF is red. The
// position in the table is the cell number, so reordering entries moves them in the grid.
const ColourTableEntry kColours[] = {
    {0x000000, "Black"},          {0x002AA5, "Brown"},          {0x404000, "Dark Olive Green"},
    {0x005500, "Dark Green"},     {0x5E0000, "Dark Teal"},      {0x8B0000, "Dark blue"},
    {0x82004B, "Indigo"},         {0x282828, "Dark grey"},      {0x00008B, "Dark red"},
    {0x2068FF, "Orange"},         {0x008B8B, "Dark yellow"},    {0x009300, "Green"},
    {0x8E8E38, "Teal"},           {0xFF0000, "Blue"},           {0xC07B7B, "Blue-grey"},
    {0x666666, "Grey - 40"},      {0x0000FF, "Red"},            {0x5BADFF, "Light orange"},
    {0x32CD32, "Lime"},           {0x71B33C, "Sea green"},      {0xD4FF7F, "Aqua"},
    {0xC09E7D, "Light blue"},     {0x800080, "Violet"},         {0x808080, "Grey - 50"},
    {0xCBC0FF, "Pink"},           {0x00D7FF, "Gold"},           {0x00FFFF, "Yellow"},
    {0x00FF00, "Bright green"},   {0xD0E040, "Turquoise"},      {0xFFFFC0, "Skyblue"},
    {0x480048, "Plum"},           {0xC0C0C0, "Light grey"},     {0xE1E4FF, "Rose"},
    {0x8CB4D2, "Tan"},            {0xE0FFFF, "Light yellow"},   {0x98FB98, "Pale green "},
    {0xEEEEAF, "Pale turquoise"}, {0x8B8368, "Pale blue"},      {0xFAE6E6, "Lavender"},
    {0xFFFFFF, "White"},
};

// The system colour dialog works on an array of exactly 16 custom colours.
const int kCustomColourCount = 16;
const char kCustomColourEntry[] = "CUSTOM_COLOR_%d";

}  // namespace

BEGIN_MESSAGE_MAP(CColourPopupXP, CWnd)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_WM_KEYDOWN()
  ON_WM_ACTIVATEAPP()
END_MESSAGE_MAP()

int CColourPopupXP::GetTableCount() {
  return std::min(static_cast<int>(sizeof(kColours) / sizeof(kColours[0])), kMaxColours);
}

// The index is not checked: it must lie between 0 and GetTableCount() - 1.
const ColourTableEntry& CColourPopupXP::GetTableEntry(int nIndex) {
  return kColours[nIndex];
}

// Only an exact match counts. COLOUR_AUTOMATIC has its top byte set, which no table entry has, so
// it gives kNoBox.
int CColourPopupXP::FindColour(COLORREF crColour) {
  for (int i = 0; i < GetTableCount(); ++i) {
    if (kColours[i].crColour == crColour)
      return i;
  }
  return kNoBox;
}

COLORREF CColourPopupXP::HotColour(COLORREF crMenu, COLORREF crHighlight) {
  // The weights add up to 255, so the sum shifted by 8 always fits a byte. Menu 240 and highlight
  // 51 give (49680 + 2448) >> 8 = 203.
  auto mix = [](int menu, int highlight) { return static_cast<BYTE>((menu * 207 + highlight * 48) >> 8); };
  return RGB(mix(GetRValue(crMenu), GetRValue(crHighlight)), mix(GetGValue(crMenu), GetGValue(crHighlight)),
             mix(GetBValue(crMenu), GetBValue(crHighlight)));
}

CRect CColourPopupXP::FitToScreen(const CRect& rcWindow, const CRect& rcButton, const CRect& rcScreen) {
  CRect rc = rcWindow;
  // The left edge is tested after the right one, so a window wider than the screen keeps its left
  // side visible.
  if (rc.right > rcScreen.right)
    rc.OffsetRect(rcScreen.right - rc.right, 0);
  if (rc.left < rcScreen.left)
    rc.OffsetRect(rcScreen.left - rc.left, 0);
  // Moves the window's bottom to the button's top: with a button from 580 to 600, a window from
  // 600 to 700 and a screen ending at 650, the shift is -120 and the window spans 480 to 580.
  if (rc.bottom > rcScreen.bottom)
    rc.OffsetRect(0, rcButton.top - rc.bottom);
  return rc;
}

CColourPopupXP* CColourPopupXP::Open(const CRect& rcButton, COLORREF crColour, CWnd* pPicker,
                                     LPCSTR lpszDefaultText, LPCSTR lpszCustomText, LPCSTR lpszRegSection) {
  // The object must come from the heap, because PostNcDestroy deletes it.
  CColourPopupXP* pPopup = new CColourPopupXP(crColour, pPicker, lpszDefaultText, lpszCustomText, lpszRegSection);
  // A window that was made, even one that failed later, has deleted its object as it went.
  return pPopup->CreatePopup(rcButton) ? pPopup : NULL;
}

CColourPopupXP::CColourPopupXP(COLORREF crColour, CWnd* pPicker, LPCSTR lpszDefaultText, LPCSTR lpszCustomText,
                               LPCSTR lpszRegSection)
    : m_nNumColours(GetTableCount()),
      m_nNumRows((GetTableCount() + kColumns - 1) / kColumns),
      m_nMargin(::GetSystemMetrics(SM_CXEDGE)),
      m_crInitialColour(crColour),
      m_crColour(crColour),
      m_strDefaultText(lpszDefaultText),
      m_strCustomText(lpszCustomText),
      m_strRegSection(lpszRegSection),
      m_hWndPicker(pPicker->GetSafeHwnd()) {
  // DrawBox insets a swatch by the margin plus 1 on each side, so this minimum leaves at least 5
  // pixels of colour. With a margin of 2 the minimum is 11 and the usual 18 stands; a margin of 6
  // raises the box to 19.
  m_nBoxSize = std::max(m_nBoxSize, 2 * m_nMargin + 7);
}

BOOL CColourPopupXP::CreatePopup(const CRect& rcButton) {
  // The order matters: the layout measures text with the font loaded here, and the window below is
  // created in the size the layout finds.
  LoadSystemLook();
  CreatePalette();
  ComputeLayout();

  UINT nClassStyle = CS_VREDRAW | CS_HREDRAW | CS_CLASSDC | CS_SAVEBITS;
  BOOL bDropShadow = FALSE;
  if (m_bFlatMenus && ::SystemParametersInfoA(SPI_GETDROPSHADOW, 0, &bDropShadow, 0) && bDropShadow)
    nClassStyle |= CS_DROPSHADOW;
  LPCSTR lpszClass = AfxRegisterWndClass(nClassStyle, ::LoadCursorA(NULL, IDC_ARROW),
                                         reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_MENU + 1)));
  // There is no window yet whose destruction would delete the object, so it is deleted by hand.
  if (lpszClass == NULL) {
    delete this;
    return FALSE;
  }

  // The monitor nearest the button sets the limits, so the popup stays on the button's screen when
  // there are several.
  MONITORINFO mi = {sizeof(mi)};
  ::GetMonitorInfoA(::MonitorFromRect(&rcButton, MONITOR_DEFAULTTONEAREST), &mi);
  CRect rcWindow(CPoint(rcButton.left, rcButton.bottom), m_rcWindow.Size());
  rcWindow = FitToScreen(rcWindow, rcButton, CRect(mi.rcMonitor));

  const HWND hWndPicker = m_hWndPicker;
  // On failure no member may be touched any more, as the object may already be deleted.
  if (!CreateEx(0, lpszClass, "", WS_POPUP | WS_VISIBLE, rcWindow.left, rcWindow.top, rcWindow.Width(),
                rcWindow.Height(), hWndPicker, NULL))
    return FALSE;
  // The popup takes the activation; the dialog it drops from keeps looking active.
  ::SendMessageA(::GetAncestor(hWndPicker, GA_ROOT), WM_NCACTIVATE, TRUE, 0);

  CreateToolTips();
  // Both marks are set directly and not through ChangeSelection, so opening the popup sends the
  // picker no change message.
  m_nChosenColourSel = InitialBox();
  m_nCurrentSel = m_nChosenColourSel;
  ::GetCursorPos(&m_ptLastMouse);
  // Kept in client coordinates, like the points OnMouseMove compares it with.
  ScreenToClient(&m_ptLastMouse);
  // With the capture, a button released outside the popup still arrives here, where OnLButtonUp
  // treats it as a cancel.
  SetCapture();
  return TRUE;
}

void CColourPopupXP::LoadSystemLook() {
  if (!::SystemParametersInfoA(SPI_GETFLATMENU, 0, &m_bFlatMenus, 0))
    m_bFlatMenus = FALSE;
  m_crMenu = ::GetSysColor(COLOR_MENU);
  m_crHighlight = ::GetSysColor(IsWindowsXPOrGreater() ? COLOR_MENUHILIGHT : COLOR_HIGHLIGHT);
  m_crHighlightText = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
  m_crMenuText = ::GetSysColor(COLOR_MENUTEXT);
  m_crHot = HotColour(m_crMenu, m_crHighlight);

  NONCLIENTMETRICSA ncm = {};
  ncm.cbSize = sizeof(ncm);
  // If the metrics can't be read, the stock GUI font's description fills the same field, so the
  // font is created either way.
  if (!::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0))
    ::GetObjectA(::GetStockObject(DEFAULT_GUI_FONT), sizeof(ncm.lfMenuFont), &ncm.lfMenuFont);
  m_font.CreateFontIndirect(&ncm.lfMenuFont);
}

void CColourPopupXP::CreatePalette() {
  // LOGPALETTE already contains one entry, so the buffer has room for one more than is used.
  std::vector<BYTE> buffer(sizeof(LOGPALETTE) + m_nNumColours * sizeof(PALETTEENTRY));
  LOGPALETTE* pLogPalette = reinterpret_cast<LOGPALETTE*>(buffer.data());
  pLogPalette->palVersion = 0x300;
  pLogPalette->palNumEntries = static_cast<WORD>(m_nNumColours);
  for (int i = 0; i < m_nNumColours; ++i) {
    PALETTEENTRY& entry = pLogPalette->palPalEntry[i];
    entry.peRed = GetRValue(kColours[i].crColour);
    entry.peGreen = GetGValue(kColours[i].crColour);
    entry.peBlue = GetBValue(kColours[i].crColour);
    entry.peFlags = 0;
  }
  m_palette.CreatePalette(pLogPalette);
}

// From the top: the default box, the grid, the custom box, each text box as wide as the widest
// text (at least the grid) and the grid centred.
void CColourPopupXP::ComputeLayout() {
  // The popup's window does not exist yet, so the text is measured on a screen DC.
  CClientDC dc(NULL);
  CFont* pOldFont = dc.SelectObject(&m_font);
  CSize textSize(0, 0);
  for (const CString* pText : {&m_strDefaultText, &m_strCustomText}) {
    if (pText->IsEmpty())
      continue;
    const CSize size = dc.GetTextExtent(*pText);
    textSize.cx = std::max(textSize.cx, size.cx);
    textSize.cy = std::max(textSize.cy, size.cy);
  }
  dc.SelectObject(pOldFont);

  // With a margin of 2, boxes of 18 and text 60 by 13, the grid is 148 wide, which beats the
  // text's 68; the text boxes are 23 high and the window 152 wide.
  const int nGridWidth = kColumns * m_nBoxSize + 2 * m_nMargin;
  const int nBoxWidth = std::max<int>(nGridWidth, textSize.cx + 4 * m_nMargin);
  const int nTextBoxHeight = textSize.cy + 4 * m_nMargin + 2;
  const int nWindowWidth = nBoxWidth + 2 * m_nMargin;
  int y = m_nMargin;
  // A box without text keeps an empty rectangle, which no point can hit and which DrawBox skips.
  m_rcDefaultText.SetRectEmpty();
  m_rcCustomText.SetRectEmpty();
  if (!m_strDefaultText.IsEmpty()) {
    m_rcDefaultText.SetRect(m_nMargin, y, m_nMargin + nBoxWidth, y + nTextBoxHeight);
    y = m_rcDefaultText.bottom;
  }
  const int nGridLeft = (nWindowWidth - nGridWidth) / 2;
  m_rcBoxes.SetRect(nGridLeft, y, nGridLeft + nGridWidth, y + m_nNumRows * m_nBoxSize + 2 * m_nMargin);
  y = m_rcBoxes.bottom;
  if (!m_strCustomText.IsEmpty()) {
    m_rcCustomText.SetRect(m_nMargin, y, m_nMargin + nBoxWidth, y + nTextBoxHeight);
    y = m_rcCustomText.bottom;
  }
  m_rcWindow.SetRect(0, 0, nWindowWidth, y + m_nMargin);
}

void CColourPopupXP::CreateToolTips() {
  // The popup works without tooltips; PreTranslateMessage checks for their window before relaying
  // to it.
  if (!m_toolTip.Create(this))
    return;
  for (int i = 0; i < m_nNumColours; ++i) {
    const CRect rc = GetBoxRect(i);
    m_toolTip.AddTool(this, kColours[i].szName, rc, i + 1);
  }
}

// A colour outside the table marks the custom box. So does automatic when there is no default
// text, and without a custom text either nothing is marked.
int CColourPopupXP::InitialBox() const {
  if (m_crInitialColour == COLOUR_AUTOMATIC && !m_strDefaultText.IsEmpty())
    return kDefaultBox;
  const int nCell = FindColour(m_crInitialColour);
  if (nCell == kNoBox && !m_strCustomText.IsEmpty())
    return kCustomBox;
  return nCell;
}

CRect CColourPopupXP::GetBoxRect(int nBox) const {
  if (nBox == kDefaultBox)
    return m_rcDefaultText;
  if (nBox == kCustomBox)
    return m_rcCustomText;
  if (nBox < 0 || nBox >= m_nNumColours)
    return CRect();
  // Cell 10 is in column 2 of row 1, so it starts 36 pixels right of and 18 below the first cell
  // when boxes are 18 wide.
  const int x = m_rcBoxes.left + m_nMargin + (nBox % kColumns) * m_nBoxSize;
  const int y = m_rcBoxes.top + m_nMargin + (nBox / kColumns) * m_nBoxSize;
  return CRect(x, y, x + m_nBoxSize, y + m_nBoxSize);
}

int CColourPopupXP::BoxFromPoint(CPoint point) const {
  if (m_rcDefaultText.PtInRect(point))
    return kDefaultBox;
  if (m_rcCustomText.PtInRect(point))
    return kCustomBox;
  CRect rcCells = m_rcBoxes;
  rcCells.DeflateRect(m_nMargin, m_nMargin);
  if (!rcCells.PtInRect(point))
    return kNoBox;
  // The reverse of GetBoxRect: the row division must happen before the multiplication. A point 40
  // right and 20 down, with boxes of 18, gives 1 * 8 + 2 = cell 10.
  const int nCell = (point.y - rcCells.top) / m_nBoxSize * kColumns + (point.x - rcCells.left) / m_nBoxSize;
  // When the last row is not full, the space after its final cell belongs to no box.
  return nCell < m_nNumColours ? nCell : kNoBox;
}

// The arrow keys walk the cells row by row; past either end of the grid they reach the default
// box above and the custom box below, and wrap from one to the other.
int CColourPopupXP::NextBox(int nBox, UINT nKey) const {
  const bool bDefault = !m_strDefaultText.IsEmpty(), bCustom = !m_strCustomText.IsEmpty();
  const int nLast = m_nNumColours - 1;
  // With neither text box present the grid wraps onto itself, from the last cell to the first and
  // back.
  const int nAfterGrid = bCustom ? kCustomBox : (bDefault ? kDefaultBox : 0);
  const int nBeforeGrid = bDefault ? kDefaultBox : (bCustom ? kCustomBox : nLast);
  if (nBox == kNoBox)
    return 0;
  switch (nKey) {
    case VK_DOWN:
      if (nBox == kDefaultBox)
        return 0;
      if (nBox == kCustomBox)
        return bDefault ? kDefaultBox : 0;
      // With 40 colours, down from cell 31 reaches 39, but from 35 it would reach 43, so it leaves
      // the grid.
      return nBox + kColumns <= nLast ? nBox + kColumns : nAfterGrid;
    case VK_UP:
      if (nBox == kDefaultBox)
        return bCustom ? kCustomBox : nLast;
      if (nBox == kCustomBox)
        return nLast;
      return nBox - kColumns >= 0 ? nBox - kColumns : nBeforeGrid;
    case VK_RIGHT:
      if (nBox == kDefaultBox)
        return 0;
      if (nBox == kCustomBox)
        return bDefault ? kDefaultBox : 0;
      return nBox < nLast ? nBox + 1 : nAfterGrid;
    case VK_LEFT:
      if (nBox == kDefaultBox)
        return bCustom ? kCustomBox : nLast;
      if (nBox == kCustomBox)
        return nLast;
      return nBox > 0 ? nBox - 1 : nBeforeGrid;
    default:
      return nBox;
  }
}

COLORREF CColourPopupXP::ColourOfBox(int nBox) const {
  if (nBox == kDefaultBox)
    return COLOUR_AUTOMATIC;
  if (nBox >= 0 && nBox < m_nNumColours)
    return kColours[nBox].crColour;
  // The custom box and kNoBox both stand for the colour the popup opened with, since no new one
  // has been chosen there.
  return m_crInitialColour;
}

void CColourPopupXP::ChangeSelection(int nBox) {
  // Mouse moves within one box stop here, so they neither redraw nor notify.
  if (nBox == m_nCurrentSel)
    return;
  const int nOld = m_nCurrentSel;
  // Must change before the drawing, because DrawBox compares against it to tell which box is
  // selected. Either box may be kNoBox, for which nothing is drawn.
  m_nCurrentSel = nBox;
  {
    CClientDC dc(this);
    DrawBox(&dc, nOld);
    DrawBox(&dc, nBox);
  }
  m_crColour = ColourOfBox(nBox);
  ::SendMessageA(m_hWndPicker, WM_COLOURPICK_CHANGE, m_crColour, 0);
}

void CColourPopupXP::EndSelection(UINT nMessage) {
  if (m_bEnded)
    return;
  // Set before anything else, since the steps below can lead back here: the colour dialog runs its
  // own message loop, and a loss of activation during it must not end the popup a second time.
  m_bEnded = true;
  ::ReleaseCapture();
  // Cancelling the colour dialog cancels the whole popup; it does not return to the grid.
  if (nMessage == WM_COLOURPICK_ENDOK && m_nCurrentSel == kCustomBox && !ChooseCustomColour())
    nMessage = WM_COLOURPICK_ENDCANCEL;
  // Selections made on the way have overwritten m_crColour, so the opening colour is put back
  // before it is reported.
  if (nMessage == WM_COLOURPICK_ENDCANCEL)
    m_crColour = m_crInitialColour;
  ::SendMessageA(m_hWndPicker, nMessage, m_crColour, 0);
  // Comes last because it deletes the object: callers must not use a member after EndSelection.
  DestroyWindow();
}

// The system's colour dialog; its custom colours live in the registry section when there is one.
bool CColourPopupXP::ChooseCustomColour() {
  CColorDialog dlg(m_crInitialColour, CC_FULLOPEN | CC_ANYCOLOR, this);
  CWinApp* pApp = AfxGetApp();
  const bool bStored = !m_strRegSection.IsEmpty() && pApp != NULL;
  CString strEntry;
  for (int i = 0; bStored && i < kCustomColourCount; ++i) {
    strEntry.Format(kCustomColourEntry, i);
    // Entries not stored yet start out white.
    dlg.m_custColors[i] = pApp->GetProfileInt(m_strRegSection, strEntry, RGB(255, 255, 255));
  }
  if (dlg.DoModal() != IDOK)
    return false;
  for (int i = 0; bStored && i < kCustomColourCount; ++i) {
    strEntry.Format(kCustomColourEntry, i);
    pApp->WriteProfileInt(m_strRegSection, strEntry, static_cast<int>(dlg.m_custColors[i]));
  }
  // Reached only after OK, so a cancelled dialog changes neither the stored colours nor
  // m_crColour.
  m_crColour = dlg.GetColor();
  return true;
}

BOOL CColourPopupXP::PreTranslateMessage(MSG* pMsg) {
  if (m_toolTip.GetSafeHwnd() != NULL)
    m_toolTip.RelayEvent(pMsg);
  // The keys are the popup's own: nothing above it (a dialog's navigation) may take them.
  if (pMsg->hwnd == m_hWnd && (pMsg->message == WM_KEYDOWN || pMsg->message == WM_SYSKEYDOWN)) {
    ::DispatchMessageA(pMsg);
    // The key may have ended the popup and deleted this object, so nothing of it is used after the
    // dispatch. TRUE keeps the message loop from dispatching the key again.
    return TRUE;
  }
  return CWnd::PreTranslateMessage(pMsg);
}

void CColourPopupXP::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  switch (nChar) {
    case VK_DOWN:
    case VK_UP:
    case VK_LEFT:
    case VK_RIGHT:
      ChangeSelection(NextBox(m_nCurrentSel, nChar));
      break;
    case VK_ESCAPE:
      EndSelection(WM_COLOURPICK_ENDCANCEL);
      break;
    case VK_RETURN:
    case VK_SPACE:
      EndSelection(WM_COLOURPICK_ENDOK);
      break;
    default:
      Default();
      break;
  }
}

// The system also reports a mouse that has not moved (when the capture is taken or a window
// appears); that must not undo a selection made with the keys.
void CColourPopupXP::OnMouseMove(UINT nFlags, CPoint point) {
  if (point == m_ptLastMouse)
    return;
  m_ptLastMouse = point;
  // Over a margin or outside the window this is kNoBox, which clears the selection and reports the
  // opening colour.
  ChangeSelection(BoxFromPoint(point));
}

void CColourPopupXP::OnLButtonUp(UINT nFlags, CPoint point) {
  CRect rcClient;
  GetClientRect(rcClient);
  if (!rcClient.PtInRect(point)) {
    EndSelection(WM_COLOURPICK_ENDCANCEL);
    return;
  }
  // The box under the release point is selected first, so the click counts even if no mouse move
  // came before it.
  ChangeSelection(BoxFromPoint(point));
  EndSelection(WM_COLOURPICK_ENDOK);
}

void CColourPopupXP::OnActivateApp(BOOL bActive, DWORD dwThreadID) {
  // Has to run first, as EndSelection may delete the object.
  Default();
  if (!bActive)
    EndSelection(WM_COLOURPICK_ENDCANCEL);
}

BOOL CColourPopupXP::OnEraseBkgnd(CDC* pDC) {
  return TRUE;  // the paint covers the whole window
}

void CColourPopupXP::OnPaint() {
  CPaintDC paintDC(this);
  // Declared after paintDC, so it is destroyed before the DC it was built on.
  CMemDCEx memDC(&paintDC);
  CDC* pDC = memDC.GetDrawingDC();
  CRect rcClient;
  GetClientRect(rcClient);
  pDC->FillSolidRect(rcClient, m_crMenu);
  DrawFrame(pDC);
  // Runs from -3 up through the cells, so the two text boxes are drawn along with the grid; kNoBox
  // lies between them and cell 0.
  for (int nBox = kDefaultBox; nBox < m_nNumColours; ++nBox) {
    if (nBox != kNoBox)
      DrawBox(pDC, nBox);
  }
}

// The layout starts every box one margin in from the window's edge, so redrawing a single box
// leaves the frame alone.
void CColourPopupXP::DrawFrame(CDC* pDC) {
  CRect rc;
  GetClientRect(rc);
  if (m_bFlatMenus) {
    CBrush brush(::GetSysColor(COLOR_BTNSHADOW));
    pDC->FrameRect(rc, &brush);
  } else {
    pDC->DrawEdge(rc, EDGE_RAISED, BF_RECT);
  }
}

void CColourPopupXP::DrawBox(CDC* pDC, int nBox) {
  CRect rc = GetBoxRect(nBox);
  if (rc.IsRectEmpty())
    return;
  // Clears the old state first, so ChangeSelection can redraw one box without a full paint.
  pDC->FillSolidRect(rc, m_crMenu);
  const bool bSelected = nBox == m_nCurrentSel;
  // The selection wins over the mark of the opening colour when both fall on the same box.
  if (bSelected) {
    if (m_bFlatMenus) {
      CBrush frame(m_crHighlight);
      pDC->FillSolidRect(rc, ::GetSysColor(COLOR_MENUHILIGHT));
      pDC->FrameRect(rc, &frame);
    } else {
      pDC->DrawEdge(rc, BDR_RAISEDINNER, BF_RECT);
    }
  } else if (nBox == m_nChosenColourSel) {
    if (m_bFlatMenus)
      pDC->FillSolidRect(rc, m_crHot);
    else
      pDC->DrawEdge(rc, BDR_SUNKENOUTER, BF_RECT);
  }

  // Negative numbers are the text boxes; they must return before the colour table is indexed
  // below.
  if (nBox < 0) {
    CFont* pOldFont = pDC->SelectObject(&m_font);
    pDC->SetBkMode(TRANSPARENT);
    // The highlight text colour suits only the filled flat selection; the classic look keeps the
    // menu background and so its text colour.
    pDC->SetTextColor(bSelected && m_bFlatMenus ? m_crHighlightText : m_crMenuText);
    pDC->DrawText(nBox == kDefaultBox ? m_strDefaultText : m_strCustomText, rc,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    pDC->SelectObject(pOldFont);
    return;
  }

  // Leaves room for the selection edge around the swatch: a box of 18 with a margin of 2 gives a
  // swatch of 12.
  rc.DeflateRect(m_nMargin + 1, m_nMargin + 1);
  const bool bPalette = (pDC->GetDeviceCaps(RASTERCAPS) & RC_PALETTE) != 0;
  CPalette* pOldPalette = NULL;
  // Only palette devices need this; there PALETTERGB picks the match from the realized palette,
  // while elsewhere the plain colour is used.
  if (bPalette) {
    pOldPalette = pDC->SelectPalette(&m_palette, FALSE);
    pDC->RealizePalette();
  }
  const COLORREF crCell = kColours[nBox].crColour;
  CBrush fill(bPalette ? PALETTERGB(GetRValue(crCell), GetGValue(crCell), GetBValue(crCell)) : crCell);
  CPen outline(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW));
  CBrush* pOldBrush = pDC->SelectObject(&fill);
  CPen* pOldPen = pDC->SelectObject(&outline);
  pDC->Rectangle(rc);
  // The old pen and brush go back before the local ones are destroyed, since GDI objects must not
  // be deleted while selected.
  pDC->SelectObject(pOldPen);
  pDC->SelectObject(pOldBrush);
  if (pOldPalette != NULL)
    pDC->SelectPalette(pOldPalette, FALSE);
}
