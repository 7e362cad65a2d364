// CDvdProjectSource: the source of DVD2AVI project files. Its one stream decodes the project's
// MPEG-2 video with our own decoder and delivers one YUY2 frame per sample.
#pragma once

#include <memory>

#include "playback/filters/d2v/projectdecoder.h"
#include "playback/filters/sourcebase/seekablesourcestream.h"
#include "playback/filters/sourcebase/singlestreamsource.h"
#include "playback/filters/support/filterguids.h"

class CDvdProjectStream : public CSeekableSourceStream {
public:
  CDvdProjectStream(LPCOLESTR pszFileName, CSource* pFilter, HRESULT* phr);
  ~CDvdProjectStream() override;

  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties) override;
  // A late downstream filter: whole frames are skipped to catch up (lateness below 10 s).
  STDMETHODIMP Notify(IBaseFilter* pSender, Quality q) override;

protected:
  HRESULT FillFrame(IMediaSample* pSample, int nFrame, BYTE* pBuffer, long& cbLength) override;

private:
  struct Dimensions {
    int width, height, bits;
  };
  // The connected type's frame size, when it is one this stream can fill.
  bool ConnectedDimensions(Dimensions* dimensions) const;

  std::unique_ptr<d2v::CDvdProjectDecoder> m_pDecoder;
  std::unique_ptr<BYTE[]> m_pFrameBuffer;
  REFERENCE_TIME m_rtFrameTime = 0;
};

class CDvdProjectSource : public CSingleStreamSource<CDvdProjectStream> {
public:
  CDvdProjectSource(LPUNKNOWN pUnk, HRESULT* phr) : CSingleStreamSource(CLSID_DvdProjectSource, pUnk, phr) {}
};
