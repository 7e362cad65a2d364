// CMpegVideoDecoderFilter: MPEG-1 and MPEG-2 video decoded by libmpeg2 into YUV or RGB pictures,
// with the GOP user data of DVD closed captions on a second output ("~CC").
#pragma once

#include "dshowbase/transform.h"
#include "playback/filters/mpegvideo/dvdsubpicturepin.h"
#include "playback/filters/pixelconvert/videoframewriter.h"
#include "playback/filters/mpegvideo/halvedmpeg2decoder.h"
#include "playback/filters/mpegvideo/mpegpictureclock.h"
#include "playback/filters/mpegvideo/mpegsystemheaders.h"

#include <array>
#include <mutex>
#include <vector>

// In libstrmiids, declared in no header that goes with strmif.h.
EXTERN_C const GUID MEDIATYPE_DVD_ENCRYPTED_PACK;
EXTERN_C const GUID MEDIATYPE_MPEG2_PACK;
EXTERN_C const GUID MEDIATYPE_MPEG2_PES;
EXTERN_C const GUID MEDIASUBTYPE_MPEG2_VIDEO;
EXTERN_C const GUID FORMAT_MPEG2Video;

class CMpegVideoDecoderFilter;

class CMpegVideoOutputPin : public CTransformOutputPin {
public:
  CMpegVideoOutputPin(CMpegVideoDecoderFilter* filter, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* type) override;
  // Decommits the downstream allocator, sets its buffer size and commits it again.
  HRESULT ResizeBuffers(long bytes);

private:
  CMpegVideoDecoderFilter* m_pDecoder;
};

// "~CC": line-21 GOP packets, 00 00 01 B2 and the user data.
class CLine21OutputPin : public CBaseOutputPin {
public:
  CLine21OutputPin(CMpegVideoDecoderFilter* filter, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  // Sends the user data of a GOP on when it is a caption packet and the pin is connected.
  HRESULT DeliverCaptions(const uint8_t* userData, size_t length);
};

class CMpegVideoDecoderFilter : public CTransformFilter {
public:
  CMpegVideoDecoderFilter(LPUNKNOWN outer, HRESULT* phr);
  ~CMpegVideoDecoderFilter() override;

  int GetPinCount() override { return 4; }
  CBasePin* GetPin(int n) override;
  // "In" and "Out" as the transform names them, and the names of the other two.
  STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;

  HRESULT CheckInputType(const CMediaType* in) override;
  HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
  // Only VIDEOINFOHEADER2 outputs of the input's height connect.
  HRESULT CheckOutputFormat(const CMediaType* out);
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  HRESULT AlterQuality(Quality) override { return E_NOTIMPL; }

  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // Delivers the last picture again (a highlight changed), only while running and unless the
  // decoder is busy or no output buffer is free at once; else the next picture shows the change.
  void RedrawLastPicture();

private:
  struct AlignedFree {
    void operator()(BYTE* p) const { _aligned_free(p); }
  };
  using Plane = std::unique_ptr<BYTE, AlignedFree>;

  // Forgets the pictures libmpeg2 holds and what it was given; the sequence stays known unless
  // `forgetSequence` (a new input type) or none was seen.
  void ResetDecoder(bool forgetSequence = false);
  // A sequence whose pictures the planes and the output would not hold.
  bool SequenceTooLarge() const;
  void FreePlanes();
  MpegPesHeaders InputPesHeaders() const;
  // Feeds a range that the parser takes whole, delivering the pictures it completes.
  HRESULT Decode(const uint8_t* data, size_t length, bool timed, REFERENCE_TIME time);
  HRESULT DeliverDisplayPicture();
  HRESULT PreparePlanes();
  void KeepSourcePicture();
  HRESULT DeliverPicture(DWORD bufferFlags);
  HRESULT ReconnectOutput(int width, int height);
  bool InputAspectRatio(DWORD* x, DWORD* y) const;

  CDvdSubPictureInputPin* m_pSubPicturePin = nullptr;
  CLine21OutputPin* m_pCaptionPin = nullptr;
  std::unique_ptr<CHalvedMpeg2Decoder> m_decoder;
  std::recursive_mutex m_decoderLock;
  CMpegPictureClock m_clock;
  bool m_waitingForIFrame = true;
  bool m_sequenceSeen = false;  // libmpeg2 knows a sequence that a reset may keep
  // The sequence header of the input type, fed again after every reset.
  std::vector<uint8_t> m_sequenceHeader;
  // Sample times by picture tag (tag n is slot n - 1; 0 tags nothing).
  std::array<REFERENCE_TIME, 64> m_sampleTimes = {};
  uint32_t m_nextTag = 0;

  int m_codedWidth = 0, m_codedHeight = 0, m_chromaWidth = 0, m_chromaHeight = 0;
  int m_pictureWidth = 0, m_pictureHeight = 0;
  Plane m_planes[3];
  Plane m_overlay[3];               // a copy of the picture with the sub-picture drawn on it
  YuvPlanes m_source = {};          // the picture being delivered: m_planes or libmpeg2's own buffer
  bool m_sourceInterlaced = false;  // m_source is libmpeg2's interlaced picture, blended as it is written
  bool m_lastPictureKept = false;   // m_planes hold the last picture
  REFERENCE_TIME m_start = 0, m_stop = 0;
  uint32_t m_pictureFlags = 0;
};
