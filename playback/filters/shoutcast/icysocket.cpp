// Windows Sockets 2 before windows.h, which the header brings.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "playback/filters/shoutcast/icysocket.h"

#include <cstring>
#include <memory>

#include "classlib/asyncsocket.h"
#include "classlib/thread.h"
#include "net/address.h"

namespace {

std::string Narrow(const std::wstring& text) {
  const int cb = ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), NULL, 0, NULL, NULL);
  std::string narrow(cb, '\0');
  if (cb > 0)
    ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), &narrow[0], cb, NULL, NULL);
  return narrow;
}

// A host's first address, looked up on a thread of its own: getaddrinfo takes no time limit, so
// the caller leaves the thread at its deadline, and the thread ends when the lookup returns. It
// owns what it uses.
struct NameLookup {
  std::string host, port;
  CHandle done{::CreateEventA(NULL, TRUE, FALSE, NULL)};
  BYTE socketAddress[sizeof(sockaddr_storage)] = {};
  int cbSocketAddress = 0;

  void Run() {
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* pFound = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &pFound) == 0 && pFound != nullptr) {
      if (pFound->ai_addrlen <= sizeof(socketAddress)) {
        memcpy(socketAddress, pFound->ai_addr, pFound->ai_addrlen);
        cbSocketAddress = static_cast<int>(pFound->ai_addrlen);
      }
      ::freeaddrinfo(pFound);
    }
    ::SetEvent(done);
  }
};

}  // namespace

bool ResolveIcyAddress(const std::wstring& strName, IcyAddress& address, DWORD timeoutMs) {
  std::string name = Narrow(strName);
  if (name.find("://") == std::string::npos) name = "http://" + name;
  AddressParts parts;
  if (!SplitAddress(name.c_str(), parts)) return false;
  address.host = parts.host;
  // The query stays out of the request; what the request line cannot carry is percent-encoded,
  // so that a path never adds lines of its own to the request.
  address.path = EncodeUnsafeUrlCharacters(parts.path.substr(0, parts.path.find('?')).c_str());
  if (address.path.empty()) address.path = "/";
  if (address.host.find_first_of("\r\n \t") != std::string::npos || !AfxSocketInit()) return false;

  auto lookup = std::make_shared<NameLookup>();
  lookup->host = address.host;
  lookup->port = std::to_string(parts.port != 0 ? parts.port : 80);
  if (lookup->done == NULL) return false;
  const CHandle thread = StartThread([lookup] { lookup->Run(); });
  if (thread == NULL || ::WaitForSingleObject(lookup->done, timeoutMs) != WAIT_OBJECT_0) return false;
  static_assert(sizeof(address.socketAddress) == sizeof(lookup->socketAddress), "room for any address");
  memcpy(address.socketAddress, lookup->socketAddress, sizeof(address.socketAddress));
  address.cbSocketAddress = lookup->cbSocketAddress;
  return address.cbSocketAddress != 0;
}

CIcySocket::CIcySocket()
    : m_socketEvent(::WSACreateEvent()), m_cancelEvent(::CreateEventA(NULL, TRUE, FALSE, NULL)) {}

CIcySocket::~CIcySocket() { Close(); }

void CIcySocket::CancelBlockingCall() { ::SetEvent(m_cancelEvent); }

void CIcySocket::AllowBlockingCalls() { ::ResetEvent(m_cancelEvent); }

void CIcySocket::Close() {
  if (m_hSocket != INVALID_SOCKET) ::closesocket(m_hSocket);
  m_hSocket = INVALID_SOCKET;
  m_reader.Restart();
}

bool CIcySocket::OpenStream(const IcyAddress& address, DWORD timeoutMs) {
  m_dwDeadline = (::GetTickCount() + timeoutMs) | 1;
  bool bOpen = Connect(address) && SendRequest(address, true);
  for (bool bRetried = false; bOpen;) {
    const HeaderEnd end = ReadHeaders();
    if (end == HeaderEnd::Accepted) break;
    // A server that resets the first request is asked once more without the User-Agent line,
    // on a connection of its own: the reset one carries nothing more.
    bOpen = end == HeaderEnd::Reset && !bRetried;
    if (bOpen) {
      bRetried = true;
      bOpen = Connect(address) && SendRequest(address, false);
    }
  }
  bOpen = bOpen && m_reader.SyncToFrame();
  m_dwDeadline = 0;
  if (!bOpen) Close();
  return bOpen;
}

bool CIcySocket::Connect(const IcyAddress& address) {
  Close();
  m_nLastError = 0;
  if (address.cbSocketAddress == 0) return false;
  const auto* pAddress = reinterpret_cast<const sockaddr*>(address.socketAddress);
  m_hSocket = ::socket(pAddress->sa_family, SOCK_STREAM, IPPROTO_TCP);
  if (m_hSocket == INVALID_SOCKET ||
      ::WSAEventSelect(m_hSocket, m_socketEvent, FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE) != 0)
    return false;
  if (::connect(m_hSocket, pAddress, address.cbSocketAddress) == 0)
    return true;
  if (::WSAGetLastError() != WSAEWOULDBLOCK) return false;
  for (;;) {
    long lEvents = 0;
    int nConnectError = 0;
    if (!WaitForSocket(&lEvents, &nConnectError)) return false;
    if (lEvents & FD_CONNECT) {
      m_nLastError = nConnectError;
      return m_nLastError == 0;
    }
  }
}

bool CIcySocket::SendRequest(const IcyAddress& address, bool bUserAgent) {
  const std::string request = "GET " + address.path + " HTTP/1.0\r\nIcy-MetaData:1\r\n" +
                              (bUserAgent ? "User-Agent: shoutcastsource\r\n" : "") + "Host: " + address.host +
                              "\r\nAccept: */*\r\nConnection: Keep-Alive\r\n\r\n";
  for (size_t sent = 0; sent < request.size();) {
    const int n = ::send(m_hSocket, request.data() + sent, static_cast<int>(request.size() - sent), 0);
    if (n > 0) {
      sent += n;
      continue;
    }
    m_nLastError = ::WSAGetLastError();
    if (m_nLastError != WSAEWOULDBLOCK || !WaitForSocket()) return false;
  }
  return true;
}

CIcySocket::HeaderEnd CIcySocket::ReadHeaders() {
  switch (m_reader.ReadHeaders()) {
    case CIcyReader::HeaderEnd::Accepted:
      return HeaderEnd::Accepted;
    case CIcyReader::HeaderEnd::Refused:
      return HeaderEnd::Refused;
    case CIcyReader::HeaderEnd::Unanswered:
      // Wine tells a reset that comes while the socket waits for events as a plain close: an
      // answer that ends before its first byte counts as one too.
      return HeaderEnd::Reset;
    case CIcyReader::HeaderEnd::Unaccepted:
      break;
  }
  return m_nLastError == WSAECONNRESET ? HeaderEnd::Reset : HeaderEnd::Refused;
}

int CIcySocket::ReceiveSome(BYTE* p, int cb) {
  static_assert(CIcyReader::kReceiveError == SOCKET_ERROR, "the reader hands on the socket's error");
  while (m_hSocket != INVALID_SOCKET) {
    const int n = ::recv(m_hSocket, reinterpret_cast<char*>(p), cb, 0);
    if (n >= 0) return n;
    m_nLastError = ::WSAGetLastError();
    if (m_nLastError != WSAEWOULDBLOCK || !WaitForSocket()) return SOCKET_ERROR;
  }
  return 0;
}

DWORD CIcySocket::WaitLimit() const {
  if (m_dwDeadline == 0) return kReceiveTimeoutMs;
  const DWORD now = ::GetTickCount();
  return static_cast<LONG>(m_dwDeadline - now) > 0 ? m_dwDeadline - now : 0;
}

bool CIcySocket::WaitForSocket(long* plEvents, int* pnConnectError) {
  // The cancel comes first: when both are set, the call gives up.
  const WSAEVENT events[2] = {m_cancelEvent, m_socketEvent};
  const DWORD waited = ::WSAWaitForMultipleEvents(2, events, FALSE, WaitLimit(), FALSE);
  if (waited != WSA_WAIT_EVENT_0 + 1) {
    m_nLastError = waited == WSA_WAIT_TIMEOUT ? WSAETIMEDOUT : WSAEINTR;
    return false;
  }
  // Taking the events resets the event; a read or write that still finds nothing re-arms it.
  WSANETWORKEVENTS taken = {};
  if (::WSAEnumNetworkEvents(m_hSocket, m_socketEvent, &taken) != 0) {
    m_nLastError = ::WSAGetLastError();
    return false;
  }
  // The reset may be told only here: the read after it then sees a plain close.
  if ((taken.lNetworkEvents & FD_CLOSE) && taken.iErrorCode[FD_CLOSE_BIT] != 0) m_nLastError = taken.iErrorCode[FD_CLOSE_BIT];
  if (plEvents != nullptr) *plEvents = taken.lNetworkEvents;
  if (pnConnectError != nullptr) *pnConnectError = taken.iErrorCode[FD_CONNECT_BIT];
  return true;
}
