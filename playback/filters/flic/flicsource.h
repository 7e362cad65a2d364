// CFlicAnimationSource: plays a FLIC animation as RGB32 video (bottom-up or top-down, as the
// renderer connects), frame by frame through its palette, with seeking by time and rate. It loads
// only a FLIC file that holds a frame.
#pragma once

#include "playback/filters/flic/flicanimation.h"
#include "playback/filters/sourcebase/seekablesourcestream.h"
#include "playback/filters/sourcebase/singlestreamsource.h"
#include "playback/filters/support/filterguids.h"

class CFlicAnimationStream : public CSeekableSourceStream {
public:
  CFlicAnimationStream(LPCOLESTR pszFileName, CSource* pFilter, HRESULT* phr);

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties) override;

protected:
  HRESULT FillFrame(IMediaSample* pSample, int nFrame, BYTE* pBuffer, long& cbLength) override;

private:
  LONG ImageSize() const { return m_animation.Width() * m_animation.Height() * 4; }

  CFlicAnimation m_animation;
};

class CFlicAnimationSource : public CSingleStreamSource<CFlicAnimationStream> {
public:
  CFlicAnimationSource(LPUNKNOWN pUnk, HRESULT* phr) : CSingleStreamSource(CLSID_FlicSource, pUnk, phr) {}
};
