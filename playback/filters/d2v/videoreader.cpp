/*
 * Turns a list of files into one run of bits. CVideoFiles joins the files end to end,
 * CVideoByteSource passes on their bytes or only the video payload of a program stream, and
 * CBitReader serves bits from a 64-bit cache. Data is pulled from the bit reader downwards, and
 * the two upper layers keep buffers of their own. After CVideoFiles::Seek both therefore need a
 * Restart, or they go on delivering bytes from the old position.
 */
#include "playback/filters/d2v/videoreader.h"

#include <windows.h>

#include <algorithm>

#include "playback/filters/support/drivefile.h"

namespace d2v {

bool CVideoFiles::Add(const std::string& ansiName) {
  CHandle file = OpenDriveFileForReading(ansiName.c_str());
  if (!file) return false;
  m_files.push_back(std::move(file));
  return true;
}

void CVideoFiles::Clear() {
  m_files.clear();
  m_current = 0;
  m_budget = -1;
  m_bytesRead = 0;
}

void CVideoFiles::LimitReads(int64_t bytes) {
  // A negative limit becomes 0, because -1 in m_budget would mean no limit at all.
  m_budget = std::max<int64_t>(bytes, 0);
  m_bLimitReached = false;
}

bool CVideoFiles::Seek(int index, int64_t position) {
  if (index < 0 || index >= Count() || position < 0) return false;
  LARGE_INTEGER size, to;
  if (!::GetFileSizeEx(m_files[index], &size) || position > size.QuadPart) return false;
  to.QuadPart = position;
  if (!::SetFilePointerEx(m_files[index], to, NULL, FILE_BEGIN)) return false;
  m_current = index;
  return true;
}

size_t CVideoFiles::Read(uint8_t* dest, size_t size) {
  // With 1000 bytes left, a request for 2048 is cut to 1000 and marks the limit as reached; a
  // request for exactly 1000 does not.
  if (m_budget >= 0 && static_cast<int64_t>(size) > m_budget) {
    size = static_cast<size_t>(m_budget);
    m_bLimitReached = true;
  }
  size_t total = 0;
  while (total < size && m_current < Count()) {
    DWORD got = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(size - total, 1 << 20));
    if (!::ReadFile(m_files[m_current], dest + total, want, &got, NULL)) got = 0;
    total += got;
    if (got < want) {  // this file is done: the next one goes on from its start
      // The next file's pointer may still stand where earlier reading left it, so it is moved to
      // 0. If that fails, reading ends for good rather than leaving a gap.
      if (++m_current < Count() && !Seek(m_current, 0)) m_current = Count();
    }
  }
  m_bytesRead += static_cast<int64_t>(total);
  if (m_budget >= 0) m_budget -= static_cast<int64_t>(total);
  return total;
}

void CVideoByteSource::Restart() {
  m_pos = m_length = 0;
  m_payloadLeft = 0;
}

int CVideoByteSource::NextByte() {
  if (m_pos == m_length) {
    m_length = m_files->Read(m_buffer, sizeof m_buffer);
    m_pos = 0;
    if (m_length == 0) return -1;
  }
  return m_buffer[m_pos++];
}

bool CVideoByteSource::Skip(int64_t count) {
  for (; count > 0; --count)
    if (NextByte() < 0) return false;
  return true;
}

// Walks the packs to the next packet of stream 0xE0 and leaves the reader at its payload.
bool CVideoByteSource::FindVideoPayload() {
  for (;;) {
    uint32_t code = 0;
    int bytes = 0;
    // Slides a four-byte window along until it holds 00 00 01 and a code byte. At least four fresh
    // bytes are needed, so leading zeros in `code` cannot pass for a prefix.
    while (bytes < 4 || code < 0x100 || code >= 0x200) {
      int b = NextByte();
      if (b < 0) return false;
      code = (code << 8) | static_cast<uint32_t>(b);
      ++bytes;
    }
    if (code == 0x1BA) {
      // Eight bytes are the shortest pack header; whatever a longer one adds is passed over by the
      // search for the next code.
      if (!Skip(8)) return false;
      continue;
    }
    if (code < 0x1BB) continue;
    int high = NextByte(), low = NextByte();
    if (low < 0) return false;
    int64_t length = high << 8 | low;
    if (code != 0x1E0) {
      if (!Skip(length)) return false;
      continue;
    }
    int flags = length > 0 ? NextByte() : -1;
    if (flags < 0) continue;
    if ((flags & 0xC0) != 0x80 || length < 3) {  // not an MPEG-2 PES header
      if (!Skip(length - 1)) return false;
      continue;
    }
    int second = NextByte(), headerLength = NextByte();
    if (headerLength < 0) return false;
    (void)second;
    // A header said to be longer than its packet is dropped with the packet; three of its bytes
    // have been read by now.
    if (3 + headerLength > length) {
      if (!Skip(length - 3)) return false;
      continue;
    }
    if (!Skip(headerLength)) return false;
    m_payloadLeft = length - 3 - headerLength;
    if (m_payloadLeft > 0) return true;
  }
}

size_t CVideoByteSource::Read(uint8_t* dest, size_t size) {
  size_t total = 0;
  while (total < size) {
    if (m_bProgramStream && m_payloadLeft == 0 && !FindVideoPayload()) break;
    if (m_pos == m_length) {
      m_length = m_files->Read(m_buffer, sizeof m_buffer);
      m_pos = 0;
      if (m_length == 0) break;
    }
    size_t n = std::min(size - total, m_length - m_pos);
    // Stops at the end of the packet, so the bytes of the next packet header never reach the video
    // data.
    if (m_bProgramStream) n = std::min(n, static_cast<size_t>(m_payloadLeft));
    std::copy(m_buffer + m_pos, m_buffer + m_pos + n, dest + total);
    m_pos += n;
    total += n;
    if (m_bProgramStream) m_payloadLeft -= static_cast<int64_t>(n);
  }
  return total;
}

void CBitReader::Restart() {
  m_cache = 0;
  m_bits = 0;
  m_bSourceDone = m_bEnd = false;
  m_bytePos = m_byteLength = 0;
}

void CBitReader::Refill() {
  // Whole bytes are added while one still fits, each just below the valid bits. With 12 bits held,
  // the next byte is shifted left by 44.
  while (m_bits <= 56) {
    if (m_bytePos == m_byteLength) {
      if (m_bSourceDone) return;  // what is missing reads as zeros
      m_byteLength = m_source->Read(m_bytes, sizeof m_bytes);
      m_bytePos = 0;
      if (m_byteLength == 0) {
        m_bSourceDone = true;
        return;
      }
    }
    m_cache |= static_cast<uint64_t>(m_bytes[m_bytePos++]) << (56 - m_bits);
    m_bits += 8;
  }
}

// Bytes enter the cache whole, so the bits held modulo 8 are what is left of the current byte, and
// dropping them aligns the reader. On success the prefix itself is still unread.
bool CBitReader::NextStartCode() {
  ByteAlign();
  while (!m_bEnd) {
    if (Show(24) == 1) return true;
    if (m_bits < 24 && m_bSourceDone) {  // fewer than three bytes are left: no code can follow
      m_bEnd = true;
      return false;
    }
    Flush(8);
  }
  return false;
}

}  // namespace d2v
