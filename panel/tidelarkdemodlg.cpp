/*
 * Runs the main panel: a window cut to the shape of a skin, holding a media pane, an article
 * display and seven buttons, and switching between a normal and an enlarged layout. OnInitDialog
 * builds regions, buffer, layout, options, colours and button images in that order, then starts
 * the update chain. Enlarging and shrinking exchange the window region and shift the stored
 * rectangles, which both control placement and hit testing read. OnPaint composes the body off
 * screen at a fixed place and shifts it only when copying it to the window.
 */
#include "panel/tidelarkdemodlg.h"

#include <shellapi.h>

#include "classlib/app.h"
#include "classlib/dc.h"
#include "feedcore/rssutil.h"
#include "feedcore/servicesettings.h"
#include "feedcore/stringutil.h"
#include "panel/drawing/menuex.h"
#include "resources/resource.h"

namespace {

const char kHelpFile[] = "Tidelark_ver1.chm";
const char kLogoText[] = "Tidelark";
const PIXEL kLogoColor = 0x3C3C3C;

// The normal and pressed bitmap of each button, indexed like m_buttons and m_rcButtons.
// DoDataExchange finds the controls as IDC_STOP + i, so the control ids must be consecutive and in
// this order too.
const UINT kButtonBitmaps[][2] = {
    {IDB_STOP, IDB_STOP_DOWN},         {IDB_NEXT, IDB_NEXT_DOWN},
    {IDB_CLOSE, IDB_CLOSE_DOWN},       {IDB_SETTINGS, IDB_SETTINGS_DOWN},
    {IDB_REGISTER, IDB_REGISTER_DOWN}, {IDB_NORMAL, IDB_NORMAL_DOWN},
    {IDB_ENLARGE, IDB_ENLARGE_DOWN},
};
// Buttons 1001-1005 take the body colour; 1006 and 1007 keep their own.
const int kBodyColoredButtons = 5;

// 64 x 48 and 320 x 240: the same proportions, five times larger on each side.
const CRect kPaneNormal(2, 2, 66, 50);
const CRect kPaneEnlarged(0, 0, 320, 240);

}  // namespace

BEGIN_MESSAGE_MAP(CTidelarkDemoDlg, CDialog)
  ON_WM_PAINT()
  ON_WM_QUERYDRAGICON()
  ON_WM_NCHITTEST()
  ON_WM_LBUTTONUP()
  ON_BN_CLICKED(IDC_ENLARGE, OnEnlarge)
  ON_BN_CLICKED(IDC_NORMAL, OnNormalSize)
  ON_WM_SIZE()
  ON_WM_MOVE()
  ON_BN_CLICKED(IDC_CLOSE, OnCloseButton)
  ON_WM_NCRBUTTONUP()
  ON_COMMAND(ID_SHOW_HELP, OnHelp)
  ON_WM_TIMER()
  ON_MESSAGE(WM_NEW_ARRIVALS_DONE, OnNewArrivalsDone)
  ON_MESSAGE(WM_FEED_UPDATE_DONE, OnUpdateDone)
  ON_MESSAGE(WM_FEED_FIRST_ITEMS, OnFirstArticles)
  ON_MESSAGE(WM_START_ROTATION, OnStartRotation)
  ON_MESSAGE(WM_LED_CYCLE_DONE, OnLedCycleDone)
  ON_MESSAGE(WM_LED_CONTEXT_MENU, OnArticleMenu)
  ON_BN_CLICKED(IDC_STOP, OnStopArticle)
  ON_COMMAND(ID_PAUSE_ARTICLE, OnPauseArticle)
  ON_BN_CLICKED(IDC_NEXT, OnNextArticle)
  ON_COMMAND(ID_NEXT_ARTICLE, OnNextArticle)
  ON_COMMAND(ID_PREV_ARTICLE, OnPreviousArticle)
  ON_BN_CLICKED(IDC_SETTINGS, OnSettings)
  ON_BN_CLICKED(IDC_REGISTER, OnRegisterDelete)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CTidelarkDemoDlg::CTidelarkDemoDlg()
    : CDialog(IDD_PANELDLG),
      m_hIcon(::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_FRAME_MENU))),
      m_view(m_services),
      m_led(m_services),
      m_rcButtons{{326, 10, 341, 26}, {344, 10, 359, 26}, {362, 10, 378, 26}, {327, 31, 378, 47},
                  {327, 51, 378, 67}, {67, 22, 79, 34},   {67, 8, 79, 20}},
      m_rcLed(88, 8, 323, 65),
      m_rcLogo(14, 62, 68, 70),
      m_chain(m_services) {
  CreatePointFontByName(&m_logoFont, "Arial", 80, FW_NORMAL, DEFAULT_CHARSET);
}

void CTidelarkDemoDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_VIEW, m_view);
  for (int i = 0; i < kButtonCount; ++i)
    DDX_Control(pDX, IDC_STOP + i, m_buttons[i]);
  DDX_Control(pDX, IDC_LED, m_led);
}

BOOL CTidelarkDemoDlg::OnInitDialog() {
  // Runs DoDataExchange, which attaches the child controls. None of them can be moved or coloured
  // before this.
  CDialog::OnInitDialog();
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  BOOL bDropShadow = FALSE;
  // The shadow is a class style, not a window style, so it is added to the bits the class already
  // has, and only when the user has drop shadows switched on.
  if (::SystemParametersInfoA(SPI_GETDROPSHADOW, 0, &bDropShadow, 0) && bDropShadow)
    ::SetClassLongPtrA(m_hWnd, GCL_STYLE, ::GetClassLongPtrA(m_hWnd, GCL_STYLE) | CS_DROPSHADOW);
  ModifyStyleEx(WS_EX_APPWINDOW, 0);  // no taskbar button

  // If the mask or the regions fail, the window keeps its plain rectangle.
  if (BuildAlphaMap(IDB_SKIN_MASK, m_skinAlpha) && BuildSkinRegions())
    ApplyWindowRegion(m_rgnNormal);
  CRect rcEnlarged;
  m_rgnEnlarged.GetRgnBox(rcEnlarged);
  // Made once at the enlarged size, which serves both layouts.
  m_backBuffer.Create(rcEnlarged.Width(), rcEnlarged.Height());

  m_view.MoveWindow(kPaneNormal);
  m_view.ModifyStyle(0, WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  // Has to precede LoadButtonImages, which sizes each button's back buffer from its client area.
  PlaceControls();

  LoadAll();
  m_led.FadeOut = m_options.FadeOut;
  m_options.Startup = HasStartupShortcut() ? 1 : 0;
  // Sets m_crBody, which LoadButtonImages then passes on to the buttons.
  ApplyColors();
  LoadButtonImages();
  if (m_options.TopMost)
    SetWindowPos(&wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  StartUpdateChain();
  return TRUE;
}

void CTidelarkDemoDlg::ShowArticle(const CFeedItem& item) {
  m_led.SetItem(item);
  m_led.RedrawWindow();  // the display makes its back buffer at its first paint
  m_led.StartAnimation();
}

// The directory and the file name are joined without a separator, so the directory has to end in
// one.
void CTidelarkDemoDlg::OpenHelpFile() {
  ::ShellExecuteA(NULL, "open", GetModuleDirectory() + kHelpFile, NULL, NULL, SW_SHOW);
}

// Works on local regions and replaces the members only when every step has succeeded, so a failure
// leaves the earlier shapes usable. The skin shape is built twice because OffsetRgn moves a region
// in place and the normal shape must stay at the origin.
bool CTidelarkDemoDlg::BuildSkinRegions() {
  CRgn rgnNormal, rgnShape, rgnVideo, rgnEnlarged;
  if (!BuildRegionFromAlpha(m_skinAlpha, rgnNormal) || !BuildRegionFromAlpha(m_skinAlpha, rgnShape) ||
      rgnShape.OffsetRgn(kEnlargeDx, kEnlargeDy) == ERROR || !rgnVideo.CreateRectRgnIndirect(kPaneEnlarged) ||
      !rgnEnlarged.CreateRectRgn(0, 0, 0, 0) || rgnEnlarged.CombineRgn(&rgnShape, &rgnVideo, RGN_OR) == ERROR)
    return false;
  m_rgnNormal.DeleteObject();
  m_rgnNormal.Attach(rgnNormal.Detach());
  m_rgnEnlarged.DeleteObject();
  m_rgnEnlarged.Attach(rgnEnlarged.Detach());
  return true;
}

// SetWindowRgn hands the region over to the system, so it gets a copy and the member can still be
// measured and applied again.
void CTidelarkDemoDlg::ApplyWindowRegion(const CRgn& region) {
  CRgn copy;
  if (copy.CreateRectRgn(0, 0, 0, 0) && copy.CopyRgn(&region) != ERROR)
    SetWindowRgn(static_cast<HRGN>(copy.Detach()), TRUE);
}

// Does not reach the buttons: their colour changes only through ColorButtons. The display's
// background is converted to a pixel, while the title and description colours are passed on as
// they are stored.
void CTidelarkDemoDlg::ApplyColors() {
  m_crBody = m_options.BodyColor;
  m_led.BackgroundColor = ColorToPixel(m_options.BackColor);
  m_led.RedrawWindow();
  m_led.TitleColor = m_options.TitleColor;
  m_led.RedrawWindow();
  m_led.DescriptionColor = m_options.DescriptionColor;
  m_led.RedrawWindow();
  RedrawWindow();
}

void CTidelarkDemoDlg::ColorButtons() {
  for (int i = 0; i < kBodyColoredButtons; ++i)
    m_buttons[i].ButtonColor = ColorToPixel(m_crBody);
}

void CTidelarkDemoDlg::LoadButtonImages() {
  ColorButtons();
  for (int i = 0; i < kButtonCount; ++i) {
    m_buttons[i].LoadImages(kButtonBitmaps[i][0]);
    m_buttons[i].LoadPressedImage(kButtonBitmaps[i][1]);
  }
}

// Moves the stored rectangles only; PlaceControls has to follow for the windows to move. The shift
// is relative, so each enlargement must be undone exactly once by the opposite offset.
void CTidelarkDemoDlg::OffsetLayout(int dx, int dy) {
  for (CRect& rc : m_rcButtons)
    rc.OffsetRect(dx, dy);
  m_rcLed.OffsetRect(dx, dy);
  m_rcLogo.OffsetRect(dx, dy);
}

void CTidelarkDemoDlg::PlaceControls() {
  for (int i = 0; i < kButtonCount; ++i)
    m_buttons[i].MoveWindow(m_rcButtons[i]);
  m_led.MoveWindow(m_rcLed);
}

CRect CTidelarkDemoDlg::GetPaneRect() const {
  return m_bEnlarged ? kPaneEnlarged : kPaneNormal;
}

void CTidelarkDemoDlg::OnPaint() {
  if (IsIconic()) {
    PaintIconic();
    return;
  }
  CPaintDC dc(this);
  // The body and logo are drawn at their normal coordinates in both layouts, so the 14, 61 of the
  // text needs no shift here. m_rcLogo, used for clicks, does move with the layout.
  m_backBuffer.Fill(ColorToPixel(m_crBackground));
  m_backBuffer.BlendAlphaMap(0, 0, m_skinAlpha.GetWidth(), m_skinAlpha.GetHeight(), m_skinAlpha.GetValues(),
                             ColorToPixel(m_crBody));
  m_backBuffer.DrawText(14, 61, kLogoText, kLogoColor, m_logoFont, 8, 100);
  const CPoint ptBody = m_bEnlarged ? CPoint(kEnlargeDx, kEnlargeDy) : CPoint(0, 0);
  m_backBuffer.Blit(dc, ptBody.x, ptBody.y, m_skinAlpha.GetWidth(), m_skinAlpha.GetHeight(), 0, 0);
  m_view.RedrawWindow();
}

void CTidelarkDemoDlg::PaintIconic() {
  CPaintDC dc(this);
  SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
  CRect rc;
  GetClientRect(rc);
  // Centres the icon, rounding an odd remainder up: in a client width of 37 a 32-pixel icon starts
  // at (37 - 32 + 1) / 2 = 3.
  dc.DrawIcon((rc.Width() - ::GetSystemMetrics(SM_CXICON) + 1) / 2,
              (rc.Height() - ::GetSystemMetrics(SM_CYICON) + 1) / 2, m_hIcon);
}

HCURSOR CTidelarkDemoDlg::OnQueryDragIcon() {
  return static_cast<HCURSOR>(m_hIcon);
}

// Only the pane, the logo and the display count as client area. Elsewhere on the body a click is a
// title bar click, so dragging works without code of its own, and a right click arrives at
// OnNcRButtonUp.
LRESULT CTidelarkDemoDlg::OnNcHitTest(CPoint point) {
  ScreenToClient(&point);
  if (GetPaneRect().PtInRect(point) || m_rcLogo.PtInRect(point) || m_rcLed.PtInRect(point))
    return HTCLIENT;
  return HTCAPTION;  // the body drags the window
}

void CTidelarkDemoDlg::OnLButtonUp(UINT nFlags, CPoint point) {
  if (m_rcLogo.PtInRect(point))
    ::ShellExecuteA(NULL, "open", m_services.HomePageUrl, NULL, NULL, SW_SHOWNORMAL);
  Default();
}

void CTidelarkDemoDlg::OnEnlarge() {
  // A second enlargement would shift the layout twice.
  if (m_bEnlarged)
    return;
  CRect rcWork, rcWindow, rcEnlarged;
  ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &rcWork, 0);
  GetWindowRect(rcWindow);
  BuildSkinRegions();
  m_rgnEnlarged.GetRgnBox(rcEnlarged);
  int nLeft = rcWindow.left;
  int nTop = rcWindow.top;
  // When the larger window would pass the right or bottom edge of the work area, it moves back by
  // the distance the body shifts inside it. The body then stays at the same place on the screen in
  // that direction.
  if (nLeft + rcEnlarged.Width() > rcWork.right)
    nLeft -= kEnlargeDx;
  if (nTop + rcEnlarged.Height() > rcWork.bottom)
    nTop -= kEnlargeDy;
  SetWindowPos(NULL, nLeft, nTop, rcEnlarged.Width(), rcEnlarged.Height(), SWP_NOZORDER);
  ApplyWindowRegion(m_rgnEnlarged);
  OffsetLayout(kEnlargeDx, kEnlargeDy);
  PlaceControls();
  m_view.MoveWindow(kPaneEnlarged);
  // Set before the redraw, because OnPaint takes the position of the body from it.
  m_bEnlarged = TRUE;
  RedrawWindow();
}

void CTidelarkDemoDlg::OnNormalSize() {
  if (!m_bEnlarged)
    return;
  CRect rcWindow, rcNormal;
  BuildSkinRegions();
  m_rgnNormal.GetRgnBox(rcNormal);
  GetWindowRect(rcWindow);
  // Moved back whether or not enlarging moved the window: the body stays where it was shown.
  SetWindowPos(NULL, rcWindow.left + kEnlargeDx, rcWindow.top + kEnlargeDy, rcNormal.Width(), rcNormal.Height(),
               SWP_NOZORDER);
  ApplyWindowRegion(m_rgnNormal);
  // The exact reverse of the shift in OnEnlarge, which brings the rectangles back to their
  // starting values.
  OffsetLayout(-kEnlargeDx, -kEnlargeDy);
  PlaceControls();
  m_view.MoveWindow(kPaneNormal);
  m_bEnlarged = FALSE;
  RedrawWindow();
}

void CTidelarkDemoDlg::OnSize(UINT nType, int cx, int cy) {
  Default();
  // Size and move messages can arrive while the dialog is still being created, before the pane is
  // attached to its window.
  if (m_view.GetSafeHwnd() != NULL)
    m_view.RedrawWindow();
}

void CTidelarkDemoDlg::OnMove(int x, int y) {
  Default();
  if (m_view.GetSafeHwnd() != NULL)
    m_view.RedrawWindow();
}

void CTidelarkDemoDlg::OnCloseButton() {
  // The panel does not close itself: the parent receives the exit command, and only after this
  // click has been handled.
  GetParent()->PostMessage(WM_COMMAND, ID_TRAY_EXIT);
}

void CTidelarkDemoDlg::OnNcRButtonUp(UINT nHitTest, CPoint point) {
  CMenuEx menu;
  if (menu.LoadMenu(IDR_TRAY_MENU)) {
    menu.MakeOwnerDraw();
    CMenu* pPopup = menu.GetSubMenu(0);
    if (pPopup != NULL) {
      // Set on each opening, since the menu is loaded afresh and keeps no state. The item is found
      // by its command id, so it may sit in the submenu.
      menu.CheckItem(ID_ALWAYS_ON_TOP, m_options.TopMost ? MF_CHECKED : MF_UNCHECKED);
      pPopup->RemoveMenu(0, MF_BYPOSITION);  // "xmlファイルを開く" is the tray's only
      // The point of a non-client message is already in screen coordinates, as the menu needs it.
      // The menu opens to the left of the cursor, and its commands come to this dialog.
      pPopup->TrackPopupMenu(TPM_RIGHTALIGN, point.x, point.y, this);
    }
  }
  Default();
}

void CTidelarkDemoDlg::OnHelp() {
  OpenHelpFile();
}
