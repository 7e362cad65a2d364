// The AVI splitter and its source form: one output pin per stream of the file, the data chunks
// delivered in file order, seeking to key frames, a frame time format, key-frame times, and the
// INFO tags through IPropertyBag and IAMMediaContent.
#pragma once

#include <memory>
#include <vector>

#include "playback/filters/avi/avifile.h"
#include "playback/filters/splitterbase/basesplitter.h"
#include "playback/filters/support/filterguids.h"

class CAviSplitterOutputPin : public CBaseSplitterOutputPin {
public:
  using CBaseSplitterOutputPin::CBaseSplitterOutputPin;
  HRESULT CheckConnect(IPin* pPin) override;
};

class CAviSplitterFilter : public CBaseSplitterFilter, public IPropertyBag {
public:
  CAviSplitterFilter(LPUNKNOWN pUnk, HRESULT* phr);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT CreateStreamPins(IAsyncReader* pAsyncReader) override;
  // The parsed file, for the test drivers; null before a file is open.
  const CAviFile* File() const { return m_pFile; }

  // IMediaSeeking
  STDMETHODIMP IsFormatSupported(const GUID* pFormat) override;
  STDMETHODIMP GetTimeFormat(GUID* pFormat) override;
  STDMETHODIMP IsUsingTimeFormat(const GUID* pFormat) override;
  STDMETHODIMP SetTimeFormat(const GUID* pFormat) override;
  STDMETHODIMP GetDuration(LONGLONG* pDuration) override;
  STDMETHODIMP GetStopPosition(LONGLONG* pStop) override;
  STDMETHODIMP ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                 const GUID* pSourceFormat) override;
  STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) override;
  STDMETHODIMP GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;

  // IKeyFrameInfo
  STDMETHODIMP CountKeyFrames(UINT* pnKFs) override;
  STDMETHODIMP FillKeyFrameTimes(const GUID* pFormat, REFERENCE_TIME* pKFs, UINT* pnKFs) override;

  // IPropertyBag
  STDMETHODIMP Read(LPCOLESTR pszPropName, VARIANT* pVar, IErrorLog* pErrorLog) override;
  STDMETHODIMP Write(LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }

protected:
  CAviSplitterFilter(LPUNKNOWN pUnk, HRESULT* phr, const CLSID& clsid);

  bool PrepareDemux() override;
  void SeekDemux(REFERENCE_TIME rt) override;
  HRESULT RunDemux() override;

private:
  // The first video stream, which the frame format and the key-frame times count.
  const CAviFile::strm_t* FirstVideoStream() const;
  bool IsDataChunk(DWORD id, DWORD& track) const;
  // The chunks that a scan of a file without an index found, per stream.
  struct ScannedIndex {
    std::vector<std::vector<CAviFile::strm_t::chunk>> chunks;
    std::vector<UINT64> totals;
    REFERENCE_TIME duration = 0;
  };
  void ScanForIndex(UINT64 end, ScannedIndex& scanned);
  void PublishIndex(ScannedIndex& scanned);
  HRESULT DeliverSingleTextChunks();
  HRESULT DeliverChunks(UINT64 end);
  HRESULT DeliverChunk(DWORD track, UINT64 chunkStart, DWORD size, HRESULT& hrEmit);

  std::vector<DWORD> m_tFrame;      // next chunk per stream
  std::vector<UINT64> m_tSize;      // running byte total at that chunk
  std::vector<UINT64> m_tStartPos;  // position from which a stream delivers after a seek
  // The streams' indexes and the duration, which the demultiplexing thread publishes once it has
  // scanned a file without an index, while others read them.
  CCritSec m_csIndex;
  REFERENCE_TIME m_rtDuration = 0;
  CAviFile* m_pFile = nullptr;  // kept by the base
  GUID m_timeformat = TIME_FORMAT_MEDIA_TIME;
};

class CAviSourceFilter : public CAviSplitterFilter {
public:
  CAviSourceFilter(LPUNKNOWN pUnk, HRESULT* phr);
};
