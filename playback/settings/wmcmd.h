// The player's key commands: one record per command with its accelerator, mouse and
// remote-control bindings, and the accelerator table made from them, owned.
#pragma once

#include <windows.h>

#include "classlib/collections.h"
#include "classlib/strings.h"

struct wmcmd {
  WORD cmd = 0;    // the id that WM_COMMAND carries
  BYTE fVirt = 0;  // the accelerator's flags (FVIRTKEY, FCONTROL, ...)
  WORD key = 0;    // the accelerator's key
  CString name;
  UINT mouse = 0;
  UINT appcmd = 0;   // the WM_APPCOMMAND value
  CString rmcmd;     // the remote-control button name
  int rmrepcnt = 0;  // the remote repeat divisor: 0 the first press only, n every n-th repeat
};

using CKeyCommandList = CList<wmcmd, const wmcmd&>;

// An accelerator table, destroyed with its owner when there is one.
class CAcceleratorTable {
public:
  CAcceleratorTable() = default;
  ~CAcceleratorTable() { Attach(NULL); }
  CAcceleratorTable(const CAcceleratorTable&) = delete;
  CAcceleratorTable& operator=(const CAcceleratorTable&) = delete;

  // Destroys the table held before.
  void Attach(HACCEL hAccel) {
    if (m_hAccel != NULL)
      ::DestroyAcceleratorTable(m_hAccel);
    m_hAccel = hAccel;
  }
  operator HACCEL() const { return m_hAccel; }

private:
  HACCEL m_hAccel = NULL;
};
