/*
 * Shows one feed item as two lines that rise, rest and vanish, and tells the parent when the cycle
 * is over. SetItem stores the texts and StartAnimation starts the timer; on each tick
 * CLedAnimation::Tick decides whether to do nothing, draw, or draw and report the end. Drawing
 * goes through a back buffer that the first OnPaint creates; before that, StartAnimation leaves
 * the animation as it is and RenderToScreen does nothing. The texts are rendered once into strips,
 * which later frames copy in at the current height and opacity.
 */
#include "panel/ledstatic.h"

#include <shellapi.h>

#include <cstring>
#include <vector>

#include "classlib/dc.h"
#include "feedcore/stringutil.h"
#include "net/address.h"
#include "resources/fixedtexts.h"

namespace {

const int kTextFactor = 8;

// Text opacity is clamped to 100 and the separator's blend is complete from 101 percent, so
// every alpha above 101 gives the same picture: the fade draws only once alpha is below that.
int VisibleAlpha(int alpha) {
  return alpha > 101 ? 101 : alpha;
}

}  // namespace

// ---- CLedAnimation ----

void CLedAnimation::Start(int nBelow) {
  Line1Y = nBelow;
  Line2Y = nBelow;
  Alpha = 255;
  State = LED_RISING_TITLE;
}

CLedAnimation::Effect CLedAnimation::Tick(DWORD dwNow, BOOL bHeld, BOOL bFade) {
  switch (State) {
    case LED_RISING_TITLE:
      Line1Y -= Step;
      // Landing exactly on the rest position is not enough; the next tick goes past it and is set
      // back. The line therefore ends exactly at rest, which DrawLines tests for by equality.
      if (Line1Y < kLine1Rest) {
        Line1Y = kLine1Rest;
        State = LED_RISING_DESCRIPTION;
        HoldStart = dwNow;
      }
      return RENDER;
    case LED_RISING_DESCRIPTION:
      Line2Y -= Step;
      if (Line2Y < kLine2Rest) {
        Line2Y = kLine2Rest;
        State = LED_HOLDING;
        HoldStart = dwNow;
      }
      return RENDER;
    case LED_HOLDING:
      // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
      // 0x20, or 32 ms. While bHeld is set the hold goes on past its time.
      if (dwNow - HoldStart < kHoldMs || bHeld)
        return NOTHING;
      if (bFade) {
        // Only the state changes here; the first fade step follows on the next tick.
        State = LED_FADING;
        return NOTHING;
      }
      Alpha = 0;
      State = LED_IDLE;
      return RENDER_AND_END;
    case LED_FADING:
      return FadeStep();
    default:
      return NOTHING;
  }
}

CLedAnimation::Effect CLedAnimation::FadeStep() {
  // Alpha starts at 255, so the first fade steps change nothing visible and merely keep the text
  // up a little longer.
  const int nBefore = VisibleAlpha(Alpha);
  Alpha -= kFadeStep;
  // An Alpha of exactly 0 is still an ordinary frame; the cycle ends on the tick that would go
  // below it.
  if (Alpha < 0) {
    Alpha = 0;
    State = LED_IDLE;
    return RENDER_AND_END;
  }
  return VisibleAlpha(Alpha) == nBefore ? NOTHING : RENDER;
}

// ---- CLEDStatic ----

BEGIN_MESSAGE_MAP(CLEDStatic, CStatic)
  ON_WM_PAINT()
  ON_WM_TIMER()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_NCHITTEST()
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSELEAVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_RBUTTONDOWN()
  ON_WM_RBUTTONUP()
  ON_WM_MBUTTONDOWN()
  ON_WM_MBUTTONUP()
END_MESSAGE_MAP()

CLEDStatic::CLEDStatic(const CServiceSettings& services)
    : m_strJumpPageUrl(services.ArticleJumpPageUrl), m_hHandCursor(::LoadCursorA(NULL, IDC_HAND)) {
  CreatePointFontByName(&m_line1Font, GothicFace, 90, FW_NORMAL, DEFAULT_CHARSET);
  CreatePointFontByName(&m_line2Font, GothicFace, 90, FW_NORMAL, DEFAULT_CHARSET);
}

void CLEDStatic::SetItem(const CFeedItem& item) {
  // Without a window there is no client width to fit the title to, and the item is not stored
  // either.
  if (m_hWnd == NULL)
    return;
  m_item = item;
  const CString strLine = item.Title + "-" + item.SiteName;
  // DT_MODIFYSTRING may write up to four characters more than the text ("..." and the end),
  // so the buffer follows the text's length instead of a fixed size.
  std::vector<char> buffer(strLine.GetLength() + 5, '\0');
  // The buffer was filled with zeros and is longer than the text, so the copy is already
  // terminated.
  memcpy(buffer.data(), static_cast<LPCSTR>(strLine), strLine.GetLength());
  CRect rc;
  GetClientRect(rc);
  // Leaves 16 pixels free on the right, where the line under the title stops too.
  rc.right -= 16;
  CDC dc;
  // When no DC can be made the title is kept at full length.
  if (dc.CreateCompatibleDC(NULL)) {
    CScopedSelect font(dc, m_line1Font);
    dc.DrawText(buffer.data(), -1, rc, DT_END_ELLIPSIS | DT_MODIFYSTRING);
  }
  m_strLine1 = buffer.data();
  m_strLine2 = item.Description;
  // The strips still show the previous item; the next DrawLines rebuilds them.
  m_bStripsValid = false;
}

void CLEDStatic::StartAnimation() {
  KillTimer(IDT_LED_ANIMATION);
  if (!m_backBuffer.IsEmpty())
    m_animation.Start(m_backBuffer.GetHeight());
  // m_nSpeed is a number of ticks per second and must not be 0: 20 gives an interval of 50 ms.
  SetTimer(IDT_LED_ANIMATION, 1000 / m_nSpeed);
}

void CLEDStatic::StopAnimation() {
  KillTimer(IDT_LED_ANIMATION);
}

void CLEDStatic::FinishCycle() {
  // The next tick carries on from the fading state. Without a fade, Alpha 0 makes that FadeStep
  // drop below zero and end the cycle at once.
  m_animation.State = LED_FADING;
  if (!FadeOut)
    m_animation.Alpha = 0;
}

CString CLEDStatic::MakeOpenAddress(const CFeedItem& item, const CString& strJumpPage) {
  // An empty result means that nothing is opened: OnLButtonDblClk then leaves out the ShellExecute
  // call.
  if (!IsWebAddress(item.Link))
    return CString();
  // Site 0 opens the link directly. Any other goes through the jump page: site 12 gives the page's
  // address, then "?12&", then the link.
  if (item.SiteId == 0)
    return EncodeUnsafeUrlCharacters(item.Link).c_str();
  // The home service reads the link as it stands after "&".
  CString strAddress;
  strAddress.Format("%s?%d&%s", strJumpPage.GetString(), item.SiteId, item.Link.GetString());
  // Blanks, quotes and control characters would reach the browser's command line as they are.
  return EncodeUnsafeUrlCharacters(strAddress).c_str();
}

void CLEDStatic::OnPaint() {
  // Constructed before the early return, because it validates the window; otherwise WM_PAINT would
  // keep coming. A buffer that could not be created is tried again on the next paint.
  CPaintDC dc(this);
  if (m_backBuffer.IsEmpty()) {
    CRect rc;
    GetClientRect(rc);
    if (!m_backBuffer.Create(rc.Width(), rc.Height()))
      return;
  }
  Render(dc);
}

void CLEDStatic::RenderToScreen() {
  if (m_backBuffer.IsEmpty())
    return;
  CClientDC dc(this);
  Render(dc);
}

void CLEDStatic::Render(HDC hDC) {
  const int w = m_backBuffer.GetWidth();
  const int h = m_backBuffer.GetHeight();
  m_backBuffer.Fill(BackgroundColor);
  m_backBuffer.DrawFrame(0, 0, w, h, m_frameLight, m_frameDark);
  // With nothing to show, each draw reports the cycle as done. SendMessage returns after the
  // parent has dealt with it, so what the parent does to this control comes before the blit.
  if (m_item.Title.IsEmpty() && m_item.Description.IsEmpty()) {
    ::SendMessageA(::GetParent(m_hWnd), WM_LED_CYCLE_DONE, 0, 0);
    m_backBuffer.Blit(hDC, 0, 0, w, h, 0, 0);
    return;
  }
  DrawLines();
  m_backBuffer.Blit(hDC, 0, 0, w, h, 0, 0);
}

void CLEDStatic::DrawLines() {
  const int w = m_backBuffer.GetWidth();
  const int opacity = m_animation.Alpha;
  UpdateStrips();
  if (!m_strLine1.IsEmpty())
    PlaceStrip(m_line1Strip, m_animation.Line1Y, opacity);
  if (!m_strLine2.IsEmpty())
    PlaceStrip(m_line2Strip, m_animation.Line2Y, opacity);
  // The line under the title appears once the title has come to rest, and fades along with the
  // text.
  if (m_animation.Line1Y == CLedAnimation::kLine1Rest)
    m_backBuffer.DrawLine(2, 16, w - 16, 16, BlendPercent(0xFFFFFF, 0xC8C8C8, opacity));
}

void CLEDStatic::UpdateStrips() {
  // SetItem clears the flag when the text changes. Colours are compared with those the strips were
  // built with, so a new colour shows on the next draw.
  if (m_bStripsValid && m_stripBackground == BackgroundColor && m_stripTitleColor == TitleColor &&
      m_stripDescriptionColor == DescriptionColor)
    return;
  BuildStrip(m_line1Strip, m_strLine1, TitleColor, m_line1Font);
  BuildStrip(m_line2Strip, m_strLine2, DescriptionColor, m_line2Font);
  m_stripBackground = BackgroundColor;
  m_stripTitleColor = TitleColor;
  m_stripDescriptionColor = DescriptionColor;
  m_bStripsValid = true;
}

// The strip covers what the clip rectangle (2, 2, w - 2, h - 2) can show of a line at y >= 2.
void CLEDStatic::BuildStrip(CPicture& strip, const CString& strText, COLORREF colour, CFont& font) {
  const int nWidth = m_backBuffer.GetWidth() - 4;
  const int nHeight = m_backBuffer.GetHeight() - 4;
  // For an empty text the old strip stays as it is; DrawLines checks the text before placing a
  // strip.
  if (strText.IsEmpty() || !strip.Create(nWidth, nHeight))
    return;
  strip.Fill(BackgroundColor);
  strip.DrawWrappedTextWithFont(0, 0, nWidth, strText, ColorToPixel(colour), font, kTextFactor, 100);
}

// The strip's text pixels at (2, y) inside the clip, at the opacity the text would be drawn with
// (clamped to 0-100); the background pixels are already there.
void CLEDStatic::PlaceStrip(const CPicture& strip, int y, int opacity) {
  if (strip.IsEmpty())
    return;
  if (opacity > 100)
    opacity = 100;
  if (opacity <= 0)
    return;
  const int nBottom = m_backBuffer.GetHeight() - 2;
  // In a buffer 40 high rows 2 to 37 may be written, so a line rising through y = 30 shows the
  // first 8 rows of its strip.
  for (int row = 0; row < strip.GetHeight() && y + row < nBottom; ++row) {
    if (y + row < 2)
      continue;
    const PIXEL* pSource = strip.GetPixelPtr(0, row);
    PIXEL* pTarget = m_backBuffer.GetPixelPtr(2, y + row);
    for (int x = 0; x < strip.GetWidth(); ++x) {
      // Skipped so that a strip does not wipe out what is already in the buffer, such as the other
      // line.
      if (pSource[x] == BackgroundColor)
        continue;
      // Blends towards the plain background colour, not towards the pixel already in the buffer.
      pTarget[x] = opacity == 100 ? pSource[x] : BlendPercent(BackgroundColor, pSource[x], opacity);
    }
  }
}

void CLEDStatic::OnTimer(UINT_PTR) {
  const CLedAnimation::Effect effect = m_animation.Tick(Clock(), Held, FadeOut);
  if (effect == CLedAnimation::NOTHING)
    return;
  // Drawn before the parent is told, so the last frame is on the screen when the parent reacts.
  RenderToScreen();
  if (effect == CLedAnimation::RENDER_AND_END)
    ::SendMessageA(::GetParent(m_hWnd), WM_LED_CYCLE_DONE, 0, 0);
}

void CLEDStatic::OnLButtonDblClk(UINT, CPoint) {
  if (!m_item.Link.IsEmpty()) {
    const CString strAddress = MakeOpenAddress(m_item, m_strJumpPageUrl);
    if (!strAddress.IsEmpty())
      ::ShellExecuteA(NULL, "open", strAddress, NULL, NULL, SW_SHOWNORMAL);
  }
  SetHandCursor();
  Default();
}

LRESULT CLEDStatic::OnNcHitTest(CPoint) {
  // A static control by default calls itself transparent to the mouse, and its parent gets the
  // messages; HTCLIENT brings them here.
  return HTCLIENT;
}

void CLEDStatic::OnMouseMove(UINT, CPoint) {
  if (!m_bHover) {
    m_bHover = TRUE;
    RedrawWindow();
  }
  SetHandCursor();
  // WM_MOUSELEAVE comes only on request, and a request is used up by one such message, so it is
  // renewed with each move.
  TRACKMOUSEEVENT tme = {sizeof(tme), TME_LEAVE, m_hWnd, 0};
  ::TrackMouseEvent(&tme);
  Default();
}

void CLEDStatic::OnMouseLeave() {
  if (m_bHover) {
    m_bHover = FALSE;
    RedrawWindow();
  }
}

void CLEDStatic::OnLButtonDown(UINT, CPoint) {
  SetHandCursor();
  Default();
}

void CLEDStatic::OnLButtonUp(UINT, CPoint) {
  SetHandCursor();
  Default();
}

void CLEDStatic::OnRButtonDown(UINT, CPoint) {
  SetHandCursor();
  Default();
}

void CLEDStatic::OnRButtonUp(UINT, CPoint) {
  SetHandCursor();
  // Offered only for an item with a site path. The message is posted, not sent, so this handler
  // finishes before the parent acts on it.
  if (!m_item.SitePath.IsEmpty())
    ::PostMessageA(::GetParent(m_hWnd), WM_LED_CONTEXT_MENU, 0, 0);
  Default();
}

void CLEDStatic::OnMButtonDown(UINT, CPoint) {
  SetHandCursor();
  Default();
}

void CLEDStatic::OnMButtonUp(UINT, CPoint) {
  SetHandCursor();
  Default();
}
