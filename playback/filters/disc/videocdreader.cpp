#include "playback/filters/disc/videocdreader.h"

#include "playback/filters/support/bytereader.h"
#include "playback/filters/support/filterguids.h"
#include "playback/filters/support/foreignguids.h"
#include "classlib/registrykey.h"
#include "dshowbase/dshowdecls.h"
#include "dshowbase/dshowutil.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
constexpr int kDetectionSectors = 1000;
constexpr int kSectorReadAttempts = 3;
constexpr int kLastSequenceHeaderOffset = kXaPayloadSize - 8;
constexpr int kEdcStart = 16;
constexpr int kEdcOffset = 2348;
constexpr char kStreamCheckBytesKey[] = "Media Type\\{e436eb83-524f-11ce-9f53-0020af0ba770}";
constexpr DWORD kMaxSubkeyName = 256;
constexpr DWORD kMaxCheckBytesValue = 4096;
constexpr long kMaxCheckBytes = 4096;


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
  for (int i = kEdcStart; i < kRawSectorSize; ++i) edc = (edc >> 8) ^ table[(edc ^ sector[i]) & 0xFF];
  return edc == 0;
}

bool CVideoCdStream::Load(const CString& fileName) {
  CAutoLock lock(&m_lock);
  m_file.Close();
  m_position = m_size = 0;
  m_firstSector = 0;
  m_cachedSector = -1;
  m_subtype = GUID_NULL;
  m_file.Attach(::CreateFileA(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  LARGE_INTEGER fileSize = {};
  if (!m_file || !::GetFileSizeEx(m_file, &fileSize) || !ReadHeader(fileSize.QuadPart)) {
    m_file.Close();
    return false;
  }
  const bool detected = DetectContent();
  m_position = 0;
  m_cachedSector = -1;
  if (!detected) {
    m_size = 0;
    m_file.Close();
  }
  return detected;
}

// The sectors that both the header's data size and the file hold.
bool CVideoCdStream::ReadHeader(LONGLONG fileSize) {
  BYTE header[kCdxaHeaderSize];
  DWORD read = 0;
  if (!::ReadFile(m_file, header, sizeof header, &read, nullptr) || read != sizeof header) return false;
  const DWORD riffSize = LoadLe<DWORD>(header + 4), dataSize = LoadLe<DWORD>(header + 40);
  if (!StartsWith(header, "RIFF", 4) || !StartsWith(header + 8, "CDXA", 4) ||
      static_cast<ULONGLONG>(riffSize) != static_cast<ULONGLONG>(dataSize) + 36)
    return false;
  const LONGLONG sectors = std::min<LONGLONG>(dataSize, fileSize - kCdxaHeaderSize) / kRawSectorSize;
  m_size = sectors * kXaPayloadSize;
  return true;
}

void CVideoCdStream::FillSectorBuffer(int sector) {
  for (int attempt = 0; attempt < kSectorReadAttempts; ++attempt) {
    std::memset(m_sector, 0, sizeof m_sector);
    ++m_rawSectorReads;
    LARGE_INTEGER offset;
    offset.QuadPart = kCdxaHeaderSize + static_cast<LONGLONG>(kRawSectorSize) * sector;
    DWORD read = 0;
    if (!::SetFilePointerEx(m_file, offset, nullptr, FILE_BEGIN) ||
        !::ReadFile(m_file, m_sector, kRawSectorSize, &read, nullptr) || read != kRawSectorSize)
      break;
    if (XaSectorPassesEdc(m_sector)) break;
  }
  m_cachedSector = sector;  // delivered whatever the outcome
}

HRESULT CVideoCdStream::SetPointer(LONGLONG position) {
  CAutoLock lock(&m_lock);
  if (position < 0 || position >= m_size) return S_FALSE;
  m_position = position;
  return S_OK;
}

HRESULT CVideoCdStream::Read(PBYTE buffer, DWORD bytesToRead, BOOL, LPDWORD bytesRead) {
  CAutoLock lock(&m_lock);
  DWORD copied = 0;
  while (copied < bytesToRead && m_position >= 0 && m_position < m_size) {
    const int sector = m_firstSector + static_cast<int>(m_position / kXaPayloadSize);
    const int offset = static_cast<int>(m_position % kXaPayloadSize);
    if (sector != m_cachedSector) FillSectorBuffer(sector);
    const DWORD count = static_cast<DWORD>(
        std::min<LONGLONG>({kXaPayloadSize - offset, bytesToRead - copied, m_size - m_position}));
    std::memcpy(buffer + copied, m_sector + kXaPayloadOffset + offset, count);
    copied += count;
    m_position += count;
  }
  if (bytesRead) *bytesRead = copied;
  return copied == bytesToRead ? S_OK : S_FALSE;
}

LONGLONG CVideoCdStream::Size(LONGLONG* available) {
  CAutoLock lock(&m_lock);
  if (available) *available = m_size;
  return m_size;
}

// The payload of the presented stream's sector `sector`, through the stream's own reads.
bool CVideoCdStream::ReadPayloadOfSector(int sector, BYTE* payload) {
  DWORD read = 0;
  return SetPointer(static_cast<LONGLONG>(sector) * kXaPayloadSize) == S_OK &&
         Read(payload, kXaPayloadSize, FALSE, &read) == S_OK;
}

void CVideoCdStream::StartAt(int sector, LONGLONG size, const GUID& subtype) {
  m_firstSector = sector;
  m_size = size;
  m_position = 0;
  m_subtype = subtype;
}

bool CVideoCdStream::DetectContent() {
  m_subtype = GUID_NULL;
  m_position = 0;
  BYTE payload[kXaPayloadSize];
  for (int i = 0; i < kDetectionSectors && ReadPayloadOfSector(i, payload); ++i) {
    const LONGLONG skipped = static_cast<LONGLONG>(kXaPayloadSize) * i;
    if (StartsWith(payload, "\x00\x00\x01\xBA", 4)) {
      // Pack headers of MPEG-2 begin with the bits 01, those of MPEG-1 with 0010.
      const bool mpeg2PackHeader = (payload[4] & 0xC0) == 0x40;
      StartAt(i, m_size - skipped, GUID_NULL);
      return DetectMpegSubtype(mpeg2PackHeader);
    }
    if (StartsWith(payload, "OggS", 4)) {
      StartAt(i, m_size - skipped, kSubtypeOgg);
      return true;
    }
    if (StartsWith(payload, "\x1A\x45\xDF\xA3", 4)) {
      StartAt(i, m_size - skipped, kSubtypeMatroska);
      return true;
    }
    if (StartsWith(payload, "RIFF", 4) && StartsWith(payload + 8, "AVI ", 4)) {
      const LONGLONG riffEnd = static_cast<LONGLONG>(LoadLe<DWORD>(payload + 4)) + 8;
      StartAt(i, std::min(m_size - skipped, riffEnd), MEDIASUBTYPE_Avi);
      return true;
    }
  }
  return DetectFromRegisteredCheckBytes();
}

// The first sequence header's picture size tells an MPEG-2 program stream from an MPEG-1 system
// stream; so does an MPEG-2 pack header, which a Video-CD-sized MPEG-2 picture comes in.
bool CVideoCdStream::DetectMpegSubtype(bool mpeg2PackHeader) {
  BYTE payload[kXaPayloadSize];
  for (int i = 0; i < kDetectionSectors && ReadPayloadOfSector(i, payload); ++i) {
    for (int at = 0; at <= kLastSequenceHeaderOffset; ++at) {
      const BYTE* p = payload + at;
      if (p[0] != 0 || p[1] != 0 || p[2] != 1 || p[3] != 0xB3) continue;
      const int width = p[4] << 4 | p[5] >> 4, height = (p[5] & 15) << 8 | p[6];
      m_subtype = mpeg2PackHeader || width > 384 || height > 288 ? MEDIASUBTYPE_MPEG2_PROGRAM
                                                                   : MEDIASUBTYPE_MPEG1System;
      return true;
    }
  }
  return false;
}

// The system's check bytes for stream types: under each subtype's key, values "0", "1", ... of
// groups "offset,cb,mask,val"; a value matches when all its groups do.
bool CVideoCdStream::DetectFromRegisteredCheckBytes() {
  m_position = 0;
  const CRegistryKey types(HKEY_CLASSES_ROOT, kStreamCheckBytesKey);
  if (!types) return false;
  char subtype[kMaxSubkeyName + 1];
  for (DWORD i = 0;; ++i) {
    DWORD length = sizeof subtype;
    if (::RegEnumKeyExA(types, i, subtype, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) return false;
    const CRegistryKey checks(types, subtype);
    if (!checks || !AnyValueMatches(checks)) continue;
    m_subtype = GuidFromText(CString(subtype));
    return m_subtype != GUID_NULL;
  }
}

bool CVideoCdStream::AnyValueMatches(HKEY checks) {
  for (int n = 0;; ++n) {
    CString name;
    name.Format("%d", n);
    char value[kMaxCheckBytesValue];
    DWORD type = 0, size = sizeof value;
    if (::RegQueryValueExA(checks, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0 || value[size - 1] != '\0')
      return false;
    if (MatchesCheckBytes(value)) return true;
  }
}

bool CVideoCdStream::MatchesCheckBytes(const CString& value) {
  std::vector<CString> fields;
  for (int start = 0;;) {
    const int comma = value.Find(',', start);
    fields.push_back(value.Mid(start, comma < 0 ? value.GetLength() - start : comma - start));
    if (comma < 0) break;
    start = comma + 1;
  }
  int matched = 0;
  for (size_t g = 0; g + 4 <= fields.size(); g += 4) {
    if (GroupMatches(fields[g], fields[g + 1], fields[g + 2], fields[g + 3])) ++matched;
  }
  return matched > 0 && static_cast<size_t>(matched) * 4 == fields.size();
}

bool CVideoCdStream::GroupMatches(const CString& offsetText, const CString& countText, const CString& maskText,
                                  const CString& valueText) {
  const LONGLONG offset = _atoi64(offsetText);
  const long count = std::atol(countText);
  CByteArray mask, expected;
  HexTextToBytes(maskText, mask);
  HexTextToBytes(valueText, expected);
  if (count <= 0 || count > kMaxCheckBytes || expected.GetSize() != count) return false;
  const LONGLONG position = offset < 0 ? m_size + offset : offset;
  if (SetPointer(position) != S_OK) return false;
  std::vector<BYTE> bytes(static_cast<size_t>(count));
  DWORD read = 0;
  if (Read(bytes.data(), static_cast<DWORD>(count), FALSE, &read) != S_OK) return false;
  for (long i = 0; i < count; ++i) {
    const BYTE m = i < mask.GetSize() ? mask[i] : 0xFF;
    if ((bytes[i] & m) != expected[i]) return false;
  }
  return true;
}

CVideoCdReader::CVideoCdReader(LPUNKNOWN outer, HRESULT* phr)
    : CDiscSourceFilter("Video-CD reader", outer, &m_stream, phr, CLSID_VideoCdReader) {}

bool CVideoCdReader::OpenContent(const CString& fileName, GUID* subtype) {
  if (!m_stream.Load(fileName)) return false;
  *subtype = m_stream.Subtype();
  return true;
}
