// The DVD title-set reader: a title set opened from its VTS_nn_0.IFO, presented as one MPEG-2
// program stream of the title's VOB files.
#pragma once

#include "playback/filters/disc/discsource.h"
#include "playback/filters/disc/vobsetreader.h"

class CTitleSetStream : public CDiscStream {
public:
  bool Load(const CString& fileName);

  // S_FALSE, with nothing changed, outside the title or when its file cannot be opened.
  HRESULT SetPointer(LONGLONG position) override;
  HRESULT Read(PBYTE buffer, DWORD bytesToRead, BOOL aligned, LPDWORD bytesRead) override;
  LONGLONG Size(LONGLONG* available = nullptr) override;

private:
  CVobSetReader m_vobs;
  int m_sectorOffset = 0;  // where the next Read starts in the sector
};

class CTitleSetReader : public CDiscSourceFilter {
public:
  CTitleSetReader(LPUNKNOWN outer, HRESULT* phr);
  ~CTitleSetReader() override { m_Io.StopThread(); }  // while the stream is still there

private:
  bool OpenContent(const CString& fileName, GUID* subtype) override;

  CTitleSetStream m_stream;  // built after the base, used only once a file is loaded
};
