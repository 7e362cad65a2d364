/*
 * Keeps each article as one string of tagged values in the list box itself, with no side array of
 * items. MakeRowText packs an article into that string, and drawing or opening a row unpacks it
 * again through GetRowItem, so the packed text and the keys read back must stay in step. Colours,
 * brush and font are members that persist between paints, and a double-click hands the unpacked
 * article to the owner window.
 */
#include "panel/dialogs/feedlistbox.h"

#include "feedcore/stringutil.h"
#include "resources/fixedtexts.h"

namespace {

const int kRowHeight = 33;
const int kFirstLineHeight = 15;
const int kTitleTop = 14;
const char kDateFormat[] = "%Y/%m/%d %H:%M";
const COLORREF kDateLabelColor = RGB(239, 147, 187);
const COLORREF kSiteLabelColor = RGB(255, 153, 102);

// Up to the first double quote: what GetTagValue would read back.
CString UpToQuote(const CString& strValue) {
  // Text such as Say "hi" is stored as Say followed by a blank; the rest is dropped, not escaped.
  const int nQuote = strValue.Find('"');
  return nQuote < 0 ? strValue : strValue.Left(nQuote);
}

bool ShowsDate(const COleDateTime& date) {
  // GetYear counts only for a valid date, so the status is tested first. The year 2000 itself is
  // hidden; 2001 is the first one shown.
  return date.GetStatus() == COleDateTime::valid && date.GetYear() > 2000;
}

void CreateRowFont(CFont& font) {
  for (const char* face : {UiGhoticFace, PGothicFace, GothicFace}) {
    // The faces are tried in order and the first that can be created wins; if all fail, the font
    // object stays empty.
    if (CreatePointFontByName(&font, face, 87, FW_NORMAL, SHIFTJIS_CHARSET)) return;
  }
}

}  // namespace

BEGIN_MESSAGE_MAP(CFeedListBox, CListBox)
  ON_WM_SIZE()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

CFeedListBox::CFeedListBox() {
  m_background.CreateSolidBrush(m_crRow);
  CreateRowFont(m_font);
}

CString CFeedListBox::MakeRowText(const CFeedItem& item) {
  CString strRow;
  strRow.Format("<site>=\"%s\",<date>=\"%s\",<genre>=\"%s\",<title>=\"%s\",<link>=\"%s\"<description>=\"%s\"",
                UpToQuote(item.SiteName).GetString(), item.Date.Format(kDateFormat).GetString(),
                UpToQuote(item.Subject).GetString(), UpToQuote(item.Title).GetString(),
                UpToQuote(item.Link).GetString(), UpToQuote(item.Description).GetString());
  return strRow;
}

CString CFeedListBox::GetTagValue(const CString& strRow, LPCSTR lpszKey) {
  CString strOpening;
  strOpening.Format("<%s>=\"", lpszKey);
  const int nOpening = strRow.Find(strOpening);
  if (nOpening < 0) return CString();
  // For the key site the opening <site>=" is 8 characters long, so in <site>="A" the value starts
  // at 8, the closing quote is found at 9, and Mid(8, 1) gives A.
  const int nStart = nOpening + strOpening.GetLength();
  const int nEnd = strRow.Find('"', nStart);
  return nEnd < 0 ? CString() : strRow.Mid(nStart, nEnd - nStart);
}

BOOL CFeedListBox::GetRowItem(int nIndex, CFeedItem& item) const {
  if (nIndex < 0 || nIndex >= GetCount()) return FALSE;
  CString strRow;
  GetText(nIndex, strRow);
  // The stored text stops at minutes, so seconds are lost on the way through the row. Text that
  // does not parse leaves the date without valid status, and ShowsDate then hides it.
  item.Date.ParseDateTime(GetTagValue(strRow, "date"), 0, LANG_USER_DEFAULT);
  item.Subject = GetTagValue(strRow, "genre");
  item.Title = GetTagValue(strRow, "title");
  item.Link = GetTagValue(strRow, "link");
  item.Description = GetTagValue(strRow, "description");
  item.SiteName = GetTagValue(strRow, "site");
  return TRUE;
}

int CFeedListBox::AppendArticle(const CFeedItem& item) {
  // AddString would sort a sorted list by the row text, which begins with the site name. The
  // result is the new row's index, or a negative list box error.
  return InsertString(GetCount(), MakeRowText(item));
}

void CFeedListBox::SetRowColor(COLORREF crRow) {
  m_crRow = crRow;
  // The brush object holds one GDI brush at a time, so the old one is deleted before the new one
  // is made. No repaint is requested here.
  m_background.DeleteObject();
  m_background.CreateSolidBrush(crRow);
}

void CFeedListBox::MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) {
  lpMeasureItemStruct->itemHeight = kRowHeight;
}

void CFeedListBox::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
  CFeedItem item;
  // An empty list with the focus is drawn with itemID -1; the cast keeps it negative and
  // GetRowItem turns it away.
  if (!GetRowItem(static_cast<int>(lpDrawItemStruct->itemID), item)) return;
  CDC& dc = *CDC::FromHandle(lpDrawItemStruct->hDC);
  const CRect rcRow(lpDrawItemStruct->rcItem);
  const bool bSelected = (lpDrawItemStruct->itemState & ODS_SELECTED) != 0;
  dc.FillSolidRect(&rcRow, bSelected ? m_crSelectedRow : m_crRow);

  CPen separator(PS_SOLID, 1, m_crSeparator);
  {
    // The inner scope ends the selection before separator is destroyed, since GDI does not delete
    // a pen that is still selected into a DC.
    CScopedSelect pen(dc, separator);
    dc.MoveTo(rcRow.left + 3, rcRow.bottom - 1);
    dc.LineTo(rcRow.right - ::GetSystemMetrics(SM_CXHSCROLL) / 2, rcRow.bottom - 1);
  }
  const CRect rcText(rcRow.left + 6, rcRow.top + 6, rcRow.right - 12, rcRow.bottom - 6);
  DrawArticle(dc, rcText, item);
}

void CFeedListBox::DrawArticle(CDC& dc, const CRect& rcText, const CFeedItem& item) {
  CScopedSelect font(dc, m_font);
  // The row's fill must show through the text, and the title's box starts at 14 while the first
  // line's box ends at 15, so opaque text could erase a pixel line.
  dc.SetBkMode(TRANSPARENT);
  // DT_NOPREFIX keeps an ampersand in a name or title from turning into an underline.
  const UINT nLine = DT_SINGLELINE | DT_NOPREFIX;
  const int x = rcText.left;
  const int y = rcText.top;
  CRect rc(x, y, x + 50, y + kFirstLineHeight);
  dc.SetTextColor(kDateLabelColor);
  dc.DrawText(PreviewDateLabel, -1, &rc, nLine);
  dc.SetTextColor(m_crText);
  if (ShowsDate(item.Date)) {
    rc = CRect(x + 50, y, x + 155, y + kFirstLineHeight);
    dc.DrawText(item.Date.Format(kDateFormat), &rc, nLine);
  }
  rc = CRect(x + 160, y, x + 210, y + kFirstLineHeight);
  dc.SetTextColor(kSiteLabelColor);
  dc.DrawText(PreviewSiteLabel, -1, &rc, nLine);
  dc.SetTextColor(m_crText);
  rc = CRect(x + 210, y, rcText.right, y + kFirstLineHeight);
  dc.DrawText(item.SiteName, &rc, nLine | DT_END_ELLIPSIS);
  rc = CRect(x, y + kTitleTop, rcText.right, y + kTitleTop + dc.GetTextExtent(item.Title).cy);
  dc.DrawText(item.Title, &rc, nLine | DT_END_ELLIPSIS);
}

void CFeedListBox::OnSize(UINT nType, int cx, int cy) {
  CListBox::OnSize(nType, cx, cy);
  // The separator and the ellipses depend on the row's width, so rows already on screen would be
  // stale after a resize.
  Invalidate();
}

void CFeedListBox::OnMouseMove(UINT nFlags, CPoint point) {
  if (!m_bHover) {
    m_bHover = true;
    Invalidate();
  }
  TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, m_hWnd, 0};
  ::TrackMouseEvent(&track);
  CListBox::OnMouseMove(nFlags, point);
}

void CFeedListBox::OnLButtonDblClk(UINT nFlags, CPoint point) {
  CListBox::OnLButtonDblClk(nFlags, point);
  CFeedItem item;
  if (!GetRowItem(GetCurSel(), item)) return;
  // A child window has no owner, so for a list inside a page this falls back to the parent. The
  // message is sent, not posted, because item lives on this stack frame.
  HWND hOwner = ::GetWindow(m_hWnd, GW_OWNER);
  if (hOwner == NULL) hOwner = ::GetParent(m_hWnd);
  ::SendMessageA(hOwner, WM_FEEDLIST_OPENITEM, reinterpret_cast<WPARAM>(&item), 0);
}

HBRUSH CFeedListBox::CtlColor(CDC*, UINT) {
  // The system paints the area below the last row with this brush and does not delete it, so it
  // stays a member.
  return m_background;
}
