// The sound-file button of the update page: an owner-drawn rounded field that shows the chosen
// path and opens the open-file dialog when pressed (or, in folder mode, the folder browser).
#pragma once

#include <windows.h>
#include <shlobj.h>

#include "classlib/controls.h"

class CBrowseButton : public CButton {
public:
  // kFileMode from construction; any other value browses for a folder. The update page never
  // changes it.
  enum { kFileMode = 1, kFolderMode = 2 };
  void SetMode(int nMode) { m_nMode = nMode; }

  // File mode: the open-file dialog for a wave or mp3 file. Folder mode: the shell's folder
  // browser, starting at the folder the text names; a chosen folder also posts WM_COMMAND with id
  // 0 to the parent. The choice becomes the button's text; true when there was one.
  bool Browse();

  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

protected:
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);

  DECLARE_MESSAGE_MAP()

private:
  bool BrowseFile();
  bool BrowseFolder();

  BOOL m_bHover = FALSE;
  int m_nMode = kFileMode;
  UINT m_nFolderFlags = BIF_RETURNONLYFSDIRS;
};
