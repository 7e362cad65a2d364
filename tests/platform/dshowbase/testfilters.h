// Small filters on the layer for the graph tests: a seekable video source that numbers its
// frames, a tone source, and a transform that copies samples and keeps a record of what passed.
#pragma once

#include "dshowbase/source.h"
#include "dshowbase/sourceseeking.h"
#include "dshowbase/transform.h"

#include <atomic>
#include <vector>

CMediaType MakeVideoType(int width, int height, REFERENCE_TIME frameTime);
CMediaType MakePcmType(int channels, int samplesPerSecond);

// The video stream writes its frame number into the first four bytes of each frame.
class CFrameStream : public CSourceStream, public CSourceSeeking {
public:
  CFrameStream(HRESULT* phr, CSource* source, const CMediaType& type, int frames, REFERENCE_TIME frameTime);
  ~CFrameStream() override;

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  HRESULT GetMediaType(CMediaType* type) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT FillBuffer(IMediaSample* sample) override;
  HRESULT OnThreadCreate() override;
  HRESULT OnThreadStartPlay() override;

  std::atomic<int> filled{0};

protected:
  HRESULT ChangeStart() override;
  HRESULT ChangeStop() override;
  HRESULT ChangeRate() override { return S_OK; }

private:
  void RestartAfterSeek(bool fromStart);

  CCritSec m_shared;  // the seeking fields and the counters below
  CMediaType m_type;
  REFERENCE_TIME m_frameTime;
  REFERENCE_TIME m_sampleTime = 0;
  REFERENCE_TIME m_position = 0;
  bool m_discontinuity = false;
};

// The tone stream plays silence in 100 ms buffers.
class CToneStream : public CSourceStream {
public:
  CToneStream(HRESULT* phr, CSource* source, int buffers);
  HRESULT GetMediaType(CMediaType* type) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT FillBuffer(IMediaSample* sample) override;
  HRESULT OnThreadCreate() override;

  std::atomic<int> filled{0};

private:
  CMediaType m_type;
  int m_buffers;
  int m_next = 0;
};

// A source filter with one stream of the given kind (made by the caller, as the stream registers
// itself with the filter).
class CTestSource : public CSource {
public:
  CTestSource() : CSource("test source", nullptr, CLSID_NULL) {}
};

class CRecordingTransform : public CTransformFilter {
public:
  CRecordingTransform() : CTransformFilter("recording transform", nullptr, CLSID_NULL) {}

  HRESULT CheckInputType(const CMediaType* in) override;
  HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;
  HRESULT Transform(IMediaSample* in, IMediaSample* out) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  struct Segment {
    REFERENCE_TIME start;
    std::vector<int> frames;  // frame numbers in order of arrival
    bool firstIsDiscontinuity = false;
    REFERENCE_TIME firstTime = -1;
  };
  std::vector<Segment> Segments();
  std::atomic<int> received{0}, endsOfStream{0}, flushes{0};

private:
  CCritSec m_record;
  std::vector<Segment> m_segments;
};
