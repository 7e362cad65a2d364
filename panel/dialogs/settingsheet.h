// The settings dialog "設定": a property sheet of the update page and the colour page, both
// editing the panel's options in place; Cancel puts back what each page changed.
#pragma once

#include "classlib/dialog.h"
#include "feedcore/optionitem.h"
#include "panel/dialogs/colorpage.h"
#include "panel/dialogs/updatechkpage.h"

class CSettingSheet : public CPropertySheet {
public:
  CSettingSheet(LPCSTR pszCaption, CWnd* pParentWnd);

  // Binds both pages to the options (the colour page's backup is taken now, the update page's
  // when it first shows) and adds them, the update page first.
  void AttachOptions(COptionItem* pOptions);

  CUpdateChkPage& GetUpdatePage() { return m_updatePage; }
  CColorPage& GetColorPage() { return m_colorPage; }

  COptionItem* Options = NULL;

private:
  CUpdateChkPage m_updatePage;
  CColorPage m_colorPage;
};
