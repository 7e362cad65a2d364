/*
 * Serves a DVD title set as one continuous byte stream over a reader that works in whole sectors.
 * The position is split in two: the sector reader's own position and a byte offset within that
 * sector, which SetPointer and Read must keep in step.
 */
#include "playback/filters/disc/titlesetreader.h"

#include "playback/filters/support/filterguids.h"

#include <algorithm>
#include <cstring>

bool CTitleSetStream::Load(const CString& fileName) {
  CAutoLock lock(&m_lock);
  CStringArray paths;
  m_sectorOffset = 0;
  return m_vobs.OpenTitleSet(fileName, paths);
}

HRESULT CTitleSetStream::SetPointer(LONGLONG position) {
  CAutoLock lock(&m_lock);
  // Size takes the same lock again, which a critical section allows its owning thread. Unlike the
  // end of a CD track, the end of the title is refused.
  if (position < 0 || position >= Size()) return S_FALSE;
  const int sector = static_cast<int>(position / kDvdSectorSize);
  if (m_vobs.SeekSector(sector) != sector) return S_FALSE;
  m_sectorOffset = static_cast<int>(position % kDvdSectorSize);
  return S_OK;
}

HRESULT CTitleSetStream::Read(PBYTE buffer, DWORD bytesToRead, BOOL, LPDWORD bytesRead) {
  CAutoLock lock(&m_lock);
  DWORD copied = 0;
  BYTE sector[kDvdSectorSize];
  // With 2048-byte sectors, 100 bytes from offset 2000 take 48 from one sector and 52 from the
  // next, leaving the offset at 52. At the end of the title the loop stops with a short count and
  // S_OK.
  while (copied < bytesToRead && m_vobs.ReadSector(sector)) {
    const DWORD count = std::min<DWORD>(kDvdSectorSize - m_sectorOffset, bytesToRead - copied);
    std::memcpy(buffer + copied, sector + m_sectorOffset, count);
    copied += count;
    m_sectorOffset = (m_sectorOffset + static_cast<int>(count)) % kDvdSectorSize;
    // The next read takes the rest of a sector used only in part.
    if (m_sectorOffset != 0) m_vobs.SeekSector(m_vobs.GetPosition() - 1);
  }
  if (bytesRead) *bytesRead = copied;
  return S_OK;
}

LONGLONG CTitleSetStream::Size(LONGLONG* available) {
  CAutoLock lock(&m_lock);
  const LONGLONG size = static_cast<LONGLONG>(m_vobs.GetLength()) * kDvdSectorSize;
  if (available) *available = size;
  return size;
}

CTitleSetReader::CTitleSetReader(LPUNKNOWN outer, HRESULT* phr)
    : CDiscSourceFilter("Title set reader", outer, &m_stream, phr, CLSID_TitleSetReader) {}

bool CTitleSetReader::OpenContent(const CString& fileName, GUID* subtype) {
  if (!m_stream.Load(fileName)) return false;
  *subtype = MEDIASUBTYPE_MPEG2_PROGRAM;
  return true;
}
