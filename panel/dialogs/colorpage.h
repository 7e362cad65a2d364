// The settings page "表示色＆記事の表示方法": the four colours of the panel and its notice display,
// and whether the display fades each article out.
#pragma once

#include "classlib/controls.h"
#include "panel/dialogs/colourpickerxp.h"
#include "panel/dialogs/optionspage.h"

class CColorPage : public COptionsPage {
public:
  CColorPage();

protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  // The pickers read resolved: "Automatic" is stored as the colour it stands for.
  void OnOK() override;

  afx_msg void OnFadeOutChange();

  DECLARE_MESSAGE_MAP()

private:
  CColourPickerXP m_bodyColor;
  CColourPickerXP m_backColor;
  CColourPickerXP m_titleColor;
  CColourPickerXP m_descriptionColor;
  CComboBox m_fadeOut;
};
