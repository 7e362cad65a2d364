/*
 * Turns a file of raw sectors into a continuous stream of payload bytes and recognises what that
 * stream contains. Open checks the header and sets the size; DetectContent then scans payloads for
 * a signature and moves the stream's start to the sector that has it. Read translates stream
 * positions into raw sectors and goes through a buffer of one sector, which FillSectorBuffer loads
 * and verifies. Detection uses the same Read, so it must follow Open and come before positions are
 * handed out, as it can shift them.
 */
#include "playback/filters/disc/xatrackfile.h"

#include "playback/filters/support/bytereader.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {
constexpr int kDetectionSectors = 1000;
constexpr int kSectorReadAttempts = 3;
// Leaves room for the bytes examined after the start code, so the scan stays inside the payload.
constexpr int kLastSequenceHeaderOffset = kXaPayloadSize - 8;
constexpr int kEdcStart = 16;
constexpr int kEdcOffset = 2348;

// ECMA-130's EDC: x^32 + x^31 + x^16 + x^15 + x^4 + x^3 + x + 1, least significant bit first.
const std::array<DWORD, 256>& EdcTable() {
  static const std::array<DWORD, 256> table = [] {
    std::array<DWORD, 256> t{};
    for (DWORD i = 0; i < 256; ++i) {
      DWORD edc = i;
      for (int bit = 0; bit < 8; ++bit) edc = (edc >> 1) ^ ((edc & 1) ? 0xD8018001u : 0);
      t[i] = edc;
    }
    return t;
  }();
  return table;
}

bool StartsWith(const BYTE* bytes, const char* prefix, size_t length) {
  return std::memcmp(bytes, prefix, length) == 0;
}
}  // namespace

bool XaSectorPassesEdc(const BYTE* sector) {
  if (LoadLe<DWORD>(sector + kEdcOffset) == 0) return true;
  const auto& table = EdcTable();
  DWORD edc = 0;
  // The loop runs on over the four stored EDC bytes themselves; a checksum taken over data plus
  // its own checksum comes out as 0 when both are intact.
  for (int i = kEdcStart; i < kRawSectorSize; ++i) edc = (edc >> 8) ^ table[(edc ^ sector[i]) & 0xFF];
  return edc == 0;
}

bool CXaTrackFile::Open(const CString& fileName) {
  Close();
  m_file.Attach(::CreateFileA(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  LARGE_INTEGER fileSize = {};
  if (!m_file || !::GetFileSizeEx(m_file, &fileSize) || !ReadHeader(fileSize.QuadPart)) {
    Close();
    return false;
  }
  return true;
}

// Dropping the cached sector number keeps a sector of this file from being served for the next
// one. The count of raw reads runs on.
void CXaTrackFile::Close() {
  m_file.Close();
  m_size = 0;
  m_firstSector = 0;
  m_cachedSector = -1;
}

// The sectors that both the header's data size and the file hold.
bool CXaTrackFile::ReadHeader(LONGLONG fileSize) {
  BYTE header[kCdxaHeaderSize];
  DWORD read = 0;
  if (!::ReadFile(m_file, header, sizeof header, &read, nullptr) || read != sizeof header) return false;
  const DWORD riffSize = LoadLe<DWORD>(header + 4), dataSize = LoadLe<DWORD>(header + 40);
  // A RIFF size leaves out its own first 8 bytes, so with a 44-byte header it must be the data
  // size plus 36. The sum is made in 64 bits so it cannot wrap.
  if (!StartsWith(header, "RIFF", 4) || !StartsWith(header + 8, "CDXA", 4) ||
      static_cast<ULONGLONG>(riffSize) != static_cast<ULONGLONG>(dataSize) + 36)
    return false;
  // Only whole sectors count: 4704000 data bytes make 2000 sectors and a stream of 4648000 bytes,
  // and a file cut short gives fewer.
  const LONGLONG sectors = std::min<LONGLONG>(dataSize, fileSize - kCdxaHeaderSize) / kRawSectorSize;
  m_size = sectors * kXaPayloadSize;
  return true;
}

void CXaTrackFile::FillSectorBuffer(int sector) {
  for (int attempt = 0; attempt < kSectorReadAttempts; ++attempt) {
    // Cleared on each attempt, so a failed or short read delivers zeros rather than bytes of the
    // sector buffered before.
    std::memset(m_sector, 0, sizeof m_sector);
    ++m_rawSectorReads;
    LARGE_INTEGER offset;
    offset.QuadPart = kCdxaHeaderSize + static_cast<LONGLONG>(kRawSectorSize) * sector;
    DWORD read = 0;
    // A failed seek or read is not retried; only a sector that arrives whole but fails its check
    // is.
    if (!::SetFilePointerEx(m_file, offset, nullptr, FILE_BEGIN) ||
        !::ReadFile(m_file, m_sector, kRawSectorSize, &read, nullptr) || read != kRawSectorSize)
      break;
    if (XaSectorPassesEdc(m_sector)) break;
  }
  m_cachedSector = sector;  // delivered whatever the outcome
}

DWORD CXaTrackFile::Read(LONGLONG position, BYTE* buffer, DWORD count) {
  DWORD copied = 0;
  while (copied < count && position >= 0 && position < m_size) {
    // Position 5000 falls in the stream's sector 2 at offset 352. Adding m_firstSector gives the
    // sector's number in the file, which is also what the cache is keyed by.
    const int sector = m_firstSector + static_cast<int>(position / kXaPayloadSize);
    const int offset = static_cast<int>(position % kXaPayloadSize);
    if (sector != m_cachedSector) FillSectorBuffer(sector);
    // Each copy stops at the nearest of the sector's end, the caller's count and the stream's end.
    const DWORD n =
        static_cast<DWORD>(std::min<LONGLONG>({kXaPayloadSize - offset, count - copied, m_size - position}));
    std::memcpy(buffer + copied, m_sector + kXaPayloadOffset + offset, n);
    copied += n;
    position += n;
  }
  return copied;
}

// The payload of the stream's sector `sector`.
bool CXaTrackFile::ReadPayloadOfSector(int sector, BYTE* payload) {
  return Read(static_cast<LONGLONG>(sector) * kXaPayloadSize, payload, kXaPayloadSize) == kXaPayloadSize;
}

// The sector is counted from the start of the file and replaces the old start, so callers must
// still be reading from sector 0. The buffered sector stays valid because its number does not
// depend on the start.
void CXaTrackFile::StartAt(int sector, LONGLONG size) {
  m_firstSector = sector;
  m_size = size;
}

XaTrackContent CXaTrackFile::DetectContent() {
  BYTE payload[kXaPayloadSize];
  for (int i = 0; i < kDetectionSectors && ReadPayloadOfSector(i, payload); ++i) {
    const LONGLONG skipped = static_cast<LONGLONG>(kXaPayloadSize) * i;
    if (StartsWith(payload, "\x00\x00\x01\xBA", 4)) {
      // Pack headers of MPEG-2 begin with the bits 01, those of MPEG-1 with 0010.
      const bool mpeg2PackHeader = (payload[4] & 0xC0) == 0x40;
      // Must come before the subtype check, which counts its sectors from the new start.
      StartAt(i, m_size - skipped);
      return DetectMpegSubtype(mpeg2PackHeader);
    }
    if (StartsWith(payload, "OggS", 4)) {
      StartAt(i, m_size - skipped);
      return XaTrackContent::Ogg;
    }
    if (StartsWith(payload, "\x1A\x45\xDF\xA3", 4)) {
      StartAt(i, m_size - skipped);
      return XaTrackContent::Matroska;
    }
    if (StartsWith(payload, "RIFF", 4) && StartsWith(payload + 8, "AVI ", 4)) {
      // The RIFF size excludes its 8-byte chunk header: a size of 1000000 ends the stream at
      // 1000008, cutting off what fills up the last sector.
      const LONGLONG riffEnd = static_cast<LONGLONG>(LoadLe<DWORD>(payload + 4)) + 8;
      StartAt(i, std::min(m_size - skipped, riffEnd));
      return XaTrackContent::Avi;
    }
  }
  return XaTrackContent::Unknown;
}

// The first sequence header's picture size tells an MPEG-2 program stream from an MPEG-1 system
// stream; so does an MPEG-2 pack header, which a Video-CD-sized MPEG-2 picture comes in.
XaTrackContent CXaTrackFile::DetectMpegSubtype(bool mpeg2PackHeader) {
  BYTE payload[kXaPayloadSize];
  for (int i = 0; i < kDetectionSectors && ReadPayloadOfSector(i, payload); ++i) {
    for (int at = 0; at <= kLastSequenceHeaderOffset; ++at) {
      const BYTE* p = payload + at;
      if (p[0] != 0 || p[1] != 0 || p[2] != 1 || p[3] != 0xB3) continue;
      // Two 12-bit numbers share three bytes: 16 01 20 in hex gives 352 by 288, which is within
      // the MPEG-1 limits, while 1E 02 40 gives 480 by 576 and so MPEG-2.
      const int width = p[4] << 4 | p[5] >> 4, height = (p[5] & 15) << 8 | p[6];
      return mpeg2PackHeader || width > 384 || height > 288 ? XaTrackContent::Mpeg2Program
                                                            : XaTrackContent::Mpeg1System;
    }
  }
  // Reached even after an MPEG-2 pack header when no sequence header turns up in the sectors
  // scanned.
  return XaTrackContent::MpegWithoutPictureSize;
}
