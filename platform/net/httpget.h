// The program's one HTTP GET: http and https addresses only, with connect and receive timeouts,
// a time limit for the whole transfer and a size cap; past any of them the fetch fails as a
// network error does, and nothing of the body is kept.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "classlib/internet.h"
#include "classlib/strings.h"

// A feed, an HTML page, a keyword reply, a directory page.
constexpr size_t HTTP_DOCUMENT_CAP = 16 * 1024 * 1024;
constexpr size_t HTTP_PICTURE_CAP = 8 * 1024 * 1024;

// What a body past its cap fails with.
constexpr HRESULT HTTP_E_TOO_LARGE = HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
// What a fetch past a time limit fails with (WinInet's own timeout error).
constexpr HRESULT HTTP_E_TIMEOUT = HRESULT_FROM_WIN32(ERROR_INTERNET_TIMEOUT);

// The time limits of every fetch, in milliseconds. The defaults suit real servers; tests shorten
// them to see a silent server fail quickly.
struct HttpTimeouts {
  DWORD connect = 20000;
  DWORD receive = 30000;  // without a byte
  DWORD total = 120000;   // the whole fetch, however fast the bytes come
};
HttpTimeouts GetHttpTimeouts();
void SetHttpTimeouts(const HttpTimeouts& timeouts);
// The connect, send and receive timeouts on a WinInet handle of a request made without CHttpGet
// (a HEAD request): set them on the session, the connection and the request alike.
void ApplyHttpTimeouts(HINTERNET hInternet);

// One GET per object, on the calling thread.
class CHttpGet {
public:
  CHttpGet(LPCSTR pstrAgent, size_t nMaxBytes);
  ~CHttpGet();
  CHttpGet(const CHttpGet&) = delete;
  CHttpGet& operator=(const CHttpGet&) = delete;

  // Sends the GET (never from WinInet's cache) and reads the answer's head. S_OK when a server
  // answered, whatever the status; E_ACCESSDENIED for an address that is not http or https;
  // a network failure or HTTP_E_TIMEOUT otherwise.
  HRESULT Open(LPCSTR pstrUrl);
  // The fetches after this one take at most these limits, shorter ones of the program staying.
  void CapTimeouts(const HttpTimeouts& limits) { m_limits = limits; }
  DWORD GetStatus() const { return m_dwStatus; }
  // The header's text, "" when the answer has none.
  CString GetHeader(DWORD dwInfoLevel) const;

  // The whole body, at most the cap: HTTP_E_TOO_LARGE past it, the body then empty.
  HRESULT ReadBody(std::vector<BYTE>& body);
  // The whole body into the file through the atomic replace: on any failure the file stays as
  // it was and no temporary file is left.
  HRESULT SaveBody(const CString& strPath);

private:
  // Hands each block of the body to the sink until the body ends or the sink refuses.
  HRESULT ReadBlocks(const std::function<void(const BYTE*, UINT)>& sink);
  bool IsPastDeadline() const;

  void Close();

  CString m_strAgent;
  std::unique_ptr<CInternetSession> m_session;
  std::unique_ptr<CHttpConnection> m_connection;
  std::unique_ptr<CHttpFile> m_file;
  size_t m_nMaxBytes;
  HttpTimeouts m_timeouts;
  HttpTimeouts m_limits{~0u, ~0u, ~0u};
  DWORD m_dwStart = 0;
  DWORD m_dwStatus = 0;
};
