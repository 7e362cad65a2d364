// A TCP connection whose waits are select()s cut to the request's deadline.
#include "net/deadlinesocket.h"

#include <ws2tcpip.h>

#include <climits>
#include <memory>

#include "classlib/thread.h"
#include "net/httperrors.h"

namespace {

// One lookup of a host's addresses, owned by whoever holds it last: the caller or the thread.
struct Resolution {
  std::string host;
  std::string port;
  ADDRINFOA* pResult = nullptr;
  int nError = 0;
  ~Resolution() {
    if (pResult != nullptr) freeaddrinfo(pResult);
  }
  void Lookup(int nFlags) {
    ADDRINFOA hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = nFlags;
    nError = getaddrinfo(host.c_str(), port.c_str(), &hints, &pResult);
  }
};

// The system's resolver has no time limit: a name is looked up on a thread of its own, which the
// caller leaves at the deadline (the thread then ends with the lookup and frees it). A numeric
// host needs no lookup.
HRESULT Resolve(const std::string& host, unsigned short port, DWORD dwTimeout, std::shared_ptr<Resolution>& found) {
  auto resolution = std::make_shared<Resolution>();
  resolution->host = host;
  resolution->port = std::to_string(port);
  resolution->Lookup(AI_NUMERICHOST);
  if (resolution->nError != 0) {
    CHandle thread = StartThread([resolution] {
      WSADATA data;
      const bool bStarted = WSAStartup(MAKEWORD(2, 2), &data) == 0;
      resolution->Lookup(0);
      if (bStarted) WSACleanup();
    });
    if (!thread) return E_OUTOFMEMORY;
    if (::WaitForSingleObject(thread, dwTimeout) != WAIT_OBJECT_0) return HTTP_E_TIMEOUT;
  }
  if (resolution->nError != 0 || resolution->pResult == nullptr) return HTTP_E_NAME_NOT_RESOLVED;
  found = resolution;
  return S_OK;
}

}  // namespace

CDeadlineSocket::CDeadlineSocket(const CDeadline& deadline, DWORD dwReceiveTimeout)
    : m_deadline(deadline), m_dwReceiveTimeout(dwReceiveTimeout) {
  WSADATA data;
  m_bStarted = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

CDeadlineSocket::~CDeadlineSocket() {
  CloseSocket();
  if (m_bStarted) WSACleanup();
}

void CDeadlineSocket::CloseSocket() {
  if (m_socket != INVALID_SOCKET) closesocket(m_socket);
  m_socket = INVALID_SOCKET;
}

HRESULT CDeadlineSocket::Connect(const std::string& host, unsigned short port, DWORD dwConnectTimeout) {
  if (!m_bStarted) return HTTP_E_CANNOT_CONNECT;
  CloseSocket();
  std::shared_ptr<Resolution> resolution;
  HRESULT hr = Resolve(host, port, m_deadline.Within(dwConnectTimeout), resolution);
  if (FAILED(hr)) return hr;
  hr = HTTP_E_CANNOT_CONNECT;
  for (const ADDRINFOA* pAddress = resolution->pResult; pAddress != nullptr && hr != S_OK && hr != HTTP_E_TIMEOUT;
       pAddress = pAddress->ai_next) {
    hr = ConnectTo(pAddress->ai_addr, static_cast<int>(pAddress->ai_addrlen), dwConnectTimeout);
  }
  return hr;
}

HRESULT CDeadlineSocket::ConnectTo(const sockaddr* pAddress, int nLength, DWORD dwConnectTimeout) {
  CloseSocket();
  m_socket = socket(pAddress->sa_family, SOCK_STREAM, IPPROTO_TCP);
  u_long nNonBlocking = 1;
  if (m_socket == INVALID_SOCKET || ioctlsocket(m_socket, FIONBIO, &nNonBlocking) != 0) return HTTP_E_CANNOT_CONNECT;
  if (connect(m_socket, pAddress, nLength) == 0) return S_OK;
  if (WSAGetLastError() != WSAEWOULDBLOCK) return HTTP_E_CANNOT_CONNECT;
  const HRESULT hr = WaitUntilReady(true, dwConnectTimeout);
  if (FAILED(hr)) return hr;
  int nError = 0;
  int nSize = sizeof nError;
  if (getsockopt(m_socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&nError), &nSize) != 0 || nError != 0)
    return HTTP_E_CANNOT_CONNECT;
  return S_OK;
}

HRESULT CDeadlineSocket::WaitUntilReady(bool bWrite, DWORD dwLimit) const {
  const DWORD dwWait = m_deadline.Within(dwLimit);
  if (dwWait == 0) return HTTP_E_TIMEOUT;
  fd_set ready, failed;
  FD_ZERO(&ready);
  FD_ZERO(&failed);
  FD_SET(m_socket, &ready);
  FD_SET(m_socket, &failed);
  timeval timeout = {static_cast<long>(dwWait / 1000), static_cast<long>(dwWait % 1000 * 1000)};
  const int nReady = select(0, bWrite ? NULL : &ready, bWrite ? &ready : NULL, &failed, &timeout);
  if (nReady == 0) return HTTP_E_TIMEOUT;
  // A failed connect shows in the second set; the call after the wait reports it.
  return nReady > 0 ? S_OK : HTTP_E_CONNECTION_BROKEN;
}

HRESULT CDeadlineSocket::Send(const char* pData, size_t nSize) {
  while (nSize > 0) {
    const int nSent = send(m_socket, pData, static_cast<int>(std::min<size_t>(nSize, INT_MAX)), 0);
    if (nSent > 0) {
      pData += nSent;
      nSize -= static_cast<size_t>(nSent);
      continue;
    }
    if (WSAGetLastError() != WSAEWOULDBLOCK) return HTTP_E_CONNECTION_BROKEN;
    const HRESULT hr = WaitUntilReady(true, m_dwReceiveTimeout);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CDeadlineSocket::Receive(char* pBuffer, size_t nSize, size_t& nRead) {
  nRead = 0;
  // A server that sends without pause never makes a wait: the deadline is looked at here too.
  if (m_deadline.Remaining() == 0) return HTTP_E_TIMEOUT;
  for (;;) {
    const int nReceived = recv(m_socket, pBuffer, static_cast<int>(std::min<size_t>(nSize, INT_MAX)), 0);
    if (nReceived >= 0) {
      nRead = static_cast<size_t>(nReceived);
      return S_OK;
    }
    if (WSAGetLastError() != WSAEWOULDBLOCK) return HTTP_E_CONNECTION_BROKEN;
    const HRESULT hr = WaitUntilReady(false, m_dwReceiveTimeout);
    if (FAILED(hr)) return hr;
  }
}
