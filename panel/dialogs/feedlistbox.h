// The keyword page's preview: an owner-drawn list box of articles, 33 pixels a row, each row's
// text holding one article as tagged values; a double-click asks the owner to open the article.
#pragma once

#include "classlib/controls.h"
#include "classlib/gdi.h"
#include "feedcore/feeditem.h"
#include "panel/dialogs/sitetreemessages.h"  // WM_FEEDLIST_OPENITEM, sent to the list's owner

class CFeedListBox : public CListBox {
public:
  CFeedListBox();

  // "<site>=\"...\",<date>=\"...\",<genre>=\"...\",<title>=\"...\",<link>=\"...\"<description>=\"...\"".
  // A value ends at its first double quote, as it would when read back, so no value can hold the
  // opening of another tag.
  static CString MakeRowText(const CFeedItem& item);
  // The text between "<key>=\"" and the next double quote; "" when the row has no such tag or the
  // value no closing quote.
  static CString GetTagValue(const CString& strRow, LPCSTR lpszKey);
  // FALSE for a row past the end.
  BOOL GetRowItem(int nIndex, CFeedItem& item) const;
  // At the end, whatever the sorted style would do.
  int AppendArticle(const CFeedItem& item);

  // The row background comes with a new brush for the list's background.
  void SetRowColor(COLORREF crRow);
  void SetSelectedRowColor(COLORREF crSelected) { m_crSelectedRow = crSelected; }

  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
  void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;

protected:
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
  afx_msg HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);

  DECLARE_MESSAGE_MAP()

private:
  void DrawArticle(CDC& dc, const CRect& rcText, const CFeedItem& item);

  COLORREF m_crSeparator = RGB(166, 164, 166);
  COLORREF m_crRow = RGB(239, 235, 239);
  COLORREF m_crSelectedRow = RGB(236, 248, 255);
  CBrush m_background;
  COLORREF m_crText = RGB(113, 116, 117);
  bool m_bHover = false;
  CFont m_font;
};
