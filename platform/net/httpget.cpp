// The one HTTP request: WinInet through the class library's session, bounded in time and size.
#include "net/httpget.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "classlib/atomicfile.h"
#include "classlib/handle.h"
#include "classlib/thread.h"
#include "net/address.h"

namespace {

std::atomic<DWORD> g_connectTimeout{HttpTimeouts().connect};
std::atomic<DWORD> g_receiveTimeout{HttpTimeouts().receive};
std::atomic<DWORD> g_totalTimeout{HttpTimeouts().total};
// The stop event of the requests of this thread (CHttpStopScope), or none.
thread_local HANDLE t_hStopEvent = NULL;

bool IsStopped() {
  return t_hStopEvent != NULL && ::WaitForSingleObject(t_hStopEvent, 0) == WAIT_OBJECT_0;
}

HRESULT ResultOf(CInternetException* e) {
  const HRESULT hr = HRESULT_FROM_WIN32(e->m_dwError);
  e->Delete();
  return hr;
}

HRESULT ResultOf(DWORD dwError) {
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

}  // namespace

// The thread on which a request's blocking calls run. Under Wine, closing a request's handles
// from another thread does not end a blocked call (a server that trickles its header would hold
// it for ever), so the caller leaves the thread to its call at the deadline; the thread ends once
// the call returns. A call therefore owns what it uses: handle values and this object's results.
class CHttpGet::CNetworkThread : public std::enable_shared_from_this<CNetworkThread> {
public:
  // A call's answer: the BOOL of the WinInet function, GetLastError after it, one number out.
  struct Answer {
    BOOL bOk = FALSE;
    DWORD dwError = 0;
    DWORD dwValue = 0;
  };
  using Call = std::function<BOOL(DWORD& dwValue)>;

  // Null when no thread could be started.
  static std::shared_ptr<CNetworkThread> Start() {
    auto network = std::shared_ptr<CNetworkThread>(new CNetworkThread);
    if (!network->m_hWork || !network->m_hDone) return nullptr;
    CHandle thread = StartThread([network] { network->Loop(); });
    return thread ? network : nullptr;
  }

  // False when the time ran out first; the thread is then given up and ends after the call.
  bool Run(Call call, DWORD dwTimeout, Answer& answer) {
    m_call = std::move(call);
    ::SetEvent(m_hWork);
    if (::WaitForSingleObject(m_hDone, dwTimeout) != WAIT_OBJECT_0) {
      Quit();
      return false;
    }
    answer = m_answer;
    return true;
  }

  void Quit() {
    m_bQuit.store(true);
    ::SetEvent(m_hWork);
  }

private:
  CNetworkThread()
      : m_hWork(::CreateEventA(NULL, FALSE, FALSE, NULL)), m_hDone(::CreateEventA(NULL, FALSE, FALSE, NULL)) {}

  void Loop() {
    for (;;) {
      ::WaitForSingleObject(m_hWork, INFINITE);
      if (m_bQuit.load()) return;
      Answer answer;
      answer.bOk = m_call(answer.dwValue);
      answer.dwError = answer.bOk ? 0 : ::GetLastError();
      m_call = nullptr;
      m_answer = answer;
      ::SetEvent(m_hDone);
    }
  }

  CHandle m_hWork;
  CHandle m_hDone;
  Call m_call;
  Answer m_answer;
  std::atomic<bool> m_bQuit{false};
};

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
  if (m_network) m_network->Quit();
}

void CHttpGet::Close() {
  // Files and connections go before the session that made them.
  m_file.reset();
  m_connection.reset();
  m_session.reset();
  m_dwStatus = 0;
}

DWORD CHttpGet::RemainingTime() const {
  const DWORD dwElapsed = GetTickCount() - m_dwStart;
  return dwElapsed < m_timeouts.total ? m_timeouts.total - dwElapsed : 0;
}

HRESULT CHttpGet::CallOnNetwork(const std::function<BOOL(DWORD&)>& call, BOOL& bOk, DWORD& dwError,
                                DWORD& dwValue) {
  const DWORD dwRemaining = RemainingTime();
  if (dwRemaining == 0) return HTTP_E_TIMEOUT;
  if (!m_network) m_network = CNetworkThread::Start();
  if (!m_network) return E_OUTOFMEMORY;
  CNetworkThread::Answer answer;
  if (!m_network->Run(call, dwRemaining, answer)) {
    // The call goes on alone: this request is over, its handles go now.
    m_network.reset();
    Close();
    return HTTP_E_TIMEOUT;
  }
  bOk = answer.bOk;
  dwError = answer.dwError;
  dwValue = answer.dwValue;
  return S_OK;
}

HRESULT CHttpGet::Open(LPCSTR pstrUrl, Verb verb) {
  Close();
  m_timeouts = GetHttpTimeouts();
  m_timeouts.connect = std::min(m_timeouts.connect, m_limits.connect);
  m_timeouts.receive = std::min(m_timeouts.receive, m_limits.receive);
  m_timeouts.total = std::min(m_timeouts.total, m_limits.total);
  m_dwStart = GetTickCount();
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
  // A target longer than any address WinInet takes is refused with the rest.
  std::vector<char> buffer(INTERNET_MAX_URL_LENGTH + 1);
  DWORD nLength = static_cast<DWORD>(buffer.size());
  if (!InternetCombineUrlA(strBase, strLocation, buffer.data(), &nLength, 0)) return E_ACCESSDENIED;
  AddressParts parts;
  if (!SplitAddress(buffer.data(), parts) || !IsWebAddress(parts) || !IsHostAllowed(parts.host, m_redirectHosts))
    return E_ACCESSDENIED;
  strUrl = buffer.data();
  return S_OK;
}

// One request without following its redirect: the handles of the one before go first.
HRESULT CHttpGet::SendOne(const char* pstrUrl, Verb verb) {
  Close();
  if (IsStopped()) return E_ABORT;
  AddressParts parts;
  if (!SplitAddress(pstrUrl, parts) || !IsWebAddress(parts)) return E_ACCESSDENIED;
  const size_t colon = parts.userInfo.find(':');
  const CString strUser = parts.userInfo.substr(0, colon).c_str();
  const CString strPassword =
      colon == std::string::npos ? CString() : CString(parts.userInfo.substr(colon + 1).c_str());
  // Never from WinInet's cache: it would hide new articles. Redirects are ours to check.
  DWORD dwFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI |
                  INTERNET_FLAG_NO_AUTO_REDIRECT;
  if (parts.kind == AddressKind::Https) dwFlags |= INTERNET_FLAG_SECURE;
  try {
    m_session.reset(new CInternetSession(m_strAgent, 1));
    SetTimeouts(*m_session, m_timeouts);
    m_connection.reset(m_session->GetHttpConnection(
        parts.host.c_str(), parts.port, strUser.IsEmpty() ? NULL : static_cast<LPCSTR>(strUser),
        strPassword.IsEmpty() ? NULL : static_cast<LPCSTR>(strPassword)));
    SetTimeouts(*m_connection, m_timeouts);
    m_file.reset(m_connection->OpenRequest(verb == VERB_HEAD ? CHttpConnection::HTTP_VERB_HEAD
                                                             : CHttpConnection::HTTP_VERB_GET,
                                           parts.path.c_str(), NULL, 1, NULL, NULL, dwFlags));
    SetTimeouts(*m_file, m_timeouts);
  } catch (CInternetException* e) {
    return ResultOf(e);
  }
  const HINTERNET hRequest = *m_file;
  BOOL bSent = FALSE;
  DWORD dwError = 0, dwUnused = 0;
  const HRESULT hr = CallOnNetwork([hRequest](DWORD&) { return HttpSendRequestA(hRequest, NULL, 0, NULL, 0); },
                                   bSent, dwError, dwUnused);
  if (hr != S_OK) return hr;
  if (!bSent) return ResultOf(dwError);
  if (!m_file->QueryInfoStatusCode(m_dwStatus)) return ResultOf(::GetLastError());
  return S_OK;
}

CString CHttpGet::GetHeader(DWORD dwInfoLevel) const {
  CString strValue;
  if (m_file)
    m_file->QueryInfo(dwInfoLevel, strValue);
  return strValue;
}

bool CHttpGet::GetHeaderTime(DWORD dwInfoLevel, SYSTEMTIME& time) const {
  return m_file && m_file->QueryInfo(dwInfoLevel, &time);
}

HRESULT CHttpGet::ReadBlocks(const std::function<void(const BYTE*, UINT)>& sink) {
  if (!m_file)
    return E_UNEXPECTED;
  // A length announced past the cap fails before a byte is read.
  const CString strLength = GetHeader(HTTP_QUERY_CONTENT_LENGTH);
  if (!strLength.IsEmpty() && _strtoui64(strLength, NULL, 10) > m_nMaxBytes)
    return HTTP_E_TOO_LARGE;
  // Asking what is there first (on the network thread, until the deadline) makes each read
  // return at once with the bytes that have come.
  std::vector<BYTE> buffer(256 * 1024);  // a body of megabytes in few calls
  const HINTERNET hRequest = *m_file;
  size_t nTotal = 0;
  for (;;) {
    BOOL bAnswered = FALSE;
    DWORD dwError = 0, nAvailable = 0;
    const HRESULT hr = CallOnNetwork(
        [hRequest](DWORD& nBytes) { return InternetQueryDataAvailable(hRequest, &nBytes, 0, 0); }, bAnswered,
        dwError, nAvailable);
    if (hr != S_OK)
      return hr;
    if (!bAnswered)
      return ResultOf(dwError);
    if (nAvailable == 0)
      return S_OK;
    const DWORD nWanted = std::min(nAvailable, static_cast<DWORD>(buffer.size()));
    DWORD nRead = 0;
    if (!InternetReadFile(hRequest, buffer.data(), nWanted, &nRead))
      return ResultOf(::GetLastError());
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
