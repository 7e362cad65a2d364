// What the settings pages share: the options they edit in place and the copy that Cancel puts back.
#pragma once

#include "classlib/dialog.h"
#include "feedcore/optionitem.h"

class COptionsPage : public CPropertyPage {
public:
  explicit COptionsPage(UINT nIDTemplate) : CPropertyPage(nIDTemplate) {}

  COptionItem* Options = NULL;
  COptionItem Backup;

protected:
  // Cancel: the options as they were before the sheet opened.
  void OnCancel() override {
    if (Options != NULL)
      *Options = Backup;
  }
};
