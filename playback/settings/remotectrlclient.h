// The remote-control clients of the player: a connection to a remote-control server (WinLIRC or
// uICE) whose button lines become the key commands' WM_COMMAND messages to a window.
#pragma once

#include <windows.h>

#include <mutex>

#include "classlib/asyncsocket.h"
#include "classlib/strings.h"
#include "playback/settings/wmcmd.h"

class CRemoteCtrlClient : public CAsyncSocket {
public:
  enum Status { kNotConnected = 0, kConnected = 1 };

  // The commands are looked up in keyCommands, which outlives the client.
  explicit CRemoteCtrlClient(const CKeyCommandList& keyCommands) : m_keyCommands(keyCommands) {}

  // Starts connecting (after closing any connection before) to the server at a dotted IPv4
  // address; its buttons' commands go to hCommandWnd. False when the connection cannot start.
  bool ConnectTo(HWND hCommandWnd, LPCSTR lpszAddress, UINT nPort);
  int GetStatus() const;

  // Sends WM_COMMAND to the window for the first key command that the button and its repeat
  // count match; a name matching none does nothing.
  void DispatchButton(CString strButton, int nRepeat);

protected:
  void OnConnect(int nErrorCode) override;
  void OnClose(int nErrorCode) override;
  void OnReceive(int nErrorCode) override;

  // One line of the server's text, without its line end.
  virtual void HandleLine(const CString& strLine) = 0;

  // The repeat count of a line: hexadecimal digits only, up to INT_MAX. False for anything else.
  static bool ReadRepeatCount(const CString& strText, int& nRepeat);

private:
  // Held for these fields only, never across a message to the window: its command handler may ask
  // for the status.
  mutable std::mutex m_lock;
  HWND m_hCommandWnd = NULL;
  int m_nStatus = kNotConnected;
  CString m_strBuffer;
  const CKeyCommandList& m_keyCommands;
};

// WinLIRC's lines: "code repeat button remote", blank-separated, the repeat count in hexadecimal.
class CWinLircClient : public CRemoteCtrlClient {
public:
  using CRemoteCtrlClient::CRemoteCtrlClient;

protected:
  void HandleLine(const CString& strLine) override;
};

// uICE's lines: "button|repeat", the repeat count in hexadecimal.
class CUIceClient : public CRemoteCtrlClient {
public:
  using CRemoteCtrlClient::CRemoteCtrlClient;

protected:
  void HandleLine(const CString& strLine) override;
};
