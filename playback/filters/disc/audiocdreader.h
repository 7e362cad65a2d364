// The audio-CD reader: a track of an audio CD, named by the ".cda" file the system shows for it,
// read from the drive and presented as a WAVE file; its CD-Text titles through IAMMediaContent.
#pragma once

#include "playback/filters/disc/cddrive.h"
#include "playback/filters/disc/cdtext.h"
#include "playback/filters/disc/discsource.h"

#include <memory>

constexpr int kWaveHeaderSize = 44;

class CAudioCdStream : public CAsyncStream {
public:
  explicit CAudioCdStream(CCdDriveOpener openDrive);

  bool Load(const CString& fileName);
  const CCdText& Texts() const { return m_texts; }
  int Track() const { return m_track; }

  HRESULT SetPointer(LONGLONG position) override;
  HRESULT Read(PBYTE buffer, DWORD bytesToRead, BOOL aligned, LPDWORD bytesRead) override;
  LONGLONG Size(LONGLONG* available = nullptr) override;
  DWORD Alignment() override { return 1; }
  void Lock() override { m_lock.Lock(); }
  void Unlock() override { m_lock.Unlock(); }

private:
  void Close();
  bool FindTrack(int track);
  void ReadCdText(int track);
  void ReadSector(int sector, BYTE* samples);
  void FillWaveHeader();

  CCdDriveOpener m_openDrive;
  CCritSec m_lock;
  LONGLONG m_position = 0;
  LONGLONG m_length = 0;
  std::unique_ptr<CCdDrive> m_drive;
  CDROM_TOC m_toc = {};
  int m_startSector = 0;
  int m_stopSector = 0;
  int m_track = 0;
  BYTE m_header[kWaveHeaderSize] = {};
  CCdText m_texts;
};

class CAudioCdReader : public CDiscSourceFilter, public IAMMediaContent {
public:
  // Tests hand in a drive of their own; the program's reader opens the system's device.
  CAudioCdReader(LPUNKNOWN outer, HRESULT* phr, CCdDriveOpener openDrive = OpenCdRomDevice);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IDispatch of IAMMediaContent
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  // IAMMediaContent: the track's performer and title, or the disc's when the track has none.
  STDMETHODIMP get_AuthorName(BSTR* text) override;
  STDMETHODIMP get_Title(BSTR* text) override;
  STDMETHODIMP get_Rating(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Description(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Copyright(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_BaseURL(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_LogoURL(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_LogoIconURL(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_WatermarkURL(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_MoreInfoURL(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_MoreInfoBannerImage(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_MoreInfoBannerURL(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_MoreInfoText(BSTR*) override { return E_NOTIMPL; }

private:
  bool OpenContent(const CString& fileName, GUID* subtype) override;
  HRESULT TrackOrDiscText(int packType, BSTR* text);

  CAudioCdStream m_stream;
};
