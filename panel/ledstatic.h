// The panel's two-line notice display: one article at a time, its title and description sliding
// up into place, a 15-second hold, an optional fade, then the end-of-cycle message to the panel.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include "classlib/controls.h"
#include "classlib/gdi.h"
#include "classlib/strings.h"
#include "feedcore/feeditem.h"
#include "feedcore/servicesettings.h"
#include "panel/picture.h"

// The display's messages to its parent: the cycle is over (sent), the article menu (posted).
constexpr UINT WM_LED_CYCLE_DONE = WM_USER + 1;
constexpr UINT WM_LED_CONTEXT_MENU = 0x101C;

constexpr UINT_PTR IDT_LED_ANIMATION = 1000;

// A stored colour (0x00BBGGRR) in the pictures' pixel order (0x00RRGGBB).
inline PIXEL ColorToPixel(COLORREF colour) { return SwapRedBlue(colour); }

enum LedState {
  LED_IDLE = 0,
  LED_RISING_TITLE = 1,
  LED_RISING_DESCRIPTION = 2,
  LED_HOLDING = 3,
  LED_FADING = 4,
};

// The animation as plain data, stepped once per timer tick with the time handed in, so that a
// table of ticks can drive it without a window or a real clock.
class CLedAnimation {
public:
  static constexpr int kLine1Rest = 2;
  static constexpr int kLine2Rest = 19;
  static constexpr DWORD kHoldMs = 15000;
  static constexpr int kFadeStep = 2;

  enum Effect {
    NOTHING,         // the picture did not change
    RENDER,          // draw again
    RENDER_AND_END,  // draw again, then the cycle is over
  };

  // Both lines start below the visible area, at nBelow.
  void Start(int nBelow);
  Effect Tick(DWORD dwNow, BOOL bHeld, BOOL bFade);

  int Line1Y = 0;
  int Line2Y = 0;
  int Alpha = 255;
  DWORD HoldStart = 0;
  int State = LED_IDLE;
  int Step = 1;

private:
  Effect FadeStep();
};

class CLEDStatic : public CStatic {
public:
  // The article jump page comes from the services.
  explicit CLEDStatic(const CServiceSettings& services = CServiceSettings());

  void SetItem(const CFeedItem& item);
  CFeedItem GetItem() const { return m_item; }
  void StartAnimation();
  void StopAnimation();
  // Ends the cycle early: the fade with the fade flag, otherwise the end at the next tick.
  void FinishCycle();

  const CString& GetTitleLine() const { return m_strLine1; }
  const CLedAnimation& GetAnimation() const { return m_animation; }

  // The address a double click opens: the article's own http or https link, or the jump page
  // with the site id and the link ("?%d&%s"); "" for any other link. Blanks, quotes and control
  // characters are percent-encoded in both.
  static CString MakeOpenAddress(const CFeedItem& item, const CString& strJumpPage);

  // Set by the owner, who redraws the display after a colour change.
  PIXEL BackgroundColor = 0x00FFFFFF;
  COLORREF TitleColor = 0xFF0000;
  COLORREF DescriptionColor = 0;
  BOOL Held = FALSE;
  BOOL FadeOut = FALSE;
  // The animation's clock; tests put a clock of their own here.
  DWORD(WINAPI* Clock)() = &::timeGetTime;

protected:
  afx_msg void OnPaint();
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
  afx_msg LRESULT OnNcHitTest(CPoint point);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnMButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnMButtonUp(UINT nFlags, CPoint point);

  DECLARE_MESSAGE_MAP()

private:
  void Render(HDC hDC);
  void RenderToScreen();
  void DrawLines();
  // Each line's text is drawn once per article and colours into a strip on the background;
  // the frames of the animation only place the strips, which is what keeps the 8 ms timer cheap.
  void UpdateStrips();
  void BuildStrip(CPicture& strip, const CString& strText, COLORREF colour, CFont& font);
  void PlaceStrip(const CPicture& strip, int y, int opacity);
  void SetHandCursor() { ::SetCursor(m_hHandCursor); }

  CFont m_line1Font;
  CFont m_line2Font;
  CPicture m_backBuffer;
  CFeedItem m_item;
  CString m_strLine1;
  CString m_strLine2;
  CLedAnimation m_animation;
  CPicture m_line1Strip;
  CPicture m_line2Strip;
  bool m_bStripsValid = false;
  PIXEL m_stripBackground = 0;  // the colours the strips were drawn in
  COLORREF m_stripTitleColor = 0;
  COLORREF m_stripDescriptionColor = 0;
  PIXEL m_frameLight = 0xD8D8D8;
  PIXEL m_frameDark = 0xE8E8E8;
  int m_nSpeed = 120;
  BOOL m_bHover = FALSE;
  const CString m_strJumpPageUrl;
  HCURSOR m_hHandCursor;
};
