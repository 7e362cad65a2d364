// CRvDecoderFilter ("RealVideo Decoder"): decodes the RealVideo 2, 3 and 4 frames of the RealMedia
// splitter through the installed RealVideo codec library, enlarges each picture to the display
// size when the stream codes a smaller one, and writes it in the negotiated output format. Without
// an installed codec library it refuses its input.
#pragma once

#include <atomic>
#include <vector>

#include "classlib/loadedlibrary.h"
#include "dshowbase/transform.h"
#include "playback/filters/realcodecs/rvcodec.h"
#include "playback/filters/realcodecs/rvstreamheader.h"
#include "playback/filters/support/filterguids.h"

// The header behind the bitmap header of a FORMAT_VideoInfo or FORMAT_VideoInfo2 block; false
// when the block does not hold it, or holds too little for the sizes the codec must be told.
bool ReadRvStreamHeader(const CMediaType& mt, RvStreamHeader& header);

// Resamples n samples, inStep apart, to m samples, outStep apart, by linear interpolation in
// 16.16 fixed point; the last output is the last input.
void ResampleLine(const BYTE* in, ptrdiff_t inStep, int n, BYTE* out, ptrdiff_t outStep, int m);

// A planar 4:2:0 picture in the I420 plane order, pitch its width.
struct Yuv420Picture {
  BYTE* data;
  int width, height;
  BYTE* U() const { return data + size_t(width) * height; }
  BYTE* V() const { return U() + size_t(width / 2) * (height / 2); }
};

// Resizes `from` into `to` (the sizes each tells), plane by plane; rows and columns that keep their
// length are copied. The two must not overlap.
void ResizeWidth(const Yuv420Picture& from, const Yuv420Picture& to);
void ResizeHeight(const Yuv420Picture& from, const Yuv420Picture& to);

class CRvDecoderFilter : public CTransformFilter {
public:
  CRvDecoderFilter(LPUNKNOWN pUnk, HRESULT* phr);
  ~CRvDecoderFilter() override;

  HRESULT CheckInputType(const CMediaType* pmtIn) override;
  HRESULT CheckTransform(const CMediaType* pmtIn, const CMediaType* pmtOut) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  HRESULT AlterQuality(Quality quality) override;
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT NewSegment(REFERENCE_TIME rtStart, REFERENCE_TIME rtStop, double dRate) override;

private:
  bool LoadCodecLibrary(DWORD codec);
  HRESULT OpenCodec(const CMediaType& mtIn);
  void CloseCodec();
  bool OutputSize(int& width, int& height) const;
  HRESULT DeliverPicture(IMediaSample* pIn, const RvTransformOut& decoded);
  Yuv420Picture SizedPicture(const RvTransformOut& decoded, int width, int height);

  RvCodecEntryPoints m_codec;
  CLoadedLibrary m_library;
  void* m_pInstance = nullptr;
  REFERENCE_TIME m_rtSegmentStart = 0;
  // The codec writes into the frame buffer; the resize goes through the scratch buffer. Both hold
  // the largest picture the stream, its codec or the output may have.
  std::vector<BYTE> m_frame, m_scratch;
  int m_maxWidth = 0, m_maxHeight = 0;
  ULONG m_lastTimeMs = 0xFFFFFFFF;
  std::atomic<bool> m_bLate{false};  // written by the renderer's thread
};
