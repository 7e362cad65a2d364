// The application object: starts the program as a single-instance tray program with its hidden
// main frame, which creates everything visible.
#pragma once

#include <windows.h>

#include "classlib/app.h"
#include "classlib/handle.h"

class CPavolineApp : public CWinApp {
public:
  CPavolineApp();

  BOOL InitInstance() override;

  DECLARE_MESSAGE_MAP()

private:
  // Closed only with the process: the name stays taken while this instance runs.
  CHandle m_hInstanceMutex;
};
