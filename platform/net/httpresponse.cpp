// An answer's head and body framing, with every line and the head bounded.
#include "net/httpresponse.h"

#include <algorithm>
#include <cstring>

#include "net/httperrors.h"

namespace {

// ReadRaw refills m_pending by this much, and a caller asking for at least this much bypasses
// m_pending altogether.
constexpr size_t kReceiveBlock = 16 * 1024;

bool SameName(const std::string& a, const char* b) {
  return a.size() == std::strlen(b) && _strnicmp(a.c_str(), b, a.size()) == 0;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  // The last non-blank exists here because a first one was found, so the length is at least 1.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Just past the blank line that ends a head, looked for from nFrom on; npos when it has not come.
size_t HeadEnd(const std::string& text, size_t nFrom) {
  // Lines may end in CRLF or in a bare LF. In "A: b\r\n\r\n" the first '\n' is at index 5 and
  // "\r\n" follows it, so the result is 8, the length of the whole text.
  for (size_t i = text.find('\n', nFrom); i != std::string::npos; i = text.find('\n', i + 1)) {
    if (i + 1 < text.size() && text[i + 1] == '\n') return i + 2;
    if (i + 2 < text.size() && text[i + 1] == '\r' && text[i + 2] == '\n') return i + 3;
  }
  return std::string::npos;
}

bool ParseDecimal(const std::string& text, unsigned long long& value) {
  // Eighteen digits always fit in 64 bits, so stoull cannot throw. A sign, a blank inside or a
  // longer number is refused, not cut short.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::stoull(text);
  return true;
}

// Reads the hexadecimal size and ignores any extension after ';': "1a;x=1" gives 26. Fifteen
// digits are 60 bits, so the conversion cannot overflow.
bool ParseChunkSize(const std::string& line, unsigned long long& value) {
  const std::string digits = Trimmed(line.substr(0, line.find(';')));
  if (digits.empty() || digits.size() > 15 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return false;
  value = std::stoull(digits, nullptr, 16);
  return true;
}

}  // namespace

HRESULT CHttpResponse::ReadHead(bool bHeadRequest) {
  // Interim answers ("100 Continue") come before the real one: all the heads together are read
  // from at most the cap, or a server could send interim answers without end.
  size_t nCapLeft = HTTP_HEAD_CAP;
  do {
    const HRESULT hr = ReadOneHead(nCapLeft);
    if (FAILED(hr)) return hr;
  } while (m_dwStatus >= 100 && m_dwStatus <= 199);
  // Only the last head counts here, as ParseHead drops the status and headers of the interim ones.
  ChooseFraming(bHeadRequest);
  return S_OK;
}

HRESULT CHttpResponse::ReadOneHead(size_t& nCapLeft) {
  // The receive that completed an interim head may have brought the start of the next one, so the
  // search begins with those bytes.
  std::string head = m_pending.substr(m_nPendingStart);
  m_pending.clear();
  m_nPendingStart = 0;
  size_t nScanned = 0;
  for (;;) {
    // Stepping back two bytes finds an end split between two receives: with "\n\r" already scanned
    // and "\n" just come, the match starts at the first of the three.
    const size_t nEnd = HeadEnd(head, nScanned > 2 ? nScanned - 2 : 0);
    // An end beyond the cap is not accepted; the size check below then fails the head. Bytes past
    // an accepted end are the body's start, or the next head, and are kept in m_pending.
    if (nEnd != std::string::npos && nEnd <= nCapLeft) {
      m_pending = head.substr(nEnd);
      head.resize(nEnd);
      nCapLeft -= nEnd;
      break;
    }
    if (head.size() >= nCapLeft) return HTTP_E_TOO_LARGE;
    nScanned = head.size();
    char block[4096];
    size_t nRead = 0;
    // Never asks for more than the cap has left, so head cannot outgrow nCapLeft by receiving.
    const HRESULT hr = m_stream.Receive(block, std::min(sizeof block, nCapLeft - head.size()), nRead);
    if (FAILED(hr)) return hr;
    if (nRead == 0) return HTTP_E_BAD_ANSWER;
    head.append(block, nRead);
  }
  return ParseHead(head) ? S_OK : HTTP_E_BAD_ANSWER;
}

// Fills m_dwStatus and m_headers from a complete head. False means that the first line is no
// status line or that its code is 000; a header line without a colon is merely skipped.
bool CHttpResponse::ParseHead(const std::string& head) {
  m_headers.clear();
  m_dwStatus = 0;
  size_t nStart = 0;
  for (size_t nEnd = head.find('\n'); nEnd != std::string::npos; nStart = nEnd + 1, nEnd = head.find('\n', nStart)) {
    std::string line = head.substr(nStart, nEnd - nStart);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (nStart == 0) {
      // "HTTP/1.1 200 OK", or a SHOUTcast server's "ICY 200 OK"
      const size_t nSpace = line.find(' ');
      const bool bKnown = line.compare(0, 5, "HTTP/") == 0 || line.compare(0, 4, "ICY ") == 0;
      // Three characters must follow the first space, or the code taken below would be shorter
      // than three digits.
      if (!bKnown || nSpace == std::string::npos || line.size() < nSpace + 4) return false;
      const std::string code = line.substr(nSpace + 1, 3);
      if (code.find_first_not_of("0123456789") != std::string::npos) return false;
      m_dwStatus = static_cast<DWORD>(std::stoul(code));
      continue;
    }
    if (line.empty()) break;
    // A line that starts with a blank continues the value of the header before it and is joined to
    // it by one space.
    if ((line[0] == ' ' || line[0] == '\t') && !m_headers.empty()) {
      m_headers.back().second += " " + Trimmed(line);
      continue;
    }
    const size_t nColon = line.find(':');
    if (nColon == std::string::npos) continue;
    m_headers.emplace_back(Trimmed(line.substr(0, nColon)), Trimmed(line.substr(nColon + 1)));
  }
  return m_dwStatus != 0;
}

std::string CHttpResponse::Header(const char* pstrName) const {
  for (const auto& header : m_headers)
    if (SameName(header.first, pstrName)) return header.second;
  return std::string();
}

// Decides how ReadBody finds the body's end. The order matters: answers that carry no body come
// first, whatever their headers announce, then chunks, which win over a Content-Length.
void CHttpResponse::ChooseFraming(bool bHeadRequest) {
  m_bLastChunk = false;
  m_nLeft = 0;
  if (bHeadRequest || m_dwStatus == 204 || m_dwStatus == 304) {
    m_framing = Framing::None;
    return;
  }
  std::string coding = Header("Transfer-Encoding");
  std::transform(coding.begin(), coding.end(), coding.begin(), [](char c) { return static_cast<char>(tolower(c)); });
  if (coding.find("chunked") != std::string::npos) {
    m_framing = Framing::Chunked;
    return;
  }
  // A missing or unreadable length leaves m_nLeft at 0, which UntilClose does not use.
  m_framing = ParseDecimal(Header("Content-Length"), m_nLeft) ? Framing::Length : Framing::UntilClose;
}

HRESULT CHttpResponse::ReadRaw(char* pBuffer, size_t nSize, size_t& nRead) {
  nRead = 0;
  // Whatever came in along with the head is handed out before the connection is read again, or the
  // body would lose its first bytes.
  if (m_nPendingStart >= m_pending.size()) {
    m_pending.clear();
    m_nPendingStart = 0;
    // Large reads go straight to the caller; small ones (the lines of a chunked body) take a block.
    if (nSize >= kReceiveBlock) return m_stream.Receive(pBuffer, nSize, nRead);
    m_pending.resize(kReceiveBlock);
    size_t nReceived = 0;
    const HRESULT hr = m_stream.Receive(&m_pending[0], m_pending.size(), nReceived);
    // Cut to what arrived, so that the filler zeros are never taken for data; after a failure or a
    // close nothing is left pending.
    m_pending.resize(nReceived);
    if (FAILED(hr) || nReceived == 0) return hr;
  }
  nRead = std::min(nSize, m_pending.size() - m_nPendingStart);
  std::memcpy(pBuffer, m_pending.data() + m_nPendingStart, nRead);
  m_nPendingStart += nRead;
  return S_OK;
}

// Takes one byte at a time, which is cheap because ReadRaw serves such reads from m_pending. A
// connection that closes within the line is an error, not the end of a line.
HRESULT CHttpResponse::ReadLine(std::string& line) {
  line.clear();
  for (;;) {
    char ch = 0;
    size_t nRead = 0;
    const HRESULT hr = ReadRaw(&ch, 1, nRead);
    if (FAILED(hr)) return hr;
    if (nRead == 0 || line.size() >= HTTP_HEAD_CAP) return HTTP_E_BAD_ANSWER;
    if (ch == '\n') break;
    line += ch;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return S_OK;
}

// Called between chunks, with m_nLeft at 0. It sets m_nLeft to the next chunk's size or, for size
// 0, reads the trailer and sets m_bLastChunk.
HRESULT CHttpResponse::StartChunk() {
  std::string line;
  HRESULT hr = ReadLine(line);
  if (FAILED(hr)) return hr;
  if (!ParseChunkSize(line, m_nLeft)) return HTTP_E_BAD_ANSWER;
  if (m_nLeft != 0) return S_OK;
  // The trailer's lines, up to the blank one, all together no longer than a head.
  size_t nTrailer = 0;
  do {
    if ((hr = ReadLine(line)) != S_OK) return hr;
    // The 2 stands for the line ending that ReadLine removed, so even the shortest lines use up
    // the cap.
    nTrailer += line.size() + 2;
    if (nTrailer > HTTP_HEAD_CAP) return HTTP_E_TOO_LARGE;
  } while (!line.empty());
  m_bLastChunk = true;
  return S_OK;
}

HRESULT CHttpResponse::ReadBody(BYTE* pBuffer, size_t nSize, size_t& nRead) {
  nRead = 0;
  char* pBytes = reinterpret_cast<char*>(pBuffer);
  switch (m_framing) {
    case Framing::None:
      return S_OK;
    case Framing::UntilClose:
      return ReadRaw(pBytes, nSize, nRead);
    case Framing::Length: {
      if (m_nLeft == 0) return S_OK;
      // Never reads past the announced length. The minimum is taken in 64 bits, since a length may
      // not fit in size_t.
      const HRESULT hr = ReadRaw(pBytes, static_cast<size_t>(std::min<unsigned long long>(nSize, m_nLeft)), nRead);
      if (FAILED(hr)) return hr;
      if (nRead == 0) return HTTP_E_BAD_ANSWER;
      m_nLeft -= nRead;
      return S_OK;
    }
    case Framing::Chunked: {
      if (m_bLastChunk) return S_OK;
      HRESULT hr = S_OK;
      // Returns either the failure or, after the last chunk, S_OK with nRead still 0, which tells
      // the caller that the body has ended.
      if (m_nLeft == 0 && ((hr = StartChunk()) != S_OK || m_bLastChunk)) return hr;
      hr = ReadRaw(pBytes, static_cast<size_t>(std::min<unsigned long long>(nSize, m_nLeft)), nRead);
      if (FAILED(hr)) return hr;
      if (nRead == 0) return HTTP_E_BAD_ANSWER;
      m_nLeft -= nRead;
      std::string end;
      // A chunk's data is followed by an empty line. It is taken as soon as the chunk is used up,
      // so that the next StartChunk begins at a size line.
      if (m_nLeft == 0 && (hr = ReadLine(end)) == S_OK && !end.empty()) return HTTP_E_BAD_ANSWER;
      return hr;
    }
  }
  return E_UNEXPECTED;
}
