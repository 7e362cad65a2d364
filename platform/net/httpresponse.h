// A server's answer read from a connection: the head (status and header lines) from at most
// HTTP_HEAD_CAP bytes, then the body as the head frames it (a length, chunks, or up to the close).
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "net/bytestream.h"

// The most of an answer's head that is read, interim answers' heads included; a head that does
// not end within it is refused.
constexpr size_t HTTP_HEAD_CAP = 64 * 1024;

class CHttpResponse {
public:
  explicit CHttpResponse(CByteStream& stream) : m_stream(stream) {}
  CHttpResponse(const CHttpResponse&) = delete;
  CHttpResponse& operator=(const CHttpResponse&) = delete;

  // Reads the head; an answer to a HEAD request has no body. HTTP_E_TOO_LARGE past the cap,
  // HTTP_E_BAD_ANSWER for one that is no HTTP answer.
  HRESULT ReadHead(bool bHeadRequest);
  DWORD Status() const { return m_dwStatus; }
  // The first value of the header (the name in any case), "" when the answer has none.
  std::string Header(const char* pstrName) const;
  // The next bytes of the body; nRead 0 at its end. HTTP_E_BAD_ANSWER for a body that breaks
  // off before its length or its last chunk.
  HRESULT ReadBody(BYTE* pBuffer, size_t nSize, size_t& nRead);

private:
  enum class Framing { None, Length, Chunked, UntilClose };

  // One head, from at most nCapLeft bytes, which it then takes from nCapLeft.
  HRESULT ReadOneHead(size_t& nCapLeft);
  bool ParseHead(const std::string& head);
  void ChooseFraming(bool bHeadRequest);
  // Bytes already received, else from the connection; nRead 0 when it has closed.
  HRESULT ReadRaw(char* pBuffer, size_t nSize, size_t& nRead);
  // One line of a chunked body (a size or a trailer), at most HTTP_HEAD_CAP bytes.
  HRESULT ReadLine(std::string& line);
  HRESULT StartChunk();

  CByteStream& m_stream;
  DWORD m_dwStatus = 0;
  std::vector<std::pair<std::string, std::string>> m_headers;
  std::string m_pending;  // received past the head, not yet handed out
  size_t m_nPendingStart = 0;
  Framing m_framing = Framing::None;
  unsigned long long m_nLeft = 0;  // of the body (Length) or of the chunk (Chunked)
  bool m_bLastChunk = false;
};
