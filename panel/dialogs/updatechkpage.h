// The settings page "更新チェック＆スタートアップ登録関連": the update interval, the articles per
// favourite, the sound file and the switches for update checks, sound and the startup shortcut.
#pragma once

#include "classlib/controls.h"
#include "panel/dialogs/browsebutton.h"
#include "panel/dialogs/optionspage.h"

class CUpdateChkPage : public COptionsPage {
public:
  CUpdateChkPage();

  BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;

  afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  afx_msg void OnUseSound();
  afx_msg void OnBootUpCheck();
  afx_msg void OnStartup();

  DECLARE_MESSAGE_MAP()

private:
  // Enter in a number field: the typed number held to the spin's range, shown and stored.
  void ValidateNumber(CEdit& edit, CSpinButtonCtrl& spin, int& nField);
  int CheckedAsOne(int nIDButton) const;

  CEdit m_editInterval;
  CSpinButtonCtrl m_spinInterval;
  CEdit m_editCount;
  CSpinButtonCtrl m_spinCount;
  CBrowseButton m_soundButton;
  CString m_strSoundPlaceholder;
};
