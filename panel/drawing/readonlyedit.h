// An edit control for read-only fields that keeps the white background of an ordinary field
// instead of the grey the system gives read-only edits.
#pragma once

#include "classlib/controls.h"
#include "classlib/gdi.h"

class CReadonlyEdit : public CEdit {
public:
  CReadonlyEdit();
  ~CReadonlyEdit() override = default;

protected:
  // Reflected WM_CTLCOLOR*: the white brush; text colour and background mode stay as set.
  HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);

  DECLARE_MESSAGE_MAP()

private:
  CBrush m_brush;
};
