// The open-XML dialog, dialog 154 "XMLファイルを開く": one feed file name or address, typed or
// browsed for, which the panel then shows in place of the favourites.
#pragma once

#include "classlib/controls.h"
#include "classlib/dialog.h"

class CXmlOpenDlg : public CDialog {
public:
  explicit CXmlOpenDlg(CWnd* pParent = NULL);

  // As typed; empty when nothing was entered.
  CString Path;

protected:
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  afx_msg void OnBrowse();

  DECLARE_MESSAGE_MAP()

private:
  CEdit m_pathEdit;
};
