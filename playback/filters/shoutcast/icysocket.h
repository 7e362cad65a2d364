// CIcySocket: the SHOUTcast source's connection to an ICY server. It sends the stream request,
// reads the ICY headers, syncs on an MP3 frame and then hands out the audio with the in-band
// metadata cut out, keeping the stream title the metadata carries. Every call waits at most until
// its deadline and returns at once when another thread cancels it.
#pragma once

#include <windows.h>

#include <string>

#include "classlib/handle.h"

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

class CIcySocket {
public:
  // Reads never go beyond the audio's read size; metadata blocks hold at most 255 x 16 bytes.
  static constexpr int kReadSize = 5761;
  static constexpr int kMaxMetadataBytes = 255 * 16;
  // A metadata interval above this is refused.
  static constexpr int kMaxMetadataInterval = 1 << 20;
  // Limits of the response headers: one line, all of them.
  static constexpr int kMaxHeaderLine = 1024;
  static constexpr int kMaxHeaderBytes = 16 * 1024;
  // How long a receive of audio may wait for the server.
  static constexpr DWORD kReceiveTimeoutMs = 10000;

  CIcySocket();
  ~CIcySocket();
  CIcySocket(const CIcySocket&) = delete;
  CIcySocket& operator=(const CIcySocket&) = delete;

  // Connects, asks for the stream, reads the headers and syncs on a frame, all within timeoutMs:
  // true when the audio can be received. Asked again without the User-Agent line, on a new
  // connection, when the server resets the first.
  bool OpenStream(const IcyAddress& address, DWORD timeoutMs);
  // Audio bytes into pBuffer: never more than cbBuffer nor across a metadata block; 0 when the
  // server closed, SOCKET_ERROR on an error, a timeout or a cancel.
  int Receive(BYTE* pBuffer, int cbBuffer);
  // From any thread: the call that waits returns, and every later one fails, until
  // AllowBlockingCalls.
  void CancelBlockingCall();
  void AllowBlockingCalls();
  void Close();

  int BitRate() const { return m_nBitRate; }  // bit/s
  int SampleRate() const { return m_nSampleRate; }
  int Channels() const { return m_nChannels; }
  int MetadataInterval() const { return m_nMetadataInterval; }
  const std::string& Title() const { return m_strTitle; }

private:
  enum class HeaderEnd { Accepted, Refused, Reset };

  bool Connect(const IcyAddress& address);
  bool SendRequest(const IcyAddress& address, bool bUserAgent);
  HeaderEnd ReadHeaders();
  bool TakeHeaderLine(std::string line, bool& bSuccess);
  bool SyncToFrame();
  void ReadMetadataBlock();
  int CutOutOfStepBlock(BYTE* pBuffer, int cbReceived, int cbBuffer);

  // The raw bytes of the connection, through a read-ahead buffer.
  int FillAhead(int cbWanted);
  int ReceiveRaw(BYTE* pBuffer, int cbBuffer);
  bool ReceiveRawAll(BYTE* pBuffer, int cb);
  bool SkipRaw(int cb);
  // Until the socket has news (plEvents: which; pnConnectError: how a connect ended), the limit
  // passes or a cancel comes.
  bool WaitForSocket(long* plEvents = nullptr, int* pnConnectError = nullptr);
  DWORD WaitLimit() const;

  SOCKET m_hSocket = INVALID_SOCKET;
  CHandle m_socketEvent;
  CHandle m_cancelEvent;
  DWORD m_dwDeadline = 0;  // of the open in progress; 0 while receiving audio
  int m_nLastError = 0;
  BYTE m_ahead[kReadSize];
  int m_nAheadStart = 0, m_nAheadEnd = 0;

  int m_nBytesSinceMetadata = 0;
  int m_nMetadataInterval = 0;
  int m_nBitRate = 0;
  int m_nSampleRate = -1;
  int m_nChannels = -1;
  std::string m_strTitle;
};
