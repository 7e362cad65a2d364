// CIcySocket: the SHOUTcast source's connection to an ICY server. It sends the stream request and
// hands what the server sends to its reader (icyreader.h), which takes the headers, syncs on an
// MP3 frame and cuts the metadata out of the audio. Every call waits at most until its deadline
// and returns at once when another thread cancels it.
#pragma once

#include <windows.h>

#include <string>

#include "classlib/handle.h"
#include "playback/filters/shoutcast/icyreader.h"

// Where a stream lives: its host's first address and the path the request names.
struct IcyAddress {
  std::string host;  // as the request's Host line names it
  std::string path;  // without the query, never empty
  BYTE socketAddress[128] = {};  // a sockaddr_storage
  int cbSocketAddress = 0;
};

// The name as a stream address: "http://" in front when it has no "://", the first address of its
// host (port 80 when it names none). False for a name the address module cannot split, and for a
// host not found within timeoutMs.
bool ResolveIcyAddress(const std::wstring& strName, IcyAddress& address, DWORD timeoutMs);

class CIcySocket : private CIcyByteSource {
public:
  static constexpr int kReadSize = CIcyReader::kReadSize;
  // How long a receive of audio may wait for the server.
  static constexpr DWORD kReceiveTimeoutMs = 10000;

  CIcySocket();
  ~CIcySocket() override;
  CIcySocket(const CIcySocket&) = delete;
  CIcySocket& operator=(const CIcySocket&) = delete;

  // Connects, asks for the stream, reads the headers and syncs on a frame, all within timeoutMs:
  // true when the audio can be received. Asked again without the User-Agent line, on a new
  // connection, when the server resets the first.
  bool OpenStream(const IcyAddress& address, DWORD timeoutMs);
  // Audio bytes into pBuffer: never more than cbBuffer nor across a metadata block; 0 when the
  // server closed, SOCKET_ERROR on an error, a timeout or a cancel.
  int Receive(BYTE* pBuffer, int cbBuffer) { return m_reader.Receive(pBuffer, cbBuffer); }
  // From any thread: the call that waits returns, and every later one fails, until
  // AllowBlockingCalls.
  void CancelBlockingCall();
  void AllowBlockingCalls();
  void Close();

  int BitRate() const { return m_reader.BitRate(); }  // bit/s
  int SampleRate() const { return m_reader.SampleRate(); }
  int Channels() const { return m_reader.Channels(); }
  int MetadataInterval() const { return m_reader.MetadataInterval(); }
  const std::string& Title() const { return m_reader.Title(); }

private:
  enum class HeaderEnd { Accepted, Refused, Reset };

  bool Connect(const IcyAddress& address);
  bool SendRequest(const IcyAddress& address, bool bUserAgent);
  HeaderEnd ReadHeaders();
  int ReceiveSome(BYTE* p, int cb) override;
  // Until the socket has news (plEvents: which; pnConnectError: how a connect ended), the limit
  // passes or a cancel comes.
  bool WaitForSocket(long* plEvents = nullptr, int* pnConnectError = nullptr);
  DWORD WaitLimit() const;

  SOCKET m_hSocket = INVALID_SOCKET;
  CHandle m_socketEvent;
  CHandle m_cancelEvent;
  DWORD m_dwDeadline = 0;  // of the open in progress; 0 while receiving audio
  int m_nLastError = 0;
  CIcyReader m_reader{*this};
};
