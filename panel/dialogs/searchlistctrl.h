// The keyword page's result list: a check-box list control that, while it has no rows, shows a
// status text (a search running, nothing found, a failed search) in its own font and colour.
#pragma once

#include "classlib/controls.h"
#include "classlib/gdi.h"
#include "classlib/strings.h"

class CSearchListCtrl : public CListCtrl {
public:
  CSearchListCtrl();

  // Shown whenever the list is empty; the caller repaints.
  CString StatusText;
  COLORREF StatusColor = RGB(156, 154, 156);

  // Sets the text and colour and repaints at once (a search about to run would hold the paint).
  void ShowStatus(const CString& strText, COLORREF crColor);

protected:
  afx_msg void OnPaint();

  DECLARE_MESSAGE_MAP()

private:
  CFont m_font;
};
