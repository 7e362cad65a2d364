// CAviAc3DtsConverterFilter ("AVI<->AC3/DTS"): moves AC-3 and DTS audio between the WAVE form of
// AVI files (format tags 0x2000, 0x2001) and the DVD form (bare, private-stream-1 PES packets or
// 2048-byte packs), without touching the audio. Large WAVE samples are cut into pieces that fill
// one pack each.
#pragma once

#include "dshowbase/transform.h"
#include "playback/filters/support/filterguids.h"

class CAviAc3DtsConverterFilter : public CTransformFilter {
public:
  CAviAc3DtsConverterFilter(LPUNKNOWN pUnk, HRESULT* phr);

  HRESULT CheckInputType(const CMediaType* pmtIn) override;
  HRESULT CheckTransform(const CMediaType* pmtIn, const CMediaType* pmtOut) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties) override;
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override;

private:
  bool NeedsCutting(long cbInput) const;
  // Each piece in an output sample of its own, from the downstream allocator.
  HRESULT DeliverPieces(IMediaSample* pIn);
};

// Pack and PES headers for a piece of WAVE audio in front of it, as the output type asks; the
// bytes written, or 0 when they and the piece do not fit in cbOut.
size_t PackWaveAudio(const BYTE* pPiece, size_t cbPiece, const AM_MEDIA_TYPE& mtOut, BYTE* pOut, size_t cbOut);
