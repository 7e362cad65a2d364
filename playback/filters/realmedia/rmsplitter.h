// The RealMedia splitter and its source form: one output pin per RealVideo or RealAudio stream,
// the packets of the data chunks delivered in file order, seeking and key-frame times from the
// master stream's index, and RealVideo frames joined from their slices into one sample each.
#pragma once

#include <memory>
#include <vector>

#include "playback/filters/realmedia/rmfile.h"
#include "playback/filters/realmedia/rvframeassembler.h"
#include "playback/filters/splitterbase/basesplitter.h"

class CRmSplitterOutputPin : public CBaseSplitterOutputPin {
public:
  CRmSplitterOutputPin(const std::vector<CMediaType>& mts, LPCWSTR pName, CBaseFilter* pFilter, CCritSec* pLock,
                       HRESULT* phr, DWORD maxSampleLength);

protected:
  HRESULT SendPacket(std::unique_ptr<Packet> p) override;
  void ResetAfterFlush() override;

private:
  CCritSec m_csAssembly;  // the frame in assembly, between the delivery thread and a flush
  CRvFrameAssembler m_assembler;
};

class CRmSplitterFilter : public CBaseSplitterFilter {
public:
  CRmSplitterFilter(LPUNKNOWN pUnk, HRESULT* phr);

  HRESULT CreateStreamPins(IAsyncReader* pAsyncReader) override;
  // The parsed file, for the test drivers; null before a file is open.
  const CRmFileReader* File() const { return m_pFile; }

  // IMediaSeeking
  STDMETHODIMP GetDuration(LONGLONG* pDuration) override;

  // IKeyFrameInfo
  STDMETHODIMP CountKeyFrames(UINT* pnKFs) override;
  STDMETHODIMP FillKeyFrameTimes(const GUID* pFormat, REFERENCE_TIME* pKFs, UINT* pnKFs) override;

protected:
  CRmSplitterFilter(LPUNKNOWN pUnk, HRESULT* phr, const CLSID& clsid);

  bool PrepareDemux() override;
  void SeekDemux(REFERENCE_TIME rt) override;
  HRESULT RunDemux() override;

private:
  void ScanPackets(bool bBuildIndex);
  HRESULT DeliverChunk(const CRmFileReader::DataChunk& chunk);

  CRmFileReader* m_pFile = nullptr;  // kept by the base
  // The index and the duration, which the demultiplexing thread may build while others read them.
  CCritSec m_csIndex;
  size_t m_chunk = kNoChunk;  // the data chunk being read
  DWORD m_packet = 0;         // within it
  UINT64 m_startPos = 0;      // of the first packet to read; 0 for the chunk's first

  static constexpr size_t kNoChunk = ~size_t(0);
};

class CRmSourceFilter : public CRmSplitterFilter {
public:
  CRmSourceFilter(LPUNKNOWN pUnk, HRESULT* phr);
};
