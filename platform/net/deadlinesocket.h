// A TCP connection on the calling thread whose every wait ends in time: the connect within its
// limit, each receive within the time allowed without a byte, and all of them by the request's
// deadline. Nothing of it runs once a call has returned; closing it ends the connection.
#pragma once

#include <winsock2.h>

#include <string>

#include "net/bytestream.h"
#include "net/deadline.h"

class CDeadlineSocket : public CByteStream {
public:
  CDeadlineSocket(const CDeadline& deadline, DWORD dwReceiveTimeout);
  ~CDeadlineSocket() override;
  CDeadlineSocket(const CDeadlineSocket&) = delete;
  CDeadlineSocket& operator=(const CDeadlineSocket&) = delete;

  // HTTP_E_NAME_NOT_RESOLVED, HTTP_E_CANNOT_CONNECT or HTTP_E_TIMEOUT when no connection is made.
  HRESULT Connect(const std::string& host, unsigned short port, DWORD dwConnectTimeout);
  HRESULT Send(const char* pData, size_t nSize) override;
  HRESULT Receive(char* pBuffer, size_t nSize, size_t& nRead) override;

private:
  HRESULT ConnectTo(const sockaddr* pAddress, int nLength, DWORD dwConnectTimeout);
  // S_OK once the socket can be read (or written), HTTP_E_TIMEOUT after dwLimit or the deadline.
  HRESULT WaitUntilReady(bool bWrite, DWORD dwLimit) const;
  void CloseSocket();

  const CDeadline& m_deadline;
  const DWORD m_dwReceiveTimeout;
  SOCKET m_socket = INVALID_SOCKET;
  bool m_bStarted = false;  // Windows Sockets started for this object
};
