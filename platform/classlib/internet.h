// Internet classes of the class library over WinInet: the session, HTTP connections and files,
// the exception they throw and the URL splitter. Only http and https addresses are ever opened.
#pragma once

#include <windows.h>
#include <wininet.h>

#include "classlib/exceptions.h"
#include "classlib/strings.h"

// Service types of AfxParseURL.
constexpr DWORD AFX_INET_SERVICE_FTP = INTERNET_SERVICE_FTP;
constexpr DWORD AFX_INET_SERVICE_HTTP = INTERNET_SERVICE_HTTP;
constexpr DWORD AFX_INET_SERVICE_UNK = 0x1000;
constexpr DWORD AFX_INET_SERVICE_FILE = AFX_INET_SERVICE_UNK + 1;
constexpr DWORD AFX_INET_SERVICE_HTTPS = AFX_INET_SERVICE_UNK + 11;

// Splits an absolute URL. The object is the path with its query ("/" when the URL has none), kept
// escaped as written; the port is the URL's, or the scheme's default. FALSE (service
// AFX_INET_SERVICE_UNK) for text that is not a URL of a known scheme, a file path among them.
BOOL AfxParseURL(LPCSTR pstrURL, DWORD& dwServiceType, CString& strServer, CString& strObject,
                 INTERNET_PORT& nPort);

class CInternetException : public CException {
public:
  explicit CInternetException(DWORD dwError, DWORD_PTR dwContext = 0)
      : m_dwError(dwError), m_dwContext(dwContext) {}

  // WinInet's own text for its errors, the system's for the others.
  BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext = NULL) const override;

  DWORD m_dwError;
  DWORD_PTR m_dwContext;
};

// dwError 0 takes GetLastError().
[[noreturn]] void AfxThrowInternetException(DWORD_PTR dwContext, DWORD dwError = 0);

class CHttpConnection;
class CHttpFile;

// Every function that fails in WinInet throws a CInternetException, except where noted.
// Files and connections must be closed (or deleted) before the session that made them.
class CInternetSession {
public:
  explicit CInternetSession(LPCSTR pstrAgent = NULL, DWORD_PTR dwContext = 1,
                            DWORD dwAccessType = PRE_CONFIG_INTERNET_ACCESS,
                            LPCSTR pstrProxyName = NULL, LPCSTR pstrProxyBypass = NULL,
                            DWORD dwFlags = 0);
  virtual ~CInternetSession();
  CInternetSession(const CInternetSession&) = delete;
  CInternetSession& operator=(const CInternetSession&) = delete;

  // GET of an http or https URL; dwFlags are INTERNET_FLAG_* values, passed to WinInet as they
  // are. Any other scheme, and a file path, gives NULL without opening anything. The caller
  // deletes the file.
  CHttpFile* OpenURL(LPCSTR pstrURL, DWORD_PTR dwContext = 1,
                     DWORD dwFlags = INTERNET_FLAG_TRANSFER_ASCII, LPCSTR pstrHeaders = NULL,
                     DWORD dwHeadersLength = 0);

  // nPort INTERNET_INVALID_PORT_NUMBER means the HTTP default. The caller deletes the connection.
  CHttpConnection* GetHttpConnection(LPCSTR pstrServer,
                                     INTERNET_PORT nPort = INTERNET_INVALID_PORT_NUMBER,
                                     LPCSTR pstrUserName = NULL, LPCSTR pstrPassword = NULL);

  // An INTERNET_OPTION_* value of the session, inherited by the connections and files it makes.
  BOOL SetOption(DWORD dwOption, DWORD dwValue);

  virtual void Close();

  operator HINTERNET() const { return m_hSession; }

private:
  HINTERNET m_hSession = NULL;
  DWORD_PTR m_dwContext;
};

class CHttpConnection {
public:
  enum {
    HTTP_VERB_MIN = 0,
    HTTP_VERB_POST = 0,
    HTTP_VERB_GET = 1,
    HTTP_VERB_HEAD = 2,
    HTTP_VERB_PUT = 3,
    HTTP_VERB_LINK = 4,
    HTTP_VERB_DELETE = 5,
    HTTP_VERB_UNLINK = 6,
    HTTP_VERB_MAX = 6,
  };

  // Owns hConnect (from InternetConnect).
  explicit CHttpConnection(HINTERNET hConnect) : m_hConnection(hConnect) {}
  virtual ~CHttpConnection();
  CHttpConnection(const CHttpConnection&) = delete;
  CHttpConnection& operator=(const CHttpConnection&) = delete;

  // pstrVerb NULL means GET; ppstrAcceptTypes and pstrVersion NULL mean WinInet's defaults. The
  // request goes out with CHttpFile::SendRequest. The caller deletes the file.
  CHttpFile* OpenRequest(LPCSTR pstrVerb, LPCSTR pstrObjectName, LPCSTR pstrReferer = NULL,
                         DWORD_PTR dwContext = 1, LPCSTR* ppstrAcceptTypes = NULL,
                         LPCSTR pstrVersion = NULL, DWORD dwFlags = INTERNET_FLAG_EXISTING_CONNECT);
  CHttpFile* OpenRequest(int nVerb, LPCSTR pstrObjectName, LPCSTR pstrReferer = NULL,
                         DWORD_PTR dwContext = 1, LPCSTR* ppstrAcceptTypes = NULL,
                         LPCSTR pstrVersion = NULL, DWORD dwFlags = INTERNET_FLAG_EXISTING_CONNECT);

  virtual void Close();

  operator HINTERNET() const { return m_hConnection; }

private:
  HINTERNET m_hConnection;
};

// A file read from the net, with a buffer so that line reads do not cost a call per byte. It reads
// only, so it offers CStdioFile's reading members without being a CStdioFile.
class CInternetFile {
public:
  // Owns hFile; dwContext goes into the exceptions it throws.
  CInternetFile(HINTERNET hFile, DWORD_PTR dwContext) : m_hFile(hFile), m_dwContext(dwContext) {}
  virtual ~CInternetFile();
  CInternetFile(const CInternetFile&) = delete;
  CInternetFile& operator=(const CInternetFile&) = delete;

  // Up to nCount bytes; fewer only at the end of the data (0 there).
  virtual UINT Read(void* lpBuf, UINT nCount);
  // One line without its line end (LF, or CR LF); FALSE when no data is left. A line longer than
  // kMaxLineLength throws a CInternetException (ERROR_BUFFER_OVERFLOW): a server that never ends
  // its line must not grow it without bound.
  virtual BOOL ReadString(CString& rString);

  static constexpr int kMaxLineLength = 1024 * 1024;

  virtual void Close();

  operator HINTERNET() const { return m_hFile; }

protected:
  HINTERNET m_hFile;
  DWORD_PTR m_dwContext;

private:
  bool FillBuffer();

  static const UINT kBufferSize = 4096;
  BYTE m_buffer[kBufferSize];
  UINT m_nBufferPos = 0;
  UINT m_nBufferEnd = 0;
};

class CHttpFile : public CInternetFile {
public:
  using CInternetFile::CInternetFile;

  // Headers are CR LF separated; dwHeadersLen 0 with headers means they end at their 0.
  BOOL SendRequest(LPCSTR pstrHeaders = NULL, DWORD dwHeadersLen = 0, LPVOID lpOptional = NULL,
                   DWORD dwOptionalLen = 0);

  // FALSE (no exception) when the answer lacks the header.
  BOOL QueryInfoStatusCode(DWORD& dwStatusCode) const;
  BOOL QueryInfo(DWORD dwInfoLevel, CString& str, LPDWORD lpdwIndex = NULL) const;
  // For date headers such as HTTP_QUERY_LAST_MODIFIED.
  BOOL QueryInfo(DWORD dwInfoLevel, SYSTEMTIME* pSystemTime, LPDWORD lpdwIndex = NULL) const;
};
