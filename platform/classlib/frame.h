// The frame window of the class library (CFrameWnd): a top-level window made from one resource id
// that names its menu, icon and title string.
#pragma once

#include "classlib/wnd.h"

// Frame style bit of the class library: the title gets the document name (no documents here).
#define FWS_ADDTOTITLE 0x00008000L

struct CCreateContext;

class CFrameWnd : public CWnd {
public:
  // Menu nIDResource (when the resources hold one), title = the first line of string
  // nIDResource, window class with icon nIDResource; then PreCreateWindow and CreateEx.
  virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                         CWnd* pParentWnd = NULL, CCreateContext* pContext = NULL);

  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

protected:
  // A frame is made with new and deletes itself when its window is gone.
  void PostNcDestroy() override { delete this; }

  DECLARE_MESSAGE_MAP()
};
