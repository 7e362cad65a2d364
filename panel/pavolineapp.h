// The application object: starts the program as a single-instance tray program with its hidden
// main frame, which creates everything visible.
#pragma once

#include <windows.h>

#include "classlib/app.h"

class CPavolineApp : public CWinApp {
public:
  CPavolineApp();

  BOOL InitInstance() override;

  DECLARE_MESSAGE_MAP()

private:
  // Never closed: the name stays taken while this instance runs.
  HANDLE m_hInstanceMutex = NULL;
};
