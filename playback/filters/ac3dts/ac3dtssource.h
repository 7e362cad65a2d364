// CAc3DtsFileSource: a raw AC-3 or DTS elementary-stream file, cut into equally long chunks and
// delivered as bare audio, as private-stream-1 PES packets or as DVD packs, whichever the
// downstream filter took. It loads only a file that begins with an AC-3 or a DTS sync word.
#pragma once

#include "playback/filters/ac3dts/ac3dtsstreamformat.h"
#include "playback/filters/sourcebase/seekablesourcestream.h"
#include "playback/filters/sourcebase/singlestreamsource.h"
#include "playback/filters/support/filterguids.h"
#include "playback/filters/support/readonlyfile.h"

class CAc3DtsFileStream : public CSeekableSourceStream {
public:
  CAc3DtsFileStream(LPCOLESTR pszFileName, CSource* pFilter, HRESULT* phr);

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties) override;

protected:
  HRESULT FillFrame(IMediaSample* pSample, int nFrame, BYTE* pBuffer, long& cbLength) override;

private:
  CReadOnlyFile m_file;
  Ac3DtsStreamFormat m_format;
};

class CAc3DtsFileSource : public CSingleStreamSource<CAc3DtsFileStream> {
public:
  CAc3DtsFileSource(LPUNKNOWN pUnk, HRESULT* phr) : CSingleStreamSource(CLSID_Ac3DtsFileSource, pUnk, phr) {}
};
