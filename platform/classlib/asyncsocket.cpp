/*
 * Turns Winsock's asynchronous events into calls of OnConnect, OnReceive and OnClose. Create pairs
 * a socket with a message-only window; WSAAsyncSelect posts the events there, and NotifyWindowProc
 * finds the object through the window's user data. The handlers therefore run on the thread that
 * called Create, and only while it dispatches messages. Connect and Receive need a successful
 * Create first. winsock2.h is included before windows.h can bring in the older winsock.h, whose
 * declarations clash with it.
 */
#include <winsock2.h>

#include "classlib/asyncsocket.h"

namespace {

const char kNotifyWindowClass[] = "TidelarkSocketNotify";
const UINT WM_SOCKET_NOTIFY = WM_USER + 1;

bool RegisterNotifyWindowClass(WNDPROC windowProc) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = ::GetModuleHandleA(NULL);
  windowClass.lpszClassName = kNotifyWindowClass;
  // Each Create registers the class again, so one that already exists counts as success.
  return ::RegisterClassA(&windowClass) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

BOOL AfxSocketInit() {
  // Never cleaned up: sockets may live until the process ends.
  static const bool bStarted = [] {
    // Runs once, at the first call; a failure is remembered and not retried.
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return bStarted;
}

CAsyncSocket::~CAsyncSocket() { Close(); }

BOOL CAsyncSocket::Create(UINT nSocketPort, int nSocketType, long lEvent) {
  // A second Create would overwrite, and so leak, the open socket and its window.
  if (m_hSocket != INVALID_SOCKET) {
    ::WSASetLastError(WSAEISCONN);
    return FALSE;
  }
  if (!AfxSocketInit() || !RegisterNotifyWindowClass(NotifyWindowProc))
    return FALSE;
  m_hSocket = ::socket(AF_INET, nSocketType, 0);
  if (m_hSocket == INVALID_SOCKET)
    return FALSE;
  m_hNotifyWnd = ::CreateWindowExA(0, kNotifyWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL,
                                   ::GetModuleHandleA(NULL), NULL);
  sockaddr_in local = {};
  local.sin_family = AF_INET;
  local.sin_port = ::htons(static_cast<u_short>(nSocketPort));
  local.sin_addr.s_addr = ::htonl(INADDR_ANY);
  if (m_hNotifyWnd == NULL ||
      ::bind(m_hSocket, reinterpret_cast<const sockaddr*>(&local), sizeof local) == SOCKET_ERROR) {
    // Close makes system calls that can change the last error, so the cause is saved and put back
    // for the caller.
    const int nError = ::WSAGetLastError();
    Close();
    ::WSASetLastError(nError);
    return FALSE;
  }
  ::SetWindowLongPtrA(m_hNotifyWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  if (::WSAAsyncSelect(m_hSocket, m_hNotifyWnd, WM_SOCKET_NOTIFY, lEvent) == SOCKET_ERROR) {
    const int nError = ::WSAGetLastError();
    Close();
    ::WSASetLastError(nError);
    return FALSE;
  }
  return TRUE;
}

BOOL CAsyncSocket::Connect(LPCSTR lpszHostAddress, UINT nHostPort) {
  sockaddr_in peer = {};
  peer.sin_family = AF_INET;
  peer.sin_port = ::htons(static_cast<u_short>(nHostPort));
  peer.sin_addr.s_addr = lpszHostAddress != NULL ? ::inet_addr(lpszHostAddress) : INADDR_NONE;
  if (peer.sin_addr.s_addr == INADDR_NONE) {
    ::WSASetLastError(WSAEINVAL);
    return FALSE;
  }
  // WSAAsyncSelect made the socket non-blocking, so this usually answers FALSE with WSAEWOULDBLOCK
  // while the connection is under way; the outcome arrives in OnConnect.
  return ::connect(m_hSocket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) !=
         SOCKET_ERROR;
}

int CAsyncSocket::Receive(void* lpBuf, int nBufLen, int nFlags) {
  // 0 means the peer closed the connection; SOCKET_ERROR with WSAEWOULDBLOCK means there is
  // nothing to read yet.
  return ::recv(m_hSocket, static_cast<char*>(lpBuf), nBufLen, nFlags);
}

// Can be called repeatedly and on a half-made socket, as each handle is checked and reset. It must
// run on the thread that called Create, since DestroyWindow fails on any other.
void CAsyncSocket::Close() {
  if (m_hNotifyWnd != NULL) {
    // Events already queued for the window go with it.
    ::DestroyWindow(m_hNotifyWnd);
    m_hNotifyWnd = NULL;
  }
  if (m_hSocket != INVALID_SOCKET) {
    ::closesocket(m_hSocket);
    m_hSocket = INVALID_SOCKET;
  }
}

LRESULT CALLBACK CAsyncSocket::NotifyWindowProc(HWND hWnd, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
  // Null for the messages sent during the window's creation, before Create has stored the object.
  auto* pSocket = reinterpret_cast<CAsyncSocket*>(::GetWindowLongPtrA(hWnd, GWLP_USERDATA));
  // An event of a socket that has since been closed (and its handle perhaps reused) is dropped.
  if (message == WM_SOCKET_NOTIFY && pSocket != NULL &&
      static_cast<SOCKET>(wParam) == pSocket->m_hSocket) {
    // The handler may call Close, so pSocket is not used after it.
    pSocket->OnSocketEvent(WSAGETSELECTEVENT(lParam), WSAGETSELECTERROR(lParam));
    return 0;
  }
  return ::DefWindowProcA(hWnd, message, wParam, lParam);
}

void CAsyncSocket::OnSocketEvent(long lEvent, int nErrorCode) {
  switch (lEvent) {
    case FD_CONNECT: OnConnect(nErrorCode); break;
    case FD_READ: OnReceive(nErrorCode); break;
    case FD_CLOSE: OnClose(nErrorCode); break;
    default: break;  // what no handler here asks for
  }
}
