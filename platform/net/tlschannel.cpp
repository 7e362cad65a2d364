// TLS through Schannel. The certificate is checked by hand, as the system's HTTP stacks do: the
// chain to a trusted root and the host's name, by the SSL policy.
#include "net/tlschannel.h"

#include <wincrypt.h>

#include <algorithm>

#include "net/httperrors.h"

namespace {

// More than any record or handshake flight needs.
constexpr size_t kMaxReceived = 256 * 1024;
// The room ReceiveMore adds to m_received for one receive.
constexpr size_t kReceiveBlock = 16 * 1024;
// With ISC_REQ_ALLOCATE_MEMORY Schannel allocates the tokens it returns, and SendToken has to free
// them.
constexpr DWORD kContextFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                                ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM;

std::wstring Widened(const std::string& text) {
  // One wide character per byte is room enough; the string is then cut to the length really
  // written.
  std::wstring wide(text.size(), L'\0');
  const int nLength = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0],
                                            static_cast<int>(wide.size()));
  wide.resize(nLength > 0 ? static_cast<size_t>(nLength) : 0);
  return wide;
}

}  // namespace

CTlsChannel::CTlsChannel(CByteStream& transport) : m_transport(transport) {}

CTlsChannel::~CTlsChannel() {
  // The context was built on the credentials, so it is released before them.
  if (m_bContext) DeleteSecurityContext(&m_context);
  if (m_bCredentials) FreeCredentialsHandle(&m_credentials);
}

// Must succeed before Send or Receive is used: it creates the context and fills m_sizes, from
// which Send lays out its records. The certificate is checked last, once the handshake has
// delivered it, and a failure there fails the whole call.
HRESULT CTlsChannel::Handshake(const std::string& host) {
  m_host = Widened(host);
  SCHANNEL_CRED credentials = {};
  credentials.dwVersion = SCHANNEL_CRED_VERSION;
  // Schannel is told not to validate the certificate itself, so CheckCertificate is what stands
  // between a wrong server and the request. It is also told not to pick a client certificate on
  // its own.
  credentials.dwFlags = SCH_CRED_NO_DEFAULT_CREDS | SCH_CRED_MANUAL_CRED_VALIDATION;
  TimeStamp expiry;
  if (AcquireCredentialsHandleW(NULL, const_cast<LPWSTR>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND, NULL, &credentials,
                                NULL, NULL, &m_credentials, &expiry) != SEC_E_OK)
    return HTTP_E_SECURE_FAILURE;
  m_bCredentials = true;
  HRESULT hr = Negotiate();
  if (FAILED(hr)) return hr;
  if (QueryContextAttributesW(&m_context, SECPKG_ATTR_STREAM_SIZES, &m_sizes) != SEC_E_OK)
    return HTTP_E_SECURE_FAILURE;
  return CheckCertificate();
}

// Exchanges tokens with the server until Schannel reports the context complete. It serves the
// first handshake and also DecryptRecord, when a message after the handshake needs handling; the
// context then exists and m_received may already hold input.
HRESULT CTlsChannel::Negotiate() {
  for (;;) {
    // Built anew in each round, because ReceiveMore and the erase below change the size of
    // m_received and may move its bytes.
    SecBuffer input[2] = {{static_cast<unsigned long>(m_received.size()), SECBUFFER_TOKEN, m_received.data()},
                          {0, SECBUFFER_EMPTY, NULL}};
    SecBufferDesc inputDesc = {SECBUFFER_VERSION, 2, input};
    SecBuffer output = {0, SECBUFFER_TOKEN, NULL};
    SecBufferDesc outputDesc = {SECBUFFER_VERSION, 1, &output};
    ULONG nAttributes = 0;
    // The first call has neither context nor input and yields the client's opening token. Later
    // calls pass the existing context and what the server sent.
    const SECURITY_STATUS status = InitializeSecurityContextW(
        &m_credentials, m_bContext ? &m_context : NULL, const_cast<LPWSTR>(m_host.c_str()), kContextFlags, 0, 0,
        m_bContext ? &inputDesc : NULL, 0, m_bContext ? NULL : &m_context, &outputDesc, &nAttributes, NULL);
    m_bContext = true;
    // The server's message is not whole yet: the bytes stay in m_received, more are appended, and
    // the same step is tried again with all of them.
    if (status == SEC_E_INCOMPLETE_MESSAGE) {
      const HRESULT hr = ReceiveMore();
      if (hr != S_OK) return FAILED(hr) ? hr : HTTP_E_SECURE_FAILURE;
      continue;
    }
    // Sent before the status is looked at, so that a token returned along with a failure still
    // goes out and its buffer is freed on every path.
    const HRESULT hrSent = SendToken(output);
    if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) return HTTP_E_SECURE_FAILURE;
    if (FAILED(hrSent)) return hrSent;
    // What the server sent past the handshake stays for the next step, or for the data.
    if (input[1].BufferType == SECBUFFER_EXTRA && input[1].cbBuffer <= m_received.size())
      m_received.erase(m_received.begin(), m_received.end() - input[1].cbBuffer);
    else
      m_received.clear();
    if (status == SEC_E_OK) return S_OK;
    // Reads only when nothing is left over; otherwise the next message may already be here, and
    // waiting for another could last until the time limit.
    if (m_received.empty()) {
      const HRESULT hr = ReceiveMore();
      if (hr != S_OK) return FAILED(hr) ? hr : HTTP_E_SECURE_FAILURE;
    }
  }
}

HRESULT CTlsChannel::SendToken(SecBuffer& token) {
  if (token.pvBuffer == NULL) return S_OK;
  const HRESULT hr = m_transport.Send(static_cast<const char*>(token.pvBuffer), token.cbBuffer);
  FreeContextBuffer(token.pvBuffer);
  token.pvBuffer = NULL;
  return hr;
}

// Appends one receive to m_received. S_FALSE means that the transport has closed, which Negotiate
// treats as a failure and Receive as the end of the data.
HRESULT CTlsChannel::ReceiveMore() {
  if (m_received.size() >= kMaxReceived) return HTTP_E_SECURE_FAILURE;
  const size_t nBefore = m_received.size();
  m_received.resize(nBefore + kReceiveBlock);
  size_t nRead = 0;
  const HRESULT hr = m_transport.Receive(m_received.data() + nBefore, kReceiveBlock, nRead);
  // Drops the unused room: with 1000 bytes held and 200 received, the size goes from 17384 to
  // 1200.
  m_received.resize(nBefore + nRead);
  if (FAILED(hr)) return hr;
  return nRead == 0 ? S_FALSE : S_OK;
}

HRESULT CTlsChannel::CheckCertificate() const {
  PCCERT_CONTEXT pCertificate = NULL;
  if (QueryContextAttributesW(const_cast<CtxtHandle*>(&m_context), SECPKG_ATTR_REMOTE_CERT_CONTEXT, &pCertificate) !=
          SEC_E_OK ||
      pCertificate == NULL)
    return HTTP_E_SECURE_FAILURE;
  CERT_CHAIN_PARA chainPara = {};
  chainPara.cbSize = sizeof chainPara;
  PCCERT_CHAIN_CONTEXT pChain = NULL;
  bool bValid = false;
  // The certificate's own store is passed so that intermediate certificates sent by the server can
  // be used to build the chain.
  if (CertGetCertificateChain(NULL, pCertificate, NULL, pCertificate->hCertStore, &chainPara, 0, NULL, &pChain)) {
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA sslPara = {};
    sslPara.cbSize = sizeof sslPara;
    sslPara.dwAuthType = AUTHTYPE_SERVER;
    sslPara.pwszServerName = const_cast<LPWSTR>(m_host.c_str());
    CERT_CHAIN_POLICY_PARA policyPara = {};
    policyPara.cbSize = sizeof policyPara;
    policyPara.pvExtraPolicyPara = &sslPara;
    // The policy call's return value only says that the check could be made; its verdict is in
    // dwError, so both are tested.
    CERT_CHAIN_POLICY_STATUS policyStatus = {};
    policyStatus.cbSize = sizeof policyStatus;
    // The chain's own errors count as well: under Wine 8 the SSL policy passes a chain that ends
    // at a certificate no root vouches for (the server's own certificate, its issuer not sent
    // and not in any store: CERT_TRUST_IS_PARTIAL_CHAIN), when the name matches.
    bValid = pChain->TrustStatus.dwErrorStatus == CERT_TRUST_NO_ERROR &&
             CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, pChain, &policyPara, &policyStatus) &&
             policyStatus.dwError == 0;
    CertFreeCertificateChain(pChain);
  }
  CertFreeCertificateContext(pCertificate);
  return bValid ? S_OK : HTTP_E_SECURE_FAILURE;
}

// Splits the data into records of at most cbMaximumMessage bytes. If that is 16384, then 40000
// bytes go out as 16384, 16384 and 7232.
HRESULT CTlsChannel::Send(const char* pData, size_t nSize) {
  std::vector<char> record(m_sizes.cbHeader + m_sizes.cbMaximumMessage + m_sizes.cbTrailer);
  while (nSize > 0) {
    const ULONG nPart = static_cast<ULONG>(std::min<size_t>(nSize, m_sizes.cbMaximumMessage));
    // EncryptMessage works in place, so the data is copied behind the header's room and the
    // caller's buffer stays unchanged.
    std::copy(pData, pData + nPart, record.begin() + m_sizes.cbHeader);
    SecBuffer buffers[4] = {{m_sizes.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
                            {nPart, SECBUFFER_DATA, record.data() + m_sizes.cbHeader},
                            {m_sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + m_sizes.cbHeader + nPart},
                            {0, SECBUFFER_EMPTY, NULL}};
    SecBufferDesc desc = {SECBUFFER_VERSION, 4, buffers};
    if (EncryptMessage(&m_context, 0, &desc, 0) != SEC_E_OK) return HTTP_E_SECURE_FAILURE;
    // The lengths are read back from the buffers because EncryptMessage may set a trailer shorter
    // than the room given to it.
    const HRESULT hr = m_transport.Send(record.data(), buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
    if (FAILED(hr)) return hr;
    pData += nPart;
    nSize -= nPart;
  }
  return S_OK;
}

// Decrypts one record from m_received into m_plain. S_FALSE asks for more bytes, and bClosed
// reports the server's end of the TLS stream. It replaces m_plain, so Receive calls it only when
// all of that has been handed out.
HRESULT CTlsChannel::DecryptRecord(bool& bClosed) {
  bClosed = false;
  if (m_received.empty()) return S_FALSE;
  SecBuffer buffers[4] = {{static_cast<unsigned long>(m_received.size()), SECBUFFER_DATA, m_received.data()},
                          {0, SECBUFFER_EMPTY, NULL},
                          {0, SECBUFFER_EMPTY, NULL},
                          {0, SECBUFFER_EMPTY, NULL}};
  SecBufferDesc desc = {SECBUFFER_VERSION, 4, buffers};
  const SECURITY_STATUS status = DecryptMessage(&m_context, &desc, 0, NULL);
  if (status == SEC_E_INCOMPLETE_MESSAGE) return S_FALSE;
  if (status == SEC_I_CONTEXT_EXPIRED) {
    bClosed = true;
    return S_OK;
  }
  if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE) return HTTP_E_SECURE_FAILURE;
  m_plain.clear();
  m_nPlainStart = 0;
  size_t nExtra = 0;
  for (const SecBuffer& buffer : buffers) {
    if (buffer.BufferType == SECBUFFER_DATA && buffer.pvBuffer != NULL) {
      const char* pData = static_cast<const char*>(buffer.pvBuffer);
      // The decrypted data lies inside m_received, so it must be copied out before the erase
      // below.
      m_plain.assign(pData, pData + buffer.cbBuffer);
    }
    if (buffer.BufferType == SECBUFFER_EXTRA) nExtra = std::min<size_t>(buffer.cbBuffer, m_received.size());
  }
  // Keeps only the bytes after this record: of 5000 received with 2000 extra, the first 3000 go.
  // Without an extra buffer everything goes.
  m_received.erase(m_received.begin(), m_received.end() - nExtra);
  // A server's new session ticket asks for one more exchange of tokens.
  if (status == SEC_I_RENEGOTIATE) return Negotiate();
  return S_OK;
}

HRESULT CTlsChannel::Receive(char* pBuffer, size_t nSize, size_t& nRead) {
  nRead = 0;
  while (m_nPlainStart >= m_plain.size()) {
    bool bClosed = false;
    HRESULT hr = DecryptRecord(bClosed);
    if (FAILED(hr) || bClosed) return hr;
    // A record may carry no data. The loop then tries the next one, since returning with nRead 0
    // would look like the end of the stream.
    if (hr == S_OK) continue;
    hr = ReceiveMore();
    if (hr != S_OK) return hr == S_FALSE ? S_OK : hr;
  }
  // What does not fit in the caller's buffer stays in m_plain for the next call.
  nRead = std::min(nSize, m_plain.size() - m_nPlainStart);
  std::copy(m_plain.begin() + m_nPlainStart, m_plain.begin() + m_nPlainStart + nRead, pBuffer);
  m_nPlainStart += nRead;
  return S_OK;
}
