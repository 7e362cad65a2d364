/*
 * Turns text lines from a remote-control server into WM_COMMAND messages. ConnectTo starts a
 * socket connection whose outcome arrives later in OnConnect; OnReceive cuts the received text
 * into lines, and each client's HandleLine extracts a button and a repeat count for
 * DispatchButton. The window handle and the status are shared between threads and are touched only
 * under m_lock.
 */
#include "playback/settings/remotectrlclient.h"

#include <climits>
#include <cstring>
#include <cstdlib>
#include <vector>

#include "classlib/leadbyte.h"

namespace {

// What one receive takes; a longer line comes in pieces over several receives.
const int kReceiveBytes = 255;

bool IsDecimal(const CString& strText) {
  if (strText.IsEmpty())
    return false;
  for (int i = 0; i < strText.GetLength(); ++i) {
    if (strText[i] < '0' || strText[i] > '9')
      return false;
  }
  return true;
}

// The pieces of a line between separators, empty ones left out when bSkipEmpty (runs of blanks).
// A trail byte may be "|": the walk goes by characters.
std::vector<CString> Split(const CString& strLine, LPCSTR lpszSeparators, bool bSkipEmpty) {
  std::vector<CString> pieces;
  const int nLength = strLine.GetLength();
  auto addPiece = [&](int nStart, int nEnd) {
    if (!bSkipEmpty || nEnd > nStart)
      pieces.push_back(strLine.Mid(nStart, nEnd - nStart));
  };
  int nStart = 0;
  int i = 0;
  while (i < nLength) {
    if (IsLeadByte(strLine[i])) {
      // Skips the trail byte too. A lead byte at the very end moves i past nLength, which just
      // ends the loop.
      i += 2;
      continue;
    }
    if (strchr(lpszSeparators, strLine[i]) != NULL) {
      addPiece(nStart, i);
      nStart = i + 1;
    }
    ++i;
  }
  // The last piece has no separator after it. Without bSkipEmpty there is thus at least one piece,
  // even for an empty line.
  addPiece(nStart, nLength);
  return pieces;
}

}  // namespace

bool CRemoteCtrlClient::ConnectTo(HWND hCommandWnd, LPCSTR lpszAddress, UINT nPort) {
  Close();
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_hCommandWnd = hCommandWnd;
    m_nStatus = kNotConnected;
  }
  if (!Create(0, SOCK_STREAM, FD_CONNECT | FD_READ | FD_CLOSE))
    return false;
  // On a non-blocking socket WSAEWOULDBLOCK means the attempt is under way, so true does not yet
  // mean connected; GetStatus tells that once OnConnect has run.
  return Connect(lpszAddress, nPort) || GetLastError() == WSAEWOULDBLOCK;
}

int CRemoteCtrlClient::GetStatus() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_nStatus;
}

void CRemoteCtrlClient::OnConnect(int nErrorCode) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_nStatus = nErrorCode == 0 ? kConnected : kNotConnected;
}

void CRemoteCtrlClient::OnClose(int nErrorCode) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_nStatus = kNotConnected;
}

void CRemoteCtrlClient::OnReceive(int nErrorCode) {
  char buffer[kReceiveBytes + 1];
  const int nRead = Receive(buffer, kReceiveBytes);
  if (nRead <= 0)
    return;
  buffer[nRead] = '\0';
  m_strBuffer = buffer;
  // Two lines may arrive in one receive: each is handled.
  for (CString& strLine : Split(m_strBuffer, "\r\n", true)) HandleLine(strLine);
}

bool CRemoteCtrlClient::ReadRepeatCount(const CString& strText, int& nRepeat) {
  const int nLength = strText.GetLength();
  // Eight hexadecimal digits fit in 32 bits, so strtoul cannot overflow. "7fffffff" is still
  // accepted, "80000000" fails the INT_MAX test below; nRepeat is left alone on failure.
  if (nLength == 0 || nLength > 8)
    return false;
  for (int i = 0; i < nLength; ++i) {
    if (!isxdigit(static_cast<unsigned char>(strText[i])))
      return false;
  }
  const unsigned long nValue = strtoul(strText, NULL, 16);
  if (nValue > static_cast<unsigned long>(INT_MAX))
    return false;
  nRepeat = static_cast<int>(nValue);
  return true;
}

void CRemoteCtrlClient::DispatchButton(CString strButton, int nRepeat) {
  strButton.Trim();
  if (strButton.IsEmpty())
    return;
  // Command names get the same replacement below, so "Play Pause" and "play_pause" match.
  strButton.Replace(' ', '_');
  // A name of digits only may stand for a command id.
  const bool bNumeric = IsDecimal(strButton) && strButton.GetLength() <= 5;
  // Five digits at most keep atoi in range. The -1 for other names can equal no command id, since
  // cmd is an unsigned 16-bit value.
  const int nNumber = bNumeric ? atoi(strButton) : -1;
  POSITION pos = m_keyCommands.GetHeadPosition();
  while (pos != NULL) {
    const wmcmd& command = m_keyCommands.GetNext(pos);
    // With a divisor of 3, repeats 0, 3 and 6 qualify, while 1 and 2 do not. The test for a
    // positive divisor must precede the % to avoid dividing by zero. A command that does not
    // qualify is passed over, so a later one with the same button may still match.
    const bool bQualifies = (nRepeat == 0 && command.rmrepcnt == 0) ||
                            (command.rmrepcnt > 0 && nRepeat % command.rmrepcnt == 0);
    if (!bQualifies)
      continue;
    CString strName = command.name;
    strName.Replace(' ', '_');
    if (strButton.CompareNoCase(strName) == 0 || strButton.CompareNoCase(command.rmcmd) == 0 ||
        nNumber == command.cmd) {
      // Not sent under the lock: the window's thread may ask for the status meanwhile.
      HWND hCommandWnd = NULL;
      {
        std::lock_guard<std::mutex> lock(m_lock);
        hCommandWnd = m_hCommandWnd;
      }
      ::SendMessageA(hCommandWnd, WM_COMMAND, command.cmd, 0);
      return;
    }
  }
}

void CWinLircClient::HandleLine(const CString& strLine) {
  const std::vector<CString> words = Split(strLine, " \t", true);
  int nRepeat = 0;
  // The size test guards both indexes. "f40b 0a POWER tv" dispatches "POWER" with repeat 10.
  if (words.size() >= 3 && ReadRepeatCount(words[1], nRepeat))
    DispatchButton(words[2], nRepeat);
}

void CUIceClient::HandleLine(const CString& strLine) {
  // Empty fields are kept so that the repeat count stays at index 1. A line without "|" yields an
  // empty count, which ReadRepeatCount refuses, and nothing is dispatched.
  const std::vector<CString> fields = Split(strLine, "|", false);
  int nRepeat = 0;
  CString strRepeat = fields.size() >= 2 ? fields[1] : CString();
  strRepeat.Trim();
  if (ReadRepeatCount(strRepeat, nRepeat))
    DispatchButton(fields[0], nRepeat);
}
