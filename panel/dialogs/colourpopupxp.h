// The colour picker's drop-down: a grid of the 40 named colours under an "Automatic" box and
// above a "More Colors..." box, chosen with the mouse or the keyboard; it tells the picker what
// is selected and how it ended, then destroys and deletes itself.
#pragma once

#include "classlib/controls.h"
#include "classlib/gdi.h"
#include "classlib/wnd.h"

// The picker's notifications: wParam the colour, lParam the picker's control id (0 from the popup
// to the picker).
#define WM_COLOURPICK_CHANGE 0x7E9
#define WM_COLOURPICK_DROPDOWN 0x7EA
#define WM_COLOURPICK_CLOSEUP 0x7EB
#define WM_COLOURPICK_ENDOK 0x7EC
#define WM_COLOURPICK_ENDCANCEL 0x7ED

// Stands for the picker's default colour.
constexpr COLORREF COLOUR_AUTOMATIC = 0xFF000000;

struct ColourTableEntry {
  COLORREF crColour;
  const char* szName;
};

class CColourPopupXP : public CWnd {
public:
  static constexpr int kColumns = 8;
  static constexpr int kBoxSize = 18;
  static constexpr int kMaxColours = 100;
  // Boxes besides the grid's cells (0 to count - 1).
  static constexpr int kNoBox = -1;
  static constexpr int kCustomBox = -2;
  static constexpr int kDefaultBox = -3;

  static int GetTableCount();
  static const ColourTableEntry& GetTableEntry(int nIndex);
  // The cell of the colour in the table, or kNoBox.
  static int FindColour(COLORREF crColour);
  // The flat-menu fill of the current colour's box: per channel (menu * 207 + highlight * 48) >> 8.
  static COLORREF HotColour(COLORREF crMenu, COLORREF crHighlight);
  // The window put below the button moved inside the screen: left off the right edge, right off
  // the left edge, above the button off the bottom.
  static CRect FitToScreen(const CRect& rcWindow, const CRect& rcButton, const CRect& rcScreen);

  // Opens the popup below rcButton (screen coordinates) for the picker; NULL when no window could
  // be made. The popup deletes itself when its window goes.
  static CColourPopupXP* Open(const CRect& rcButton, COLORREF crColour, CWnd* pPicker, LPCSTR lpszDefaultText,
                              LPCSTR lpszCustomText, LPCSTR lpszRegSection);

  BOOL PreTranslateMessage(MSG* pMsg) override;

  int GetSelectedBox() const { return m_nCurrentSel; }
  int GetChosenBox() const { return m_nChosenColourSel; }
  // The box's rectangle in client coordinates (empty for a box the popup does not have).
  CRect GetBoxRect(int nBox) const;

protected:
  CColourPopupXP(COLORREF crColour, CWnd* pPicker, LPCSTR lpszDefaultText, LPCSTR lpszCustomText,
                 LPCSTR lpszRegSection);
  void PostNcDestroy() override { delete this; }

  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnActivateApp(BOOL bActive, DWORD dwThreadID);

  DECLARE_MESSAGE_MAP()

private:
  BOOL CreatePopup(const CRect& rcButton);
  void LoadSystemLook();
  void CreatePalette();
  void ComputeLayout();
  void CreateToolTips();
  int InitialBox() const;
  int BoxFromPoint(CPoint point) const;
  int NextBox(int nBox, UINT nKey) const;
  COLORREF ColourOfBox(int nBox) const;
  void ChangeSelection(int nBox);
  void EndSelection(UINT nMessage);
  bool ChooseCustomColour();
  void DrawBox(CDC* pDC, int nBox);
  void DrawFrame(CDC* pDC);

  int m_nNumColours;
  int m_nNumRows;
  int m_nBoxSize = kBoxSize;
  int m_nMargin;
  int m_nCurrentSel = kNoBox;
  int m_nChosenColourSel = kNoBox;
  COLORREF m_crInitialColour;
  COLORREF m_crColour;
  CString m_strDefaultText;
  CString m_strCustomText;
  CString m_strRegSection;
  CRect m_rcDefaultText;
  CRect m_rcCustomText;
  CRect m_rcBoxes;
  CRect m_rcWindow;
  CToolTipCtrl m_toolTip;
  CFont m_font;
  CPalette m_palette;
  BOOL m_bFlatMenus = FALSE;
  COLORREF m_crMenu = 0;
  COLORREF m_crHighlight = 0;
  COLORREF m_crHighlightText = 0;
  COLORREF m_crMenuText = 0;
  COLORREF m_crHot = 0;
  HWND m_hWndPicker;
  CPoint m_ptLastMouse;
  bool m_bEnded = false;
};
