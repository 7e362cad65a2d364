// CPlayerSettings: the playback engine's switches, one record that the application object owns
// (as CPavolineApp::Settings) and hands to the graphs, players and presenters that read them. The
// program has no store for them: nothing loads, saves or assigns them, so every one reads 0 for
// the whole run and the engine takes its "off" branches.
#pragma once

#include <windows.h>

#include "classlib/collections.h"
#include "playback/settings/filteroverride.h"
#include "playback/settings/mediaformats.h"
#include "playback/settings/recentfileandurllist.h"
#include "playback/settings/remotectrlclient.h"
#include "playback/settings/wmcmd.h"
#include "subtitles/subtitlestyle.h"

class CPlayerSettings {
public:
  CPlayerSettings() = default;
  virtual ~CPlayerSettings() = default;
  CPlayerSettings(const CPlayerSettings&) = delete;
  CPlayerSettings& operator=(const CPlayerSettings&) = delete;

  static const int kSpeakerMatrixSize = 18;

  int VideoZoomMode = 0;                // the DirectDraw 7 presenter
  CSubtitleStyle DefaultSubtitleStyle;  // its fixed defaults
  int SubpicQueueSize = 0;              // the allocator presenter
  int SubpicTextureSize = 0;            // the allocator presenter
  BYTE UseAudioSwitcher = 0;            // the file graph builder
  BYTE AudioDownsample44k = 0;          // handed to the audio switcher
  BYTE AudioTimeShiftOn = 0;            // with AudioTimeShiftMs, the audio switcher's time shift
  int AudioTimeShiftMs = 0;
  BYTE SpeakerMatrixOn = 0;  // with SpeakerMatrix, the audio switcher's speaker configuration
  DWORD SpeakerMatrix[kSpeakerMatrixSize][kSpeakerMatrixSize] = {};
  BYTE RealMediaWindowInput = 0;  // the windowed RealMedia player
  // Constructed and destroyed with the settings, never loaded: the media pane builds its own
  // table for every open.
  CMediaFormats MediaFormats;

  // The player's lists and remote-control clients: nothing fills, loads, saves or connects
  // them.
  CStringList TextLists[4];
  CRecentFileAndURLList RecentFiles{"Recent File List", "File%d", 20, 30};
  CRecentFileAndURLList RecentDubs{"Recent Dub List", "Dub%d", 20, 30};
  CFilterOverrideList FilterOverrides;
  CKeyCommandList KeyCommands;
  CAcceleratorTable Accelerators;  // destroyed with the settings when there is one
  CString WinLircText;
  CWinLircClient WinLircClient{KeyCommands};
  CString UIceText;
  CUIceClient UIceClient{KeyCommands};
};
