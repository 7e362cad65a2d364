// The audio-CD reader: a track of an audio CD, named by the ".cda" file the system shows for it,
// read from the drive and presented as a WAVE file; its CD-Text titles through IAMMediaContent.
#pragma once

#include "playback/filters/disc/cddrive.h"
#include "playback/filters/disc/cdtext.h"
#include "playback/filters/disc/discsource.h"

#include <atomic>
#include <memory>

constexpr int kWaveHeaderSize = 44;

class CAudioCdStream : public CDiscStream {
public:
  explicit CAudioCdStream(CCdDriveOpener openDrive);

  bool Load(const CString& fileName);
  const CCdText& Texts() const { return m_texts; }
  int Track() const { return m_track; }

  HRESULT SetPointer(LONGLONG position) override;
  HRESULT Read(PBYTE buffer, DWORD bytesToRead, BOOL aligned, LPDWORD bytesRead) override;
  LONGLONG Size(LONGLONG* available = nullptr) override;
  void CancelReads(bool cancelled) override { m_cancelled = cancelled; }

private:
  void Close();
  bool FindTrack(int track);
  void ReadCdText(int track);
  // The sector's samples in m_sector; the last one read is not read again.
  const BYTE* ReadSector(int sector);
  void FillWaveHeader();

  CCdDriveOpener m_openDrive;
  LONGLONG m_position = 0;
  LONGLONG m_length = 0;
  std::unique_ptr<CCdDrive> m_drive;
  CDROM_TOC m_toc = {};
  int m_startSector = 0;
  int m_stopSector = 0;
  int m_track = 0;
  BYTE m_header[kWaveHeaderSize] = {};
  CCdText m_texts;
  std::atomic<bool> m_cancelled{false};
  int m_sectorNumber = -1;  // the sector m_sector holds, -1 for none
  BYTE m_sector[kCdDaSectorSize] = {};
};

// Whether the catalogue tries the reader on a path: a ".cda" file only.
bool IsCdaPath(const CString& path);

class CAudioCdReader : public CDiscSourceFilter, public CMediaContentImpl {
public:
  // Tests hand in a drive of their own; the program's reader opens the system's device.
  CAudioCdReader(LPUNKNOWN outer, HRESULT* phr, CCdDriveOpener openDrive = OpenCdRomDevice);
  ~CAudioCdReader() override { m_Io.StopThread(); }  // while the stream is still there

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IAMMediaContent: the track's performer and title (or the disc's when the track has none);
  // the CD-Text gives nothing else.
  STDMETHODIMP get_Rating(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Description(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Copyright(BSTR*) override { return E_NOTIMPL; }

private:
  bool OpenContent(const CString& fileName, GUID* subtype) override;
  CStringW TrackOrDiscText(int packType) const;

  CAudioCdStream m_stream;
};
