// The program's one HTTP request (GET, or HEAD for a server's dates): http and https addresses
// only, redirects followed by hand and checked at each hop, connect and receive timeouts, one
// deadline for the whole request from the connect to the last byte, and a size cap; past any of
// them the request fails as a network error does, and nothing of the body is kept.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "classlib/strings.h"
#include "net/deadline.h"
#include "net/httperrors.h"

// A feed, an HTML page, a keyword reply, a directory page.
constexpr size_t HTTP_DOCUMENT_CAP = 16 * 1024 * 1024;
constexpr size_t HTTP_PICTURE_CAP = 8 * 1024 * 1024;
// Redirects followed before the request fails.
constexpr int HTTP_MAX_REDIRECTS = 5;

// The time limits of every request, in milliseconds. The defaults suit real servers; tests
// shorten them to see a silent server fail quickly.
struct HttpTimeouts {
  DWORD connect = 20000;
  DWORD receive = 30000;  // without a byte
  DWORD total = 120000;   // the whole request, however fast the bytes come
};
HttpTimeouts GetHttpTimeouts();
void SetHttpTimeouts(const HttpTimeouts& timeouts);

// While one lives, no request of its thread is sent once the event is set (Open fails with
// E_ABORT); the one under way ends as it would, within its deadline. A worker asked to stop so
// waits for at most that one request.
class CHttpStopScope {
public:
  explicit CHttpStopScope(HANDLE hStopEvent);
  ~CHttpStopScope();
  CHttpStopScope(const CHttpStopScope&) = delete;
  CHttpStopScope& operator=(const CHttpStopScope&) = delete;

private:
  HANDLE m_hPrevious;
};

class CDeadlineSocket;
class CTlsChannel;
class CHttpResponse;

// Which hosts a redirect may lead to, besides the scheme rule (http and https only).
enum class HttpRedirectHosts {
  Any,                 // documents: whatever the first address could be
  Public,              // media and pictures: never this machine nor a private network
  PublicOrLoopback,    // the same, this machine allowed (the demo's and the tests' setting)
};

// One request per Open, all of it on the calling thread: every wait is cut to the deadline, so
// Open and the body reads return in time whatever the server does, and once they have returned
// nothing of the request reads on. The answer's head is read from at most HTTP_HEAD_CAP bytes.
class CHttpGet {
public:
  enum Verb { VERB_GET, VERB_HEAD };

  CHttpGet(LPCSTR pstrAgent, size_t nMaxBytes);
  ~CHttpGet();
  CHttpGet(const CHttpGet&) = delete;
  CHttpGet& operator=(const CHttpGet&) = delete;

  // Sends the request (never from a cache) and reads the answer's head, following up to
  // HTTP_MAX_REDIRECTS redirects. S_OK when a server answered, whatever the status; E_ACCESSDENIED
  // for an address, or a redirect's, that is not http or https or not allowed by the redirect
  // rule; HTTP_E_TOO_MANY_REDIRECTS; HTTP_E_TOO_LARGE for a head past its cap; E_ABORT when the
  // thread's stop event is set (CHttpStopScope); a network failure or HTTP_E_TIMEOUT otherwise.
  HRESULT Open(LPCSTR pstrUrl, Verb verb = VERB_GET);
  // The requests after this one take at most these limits, shorter ones of the program staying.
  void CapTimeouts(const HttpTimeouts& limits) { m_limits = limits; }
  // The hosts the redirects of the requests after this one may lead to; Any by default. The
  // first address is the caller's to check.
  void LimitRedirects(HttpRedirectHosts hosts) { m_redirectHosts = hosts; }
  DWORD GetStatus() const { return m_dwStatus; }
  // The header's text (HTTP_QUERY_CONTENT_TYPE, _LAST_MODIFIED, _LOCATION, _CONTENT_LENGTH,
  // _EXPIRES, _DATE), "" when the answer has none.
  CString GetHeader(DWORD dwInfoLevel) const;
  // The header as a time; false when the answer has none or it is no date.
  bool GetHeaderTime(DWORD dwInfoLevel, SYSTEMTIME& time) const;

  // The whole body, at most the cap: HTTP_E_TOO_LARGE past it, the body then empty.
  HRESULT ReadBody(std::vector<BYTE>& body);
  // The whole body into the file through the atomic replace: on any failure the file stays as
  // it was and no temporary file is left.
  HRESULT SaveBody(const CString& strPath);

private:
  HRESULT SendOne(const char* pstrUrl, Verb verb);
  HRESULT NextHop(const CString& strBase, CString& strUrl) const;
  // Hands each block of the body to the sink until the body ends or the sink refuses.
  HRESULT ReadBlocks(const std::function<void(const BYTE*, UINT)>& sink);
  void Close();

  CString m_strAgent;
  std::unique_ptr<CDeadlineSocket> m_socket;
  std::unique_ptr<CTlsChannel> m_tls;
  std::unique_ptr<CHttpResponse> m_response;
  size_t m_nMaxBytes;
  HttpTimeouts m_timeouts;
  HttpTimeouts m_limits{~0u, ~0u, ~0u};
  HttpRedirectHosts m_redirectHosts = HttpRedirectHosts::Any;
  CDeadline m_deadline;
  DWORD m_dwStatus = 0;
};
