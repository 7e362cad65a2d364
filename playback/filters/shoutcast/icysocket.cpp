// Windows Sockets 2 before windows.h, which the header brings.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "playback/filters/shoutcast/icysocket.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "classlib/asyncsocket.h"
#include "classlib/thread.h"
#include "net/address.h"
#include "playback/filters/shoutcast/mp3frameheader.h"

namespace {

const char kTitleMarker[] = "StreamTitle='";
const int kTitleMarkerLength = sizeof(kTitleMarker) - 1;

std::string Narrow(const std::wstring& text) {
  const int cb = ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), NULL, 0, NULL, NULL);
  std::string narrow(cb, '\0');
  if (cb > 0)
    ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), &narrow[0], cb, NULL, NULL);
  return narrow;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.compare(0, strlen(prefix), prefix) == 0; }

// The number after a header's name as "%d" reads it; false when none stands there or it is out of
// the long range.
bool HeaderNumber(const std::string& line, size_t at, long& value) {
  const char* begin = line.c_str() + at;
  char* end = nullptr;
  errno = 0;
  value = strtol(begin, &end, 10);
  return end != begin && errno == 0;
}

// A host's first address, looked up on a thread of its own: getaddrinfo takes no time limit, so
// the caller leaves the thread at its deadline, and the thread ends when the lookup returns. It
// owns what it uses.
struct NameLookup {
  std::string host, port;
  CHandle done{::CreateEventA(NULL, TRUE, FALSE, NULL)};
  BYTE socketAddress[sizeof(sockaddr_storage)] = {};
  int cbSocketAddress = 0;

  void Run() {
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* pFound = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &pFound) == 0 && pFound != nullptr) {
      if (pFound->ai_addrlen <= sizeof(socketAddress)) {
        memcpy(socketAddress, pFound->ai_addr, pFound->ai_addrlen);
        cbSocketAddress = static_cast<int>(pFound->ai_addrlen);
      }
      ::freeaddrinfo(pFound);
    }
    ::SetEvent(done);
  }
};

}  // namespace

bool ResolveIcyAddress(const std::wstring& strName, IcyAddress& address, DWORD timeoutMs) {
  std::string name = Narrow(strName);
  if (name.find("://") == std::string::npos) name = "http://" + name;
  AddressParts parts;
  if (!SplitAddress(name.c_str(), parts)) return false;
  address.host = parts.host;
  // The query stays out of the request; what the request line cannot carry is percent-encoded,
  // so that a path never adds lines of its own to the request.
  address.path = EncodeUnsafeUrlCharacters(parts.path.substr(0, parts.path.find('?')).c_str());
  if (address.path.empty()) address.path = "/";
  if (address.host.find_first_of("\r\n \t") != std::string::npos || !AfxSocketInit()) return false;

  auto lookup = std::make_shared<NameLookup>();
  lookup->host = address.host;
  lookup->port = std::to_string(parts.port != 0 ? parts.port : 80);
  if (lookup->done == NULL) return false;
  const CHandle thread = StartThread([lookup] { lookup->Run(); });
  if (thread == NULL || ::WaitForSingleObject(lookup->done, timeoutMs) != WAIT_OBJECT_0) return false;
  static_assert(sizeof(address.socketAddress) == sizeof(lookup->socketAddress), "room for any address");
  memcpy(address.socketAddress, lookup->socketAddress, sizeof(address.socketAddress));
  address.cbSocketAddress = lookup->cbSocketAddress;
  return address.cbSocketAddress != 0;
}

CIcySocket::CIcySocket()
    : m_socketEvent(::WSACreateEvent()), m_cancelEvent(::CreateEventA(NULL, TRUE, FALSE, NULL)) {}

CIcySocket::~CIcySocket() { Close(); }

void CIcySocket::CancelBlockingCall() { ::SetEvent(m_cancelEvent); }

void CIcySocket::AllowBlockingCalls() { ::ResetEvent(m_cancelEvent); }

void CIcySocket::Close() {
  if (m_hSocket != INVALID_SOCKET) ::closesocket(m_hSocket);
  m_hSocket = INVALID_SOCKET;
  m_nAheadStart = m_nAheadEnd = 0;
}

bool CIcySocket::OpenStream(const IcyAddress& address, DWORD timeoutMs) {
  m_dwDeadline = (::GetTickCount() + timeoutMs) | 1;
  m_strTitle.clear();
  bool bOpen = Connect(address) && SendRequest(address, true);
  m_nBytesSinceMetadata = m_nMetadataInterval = m_nBitRate = 0;
  for (bool bRetried = false; bOpen;) {
    const HeaderEnd end = ReadHeaders();
    if (end == HeaderEnd::Accepted) break;
    // A server that resets the first request is asked once more without the User-Agent line,
    // on a connection of its own: the reset one carries nothing more.
    bOpen = end == HeaderEnd::Reset && !bRetried;
    if (bOpen) {
      bRetried = true;
      Close();
      m_nMetadataInterval = m_nBitRate = 0;
      bOpen = Connect(address) && SendRequest(address, false);
    }
  }
  bOpen = bOpen && m_nBitRate != 0;
  m_nBytesSinceMetadata = 0;
  bOpen = bOpen && SyncToFrame();
  m_dwDeadline = 0;
  if (!bOpen) Close();
  return bOpen;
}

bool CIcySocket::Connect(const IcyAddress& address) {
  Close();
  m_nLastError = 0;
  if (address.cbSocketAddress == 0) return false;
  const auto* pAddress = reinterpret_cast<const sockaddr*>(address.socketAddress);
  m_hSocket = ::socket(pAddress->sa_family, SOCK_STREAM, IPPROTO_TCP);
  if (m_hSocket == INVALID_SOCKET ||
      ::WSAEventSelect(m_hSocket, m_socketEvent, FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE) != 0)
    return false;
  if (::connect(m_hSocket, pAddress, address.cbSocketAddress) == 0)
    return true;
  if (::WSAGetLastError() != WSAEWOULDBLOCK) return false;
  for (;;) {
    long lEvents = 0;
    int nConnectError = 0;
    if (!WaitForSocket(&lEvents, &nConnectError)) return false;
    if (lEvents & FD_CONNECT) {
      m_nLastError = nConnectError;
      return m_nLastError == 0;
    }
  }
}

bool CIcySocket::SendRequest(const IcyAddress& address, bool bUserAgent) {
  const std::string request = "GET " + address.path + " HTTP/1.0\r\nIcy-MetaData:1\r\n" +
                              (bUserAgent ? "User-Agent: shoutcastsource\r\n" : "") + "Host: " + address.host +
                              "\r\nAccept: */*\r\nConnection: Keep-Alive\r\n\r\n";
  for (size_t sent = 0; sent < request.size();) {
    const int n = ::send(m_hSocket, request.data() + sent, static_cast<int>(request.size() - sent), 0);
    if (n > 0) {
      sent += n;
      continue;
    }
    m_nLastError = ::WSAGetLastError();
    if (m_nLastError != WSAEWOULDBLOCK || !WaitForSocket()) return false;
  }
  return true;
}

CIcySocket::HeaderEnd CIcySocket::ReadHeaders() {
  std::string line;
  bool bSuccess = false;
  char previous = 0;
  int total = 0;
  for (;; ++total) {
    BYTE c;
    if (ReceiveRaw(&c, 1) != 1) break;  // a read that fails ends the headers
    if (total >= kMaxHeaderBytes) return HeaderEnd::Refused;
    if (c == '\r') continue;
    if (c == '\n') {
      if (previous == '\n') break;
      if (!TakeHeaderLine(line, bSuccess)) return HeaderEnd::Refused;
      line.clear();
    } else {
      if (static_cast<int>(line.size()) >= kMaxHeaderLine) return HeaderEnd::Refused;
      line += static_cast<char>(c);
    }
    previous = static_cast<char>(c);
  }
  if (bSuccess) return HeaderEnd::Accepted;
  // Wine tells a reset that comes while the socket waits for events as a plain close: an answer
  // that ends before its first byte counts as one too.
  return m_nLastError == WSAECONNRESET || total == 0 ? HeaderEnd::Reset : HeaderEnd::Refused;
}

bool CIcySocket::TakeHeaderLine(std::string line, bool& bSuccess) {
  std::transform(line.begin(), line.end(), line.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  long value = 0;
  if (line.find("icy 200 ok") != std::string::npos) {
    bSuccess = true;
  } else if (StartsWith(line, "icy-br:")) {
    // The announced rate is in kbit/s; the socket keeps bit/s, as the frames are compared.
    if (HeaderNumber(line, 7, value) && value > 0 && value <= 100000) m_nBitRate = static_cast<int>(value) * 1000;
  } else if (StartsWith(line, "icy-metaint:") && HeaderNumber(line, 12, value)) {
    if (value <= 0 || value > kMaxMetadataInterval) return false;
    m_nMetadataInterval = static_cast<int>(value);
  }
  return true;
}

bool CIcySocket::SyncToFrame() {
  m_nSampleRate = m_nChannels = -1;
  for (int tried = 0; tried < kReadSize; ++tried) {
    // Four bytes that run into a metadata block are not a header.
    if (m_nMetadataInterval == 0 || m_nMetadataInterval - m_nBytesSinceMetadata >= 4) {
      if (FillAhead(4) < 4) return false;
      Mp3FrameHeader frame;
      if (ParseMp3FrameHeader(m_ahead + m_nAheadStart, frame) && frame.bitRateKbps * 1000 == m_nBitRate) {
        m_nSampleRate = frame.sampleRate;
        m_nChannels = frame.channels;
        return true;
      }
    }
    BYTE skipped;
    if (Receive(&skipped, 1) != 1) return false;
  }
  return false;
}

int CIcySocket::Receive(BYTE* pBuffer, int cbBuffer) {
  int cb = cbBuffer;
  if (m_nMetadataInterval != 0) cb = std::min(cb, m_nMetadataInterval - m_nBytesSinceMetadata);
  const int n = ReceiveRaw(pBuffer, cb);
  if (n <= 0 || m_nMetadataInterval == 0) return n;
  m_nBytesSinceMetadata += n;
  if (m_nBytesSinceMetadata >= m_nMetadataInterval) {
    m_nBytesSinceMetadata = 0;
    ReadMetadataBlock();
    return n;
  }
  return CutOutOfStepBlock(pBuffer, n, cbBuffer);
}

void CIcySocket::ReadMetadataBlock() {
  BYTE length;
  if (ReceiveRaw(&length, 1) != 1 || length == 0) return;
  char text[kMaxMetadataBytes + 1] = {};
  const int cb = length * 16;
  // A block that does not arrive whole leaves the title as it was.
  if (!ReceiveRawAll(reinterpret_cast<BYTE*>(text), cb)) return;
  char* end = text + cb;
  char* title = std::search(text, end, kTitleMarker, kTitleMarker + kTitleMarkerLength);
  if (title == end) return;
  title += kTitleMarkerLength;
  char* close = std::find(title, end, '\'');
  if (close != end) m_strTitle.assign(title, close);
}

int CIcySocket::CutOutOfStepBlock(BYTE* pBuffer, int cbReceived, int cbBuffer) {
  const BYTE* end = pBuffer + cbReceived;
  const auto* pMarker = reinterpret_cast<const BYTE*>(kTitleMarker);
  const BYTE* marker = std::search(static_cast<const BYTE*>(pBuffer), end, pMarker, pMarker + kTitleMarkerLength);
  if (marker == end) return cbReceived;
  // The block's length byte is the nearest control byte before its text, inside what arrived; a
  // block that would end before its text is none.
  const BYTE* lengthByte = marker;
  while (lengthByte > pBuffer && lengthByte[-1] >= 32) --lengthByte;
  if (lengthByte == pBuffer) return cbReceived;
  --lengthByte;
  const int blockEnd = static_cast<int>(lengthByte + 1 - pBuffer) + *lengthByte * 16;
  if (blockEnd < static_cast<int>(marker - pBuffer) + kTitleMarkerLength) return cbReceived;
  if (blockEnd < cbReceived) {
    m_nBytesSinceMetadata = cbReceived - blockEnd;
    memmove(pBuffer, pBuffer + blockEnd, m_nBytesSinceMetadata);
    return m_nBytesSinceMetadata;
  }
  if (!SkipRaw(blockEnd - cbReceived)) return SOCKET_ERROR;
  const int n = ReceiveRaw(pBuffer, std::min(cbBuffer, m_nMetadataInterval));
  m_nBytesSinceMetadata = std::max(n, 0);
  // A whole interval afresh: its block follows, as after any other.
  if (m_nBytesSinceMetadata >= m_nMetadataInterval) {
    m_nBytesSinceMetadata = 0;
    ReadMetadataBlock();
  }
  return n;
}

int CIcySocket::FillAhead(int cbWanted) {
  int available = m_nAheadEnd - m_nAheadStart;
  if (available >= cbWanted) return available;
  memmove(m_ahead, m_ahead + m_nAheadStart, available);
  m_nAheadStart = 0;
  m_nAheadEnd = available;
  while (m_nAheadEnd < cbWanted && m_hSocket != INVALID_SOCKET) {
    const int n = ::recv(m_hSocket, reinterpret_cast<char*>(m_ahead + m_nAheadEnd), kReadSize - m_nAheadEnd, 0);
    if (n > 0) {
      m_nAheadEnd += n;
      continue;
    }
    if (n == 0) break;  // the server closed
    m_nLastError = ::WSAGetLastError();
    if (m_nLastError != WSAEWOULDBLOCK || !WaitForSocket()) return m_nAheadEnd > 0 ? m_nAheadEnd : SOCKET_ERROR;
  }
  return m_nAheadEnd;
}

int CIcySocket::ReceiveRaw(BYTE* pBuffer, int cbBuffer) {
  if (cbBuffer <= 0) return 0;
  const int available = FillAhead(1);
  if (available <= 0) return available;
  const int n = std::min(available, cbBuffer);
  memcpy(pBuffer, m_ahead + m_nAheadStart, n);
  m_nAheadStart += n;
  return n;
}

bool CIcySocket::ReceiveRawAll(BYTE* pBuffer, int cb) {
  for (int got = 0; got < cb;) {
    const int n = ReceiveRaw(pBuffer + got, cb - got);
    if (n <= 0) return false;
    got += n;
  }
  return true;
}

bool CIcySocket::SkipRaw(int cb) {
  BYTE dropped[256];
  for (; cb > 0;) {
    const int n = ReceiveRaw(dropped, std::min(cb, static_cast<int>(sizeof(dropped))));
    if (n <= 0) return false;
    cb -= n;
  }
  return true;
}

DWORD CIcySocket::WaitLimit() const {
  if (m_dwDeadline == 0) return kReceiveTimeoutMs;
  const DWORD now = ::GetTickCount();
  return static_cast<LONG>(m_dwDeadline - now) > 0 ? m_dwDeadline - now : 0;
}

bool CIcySocket::WaitForSocket(long* plEvents, int* pnConnectError) {
  // The cancel comes first: when both are set, the call gives up.
  const WSAEVENT events[2] = {m_cancelEvent, m_socketEvent};
  const DWORD waited = ::WSAWaitForMultipleEvents(2, events, FALSE, WaitLimit(), FALSE);
  if (waited != WSA_WAIT_EVENT_0 + 1) {
    m_nLastError = waited == WSA_WAIT_TIMEOUT ? WSAETIMEDOUT : WSAEINTR;
    return false;
  }
  // Taking the events resets the event; a read or write that still finds nothing re-arms it.
  WSANETWORKEVENTS taken = {};
  if (::WSAEnumNetworkEvents(m_hSocket, m_socketEvent, &taken) != 0) {
    m_nLastError = ::WSAGetLastError();
    return false;
  }
  // The reset may be told only here: the read after it then sees a plain close.
  if ((taken.lNetworkEvents & FD_CLOSE) && taken.iErrorCode[FD_CLOSE_BIT] != 0) m_nLastError = taken.iErrorCode[FD_CLOSE_BIT];
  if (plEvents != nullptr) *plEvents = taken.lNetworkEvents;
  if (pnConnectError != nullptr) *pnConnectError = taken.iErrorCode[FD_CONNECT_BIT];
  return true;
}
