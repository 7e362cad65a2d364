/*
 * Ties both pages to one options object, which must not be NULL (it is copied here) and must
 * outlive the sheet.
 */
#include "panel/dialogs/settingsheet.h"

CSettingSheet::CSettingSheet(LPCSTR pszCaption, CWnd* pParentWnd) : CPropertySheet(pszCaption, pParentWnd) {}

void CSettingSheet::AttachOptions(COptionItem* pOptions) {
  Options = pOptions;
  m_updatePage.Options = pOptions;
  m_colorPage.Options = pOptions;
  m_colorPage.Backup = *pOptions;
  AddPage(&m_updatePage);
  AddPage(&m_colorPage);
}
