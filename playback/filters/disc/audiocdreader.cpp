/*
 * Presents one CD audio track as a WAVE file: a header built in memory, then the raw sectors from
 * the track's start up to the next table-of-contents entry. Load drops the previous disc, opens
 * the drive, finds the sector range and then rebuilds the header, which carries the length. Read
 * serves header and samples from one running position through a one-sector buffer. Load,
 * SetPointer, Read and Size share the stream's lock; the cancel flag is atomic and works without
 * it. The filter class below passes the path on and publishes the CD-Text.
 */
#include "playback/filters/disc/audiocdreader.h"

#include "playback/filters/support/bytereader.h"
#include "playback/filters/support/filterguids.h"

#include <shlwapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
constexpr int kFramesPerSecond = 75;
constexpr int kLeadInFrames = 150;  // logical sector 0 lies at 00:02:00
// A second session starts this far after the end of the first's last track: its lead-out,
// the next lead-in and the first track's pregap.
constexpr int kSessionGapSectors = 11400;
constexpr BYTE kDataTrackBit = 4;
constexpr BYTE kPreEmphasisBit = 1;
constexpr int kTocEntryBytes = 8;

// Address 00:04:10 gives (0 * 60 + 4) * 75 + 10 - 150 = sector 160; anything before 00:02:00 comes
// out negative, which FindTrack refuses.
int SectorOf(const TRACK_DATA& entry) {
  return (entry.Address[1] * 60 + entry.Address[2]) * kFramesPerSecond + entry.Address[3] - kLeadInFrames;
}
// Minutes, seconds and frames as a disc can hold them.
bool HasDiscAddress(const TRACK_DATA& entry) {
  return entry.Address[1] <= 99 && entry.Address[2] < 60 && entry.Address[3] < kFramesPerSecond;
}
bool IsDataTrack(const TRACK_DATA& entry) { return (entry.Control & kDataTrackBit) != 0; }

// "E:\Track05.cda" gives drive 'E' and track 5.
bool ParseTrackPath(const CString& fileName, char* drive, int* track) {
  CString lower(fileName);
  lower.MakeLower();
  const int colon = fileName.Find(":\\");
  const int driveIndex = colon - 1;
  const int trackEnd = lower.Find(".cda");
  if (colon < 0 || driveIndex < 0 || trackEnd < 0 || driveIndex >= trackEnd - 1) return false;
  // For "E:\Track05.cda" trackEnd is 10 and the loop stops at 8, leaving "05".
  int digits = trackEnd;
  while (digits > 0 && lower[digits - 1] >= '0' && lower[digits - 1] <= '9') --digits;
  // At least one digit is required, and nine at most keep the number within an int.
  if (digits == trackEnd || trackEnd - digits > 9) return false;
  *drive = fileName[driveIndex];
  return std::sscanf(static_cast<LPCSTR>(lower.Mid(digits, trackEnd - digits)), "%d", track) == 1;
}
}  // namespace

// The header is valid from the start, describing an empty track until Load succeeds.
CAudioCdStream::CAudioCdStream(CCdDriveOpener openDrive) : m_openDrive(std::move(openDrive)) {
  FillWaveHeader();
}

void CAudioCdStream::FillWaveHeader() {
  std::memcpy(m_header, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: the remaining 36 header bytes plus the
  // samples. Disc addresses end below 100 minutes, so the sum stays far within 32 bits.
  StoreLe<DWORD>(m_header + 4, static_cast<DWORD>(m_length + 36));
  std::memcpy(m_header + 8, "WAVEfmt ", 8);
  StoreLe<DWORD>(m_header + 16, 16);
  StoreLe<WORD>(m_header + 20, WAVE_FORMAT_PCM);
  StoreLe<WORD>(m_header + 22, 2);
  StoreLe<DWORD>(m_header + 24, 44100);
  // Bytes per second: 44100 samples of 4 bytes, two 16-bit channels each.
  StoreLe<DWORD>(m_header + 28, 176400);
  StoreLe<WORD>(m_header + 32, 4);
  StoreLe<WORD>(m_header + 34, 16);
  std::memcpy(m_header + 36, "data", 4);
  StoreLe<DWORD>(m_header + 40, static_cast<DWORD>(m_length));
}

// A second Load forgets the old disc wholly, whether or not the new one opens.
void CAudioCdStream::Close() {
  m_drive.reset();
  m_toc = {};
  m_position = m_length = 0;
  m_startSector = m_stopSector = m_track = 0;
  // Without this, a sector of the same number on the next disc would be answered from the old
  // disc's buffer.
  m_sectorNumber = -1;
  m_texts = CCdText();
  FillWaveHeader();
}

bool CAudioCdStream::Load(const CString& fileName) {
  CAutoLock lock(&m_lock);
  Close();
  char drive = 0;
  int track = 0;
  if (!ParseTrackPath(fileName, &drive, &track)) return false;
  CString devicePath;
  devicePath.Format("\\\\.\\%c:", drive);
  m_drive = m_openDrive(devicePath);
  if (!m_drive) return false;
  // A failure here closes the drive again, so the stream is left empty and not half loaded.
  if (!m_drive->ReadToc(&m_toc) || !FindTrack(track)) {
    Close();
    return false;
  }
  m_track = track;
  // Close wrote a header for length 0; FindTrack has since set the real one.
  FillWaveHeader();
  // CD-Text is optional: when it can't be read the texts stay empty and Load still succeeds.
  ReadCdText(track);
  return true;
}

// The entries run from the first track on; the one after the last is the lead-out.
bool CAudioCdStream::FindTrack(int track) {
  const int first = m_toc.FirstTrack, last = m_toc.LastTrack;
  if (first < 1 || last > 99 || first > last || track < first || track > last) return false;
  const int tocLength = m_toc.Length[0] << 8 | m_toc.Length[1];
  // The length counts the two track-number bytes but not itself. Tracks 1 to 10 need 11 entries
  // with the lead-out, so at least 2 + 11 * 8 = 90.
  if ((tocLength - 2) / kTocEntryBytes < last - first + 2) return false;
  const TRACK_DATA& entry = m_toc.TrackData[track - first];
  // Control bits 0 and 1 pass (plain audio, with or without pre-emphasis); 4 and 5 mark data and
  // are refused.
  if ((entry.Control & (kDataTrackBit | kPreEmphasisBit)) > kPreEmphasisBit) return false;
  const TRACK_DATA& next = m_toc.TrackData[track - first + 1];
  if (!HasDiscAddress(entry) || !HasDiscAddress(next)) return false;
  const int start = SectorOf(entry);
  int stop = SectorOf(next);
  // The gap belongs to no track: with the data track at sector 200000, the last audio track stops
  // at 188600. The lead-out entry after the final track needs no such step.
  if (track < last && IsDataTrack(next)) stop -= kSessionGapSectors;
  if (start < 0 || stop <= start) return false;
  // Members are set only after all checks, so a refused track leaves no partial range.
  m_startSector = start;
  m_stopSector = stop;
  m_length = static_cast<LONGLONG>(stop - start) * kCdDaSectorSize;
  return true;
}

void CAudioCdStream::ReadCdText(int track) {
  CDROM_READ_TOC_EX request = {};
  request.Format = CDROM_READ_TOC_EX_FORMAT_CDTEXT;
  request.SessionTrack = static_cast<UCHAR>(track);
  request.Msf = 0;
  BYTE head[2] = {};
  DWORD returned = 0;
  // The first request fetches just the two length bytes, to learn how large a buffer the whole
  // table needs.
  if (!m_drive->ReadTocEx(request, head, sizeof head, &returned) || returned < sizeof head) return;
  // The stored length doesn't count its own two bytes.
  const DWORD length = static_cast<DWORD>(head[0] << 8 | head[1]) + 2;
  std::vector<BYTE> packs(length, 0);
  if (!m_drive->ReadTocEx(request, packs.data(), length, &returned)) return;
  m_texts.Parse(packs.data(), std::min<DWORD>(returned, length), m_toc.LastTrack);
}

const BYTE* CAudioCdStream::ReadSector(int sector) {
  if (sector == m_sectorNumber) return m_sector;
  RAW_READ_INFO request = {};
  // The driver expects the offset in units of 2048 bytes per sector, although each raw audio
  // sector returns 2352.
  request.DiskOffset.QuadPart = static_cast<LONGLONG>(sector) * 2048;
  request.SectorCount = 1;
  request.TrackMode = CDDA;
  DWORD returned = 0;
  // A sector the drive cannot read plays as silence, and is asked for again next time.
  const bool read = m_drive->RawRead(request, m_sector, kCdDaSectorSize, &returned);
  if (!read) std::memset(m_sector, 0, kCdDaSectorSize);
  // Marking the buffer as empty after a failure is what makes the next call ask the drive again.
  m_sectorNumber = read ? sector : -1;
  return m_sector;
}

HRESULT CAudioCdStream::SetPointer(LONGLONG position) {
  CAutoLock lock(&m_lock);
  // The end itself is a valid position; a Read there copies nothing and still succeeds.
  if (position < 0 || position > m_length + kWaveHeaderSize) return S_FALSE;
  m_position = position;
  return S_OK;
}

HRESULT CAudioCdStream::Read(PBYTE buffer, DWORD bytesToRead, BOOL, LPDWORD bytesRead) {
  CAutoLock lock(&m_lock);
  DWORD copied = 0;
  if (m_position < kWaveHeaderSize) {
    copied = std::min<DWORD>(static_cast<DWORD>(kWaveHeaderSize - m_position), bytesToRead);
    std::memcpy(buffer, m_header + m_position, copied);
  }
  // Position within the samples. From position 40, a read of 100 bytes takes 4 from the header and
  // 96 from sample byte 0. It is negative only if the request ended inside the header, and then
  // the loop doesn't run.
  LONGLONG p = m_position + copied - kWaveHeaderSize;
  // A drive takes a while over each sector: a flush or a stop does not wait for all of them.
  while (m_drive && p < m_length && copied < bytesToRead && !m_cancelled) {
    const BYTE* samples = ReadSector(m_startSector + static_cast<int>(p / kCdDaSectorSize));
    const int offset = static_cast<int>(p % kCdDaSectorSize);
    const DWORD count = static_cast<DWORD>(
        std::min<LONGLONG>({bytesToRead - copied, kCdDaSectorSize - offset, m_length - p}));
    std::memcpy(buffer + copied, samples + offset, count);
    copied += count;
    p += count;
  }
  // Advances by what was copied, so a cancelled read continues at the right byte; the caller sees
  // the short count, not an error.
  m_position += copied;
  if (bytesRead) *bytesRead = copied;
  return S_OK;
}

LONGLONG CAudioCdStream::Size(LONGLONG* available) {
  CAutoLock lock(&m_lock);
  const LONGLONG size = m_length + kWaveHeaderSize;
  if (available) *available = size;
  return size;
}

// The base receives the stream's address before the stream is constructed, so base constructors
// must not use it yet.
CAudioCdReader::CAudioCdReader(LPUNKNOWN outer, HRESULT* phr, CCdDriveOpener openDrive)
    : CDiscSourceFilter("Audio-CD reader", outer, &m_stream, phr, CLSID_AudioCdReader),
      m_stream(std::move(openDrive)) {}

STDMETHODIMP CAudioCdReader::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IAMMediaContent) return GetInterface(static_cast<IAMMediaContent*>(this), ppv);
  return CDiscSourceFilter::NonDelegatingQueryInterface(riid, ppv);
}

bool CAudioCdReader::OpenContent(const CString& fileName, GUID* subtype) {
  const bool loaded = m_stream.Load(fileName);
  // A disc that did not load leaves no texts of the one before.
  SetMediaContent(TrackOrDiscText(CCdText::kPerformer), AuthorName);
  SetMediaContent(TrackOrDiscText(CCdText::kTitle), Title);
  *subtype = MEDIASUBTYPE_WAVE;
  return loaded;
}

CStringW CAudioCdReader::TrackOrDiscText(int packType) const {
  // Track 0 holds the disc's own text. After a failed load both lookups come back empty.
  const CStringW text = m_stream.Texts().Text(packType, m_stream.Track());
  return text.IsEmpty() ? m_stream.Texts().Text(packType, 0) : text;
}

bool IsCdaPath(const CString& path) { return ::lstrcmpiA(::PathFindExtensionA(path), ".cda") == 0; }
