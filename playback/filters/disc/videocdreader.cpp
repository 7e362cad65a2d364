/*
 * Serves a track's user data as a seekable byte stream for a disc source filter and works out the
 * media subtype when a file is opened. Load opens the track and asks it for a built-in format; if
 * none is recognised, the check bytes in the registry are tried through the stream's own
 * SetPointer and Read. The subtype found is handed to the filter by OpenContent. Position and
 * subtype are shared by detection and normal reading, so Load rewinds once detection is over.
 */
#include "playback/filters/disc/videocdreader.h"

#include "playback/filters/support/filterguids.h"
#include "playback/filters/support/foreignguids.h"
#include "classlib/registrykey.h"
#include "dshowbase/dshowdecls.h"
#include "dshowbase/dshowutil.h"

#include <cstdlib>
#include <vector>

namespace {
constexpr char kStreamCheckBytesKey[] = "Media Type\\{e436eb83-524f-11ce-9f53-0020af0ba770}";
constexpr DWORD kMaxSubkeyName = 256;
constexpr DWORD kMaxCheckBytesValue = 4096;
constexpr long kMaxCheckBytes = 4096;
}  // namespace

// Holds the lock throughout, while detection calls SetPointer and Read, which take it again; this
// works because a Windows critical section can be re-entered by its own thread.
bool CVideoCdStream::Load(const CString& fileName) {
  CAutoLock lock(&m_lock);
  m_position = 0;
  m_subtype = GUID_NULL;
  if (!m_track.Open(fileName)) return false;
  const bool detected = DetectContent();
  // Check-byte probing moves the position, so the first reader must be put back at byte 0.
  m_position = 0;
  if (!detected) m_track.Close();
  return detected;
}

// The end itself is refused too: in a stream of 1000 bytes 999 is accepted, while 1000 gives
// S_FALSE and leaves the position as it was.
HRESULT CVideoCdStream::SetPointer(LONGLONG position) {
  CAutoLock lock(&m_lock);
  if (position < 0 || position >= m_track.Size()) return S_FALSE;
  m_position = position;
  return S_OK;
}

HRESULT CVideoCdStream::Read(PBYTE buffer, DWORD bytesToRead, BOOL, LPDWORD bytesRead) {
  CAutoLock lock(&m_lock);
  const DWORD copied = m_track.Read(m_position, buffer, bytesToRead);
  // Advances by what was copied, not by what was asked, so a short read leaves the position at the
  // end of the stream.
  m_position += copied;
  if (bytesRead) *bytesRead = copied;
  return copied == bytesToRead ? S_OK : S_FALSE;
}

LONGLONG CVideoCdStream::Size(LONGLONG* available) {
  CAutoLock lock(&m_lock);
  if (available) *available = m_track.Size();
  return m_track.Size();
}

bool CVideoCdStream::DetectContent() {
  switch (m_track.DetectContent()) {
    case XaTrackContent::Unknown:
      // Only content without a known signature gets here; an MPEG pack without a picture size is
      // refused below without consulting the registry.
      return DetectFromRegisteredCheckBytes();
    case XaTrackContent::MpegWithoutPictureSize:
      return false;
    case XaTrackContent::Mpeg1System:
      m_subtype = MEDIASUBTYPE_MPEG1System;
      return true;
    case XaTrackContent::Mpeg2Program:
      m_subtype = MEDIASUBTYPE_MPEG2_PROGRAM;
      return true;
    case XaTrackContent::Ogg:
      m_subtype = kSubtypeOgg;
      return true;
    case XaTrackContent::Matroska:
      m_subtype = kSubtypeMatroska;
      return true;
    case XaTrackContent::Avi:
      m_subtype = MEDIASUBTYPE_Avi;
      return true;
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
    // Any enumeration error, including the normal end of the list, ends the search without a
    // match.
    if (::RegEnumKeyExA(types, i, subtype, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) return false;
    const CRegistryKey checks(types, subtype);
    // Subkeys are tried in enumeration order, and the first with a matching value decides the
    // subtype.
    if (!checks || !AnyValueMatches(checks)) continue;
    m_subtype = GuidFromText(CString(subtype));
    return m_subtype != GUID_NULL;
  }
}

bool CVideoCdStream::AnyValueMatches(HKEY checks) {
  // Values must be numbered without gaps: with "0" and "2" present, the missing "1" ends the
  // search and "2" is not looked at.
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
  // Each group must match and no field may be left over: eight fields need two matches, while nine
  // fail even then.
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
  // A negative offset counts back from the end: -4 in a stream of 1000 bytes means position 996.
  // One reaching before the start stays negative and is refused by SetPointer.
  const LONGLONG position = offset < 0 ? m_track.Size() + offset : offset;
  if (SetPointer(position) != S_OK) return false;
  std::vector<BYTE> bytes(static_cast<size_t>(count));
  DWORD read = 0;
  if (Read(bytes.data(), static_cast<DWORD>(count), FALSE, &read) != S_OK) return false;
  for (long i = 0; i < count; ++i) {
    // Bytes past the end of the mask are compared whole, so an empty mask asks for an exact match.
    const BYTE m = i < mask.GetSize() ? mask[i] : 0xFF;
    if ((bytes[i] & m) != expected[i]) return false;
  }
  return true;
}

// The base class is constructed before m_stream, so its constructor may keep this pointer but must
// not use the stream yet.
CVideoCdReader::CVideoCdReader(LPUNKNOWN outer, HRESULT* phr)
    : CDiscSourceFilter("Video-CD reader", outer, &m_stream, phr, CLSID_VideoCdReader) {}

bool CVideoCdReader::OpenContent(const CString& fileName, GUID* subtype) {
  if (!m_stream.Load(fileName)) return false;
  *subtype = m_stream.Subtype();
  return true;
}
