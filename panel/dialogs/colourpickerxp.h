// The colour picker: an owner-drawn button showing a colour (or, in combo style, a swatch and the
// colour's name) that drops down CColourPopupXP when clicked; drawn with the visual-style theme
// when the application is themed and in the classic look otherwise.
#pragma once

#include "classlib/controls.h"
#include "panel/dialogs/colourpopupxp.h"
#include "panel/dialogs/themeapi.h"

class CColourPickerXP : public CButton {
public:
  CColourPickerXP();

  // With bResolve, automatic is answered as the default colour.
  COLORREF GetColour(bool bResolve) const;
  void SetColour(COLORREF crColour);
  COLORREF GetDefaultColour() const { return m_crDefaultColour; }
  void SetDefaultColour(COLORREF crColour);
  // Selections in the open popup become the colour at once.
  void SetTrackSelection(BOOL bTrack) { m_bTrackSelection = bTrack; }
  // A combo-box look with the swatch and the colour's text; the button takes the font's height + 8.
  void SetComboStyle(BOOL bComboStyle);
  // The palette name followed by the RGB form.
  void SetShowText(BOOL bShowText);
  // Padded with blanks to at least three letters.
  void SetRGBText(LPCSTR lpszRGBText);
  void SetDefaultText(LPCSTR lpszText) { m_strDefaultText = lpszText; }
  void SetCustomText(LPCSTR lpszText) { m_strCustomText = lpszText; }
  void SetRegSection(LPCSTR lpszSection) { m_strRegSection = lpszSection; }

  BOOL IsPopupOpen() const { return m_bPopupActive; }
  // What the combo style shows for the colour.
  CString GetColourText() const;

  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

protected:
  void PreSubclassWindow() override;

  afx_msg void OnClicked();
  afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg UINT OnGetDlgCode();
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg void OnDestroy();
  afx_msg LRESULT OnSelChange(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnSelEndOK(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnSelEndCancel(WPARAM wParam, LPARAM lParam);

  DECLARE_MESSAGE_MAP()

private:
  void OpenPopup();
  void NotifyParent(UINT nMessage, COLORREF crColour);
  void FitComboHeight();
  // The face (themed or classic) with the content area left over.
  CRect DrawFace(CDC* pDC, const CRect& rcItem, UINT nState);
  CRect DrawThemedFace(CDC* pDC, const CRect& rcItem, bool bDisabled, bool bPressed, bool bHot);
  void DrawArrowAndSwatch(CDC* pDC, CRect rc, bool bDisabled);
  void DrawComboContent(CDC* pDC, CRect rc, bool bDisabled);

  COLORREF m_crColour = COLOUR_AUTOMATIC;
  COLORREF m_crDefaultColour;
  COLORREF m_crBeforePopup = COLOUR_AUTOMATIC;
  CString m_strDefaultText;
  CString m_strCustomText;
  BOOL m_bPopupActive = FALSE;
  BOOL m_bTrackSelection = FALSE;
  BOOL m_bMouseOver = FALSE;
  BOOL m_bFlatMenus = FALSE;
  BOOL m_bComboStyle = FALSE;
  BOOL m_bShowText = FALSE;
  CString m_strRGBText;
  CString m_strRegSection;
  CThemeHandle m_themeButton;
  CThemeHandle m_themeEdit;
  CThemeHandle m_themeCombo;
};
