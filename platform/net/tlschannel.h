// TLS over a connection through the system's Schannel, on the calling thread: the handshake, the
// server's certificate checked against the host, and the records both ways. The bytes it keeps
// are bounded by one record.
#pragma once

#define SECURITY_WIN32
#include <windows.h>
#include <security.h>
#include <schannel.h>

#include <string>
#include <vector>

#include "net/bytestream.h"

class CTlsChannel : public CByteStream {
public:
  explicit CTlsChannel(CByteStream& transport);
  ~CTlsChannel() override;
  CTlsChannel(const CTlsChannel&) = delete;
  CTlsChannel& operator=(const CTlsChannel&) = delete;

  // HTTP_E_SECURE_FAILURE when the handshake fails or the certificate is not valid for host.
  HRESULT Handshake(const std::string& host);
  HRESULT Send(const char* pData, size_t nSize) override;
  HRESULT Receive(char* pBuffer, size_t nSize, size_t& nRead) override;

private:
  // The token exchange, from the bytes already received on.
  HRESULT Negotiate();
  HRESULT CheckCertificate() const;
  // More bytes from the server; S_FALSE when it has closed.
  HRESULT ReceiveMore();
  HRESULT SendToken(SecBuffer& token);
  // Decrypts what has come into m_plain; S_FALSE when a whole record is still missing.
  HRESULT DecryptRecord(bool& bClosed);

  CByteStream& m_transport;
  std::wstring m_host;
  CredHandle m_credentials = {};
  CtxtHandle m_context = {};
  bool m_bCredentials = false;
  bool m_bContext = false;
  SecPkgContext_StreamSizes m_sizes = {};
  std::vector<char> m_received;  // encrypted bytes not yet decrypted
  std::vector<char> m_plain;     // decrypted bytes not yet handed out, from m_nPlainStart
  size_t m_nPlainStart = 0;
};
