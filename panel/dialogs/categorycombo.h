// The site categories of the category combos, rows 0 "すべてのカテゴリ" to 17 "その他", from the
// string table (IDS_CATEGORY_FIRST to IDS_CATEGORY_LAST).
#pragma once

#include "classlib/controls.h"

// The number stored and searched for the last row, "その他", whatever its index.
const int kOtherCategory = 99;

void FillCategoryCombo(CComboBox& combo);
// The number a directory search sends for the combo's choice: its row, but 99 for "その他".
int SearchCategoryOf(const CComboBox& combo);
