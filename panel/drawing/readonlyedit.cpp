/*
 * Creates one white brush with the control and returns it for each reflected colour message.
 */
#include "panel/drawing/readonlyedit.h"

CReadonlyEdit::CReadonlyEdit() {
  m_brush.CreateSolidBrush(0xFFFFFF);
}

BEGIN_MESSAGE_MAP(CReadonlyEdit, CEdit)
  ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

HBRUSH CReadonlyEdit::CtlColor(CDC* pDC, UINT nCtlColor) {
  return m_brush;
}
