/*
 * Fills a combo from consecutive string IDs and turns the chosen row back into a number.
 */
#include "panel/dialogs/categorycombo.h"

#include "resources/resource.h"

void FillCategoryCombo(CComboBox& combo) {
  // Row numbers follow the string IDs only while the combo does not sort.
  for (UINT nID = IDS_CATEGORY_FIRST; nID <= IDS_CATEGORY_LAST; ++nID) {
    CString strRow;
    strRow.LoadString(nID);
    combo.AddString(strRow);
  }
}

int SearchCategoryOf(const CComboBox& combo) {
  CString strOther, strChosen;
  strOther.LoadString(IDS_CATEGORY_LAST);
  combo.GetWindowText(strChosen);
  return strChosen == strOther ? kOtherCategory : combo.GetCurSel();
}
