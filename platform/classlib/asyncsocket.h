// CAsyncSocket: the class library's Windows Sockets stream socket whose events (connect, receive,
// close) arrive as calls of its handlers on the thread that created it, through a hidden window
// of its own that the socket reports to (WSAAsyncSelect).
#pragma once

// windows.h brings the socket declarations; a file that needs winsock2.h includes it first.
#include <windows.h>

// Starts Windows Sockets 2.2 for the process, once; FALSE when it cannot be started.
BOOL AfxSocketInit();

class CAsyncSocket {
public:
  CAsyncSocket() = default;
  // Closes the socket.
  virtual ~CAsyncSocket();
  CAsyncSocket(const CAsyncSocket&) = delete;
  CAsyncSocket& operator=(const CAsyncSocket&) = delete;

  // A non-blocking socket of nSocketType bound to nSocketPort (0: any) on every local address,
  // reporting lEvent to this object's handlers. FALSE when a socket is open already or any step
  // fails (GetLastError tells why).
  BOOL Create(UINT nSocketPort = 0, int nSocketType = SOCK_STREAM,
              long lEvent = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE);
  // Starts connecting to a dotted IPv4 address: FALSE with WSAEWOULDBLOCK while the connection
  // is made, and OnConnect tells its end. Host names are refused (WSAEINVAL): their lookup would
  // block the thread.
  BOOL Connect(LPCSTR lpszHostAddress, UINT nHostPort);
  // recv: the bytes read, 0 when the peer closed, SOCKET_ERROR on an error (WSAEWOULDBLOCK when
  // nothing waits).
  int Receive(void* lpBuf, int nBufLen, int nFlags = 0);
  // Closes the socket and its window; no handler is called for it afterwards.
  virtual void Close();

  static int GetLastError() { return ::WSAGetLastError(); }

  SOCKET m_hSocket = INVALID_SOCKET;

protected:
  // nErrorCode: 0, or the Windows Sockets error of the event.
  virtual void OnReceive(int nErrorCode) {}
  virtual void OnConnect(int nErrorCode) {}
  virtual void OnClose(int nErrorCode) {}

private:
  static LRESULT CALLBACK NotifyWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
  void OnSocketEvent(long lEvent, int nErrorCode);

  HWND m_hNotifyWnd = NULL;
};
