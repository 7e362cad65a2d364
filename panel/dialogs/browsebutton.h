// The sound-file button of the update page: an owner-drawn rounded field that shows the chosen
// path and opens the open-file dialog when pressed.
#pragma once

#include "classlib/controls.h"

class CBrowseButton : public CButton {
public:
  // The open-file dialog for a wave or mp3 file; the chosen path becomes the button's text.
  // true when one was chosen.
  bool Browse();

  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

protected:
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);

  DECLARE_MESSAGE_MAP()

private:
  BOOL m_bHover = FALSE;
};
