// The child window in which the RealMedia and Flash engines draw: a hand cursor, no border, and a
// black background wherever no visible child window covers it.
#pragma once

#include "classlib/wnd.h"

class CPlayerWindow : public CWnd {
public:
  // The owners' style for it: WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN.
  static constexpr DWORD kOwnerStyle = 0x56000000;

  CPlayerWindow() = default;

protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);

  DECLARE_MESSAGE_MAP()
};
