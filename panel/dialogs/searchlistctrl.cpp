/*
 * Paints a status text in place of the rows while the list is empty.
 */
#include "panel/dialogs/searchlistctrl.h"

#include "feedcore/stringutil.h"
#include "resources/fixedtexts.h"

BEGIN_MESSAGE_MAP(CSearchListCtrl, CListCtrl)
  ON_WM_PAINT()
END_MESSAGE_MAP()

CSearchListCtrl::CSearchListCtrl() {
  if (!CreatePointFontByName(&m_font, UiGhoticFace, 100, FW_NORMAL, SHIFTJIS_CHARSET))
    CreatePointFontByName(&m_font, PGothicFace, 100, FW_NORMAL, SHIFTJIS_CHARSET);
}

void CSearchListCtrl::ShowStatus(const CString& strText, COLORREF crColor) {
  StatusText = strText;
  StatusColor = crColor;
  RedrawWindow();
}

void CSearchListCtrl::OnPaint() {
  // The control's own painting must run before any CPaintDC exists: BeginPaint would validate the
  // region and leave it nothing to draw.
  if (GetItemCount() > 0 || StatusText.IsEmpty()) {
    Default();
    return;
  }
  CPaintDC dc(this);
  CRect rcClient;
  GetClientRect(&rcClient);
  dc.FillSolidRect(&rcClient, RGB(255, 255, 255));
  CScopedSelect font(dc, m_font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(StatusColor);
  // The first line sits on the middle; the lines after it go on below.
  CRect rcText = rcClient;
  // A client height of 200 and a text height of 14 give a top of 100 - 7 = 93.
  rcText.top = rcClient.top + rcClient.Height() / 2 - dc.GetTextExtent(StatusText).cy / 2;
  dc.DrawText(StatusText, &rcText, DT_CENTER | DT_NOPREFIX);
}
