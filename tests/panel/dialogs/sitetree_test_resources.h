// Resource ids of the site-tree tests: a dialog that hosts one tree control as the dialogs do.
#pragma once

#define IDD_TEST_SITETREE 920
#define IDC_TEST_SITETREE 1010
