// CXaTrackFile: a Video-CD track as the file system shows it, a RIFF "CDXA" file of raw 2352-byte
// CD-ROM XA sectors, read as the stream of the sectors' user data from the sector where its
// content begins; the content's first bytes tell what it is.
#pragma once

#include <windows.h>

#include "classlib/handle.h"
#include "classlib/strings.h"

constexpr int kRawSectorSize = 2352;
constexpr int kXaPayloadSize = 2324;
constexpr int kXaPayloadOffset = 24;
constexpr int kCdxaHeaderSize = 44;

// The CD-ROM EDC of a raw Mode 2 Form 2 sector: true when it checks, or carries none (0).
bool XaSectorPassesEdc(const BYTE* sector);

// What the first sectors' user data begin with.
enum class XaTrackContent {
  Unknown,                 // none of the below: the system's check bytes may know it
  MpegWithoutPictureSize,  // a pack header, but no sequence header after it
  Mpeg1System,
  Mpeg2Program,
  Ogg,
  Matroska,
  Avi,
};

class CXaTrackFile {
public:
  // Opens the file and reads its header: the stream is the sectors that both the header's data
  // size and the file hold.
  bool Open(const CString& fileName);
  void Close();
  // Looks for a known content in the first sectors; one found starts the stream at its sector
  // (and an AVI file ends it at its RIFF's end).
  XaTrackContent DetectContent();

  LONGLONG Size() const { return m_size; }
  // Up to count bytes of the stream from position into buffer: the number copied. A sector is
  // read again, up to three times, while it fails its check, and is delivered whatever the outcome.
  DWORD Read(LONGLONG position, BYTE* buffer, DWORD count);
  // Raw sector reads made so far, retries of sectors that fail their check included.
  int RawSectorReads() const { return m_rawSectorReads; }

private:
  bool ReadHeader(LONGLONG fileSize);
  void FillSectorBuffer(int sector);
  bool ReadPayloadOfSector(int sector, BYTE* payload);
  XaTrackContent DetectMpegSubtype(bool mpeg2PackHeader);
  void StartAt(int sector, LONGLONG size);

  CHandle m_file;
  LONGLONG m_size = 0;
  int m_firstSector = 0;
  int m_cachedSector = -1;
  BYTE m_sector[kRawSectorSize] = {};
  int m_rawSectorReads = 0;
};
