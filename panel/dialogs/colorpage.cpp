/*
 * Shows the shared Options in four colour pickers and a fade-out combo, and writes the user's
 * choices back. The two kinds are stored at different times: the fade-out setting as soon as it
 * changes, the colours in OnOK. Without Options the page still opens, but shows no stored values
 * and saves nothing.
 */
#include "panel/dialogs/colorpage.h"

#include "resources/resource.h"

BEGIN_MESSAGE_MAP(CColorPage, COptionsPage)
  ON_CBN_SELCHANGE(IDC_FADEOUT, OnFadeOutChange)
END_MESSAGE_MAP()

CColorPage::CColorPage() : COptionsPage(IDD_COLOR_PAGE) {}

void CColorPage::DoDataExchange(CDataExchange* pDX) {
  COptionsPage::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_BODY_COLOR, m_bodyColor);
  DDX_Control(pDX, IDC_BACK_COLOR, m_backColor);
  DDX_Control(pDX, IDC_TITLE_COLOR, m_titleColor);
  DDX_Control(pDX, IDC_DESCRIPTION_COLOR, m_descriptionColor);
  DDX_Control(pDX, IDC_FADEOUT, m_fadeOut);
}

BOOL CColorPage::OnInitDialog() {
  COptionsPage::OnInitDialog();
  // The order matters: the row index is itself the value kept in FadeOut, so the first row is 0
  // and the second 1.
  for (UINT nID : {IDS_FADEOUT_OFF, IDS_FADEOUT_ON}) {
    CString strRow;
    strRow.LoadString(nID);
    m_fadeOut.AddString(strRow);
  }
  if (Options != NULL) {
    m_bodyColor.SetColour(Options->BodyColor);
    m_backColor.SetColour(Options->BackColor);
    m_titleColor.SetColour(Options->TitleColor);
    m_descriptionColor.SetColour(Options->DescriptionColor);
    m_fadeOut.SetCurSel(Options->FadeOut);
  }
  return TRUE;
}

void CColorPage::OnFadeOutChange() {
  if (Options != NULL)
    Options->FadeOut = m_fadeOut.GetCurSel();
}

void CColorPage::OnOK() {
  if (Options == NULL)
    return;
  Options->BodyColor = m_bodyColor.GetColour(true);
  Options->BackColor = m_backColor.GetColour(true);
  Options->TitleColor = m_titleColor.GetColour(true);
  Options->DescriptionColor = m_descriptionColor.GetColour(true);
}
