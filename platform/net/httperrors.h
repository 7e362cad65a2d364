// What the program's HTTP requests fail with, besides the system's network errors.
#pragma once

#include <windows.h>
#include <wininet.h>

// What a body, or an answer's head, past its cap fails with.
constexpr HRESULT HTTP_E_TOO_LARGE = HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
// What a request past a time limit fails with.
constexpr HRESULT HTTP_E_TIMEOUT = HRESULT_FROM_WIN32(ERROR_INTERNET_TIMEOUT);
// What a redirect past HTTP_MAX_REDIRECTS fails with. A redirect to an address that is refused
// fails as that address would: E_ACCESSDENIED.
constexpr HRESULT HTTP_E_TOO_MANY_REDIRECTS = HRESULT_FROM_WIN32(ERROR_HTTP_REDIRECT_FAILED);
// An answer that is no HTTP, or ends before its announced length.
constexpr HRESULT HTTP_E_BAD_ANSWER = HRESULT_FROM_WIN32(ERROR_HTTP_INVALID_SERVER_RESPONSE);
// No connection could be made, or it broke.
constexpr HRESULT HTTP_E_CANNOT_CONNECT = HRESULT_FROM_WIN32(ERROR_INTERNET_CANNOT_CONNECT);
constexpr HRESULT HTTP_E_CONNECTION_BROKEN = HRESULT_FROM_WIN32(ERROR_INTERNET_CONNECTION_ABORTED);
constexpr HRESULT HTTP_E_NAME_NOT_RESOLVED = HRESULT_FROM_WIN32(ERROR_INTERNET_NAME_NOT_RESOLVED);
// The server's certificate is not valid for its host, or TLS failed.
constexpr HRESULT HTTP_E_SECURE_FAILURE = HRESULT_FROM_WIN32(ERROR_INTERNET_SECURITY_CHANNEL_ERROR);
