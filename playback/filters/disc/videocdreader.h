// The Video-CD reader: a RIFF "CDXA" file of raw 2352-byte CD-ROM XA sectors (a Video-CD's
// MPEG track as the file system shows it) presented as the stream of the sectors' user data,
// its subtype found from the content.
#pragma once

#include "playback/filters/disc/discsource.h"
#include "classlib/handle.h"

constexpr int kRawSectorSize = 2352;
constexpr int kXaPayloadSize = 2324;
constexpr int kXaPayloadOffset = 24;
constexpr int kCdxaHeaderSize = 44;

// The CD-ROM EDC of a raw Mode 2 Form 2 sector: true when it checks, or carries none (0).
bool XaSectorPassesEdc(const BYTE* sector);

class CVideoCdStream : public CDiscStream {
public:
  bool Load(const CString& fileName);
  const GUID& Subtype() const { return m_subtype; }
  // Raw sector reads made so far, retries of sectors that fail their check included.
  int RawSectorReads() const { return m_rawSectorReads; }

  HRESULT SetPointer(LONGLONG position) override;
  // S_FALSE when fewer bytes than asked were there.
  HRESULT Read(PBYTE buffer, DWORD bytesToRead, BOOL aligned, LPDWORD bytesRead) override;
  LONGLONG Size(LONGLONG* available = nullptr) override;

private:
  bool ReadHeader(LONGLONG fileSize);
  void FillSectorBuffer(int sector);
  bool ReadPayloadOfSector(int sector, BYTE* payload);
  bool DetectContent();
  bool DetectMpegSubtype(bool mpeg2PackHeader);
  bool DetectFromRegisteredCheckBytes();
  bool AnyValueMatches(HKEY checks);
  bool MatchesCheckBytes(const CString& value);
  bool GroupMatches(const CString& offset, const CString& count, const CString& mask, const CString& value);
  void StartAt(int sector, LONGLONG size, const GUID& subtype);

  CHandle m_file;
  LONGLONG m_position = 0;
  LONGLONG m_size = 0;
  int m_firstSector = 0;
  int m_cachedSector = -1;
  BYTE m_sector[kRawSectorSize] = {};
  GUID m_subtype = GUID_NULL;
  int m_rawSectorReads = 0;
};

class CVideoCdReader : public CDiscSourceFilter {
public:
  CVideoCdReader(LPUNKNOWN outer, HRESULT* phr);
  ~CVideoCdReader() override { m_Io.StopThread(); }  // while the stream is still there
  int RawSectorReads() const { return m_stream.RawSectorReads(); }

private:
  bool OpenContent(const CString& fileName, GUID* subtype) override;
  bool FailedOpenClearsType() const override { return true; }

  CVideoCdStream m_stream;
};
