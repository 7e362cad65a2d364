/*
 * Wraps WinInet handles in objects that own them. A session opens a URL directly or makes a
 * connection, a connection makes a request, and both ways end in a file object read through one
 * block buffer. On the connection path SendRequest must run before the status, headers or body are
 * read; OpenURL sends its request itself. Failed opens, sends and reads throw with the last
 * WinInet error, while SetOption and the header queries return FALSE.
 */
#include "classlib/internet.h"

#include <cstring>

#include "net/address.h"

namespace {

// WinInet reads a header length of -1 as "up to the terminating 0".
DWORD HeaderLength(LPCSTR pstrHeaders, DWORD dwLength) {
  // An explicit length passes unchanged, and absent headers keep their 0.
  return (pstrHeaders != NULL && dwLength == 0) ? static_cast<DWORD>(-1) : dwLength;
}

// Clearing the caller's variable through the reference makes a second call harmless, as when a
// destructor follows an explicit Close.
void CloseHandleOf(HINTERNET& hInternet) {
  if (hInternet != NULL) {
    InternetCloseHandle(hInternet);
    hInternet = NULL;
  }
}

// The comparison is exact, so a scheme is recognised only in lower case.
DWORD ServiceOfScheme(const std::string& scheme) {
  if (scheme == "http") return AFX_INET_SERVICE_HTTP;
  if (scheme == "https") return AFX_INET_SERVICE_HTTPS;
  if (scheme == "ftp") return AFX_INET_SERVICE_FTP;
  if (scheme == "file") return AFX_INET_SERVICE_FILE;
  return AFX_INET_SERVICE_UNK;
}

}  // namespace

BOOL AfxParseURL(LPCSTR pstrURL, DWORD& dwServiceType, CString& strServer, CString& strObject,
                 INTERNET_PORT& nPort) {
  // The outputs are reset first, so a FALSE return leaves nothing from an earlier call in them.
  dwServiceType = AFX_INET_SERVICE_UNK;
  strServer.Empty();
  strObject.Empty();
  nPort = INTERNET_INVALID_PORT_NUMBER;
  AddressParts parts;
  if (!SplitAddress(pstrURL, parts) || ServiceOfScheme(parts.scheme) == AFX_INET_SERVICE_UNK)
    return FALSE;
  dwServiceType = ServiceOfScheme(parts.scheme);
  strServer = parts.host.c_str();
  strObject = parts.path.c_str();
  nPort = parts.port;
  return TRUE;
}

BOOL CInternetException::GetErrorMessage(LPSTR lpszError, UINT nMaxError,
                                         PUINT pnHelpContext) const {
  if (pnHelpContext != NULL)
    *pnHelpContext = 0;
  if (lpszError == NULL || nMaxError == 0)
    return FALSE;
  lpszError[0] = '\0';
  // No insert arguments are passed, so a %1 in a message must stay as text; without this flag
  // FormatMessage would look for its argument.
  const DWORD dwIgnore = FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD nLength = 0;
  // The texts of these codes are in wininet.dll's message table, not the system's. Other codes,
  // and a failed lookup here, leave nLength 0 and go on to the system table.
  if (m_dwError >= INTERNET_ERROR_BASE && m_dwError <= INTERNET_ERROR_LAST) {
    nLength = FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | dwIgnore, GetModuleHandleA("wininet.dll"),
                             m_dwError, 0, lpszError, nMaxError, NULL);
  }
  if (nLength == 0) {
    nLength = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | dwIgnore, NULL, m_dwError, 0, lpszError,
                             nMaxError, NULL);
  }
  if (nLength == 0)
    lpszError[0] = '\0';  // a failed FormatMessage may leave a piece without its terminator
  return nLength != 0;
}

void AfxThrowInternetException(DWORD_PTR dwContext, DWORD dwError) {
  // The error is read before the new below, which could change it. For the same reason callers
  // throw directly after the failed call.
  if (dwError == 0)
    dwError = GetLastError();
  // Thrown as a pointer, so a handler must catch a pointer type, not a reference.
  throw new CInternetException(dwError, dwContext);
}

CInternetSession::CInternetSession(LPCSTR pstrAgent, DWORD_PTR dwContext, DWORD dwAccessType,
                                   LPCSTR pstrProxyName, LPCSTR pstrProxyBypass, DWORD dwFlags)
    : m_dwContext(dwContext) {
  m_hSession = InternetOpenA(pstrAgent, dwAccessType, pstrProxyName, pstrProxyBypass, dwFlags);
  if (m_hSession == NULL)
    AfxThrowInternetException(dwContext);
}

CInternetSession::~CInternetSession() {
  Close();
}

BOOL CInternetSession::SetOption(DWORD dwOption, DWORD dwValue) {
  // Only options with a DWORD value fit, since the size passed is that of dwValue.
  return InternetSetOptionA(m_hSession, dwOption, &dwValue, sizeof dwValue);
}

void CInternetSession::Close() {
  CloseHandleOf(m_hSession);
}

CHttpFile* CInternetSession::OpenURL(LPCSTR pstrURL, DWORD_PTR dwContext, DWORD dwFlags,
                                     LPCSTR pstrHeaders, DWORD dwHeadersLength) {
  // WinInet would open file: and ftp: addresses as well; what comes from a feed must never reach
  // the local disk or another protocol.
  DWORD dwService;
  CString strServer, strObject;
  INTERNET_PORT nPort;
  if (!AfxParseURL(pstrURL, dwService, strServer, strObject, nPort) ||
      (dwService != AFX_INET_SERVICE_HTTP && dwService != AFX_INET_SERVICE_HTTPS))
    return NULL;

  HINTERNET hFile = InternetOpenUrlA(m_hSession, pstrURL, pstrHeaders,
                                     HeaderLength(pstrHeaders, dwHeadersLength), dwFlags, dwContext);
  if (hFile == NULL)
    AfxThrowInternetException(dwContext);
  return new CHttpFile(hFile, dwContext);
}

CHttpConnection* CInternetSession::GetHttpConnection(LPCSTR pstrServer, INTERNET_PORT nPort,
                                                     LPCSTR pstrUserName, LPCSTR pstrPassword) {
  // The connection takes the session's context. For https, the request's dwFlags must include
  // INTERNET_FLAG_SECURE; the service is HTTP in both cases.
  HINTERNET hConnect = InternetConnectA(m_hSession, pstrServer, nPort, pstrUserName, pstrPassword,
                                        INTERNET_SERVICE_HTTP, 0, m_dwContext);
  if (hConnect == NULL)
    AfxThrowInternetException(m_dwContext);
  return new CHttpConnection(hConnect);
}

CHttpConnection::~CHttpConnection() {
  Close();
}

void CHttpConnection::Close() {
  CloseHandleOf(m_hConnection);
}

CHttpFile* CHttpConnection::OpenRequest(LPCSTR pstrVerb, LPCSTR pstrObjectName,
                                        LPCSTR pstrReferer, DWORD_PTR dwContext,
                                        LPCSTR* ppstrAcceptTypes, LPCSTR pstrVersion,
                                        DWORD dwFlags) {
  HINTERNET hRequest = HttpOpenRequestA(m_hConnection, pstrVerb, pstrObjectName, pstrVersion,
                                        pstrReferer, ppstrAcceptTypes, dwFlags, dwContext);
  if (hRequest == NULL)
    AfxThrowInternetException(dwContext);
  return new CHttpFile(hRequest, dwContext);
}

CHttpFile* CHttpConnection::OpenRequest(int nVerb, LPCSTR pstrObjectName, LPCSTR pstrReferer,
                                        DWORD_PTR dwContext, LPCSTR* ppstrAcceptTypes,
                                        LPCSTR pstrVersion, DWORD dwFlags) {
  // The order must match the HTTP_VERB_ values, which index it: HTTP_VERB_PUT is 3 and picks
  // "PUT".
  static const char* const kVerbs[] = {"POST", "GET", "HEAD", "PUT", "LINK", "DELETE", "UNLINK"};
  // The error code is given explicitly because no WinInet call has failed here to set one.
  if (nVerb < HTTP_VERB_MIN || nVerb > HTTP_VERB_MAX)
    AfxThrowInternetException(dwContext, ERROR_INVALID_PARAMETER);
  return OpenRequest(kVerbs[nVerb], pstrObjectName, pstrReferer, dwContext, ppstrAcceptTypes,
                     pstrVersion, dwFlags);
}

CInternetFile::~CInternetFile() {
  Close();
}

void CInternetFile::Close() {
  CloseHandleOf(m_hFile);
  // Drops unread bytes, so a later read cannot return data from the closed file.
  m_nBufferPos = m_nBufferEnd = 0;
}

// Overwrites the whole buffer, so it may be called only when the position has reached the end.
// False means the end of the data; a failure throws.
bool CInternetFile::FillBuffer() {
  DWORD nRead = 0;
  if (!InternetReadFile(m_hFile, m_buffer, kBufferSize, &nRead))
    AfxThrowInternetException(m_dwContext);
  m_nBufferPos = 0;
  m_nBufferEnd = nRead;
  return nRead != 0;
}

UINT CInternetFile::Read(void* lpBuf, UINT nCount) {
  BYTE* pOut = static_cast<BYTE*>(lpBuf);
  UINT nDone = 0;
  // A read can span blocks: 5000 bytes from an empty buffer take 4096 from a full first block and
  // 904 from the next.
  while (nDone < nCount) {
    if (m_nBufferPos == m_nBufferEnd && !FillBuffer())
      break;
    UINT nTake = m_nBufferEnd - m_nBufferPos;
    if (nTake > nCount - nDone)
      nTake = nCount - nDone;
    memcpy(pOut + nDone, m_buffer + m_nBufferPos, nTake);
    m_nBufferPos += nTake;
    nDone += nTake;
  }
  return nDone;
}

BOOL CInternetFile::ReadString(CString& rString) {
  rString.Empty();
  bool bGotData = false;
  for (;;) {
    if (m_nBufferPos == m_nBufferEnd && !FillBuffer())
      break;
    bGotData = true;
    const BYTE* pStart = m_buffer + m_nBufferPos;
    const UINT nAvail = m_nBufferEnd - m_nBufferPos;
    // The block has no terminating 0, so the search is bounded by the bytes left in it.
    const BYTE* pFeed = static_cast<const BYTE*>(memchr(pStart, '\n', nAvail));
    const UINT nTake = pFeed != NULL ? static_cast<UINT>(pFeed - pStart) : nAvail;
    // Checked before appending, so the string never grows past the limit. The limit is 1048576, so
    // 1048577 bytes still pass here in case the last one is a CR.
    if (rString.GetLength() + static_cast<int>(nTake) > kMaxLineLength + 1) {  // + 1: its CR
      rString.Empty();
      AfxThrowInternetException(m_dwContext, ERROR_BUFFER_OVERFLOW);
    }
    rString += CString(reinterpret_cast<const char*>(pStart), static_cast<int>(nTake));
    if (pFeed != NULL) {
      // The extra 1 steps over the LF. Without an LF the rest of the block is taken and the loop
      // refills.
      m_nBufferPos += nTake + 1;
      break;
    }
    m_nBufferPos = m_nBufferEnd;
  }
  // A CR before the LF belongs to the line end (no Shift-JIS or EUC-JP trail byte is 0x0D).
  int nLength = rString.GetLength();
  // Done on the joined line, because the CR may end one block and the LF start the next.
  if (nLength > 0 && rString[nLength - 1] == '\r')
    rString.Delete(nLength - 1);
  // Catches the one length let through above whose last byte was not a CR.
  if (rString.GetLength() > kMaxLineLength) {
    rString.Empty();
    AfxThrowInternetException(m_dwContext, ERROR_BUFFER_OVERFLOW);
  }
  // Tells an empty line (TRUE, empty string) from the end of the data (FALSE). A last line without
  // an LF still counts.
  return bGotData;
}

BOOL CHttpFile::SendRequest(LPCSTR pstrHeaders, DWORD dwHeadersLen, LPVOID lpOptional,
                            DWORD dwOptionalLen) {
  if (!HttpSendRequestA(m_hFile, pstrHeaders, HeaderLength(pstrHeaders, dwHeadersLen), lpOptional,
                        dwOptionalLen))
    AfxThrowInternetException(m_dwContext);
  return TRUE;
}

BOOL CHttpFile::QueryInfoStatusCode(DWORD& dwStatusCode) const {
  DWORD nSize = sizeof dwStatusCode;
  return HttpQueryInfoA(m_hFile, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &dwStatusCode,
                        &nSize, NULL);
}

BOOL CHttpFile::QueryInfo(DWORD dwInfoLevel, CString& str, LPDWORD lpdwIndex) const {
  str.Empty();
  DWORD nSize = 0;
  DWORD dwIndex = lpdwIndex != NULL ? *lpdwIndex : 0;
  // The first call asks for the size (in bytes, the terminator included).
  if (HttpQueryInfoA(m_hFile, dwInfoLevel, NULL, &nSize, &dwIndex) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return FALSE;
  // Both calls must ask for the same header, so the index starts again from the caller's value,
  // which changes only on success.
  dwIndex = lpdwIndex != NULL ? *lpdwIndex : 0;
  char* pBuffer = str.GetBuffer(static_cast<int>(nSize));
  BOOL bOk = HttpQueryInfoA(m_hFile, dwInfoLevel, pBuffer, &nSize, &dwIndex);
  // On success nSize excludes the terminator: "text/html" needs 10 bytes in the first call and
  // reports 9 here. A failure leaves str empty.
  str.ReleaseBuffer(bOk ? static_cast<int>(nSize) : 0);
  if (bOk && lpdwIndex != NULL)
    *lpdwIndex = dwIndex;
  return bOk;
}

BOOL CHttpFile::QueryInfo(DWORD dwInfoLevel, SYSTEMTIME* pSystemTime, LPDWORD lpdwIndex) const {
  DWORD nSize = sizeof *pSystemTime;
  return HttpQueryInfoA(m_hFile, dwInfoLevel | HTTP_QUERY_FLAG_SYSTEMTIME, pSystemTime, &nSize,
                        lpdwIndex);
}
