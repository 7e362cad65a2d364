// The video bytes of a project: its files read as one stream, either as they are (an elementary
// stream) or as the payload of the first video stream's PES packets (a program stream), and a
// bit reader over them. The end of the data is a state of its own: every search stops there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "classlib/handle.h"

namespace d2v {

class CVideoFiles {
public:
  bool Add(const std::string& ansiName);  // opens the file read-only; false when it cannot be, or is no disk file on a drive
  int Count() const { return static_cast<int>(m_files.size()); }
  void Clear();

  // Starts reading file `index` at `position`; false when the file or the position is not there.
  bool Seek(int index, int64_t position);
  // Up to `size` bytes, continuing into the next files; 0 at the end of the last one.
  size_t Read(uint8_t* dest, size_t size);
  // From now on reads end, as at the end of the last file, once `bytes` more have been read;
  // Unlimit lifts that. LimitReached: a read was cut by it.
  void LimitReads(int64_t bytes);
  void Unlimit() { m_budget = -1; }
  bool LimitReached() const { return m_bLimitReached; }
  // Bytes read since the files were added.
  int64_t BytesRead() const { return m_bytesRead; }

private:
  std::vector<CHandle> m_files;
  int m_current = 0;
  int64_t m_budget = -1;  // what may still be read, or -1 for no limit
  bool m_bLimitReached = false;
  int64_t m_bytesRead = 0;
};

// Video bytes out of the files: all of them, or the payload of stream 0xE0's packets.
class CVideoByteSource {
public:
  explicit CVideoByteSource(CVideoFiles* files) : m_files(files) {}
  void SetProgramStream(bool programStream) { m_bProgramStream = programStream; }
  // Forgets what was buffered (after the files were moved).
  void Restart();
  // Up to `size` video bytes; 0 at the end of the data.
  size_t Read(uint8_t* dest, size_t size);

private:
  int NextByte();  // -1 at the end of the files
  bool Skip(int64_t count);
  bool FindVideoPayload();

  CVideoFiles* m_files;
  bool m_bProgramStream = false;
  uint8_t m_buffer[2048];
  size_t m_pos = 0, m_length = 0;
  int64_t m_payloadLeft = 0;
};

class CBitReader {
public:
  explicit CBitReader(CVideoByteSource* source) : m_source(source) {}
  void Restart();

  uint32_t Show(int n) {  // n in 1..32
    if (m_bits < n) Refill();
    return static_cast<uint32_t>(m_cache >> (64 - n));
  }
  uint32_t Peek32() {
    if (m_bits < 32) Refill();
    return static_cast<uint32_t>(m_cache >> 32);
  }
  void Flush(int n) {
    if (m_bits < n) Refill();
    m_cache <<= n;
    m_bits -= n;
    if (m_bits < 0) {  // past the end: the zeros read there count as read
      m_bits = 0;
      m_bEnd = true;
    }
  }
  uint32_t Get(int n) {
    uint32_t v = Show(n);
    Flush(n);
    return v;
  }
  void ByteAlign() { Flush(m_bits & 7); }
  // Moves to the next 00 00 01 prefix; false at the end of the data.
  bool NextStartCode();
  // True once the reader has run out of data and delivered its padding zeros.
  bool AtEnd() const { return m_bEnd; }

private:
  void Refill();

  CVideoByteSource* m_source;
  uint64_t m_cache = 0;
  int m_bits = 0;  // valid bits at the top of m_cache
  bool m_bSourceDone = false, m_bEnd = false;
  uint8_t m_bytes[4096];
  size_t m_bytePos = 0, m_byteLength = 0;
};

}  // namespace d2v
