/*
 * Splits one ICY reply into MP3 audio and the latest stream title. A connection goes through
 * Restart, ReadHeaders, SyncToFrame and then repeated Receive calls, as the later steps use the
 * bit rate and interval from the headers. FillAhead brings the source's bytes into m_ahead and
 * ReceiveRaw hands them out. Receive counts audio in m_nBytesSinceMetadata, so that it stops at
 * the interval's end and reads the metadata block there.
 */
#include "playback/filters/shoutcast/icyreader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "playback/filters/shoutcast/mp3frameheader.h"

namespace {

const char kTitleMarker[] = "StreamTitle='";
const int kTitleMarkerLength = sizeof(kTitleMarker) - 1;

bool StartsWith(const std::string& text, const char* prefix) { return text.compare(0, strlen(prefix), prefix) == 0; }

// The number after a header's name as "%d" reads it; false when none stands there or it is out of
// the long range.
bool HeaderNumber(const std::string& line, size_t at, long& value) {
  // The caller's prefix match keeps at within the line. strtol skips leading blanks and stops at
  // the first character that is no digit: "icy-br: 128kb" gives 128.
  const char* begin = line.c_str() + at;
  char* end = nullptr;
  errno = 0;
  value = strtol(begin, &end, 10);
  return end != begin && errno == 0;
}

}  // namespace

void CIcyReader::Restart() {
  m_nAheadStart = m_nAheadEnd = 0;
  m_nBytesSinceMetadata = m_nMetadataInterval = m_nBitRate = 0;
  m_nSampleRate = m_nChannels = -1;
  m_strTitle.clear();
}

CIcyReader::HeaderEnd CIcyReader::ReadHeaders() {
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
      // A '\r' never reaches previous, so "\r\n\r\n" and "\n\n" both end the headers. A newline as
      // the very first byte does not: previous is still 0.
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
  return total == 0 ? HeaderEnd::Unanswered : HeaderEnd::Unaccepted;
}

bool CIcyReader::TakeHeaderLine(std::string line, bool& bSuccess) {
  std::transform(line.begin(), line.end(), line.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  long value = 0;
  if (line.find("icy 200 ok") != std::string::npos) {
    bSuccess = true;
  } else if (StartsWith(line, "icy-br:")) {
    // The announced rate is in kbit/s; the reader keeps bit/s, as the frames are compared.
    if (HeaderNumber(line, 7, value) && value > 0 && value <= 100000) m_nBitRate = static_cast<int>(value) * 1000;
  } else if (StartsWith(line, "icy-metaint:") && HeaderNumber(line, 12, value)) {
    // A number out of range refuses the whole reply; a value that is no number is passed over,
    // leaving the interval unchanged.
    if (value <= 0 || value > kMaxMetadataInterval) return false;
    m_nMetadataInterval = static_cast<int>(value);
  }
  return true;
}

bool CIcyReader::SyncToFrame() {
  m_nSampleRate = m_nChannels = -1;
  m_nBytesSinceMetadata = 0;
  if (m_nBitRate == 0) return false;
  for (int tried = 0; tried < kReadSize; ++tried) {
    // Four bytes that run into a metadata block are not a header.
    if (m_nMetadataInterval == 0 || m_nMetadataInterval - m_nBytesSinceMetadata >= 4) {
      // FillAhead consumes nothing: after a match the header is still unread, and the first
      // Receive starts with it.
      if (FillAhead(4) < 4) return false;
      Mp3FrameHeader frame;
      if (ParseMp3FrameHeader(m_ahead + m_nAheadStart, frame) && frame.bitRateKbps * 1000 == m_nBitRate) {
        m_nSampleRate = frame.sampleRate;
        m_nChannels = frame.channels;
        return true;
      }
    }
    // Skipping goes through Receive, not ReceiveRaw, so that the byte counts towards the interval
    // and a metadata block behind it is taken out.
    BYTE skipped;
    if (Receive(&skipped, 1) != 1) return false;
  }
  return false;
}

int CIcyReader::Receive(BYTE* pBuffer, int cbBuffer) {
  int cb = cbBuffer;
  // Between calls the count stays below the interval, so this never brings cb down to 0. With an
  // interval of 8192 and 8000 bytes counted, at most 192 are read.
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

void CIcyReader::ReadMetadataBlock() {
  BYTE length;
  if (ReceiveRaw(&length, 1) != 1 || length == 0) return;
  char text[kMaxMetadataBytes + 1] = {};
  // The length byte counts units of 16 bytes: 3 means 48 bytes of text, and 255 means 4080, which
  // still fits.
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

// Handles a metadata block that turns up inside the audio, before the count expects one: drops it,
// restarts the count behind it and returns the audio bytes now in pBuffer.
int CIcyReader::CutOutOfStepBlock(BYTE* pBuffer, int cbReceived, int cbBuffer) {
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
  // With a length byte of 2 at index 99, the block ends at 100 + 32 = 132. If 500 bytes arrived,
  // the 368 behind it move to the front and become the new count.
  const int blockEnd = static_cast<int>(lengthByte + 1 - pBuffer) + *lengthByte * 16;
  if (blockEnd < static_cast<int>(marker - pBuffer) + kTitleMarkerLength) return cbReceived;
  if (blockEnd < cbReceived) {
    m_nBytesSinceMetadata = cbReceived - blockEnd;
    memmove(pBuffer, pBuffer + blockEnd, m_nBytesSinceMetadata);
    return m_nBytesSinceMetadata;
  }
  if (!SkipRaw(blockEnd - cbReceived)) return kReceiveError;
  const int n = ReceiveRaw(pBuffer, std::min(cbBuffer, m_nMetadataInterval));
  m_nBytesSinceMetadata = std::max(n, 0);
  // A whole interval afresh: its block follows, as after any other.
  if (m_nBytesSinceMetadata >= m_nMetadataInterval) {
    m_nBytesSinceMetadata = 0;
    ReadMetadataBlock();
  }
  return n;
}

int CIcyReader::FillAhead(int cbWanted) {
  int available = m_nAheadEnd - m_nAheadStart;
  if (available >= cbWanted) return available;
  // Moving the unread bytes to the front frees the rest of m_ahead, so cbWanted fits as long as it
  // is at most kReadSize. The ranges may overlap, hence memmove.
  memmove(m_ahead, m_ahead + m_nAheadStart, available);
  m_nAheadStart = 0;
  m_nAheadEnd = available;
  while (m_nAheadEnd < cbWanted) {
    const int n = m_source.ReceiveSome(m_ahead + m_nAheadEnd, kReadSize - m_nAheadEnd);
    if (n > 0) {
      m_nAheadEnd += n;
      continue;
    }
    if (n == 0) break;  // the other end closed
    // Bytes already held come before the error, so a caller can get fewer than cbWanted and must
    // check the count.
    return m_nAheadEnd > 0 ? m_nAheadEnd : kReceiveError;
  }
  return m_nAheadEnd;
}

int CIcyReader::ReceiveRaw(BYTE* pBuffer, int cbBuffer) {
  if (cbBuffer <= 0) return 0;
  const int available = FillAhead(1);
  if (available <= 0) return available;
  const int n = std::min(available, cbBuffer);
  memcpy(pBuffer, m_ahead + m_nAheadStart, n);
  m_nAheadStart += n;
  return n;
}

bool CIcyReader::ReceiveRawAll(BYTE* pBuffer, int cb) {
  for (int got = 0; got < cb;) {
    const int n = ReceiveRaw(pBuffer + got, cb - got);
    if (n <= 0) return false;
    got += n;
  }
  return true;
}

bool CIcyReader::SkipRaw(int cb) {
  BYTE dropped[256];
  for (; cb > 0;) {
    const int n = ReceiveRaw(dropped, std::min(cb, static_cast<int>(sizeof(dropped))));
    if (n <= 0) return false;
    cb -= n;
  }
  return true;
}
