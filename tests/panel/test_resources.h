// Resource ids of the panel tests' own small masks (beside the program's resources).
#pragma once

#define IDB_TEST_MASK_WHITE 900  // 4 x 3, all 255
#define IDB_TEST_MASK_BLACK 901  // 4 x 3, all 0
#define IDB_TEST_MASK_RAMP 902   // 3 x 2: 0, 1, 127 / 128, 254, 255

// A dialog of Japanese labels and two read-only edits, one of them a CReadonlyEdit.
#define IDD_TEST_DIALOG 910
#define IDC_TEST_LABEL 911
#define IDC_TEST_READONLY 912
#define IDC_TEST_GREY 913
#define IDC_TEST_KATAKANA 914
#define IDC_TEST_CHECK 915
#define IDC_TEST_BUTTON 916
