// The one HTTP request: our own HTTP/1.1 client on a socket of our own, TLS through Schannel.
//
// Why not the system's HTTP stacks: under Wine 8 neither bounds an answer's head, and neither stops
// reading when a request is given up.
// - WinInet keeps every header line: against a server that sends header lines without end, a
//   fetch held 0.7 GB after 10 s and 4.8 GB at its 120 s deadline; a call blocked in it returns
//   only when the server stops, and the process cannot end while a thread is inside it.
// - WinHTTP takes WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE without error but ignores it (querying
//   it fails with ERROR_INVALID_PARAMETER): the same server took a process to 1.5 GB within 4 s.
//   WinHttpCloseHandle of the request from another thread, 3 s in, succeeded but left the
//   blocked call reading until the server stopped 20 s later.
// Either one's head grows at the server's pace until the deadline, whatever is closed then. Here
// the head is ours to cap, every wait is a select() cut to the deadline on the calling thread,
// and the socket closes with the request. The system's proxy settings are not read.
// winsock2.h must come before windows.h.
#include <winsock2.h>

#include "net/httpget.h"

#include <wincrypt.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>

#include "classlib/atomicfile.h"
#include "net/address.h"
#include "net/deadlinesocket.h"
#include "net/httpresponse.h"
#include "net/tlschannel.h"

namespace {

std::atomic<DWORD> g_connectTimeout{HttpTimeouts().connect};
std::atomic<DWORD> g_receiveTimeout{HttpTimeouts().receive};
std::atomic<DWORD> g_totalTimeout{HttpTimeouts().total};
// The stop event of the requests of this thread (CHttpStopScope), or none.
thread_local HANDLE t_hStopEvent = NULL;

bool IsStopped() {
  return t_hStopEvent != NULL && ::WaitForSingleObject(t_hStopEvent, 0) == WAIT_OBJECT_0;
}

bool IsRedirect(DWORD dwStatus) {
  return dwStatus == 301 || dwStatus == 302 || dwStatus == 303 || dwStatus == 307 || dwStatus == 308;
}

bool IsHostAllowed(const std::string& host, HttpRedirectHosts hosts) {
  switch (hosts) {
    case HttpRedirectHosts::Any: return true;
    case HttpRedirectHosts::Public: return IsPublicHost(host, false);
    case HttpRedirectHosts::PublicOrLoopback: return IsPublicHost(host, true);
  }
  return false;
}

// The names of the headers that callers ask for by WinInet's numbers.
const char* HeaderName(DWORD dwInfoLevel) {
  switch (dwInfoLevel & HTTP_QUERY_HEADER_MASK) {
    case HTTP_QUERY_CONTENT_TYPE: return "Content-Type";
    case HTTP_QUERY_CONTENT_LENGTH: return "Content-Length";
    case HTTP_QUERY_LAST_MODIFIED: return "Last-Modified";
    case HTTP_QUERY_LOCATION: return "Location";
    case HTTP_QUERY_EXPIRES: return "Expires";
    case HTTP_QUERY_DATE: return "Date";
  }
  return nullptr;
}

// The Host header: an IPv6 literal in brackets, the port when the address names it.
std::string HostField(const AddressParts& parts) {
  std::string host = parts.host.find(':') != std::string::npos ? "[" + parts.host + "]" : parts.host;
  if (parts.explicitPort) host += ":" + std::to_string(parts.port);
  return host;
}

std::string Base64(const std::string& text) {
  DWORD nLength = 0;
  const BYTE* pBytes = reinterpret_cast<const BYTE*>(text.data());
  const DWORD dwFlags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  if (!CryptBinaryToStringA(pBytes, static_cast<DWORD>(text.size()), dwFlags, NULL, &nLength)) return std::string();
  std::string encoded(nLength, '\0');
  if (!CryptBinaryToStringA(pBytes, static_cast<DWORD>(text.size()), dwFlags, &encoded[0], &nLength))
    return std::string();
  encoded.resize(nLength);
  return encoded;
}

std::string RequestText(const AddressParts& parts, bool bHead, const char* pstrAgent) {
  std::string request = bHead ? "HEAD " : "GET ";
  request += EncodeUnsafeUrlCharacters(parts.path.c_str()) + " HTTP/1.1\r\n";
  request += "Host: " + HostField(parts) + "\r\n";
  request += std::string("User-Agent: ") + pstrAgent + "\r\n";
  request += "Accept: */*\r\n";
  if (!parts.userInfo.empty()) request += "Authorization: Basic " + Base64(parts.userInfo) + "\r\n";
  request += "Connection: close\r\n\r\n";
  return request;
}


}  // namespace

CHttpStopScope::CHttpStopScope(HANDLE hStopEvent) : m_hPrevious(t_hStopEvent) {
  t_hStopEvent = hStopEvent;
}

CHttpStopScope::~CHttpStopScope() {
  t_hStopEvent = m_hPrevious;
}

HttpTimeouts GetHttpTimeouts() {
  HttpTimeouts timeouts;
  timeouts.connect = g_connectTimeout.load();
  timeouts.receive = g_receiveTimeout.load();
  timeouts.total = g_totalTimeout.load();
  return timeouts;
}

void SetHttpTimeouts(const HttpTimeouts& timeouts) {
  g_connectTimeout.store(timeouts.connect);
  g_receiveTimeout.store(timeouts.receive);
  g_totalTimeout.store(timeouts.total);
}

CHttpGet::CHttpGet(LPCSTR pstrAgent, size_t nMaxBytes)
    : m_strAgent(pstrAgent), m_nMaxBytes(nMaxBytes) {}

CHttpGet::~CHttpGet() {
  Close();
}

void CHttpGet::Close() {
  // The reader and TLS stand on the socket: they go first.
  m_response.reset();
  m_tls.reset();
  m_socket.reset();
  m_dwStatus = 0;
}

HRESULT CHttpGet::Open(LPCSTR pstrUrl, Verb verb) {
  Close();
  m_timeouts = GetHttpTimeouts();
  m_timeouts.connect = std::min(m_timeouts.connect, m_limits.connect);
  m_timeouts.receive = std::min(m_timeouts.receive, m_limits.receive);
  m_timeouts.total = std::min(m_timeouts.total, m_limits.total);
  m_deadline.Start(m_timeouts.total);
  CString strUrl = pstrUrl;
  for (int nRedirects = 0;; ++nRedirects) {
    HRESULT hr = SendOne(strUrl, verb);
    if (hr == S_OK && IsRedirect(m_dwStatus)) {
      CString strNext;
      hr = NextHop(strUrl, strNext);
      if (hr == S_FALSE) return S_OK;  // no Location: the answer is the redirect itself
      if (hr == S_OK && nRedirects == HTTP_MAX_REDIRECTS) hr = HTTP_E_TOO_MANY_REDIRECTS;
      if (hr == S_OK) {
        strUrl = strNext;
        continue;
      }
    }
    if (hr != S_OK) Close();
    return hr;
  }
}

// The redirect's target against the address that answered; S_FALSE without a Location,
// E_ACCESSDENIED for a target the rules refuse.
HRESULT CHttpGet::NextHop(const CString& strBase, CString& strUrl) const {
  const CString strLocation = GetHeader(HTTP_QUERY_LOCATION);
  if (strLocation.IsEmpty()) return S_FALSE;
  // A target longer than any address the system takes is refused with the rest.
  std::vector<char> buffer(INTERNET_MAX_URL_LENGTH + 1);
  DWORD nLength = static_cast<DWORD>(buffer.size());
  if (!InternetCombineUrlA(strBase, strLocation, buffer.data(), &nLength, 0)) return E_ACCESSDENIED;
  AddressParts parts;
  if (!SplitAddress(buffer.data(), parts) || !IsWebAddress(parts) || !IsHostAllowed(parts.host, m_redirectHosts))
    return E_ACCESSDENIED;
  strUrl = buffer.data();
  return S_OK;
}

// One request without following its redirect, on a connection of its own: the one before goes
// first.
HRESULT CHttpGet::SendOne(const char* pstrUrl, Verb verb) {
  Close();
  if (IsStopped()) return E_ABORT;
  AddressParts parts;
  if (!SplitAddress(pstrUrl, parts) || !IsWebAddress(parts)) return E_ACCESSDENIED;
  m_socket.reset(new CDeadlineSocket(m_deadline, m_timeouts.receive));
  HRESULT hr = m_socket->Connect(parts.host, parts.port, m_timeouts.connect);
  if (FAILED(hr)) return hr;
  CByteStream* pStream = m_socket.get();
  if (parts.kind == AddressKind::Https) {
    m_tls.reset(new CTlsChannel(*m_socket));
    if (FAILED(hr = m_tls->Handshake(parts.host))) return hr;
    pStream = m_tls.get();
  }
  const std::string request = RequestText(parts, verb == VERB_HEAD, m_strAgent);
  if (FAILED(hr = pStream->Send(request.data(), request.size()))) return hr;
  m_response.reset(new CHttpResponse(*pStream));
  if (FAILED(hr = m_response->ReadHead(verb == VERB_HEAD))) return hr;
  m_dwStatus = m_response->Status();
  return S_OK;
}

CString CHttpGet::GetHeader(DWORD dwInfoLevel) const {
  const char* pstrName = HeaderName(dwInfoLevel);
  if (!m_response || pstrName == nullptr) return CString();
  return CString(m_response->Header(pstrName).c_str());
}

bool CHttpGet::GetHeaderTime(DWORD dwInfoLevel, SYSTEMTIME& time) const {
  const CString strDate = GetHeader(dwInfoLevel);
  return !strDate.IsEmpty() && InternetTimeToSystemTimeA(strDate, &time, 0);
}

HRESULT CHttpGet::ReadBlocks(const std::function<void(const BYTE*, UINT)>& sink) {
  if (!m_response)
    return E_UNEXPECTED;
  // A length announced past the cap fails before a byte is read.
  const CString strLength = GetHeader(HTTP_QUERY_CONTENT_LENGTH);
  if (!strLength.IsEmpty() && _strtoui64(strLength, NULL, 10) > m_nMaxBytes)
    return HTTP_E_TOO_LARGE;
  std::vector<BYTE> buffer(256 * 1024);  // a body of megabytes in few calls
  size_t nTotal = 0;
  for (;;) {
    size_t nRead = 0;
    const HRESULT hr = m_response->ReadBody(buffer.data(), buffer.size(), nRead);
    if (FAILED(hr))
      return hr;
    if (nRead == 0)
      return S_OK;
    nTotal += nRead;
    if (nTotal > m_nMaxBytes)
      return HTTP_E_TOO_LARGE;
    sink(buffer.data(), static_cast<UINT>(nRead));
  }
}

HRESULT CHttpGet::ReadBody(std::vector<BYTE>& body) {
  body.clear();
  const HRESULT hr = ReadBlocks([&body](const BYTE* pBytes, UINT nBytes) {
    body.insert(body.end(), pBytes, pBytes + nBytes);
  });
  if (FAILED(hr)) {
    body.clear();
    body.shrink_to_fit();
  }
  return hr;
}

HRESULT CHttpGet::SaveBody(const CString& strPath) {
  HRESULT hr = E_FAIL;
  const bool bSaved = SaveFileAtomically(strPath, [&](CFile& file) {
    hr = ReadBlocks([&file](const BYTE* pBytes, UINT nBytes) { file.Write(pBytes, nBytes); });
    return SUCCEEDED(hr);
  });
  if (FAILED(hr))
    return hr;
  return bSaved ? S_OK : HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
}
