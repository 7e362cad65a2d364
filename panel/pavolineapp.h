// The application object: starts the program as a single-instance tray program with its hidden
// main frame, which creates everything visible; it holds the playback engine's settings.
#pragma once

#include <windows.h>

#include "classlib/app.h"
#include "classlib/handle.h"
#include "playback/settings/playersettings.h"

class CPavolineApp : public CWinApp {
public:
  // The playback engine's switches, handed from here to what reads them.
  using Settings = CPlayerSettings;

  CPavolineApp();

  BOOL InitInstance() override;

  Settings m_s;

  DECLARE_MESSAGE_MAP()

private:
  // Closed only with the process: the name stays taken while this instance runs.
  CHandle m_hInstanceMutex;
};
