// The one HTTP GET: WinInet through the class library's session, bounded in time and size.
#include "net/httpget.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "classlib/atomicfile.h"
#include "net/address.h"

namespace {

std::atomic<DWORD> g_connectTimeout{HttpTimeouts().connect};
std::atomic<DWORD> g_receiveTimeout{HttpTimeouts().receive};
std::atomic<DWORD> g_totalTimeout{HttpTimeouts().total};

HRESULT ResultOf(CInternetException* e) {
  const HRESULT hr = HRESULT_FROM_WIN32(e->m_dwError);
  e->Delete();
  return hr;
}

HRESULT LastError() {
  const DWORD dwError = GetLastError();
  return dwError != 0 ? HRESULT_FROM_WIN32(dwError) : E_FAIL;
}

// WinInet takes the timeouts on the request itself; a session's are not passed on everywhere
// (not under Wine), so both get them.
void SetTimeouts(HINTERNET hInternet, const HttpTimeouts& timeouts) {
  DWORD connect = timeouts.connect, receive = timeouts.receive;
  InternetSetOptionA(hInternet, INTERNET_OPTION_CONNECT_TIMEOUT, &connect, sizeof connect);
  InternetSetOptionA(hInternet, INTERNET_OPTION_RECEIVE_TIMEOUT, &receive, sizeof receive);
  InternetSetOptionA(hInternet, INTERNET_OPTION_SEND_TIMEOUT, &receive, sizeof receive);
}

}  // namespace

HttpTimeouts GetHttpTimeouts() {
  HttpTimeouts timeouts;
  timeouts.connect = g_connectTimeout.load();
  timeouts.receive = g_receiveTimeout.load();
  timeouts.total = g_totalTimeout.load();
  return timeouts;
}

void ApplyHttpTimeouts(HINTERNET hInternet) {
  SetTimeouts(hInternet, GetHttpTimeouts());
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
  // Files and connections go before the session that made them.
  m_file.reset();
  m_connection.reset();
  m_session.reset();
  m_dwStatus = 0;
}

HRESULT CHttpGet::Open(LPCSTR pstrUrl) {
  Close();
  AddressParts parts;
  if (!SplitAddress(pstrUrl, parts) ||
      (parts.kind != AddressKind::Http && parts.kind != AddressKind::Https))
    return E_ACCESSDENIED;
  m_timeouts = GetHttpTimeouts();
  m_timeouts.connect = std::min(m_timeouts.connect, m_limits.connect);
  m_timeouts.receive = std::min(m_timeouts.receive, m_limits.receive);
  m_timeouts.total = std::min(m_timeouts.total, m_limits.total);
  m_dwStart = GetTickCount();
  const size_t colon = parts.userInfo.find(':');
  const CString strUser = parts.userInfo.substr(0, colon).c_str();
  const CString strPassword =
      colon == std::string::npos ? CString() : CString(parts.userInfo.substr(colon + 1).c_str());
  // Never from WinInet's cache: it would hide new articles.
  DWORD dwFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI;
  if (parts.kind == AddressKind::Https)
    dwFlags |= INTERNET_FLAG_SECURE;
  try {
    m_session.reset(new CInternetSession(m_strAgent, 1));
    SetTimeouts(*m_session, m_timeouts);
    m_connection.reset(m_session->GetHttpConnection(
        parts.host.c_str(), parts.port, strUser.IsEmpty() ? NULL : static_cast<LPCSTR>(strUser),
        strPassword.IsEmpty() ? NULL : static_cast<LPCSTR>(strPassword)));
    SetTimeouts(*m_connection, m_timeouts);
    m_file.reset(m_connection->OpenRequest(CHttpConnection::HTTP_VERB_GET, parts.path.c_str(), NULL,
                                           1, NULL, NULL, dwFlags));
    SetTimeouts(*m_file, m_timeouts);
    m_file->SendRequest();
  } catch (CInternetException* e) {
    const HRESULT hr = ResultOf(e);
    Close();
    return hr;
  }
  if (!m_file->QueryInfoStatusCode(m_dwStatus)) {
    const HRESULT hr = LastError();
    Close();
    return hr;
  }
  return S_OK;
}

CString CHttpGet::GetHeader(DWORD dwInfoLevel) const {
  CString strValue;
  if (m_file)
    m_file->QueryInfo(dwInfoLevel, strValue);
  return strValue;
}

bool CHttpGet::IsPastDeadline() const {
  return GetTickCount() - m_dwStart > m_timeouts.total;
}

HRESULT CHttpGet::ReadBlocks(const std::function<void(const BYTE*, UINT)>& sink) {
  if (!m_file)
    return E_UNEXPECTED;
  // A length announced past the cap fails before a byte is read.
  const CString strLength = GetHeader(HTTP_QUERY_CONTENT_LENGTH);
  if (!strLength.IsEmpty() && _strtoui64(strLength, NULL, 10) > m_nMaxBytes)
    return HTTP_E_TOO_LARGE;
  // Asking what is there first makes each read return with the bytes that have come, so the
  // time limit is checked between them even when a server sends a byte at a time.
  std::vector<BYTE> buffer(256 * 1024);  // a body of megabytes in few calls
  size_t nTotal = 0;
  for (;;) {
    if (IsPastDeadline())
      return HTTP_E_TIMEOUT;
    DWORD nAvailable = 0;
    if (!InternetQueryDataAvailable(*m_file, &nAvailable, 0, 0))
      return LastError();
    if (nAvailable == 0)
      return S_OK;
    const DWORD nWanted = nAvailable < buffer.size() ? nAvailable : static_cast<DWORD>(buffer.size());
    DWORD nRead = 0;
    if (!InternetReadFile(*m_file, buffer.data(), nWanted, &nRead))
      return LastError();
    if (nRead == 0)
      return S_OK;
    nTotal += nRead;
    if (nTotal > m_nMaxBytes)
      return HTTP_E_TOO_LARGE;
    sink(buffer.data(), nRead);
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
