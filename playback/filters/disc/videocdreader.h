// The Video-CD reader: a Video-CD track file (xatrackfile.h) presented as the stream of its
// sectors' user data, its subtype found from the content or by the system's check bytes.
#pragma once

#include "playback/filters/disc/discsource.h"
#include "playback/filters/disc/xatrackfile.h"

class CVideoCdStream : public CDiscStream {
public:
  bool Load(const CString& fileName);
  const GUID& Subtype() const { return m_subtype; }
  // Raw sector reads made so far, retries of sectors that fail their check included.
  int RawSectorReads() const { return m_track.RawSectorReads(); }

  HRESULT SetPointer(LONGLONG position) override;
  // S_FALSE when fewer bytes than asked were there.
  HRESULT Read(PBYTE buffer, DWORD bytesToRead, BOOL aligned, LPDWORD bytesRead) override;
  LONGLONG Size(LONGLONG* available = nullptr) override;

private:
  bool DetectContent();
  bool DetectFromRegisteredCheckBytes();
  bool AnyValueMatches(HKEY checks);
  bool MatchesCheckBytes(const CString& value);
  bool GroupMatches(const CString& offset, const CString& count, const CString& mask, const CString& value);

  CXaTrackFile m_track;
  LONGLONG m_position = 0;
  GUID m_subtype = GUID_NULL;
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
