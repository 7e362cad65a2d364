// CIcyReader: what the SHOUTcast source reads of an ICY server's reply, over the bytes its
// connection hands on: the headers, the sync on an MP3 frame, and the audio with the in-band
// metadata cut out, keeping the stream title the metadata carries. The connection waits; this
// only reads, so the same reading serves a socket and a block of bytes.
#pragma once

#include <windows.h>

#include <string>

// The bytes of one connection as they arrive.
class CIcyByteSource {
public:
  virtual ~CIcyByteSource() = default;
  // Up to cb bytes into p, waiting for at least one: their count, 0 once the other end has
  // closed, negative on an error, a timeout or a cancel.
  virtual int ReceiveSome(BYTE* p, int cb) = 0;
};

class CIcyReader {
public:
  // Reads never go beyond the audio's read size; metadata blocks hold at most 255 x 16 bytes.
  static constexpr int kReadSize = 5761;
  static constexpr int kMaxMetadataBytes = 255 * 16;
  // A metadata interval above this is refused.
  static constexpr int kMaxMetadataInterval = 1 << 20;
  // Limits of the response headers: one line, all of them.
  static constexpr int kMaxHeaderLine = 1024;
  static constexpr int kMaxHeaderBytes = 16 * 1024;
  // What Receive answers for a source's error.
  static constexpr int kReceiveError = -1;

  enum class HeaderEnd {
    Accepted,    // an "ICY 200 OK" among them
    Refused,     // past a limit, or an interval out of range
    Unanswered,  // the reply ended before its first byte
    Unaccepted,  // the reply ended without the status line
  };

  explicit CIcyReader(CIcyByteSource& source) : m_source(source) {}
  CIcyReader(const CIcyReader&) = delete;
  CIcyReader& operator=(const CIcyReader&) = delete;

  // A new connection: nothing read ahead, nothing known of the stream.
  void Restart();
  // The headers up to their empty line, taking the bit rate and the metadata interval.
  HeaderEnd ReadHeaders();
  // Skips to the first MP3 frame header of the announced bit rate, within a read size of bytes:
  // true when one is there, with its sample rate and channels. False without a bit rate.
  bool SyncToFrame();
  // Audio bytes into pBuffer: never more than cbBuffer nor across a metadata block; 0 when the
  // source closed, kReceiveError on its error.
  int Receive(BYTE* pBuffer, int cbBuffer);

  int BitRate() const { return m_nBitRate; }  // bit/s
  int SampleRate() const { return m_nSampleRate; }
  int Channels() const { return m_nChannels; }
  int MetadataInterval() const { return m_nMetadataInterval; }
  const std::string& Title() const { return m_strTitle; }

private:
  bool TakeHeaderLine(std::string line, bool& bSuccess);
  void ReadMetadataBlock();
  int CutOutOfStepBlock(BYTE* pBuffer, int cbReceived, int cbBuffer);

  // The source's bytes through a read-ahead buffer.
  int FillAhead(int cbWanted);
  int ReceiveRaw(BYTE* pBuffer, int cbBuffer);
  bool ReceiveRawAll(BYTE* pBuffer, int cb);
  bool SkipRaw(int cb);

  CIcyByteSource& m_source;
  BYTE m_ahead[kReadSize];
  int m_nAheadStart = 0, m_nAheadEnd = 0;

  int m_nBytesSinceMetadata = 0;
  int m_nMetadataInterval = 0;
  int m_nBitRate = 0;
  int m_nSampleRate = -1;
  int m_nChannels = -1;
  std::string m_strTitle;
};
