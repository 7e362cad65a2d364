// The panel's dialog template hosting only the media pane, for the pane's tests.
#pragma once

#include "classlib/dialog.h"
#include "panel/viewstatic.h"
#include "resources/resource.h"

class CPaneDialog : public CDialog {
public:
  CPaneDialog() : CDialog(IDD_PANELDLG) {}
  CViewStatic pane;

protected:
  void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, IDC_VIEW, pane); }
};
