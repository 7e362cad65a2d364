// CRaDecoderFilter ("RealAudio Decoder"): decodes the RealAudio streams of the RealMedia splitter
// to PCM through the installed RealAudio codec library. It gathers the interleaved packets of one
// block, undoes the codec's interleaving, hands the codec one coded frame at a time and stamps
// the PCM by its length. Without an installed codec library it refuses its input.
#pragma once

#include <string>
#include <vector>

#include "classlib/loadedlibrary.h"
#include "dshowbase/transform.h"
#include "playback/filters/realcodecs/racodec.h"
#include "playback/filters/realcodecs/rastreamheader.h"
#include "playback/filters/support/filterguids.h"

// Undoes the sub-packet interleaving of a COOK or ATRC block of h rows of f bytes into pOut.
void DeinterleaveSubPackets(const BYTE* pIn, BYTE* pOut, size_t h, size_t f, size_t g);
// Undoes the nibble interleaving of a SIPR block in place.
void DeinterleaveSipr(BYTE* pBlock, size_t cbBlock);

class CRaDecoderFilter : public CTransformFilter {
public:
  CRaDecoderFilter(LPUNKNOWN pUnk, HRESULT* phr);
  ~CRaDecoderFilter() override;

  HRESULT CheckInputType(const CMediaType* pmtIn) override;
  HRESULT CheckTransform(const CMediaType* pmtIn, const CMediaType* pmtOut) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties) override;
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT NewSegment(REFERENCE_TIME rtStart, REFERENCE_TIME rtStop, double dRate) override;

private:
  bool LoadCodecLibrary(DWORD fourcc);
  HRESULT OpenCodec(const CMediaType& mtIn);
  void CloseCodec();
  HRESULT DecodeBlock();
  HRESULT DecodeFrame(BYTE* pFrame);
  size_t BlockBytes() const;

  RaCodecEntryPoints m_codec;
  std::string m_codecFolder;
  CLoadedLibrary m_library;
  void* m_pInstance = nullptr;
  RaStreamHeader m_header;
  DWORD m_fourcc = 0;
  std::vector<BYTE> m_block;  // two blocks: the collected one and its de-interleaved copy
  size_t m_cbCollected = 0;
  bool m_bOverflowed = false;  // bytes were dropped; the next sync point starts afresh
  REFERENCE_TIME m_rtBlockStart = 0;
  bool m_bDiscontinuity = false;
};
