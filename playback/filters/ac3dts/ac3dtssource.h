// CAc3DtsFileSource: a raw AC-3 or DTS elementary-stream file, cut into equally long chunks and
// delivered as bare audio, as private-stream-1 PES packets or as DVD packs, whichever the
// downstream filter took. It loads only a file that begins with an AC-3 or a DTS sync word.
#pragma once

#include "playback/filters/sourcebase/seekablesourcestream.h"
#include "playback/filters/sourcebase/singlestreamsource.h"
#include "playback/filters/support/filterguids.h"
#include "playback/filters/support/readonlyfile.h"

// What the first bytes of a file say about its chunks; chunk length 0 when they are not AC-3 or
// DTS that can be played.
struct Ac3DtsStreamFormat {
  int cbChunk = 0;
  int nAvgBytesPerSec = 0;
  int nSamplesPerSec = 0;
  REFERENCE_TIME rtChunk = 0;
  GUID subtype = GUID_NULL;
  WORD wFormatTag = 0;
  BYTE substreamId = 0;
};
// cbHead bytes of the start of a file; 16 are enough.
Ac3DtsStreamFormat RecogniseAc3DtsStream(const BYTE* pHead, size_t cbHead);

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
