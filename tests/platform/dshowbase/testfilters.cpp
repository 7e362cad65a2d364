/*
 * Builds the media types and the source streams and transform that the graph tests connect. The
 * frame stream writes each frame's number into its first bytes, and the transform copies the
 * sample on and records that number under the current segment, so a test can tell which frames
 * arrived after a seek. A seek on a streaming source flushes, stops the thread, moves the counters
 * and runs again, and the restarted loop announces a new segment before it fills a buffer. One
 * lock, m_shared, guards the seek positions and frame counters, and another, m_record, guards the
 * recorded segments; neither is held during a call downstream.
 */
#include "testfilters.h"

#include <cstring>

CMediaType MakeVideoType(int width, int height, REFERENCE_TIME frameTime) {
  CMediaType type(&MEDIATYPE_Video);
  type.SetSubtype(&MEDIASUBTYPE_RGB32);
  type.SetFormatType(&FORMAT_VideoInfo);
  auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  info->AvgTimePerFrame = frameTime;
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = width;
  info->bmiHeader.biHeight = height;
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = 32;
  info->bmiHeader.biCompression = BI_RGB;
  // Four bytes a pixel need no row padding, so 8 by 8 gives 256 bytes. The height must be
  // positive. This size also becomes the sample size, from which the buffers are later requested.
  info->bmiHeader.biSizeImage = width * height * 4;
  type.SetSampleSize(info->bmiHeader.biSizeImage);
  type.SetTemporalCompression(FALSE);
  return type;
}

CMediaType MakePcmType(int channels, int samplesPerSecond) {
  CMediaType type(&MEDIATYPE_Audio);
  type.SetSubtype(&MEDIASUBTYPE_PCM);
  type.SetFormatType(&FORMAT_WaveFormatEx);
  auto* wave = reinterpret_cast<WAVEFORMATEX*>(type.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  wave->wFormatTag = WAVE_FORMAT_PCM;
  wave->nChannels = static_cast<WORD>(channels);
  wave->nSamplesPerSec = samplesPerSecond;
  wave->wBitsPerSample = 16;
  // Sixteen bits are two bytes a channel: stereo gives blocks of 4 bytes, and at 44100 samples a
  // second 176400 bytes a second.
  wave->nBlockAlign = static_cast<WORD>(channels * 2);
  wave->nAvgBytesPerSec = samplesPerSecond * wave->nBlockAlign;
  type.SetSampleSize(wave->nBlockAlign);
  return type;
}

namespace {
// SetProperties may succeed and still grant something else. A smaller buffer is refused because
// the streams fill the full size they asked for; the granted count is not checked.
HRESULT AskForBuffers(IMemAllocator* allocator, long count, long size) {
  ALLOCATOR_PROPERTIES wanted = {count, size, 1, 0}, granted = {};
  HRESULT hr = allocator->SetProperties(&wanted, &granted);
  if (FAILED(hr)) return hr;
  return granted.cbBuffer < size ? E_FAIL : S_OK;
}
}  // namespace

CFrameStream::CFrameStream(HRESULT* phr, CSource* source, const CMediaType& type, int frames,
                           REFERENCE_TIME frameTime)
    : CSourceStream("frame stream", phr, source, L"Output"),
      CSourceSeeking("frame seeking", static_cast<IPin*>(this), phr, &m_shared),
      m_type(type), m_frameTime(frameTime) {
  CAutoLock lock(&m_shared);
  m_rtDuration = m_rtStop = frames * frameTime;
}

CFrameStream::~CFrameStream() { CAutoLock lock(&m_shared); }

// Both bases answer interface queries, so this picks one: seeking goes to the seeking base and the
// rest to the pin.
STDMETHODIMP CFrameStream::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IMediaSeeking) return CSourceSeeking::NonDelegatingQueryInterface(riid, ppv);
  return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CFrameStream::GetMediaType(CMediaType* type) { return type->Set(m_type); }

HRESULT CFrameStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES*) {
  return AskForBuffers(allocator, 3, static_cast<long>(m_type.GetSampleSize()));
}

HRESULT CFrameStream::FillBuffer(IMediaSample* sample) {
  CAutoLock lock(&m_shared);
  // The test is on where a frame begins, so a stop inside a frame still sends that frame whole:
  // with frames of 400000 and a stop at 500000, frames 0 and 1 go out. S_FALSE tells the base that
  // the stream has ended.
  if (m_position >= m_rtStop) return S_FALSE;
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data)) || !data) return S_FALSE;
  // The number comes from the media position, while the sample times start again from 0 after a
  // move of the start. After a seek to 2 s the first frame is number 50, stamped 0. The low byte
  // fills the buffer and the whole int then overwrites its front, so a sample must hold at least
  // an int.
  int frame = static_cast<int>(m_position / m_frameTime);
  long length = static_cast<long>(m_type.GetSampleSize());
  std::memset(data, frame & 0xFF, length);
  std::memcpy(data, &frame, sizeof frame);
  sample->SetActualDataLength(length);
  REFERENCE_TIME start = m_sampleTime, stop = start + m_frameTime;
  sample->SetTime(&start, &stop);
  m_sampleTime += m_frameTime;
  m_position += m_frameTime;
  sample->SetSyncPoint(TRUE);
  if (m_discontinuity) {
    sample->SetDiscontinuity(TRUE);
    m_discontinuity = false;
  }
  ++filled;
  return S_OK;
}

HRESULT CFrameStream::OnThreadCreate() {
  CAutoLock lock(&m_shared);
  m_sampleTime = 0;
  m_position = m_rtStart;
  return S_OK;
}

HRESULT CFrameStream::OnThreadStartPlay() {
  REFERENCE_TIME start, stop;
  double rate;
  {
    // The values are copied out so that the lock is free again before the segment goes downstream,
    // where the call may take long or ask for the position.
    CAutoLock lock(&m_shared);
    m_discontinuity = true;
    start = m_rtStart;
    stop = m_rtStop;
    rate = m_dRateSeeking;
  }
  return DeliverNewSegment(start, stop, rate);
}

HRESULT CFrameStream::ChangeStart() {
  RestartAfterSeek(true);
  return S_OK;
}

HRESULT CFrameStream::ChangeStop() {
  {
    // The lock must be released before the restart, which waits for a thread that may itself be
    // waiting for m_shared in FillBuffer. Short of the new stop, no restart is needed, as the next
    // fill compares against it.
    CAutoLock lock(&m_shared);
    if (m_position < m_rtStop) return S_OK;
  }
  RestartAfterSeek(false);
  return S_OK;
}

// The counters move to the new start only once the thread has stopped: set before, they would
// let a frame filled in between advance them past the start (the same seek twice showed it).
void CFrameStream::RestartAfterSeek(bool fromStart) {
  bool streaming = ThreadExists();
  if (streaming) {
    // The flush comes first because the streaming thread may be blocked downstream, and Stop waits
    // for it. It must end before Run, or the new samples would meet a pin that is still flushing.
    DeliverBeginFlush();
    Stop();
  }
  // After a change of stop the position stays at or past the stop, so the first fill after the
  // restart ends the stream.
  if (fromStart) {
    CAutoLock lock(&m_shared);
    m_sampleTime = 0;
    m_position = m_rtStart;
  }
  if (streaming) {
    DeliverEndFlush();
    Run();
  }
}

CToneStream::CToneStream(HRESULT* phr, CSource* source, int buffers)
    : CSourceStream("tone stream", phr, source, L"Output"), m_type(MakePcmType(2, 44100)), m_buffers(buffers) {}

HRESULT CToneStream::GetMediaType(CMediaType* type) { return type->Set(m_type); }

HRESULT CToneStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES*) {
  // 4410 stereo blocks of 4 bytes are a tenth of a second at 44100 Hz, matching the 1000000 units
  // each sample is stamped with in FillBuffer.
  return AskForBuffers(allocator, 4, 4410 * 4);
}

HRESULT CToneStream::OnThreadCreate() {
  m_next = 0;
  return S_OK;
}

HRESULT CToneStream::FillBuffer(IMediaSample* sample) {
  if (m_next >= m_buffers) return S_FALSE;
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data)) || !data) return S_FALSE;
  std::memset(data, 0, 4410 * 4);
  sample->SetActualDataLength(4410 * 4);
  REFERENCE_TIME start = m_next * 1000000LL, stop = start + 1000000LL;
  sample->SetTime(&start, &stop);
  sample->SetSyncPoint(TRUE);
  ++m_next;
  ++filled;
  return S_OK;
}

HRESULT CRecordingTransform::CheckInputType(const CMediaType* in) {
  if (*in->Type() != MEDIATYPE_Video || *in->Subtype() != MEDIASUBTYPE_RGB32 ||
      *in->FormatType() != FORMAT_VideoInfo || in->FormatLength() < sizeof(VIDEOINFOHEADER))
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CRecordingTransform::CheckTransform(const CMediaType* in, const CMediaType* out) {
  return *in->Type() == *out->Type() && *in->Subtype() == *out->Subtype() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CRecordingTransform::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES*) {
  // The input must be connected first, since both the buffer size and the offered output type come
  // from its current type.
  return AskForBuffers(allocator, 2, static_cast<long>(m_pInput->CurrentMediaType().GetSampleSize()));
}

HRESULT CRecordingTransform::GetMediaType(int position, CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  return type->Set(m_pInput->CurrentMediaType());
}

HRESULT CRecordingTransform::Transform(IMediaSample* in, IMediaSample* out) {
  BYTE *from = nullptr, *to = nullptr;
  if (FAILED(in->GetPointer(&from)) || FAILED(out->GetPointer(&to))) return E_FAIL;
  long length = in->GetActualDataLength();
  if (length > out->GetSize()) return E_FAIL;
  std::memcpy(to, from, length);
  out->SetActualDataLength(length);
  int frame = 0;
  std::memcpy(&frame, from, sizeof frame);
  {
    CAutoLock lock(&m_record);
    // Frames that arrive before any NewSegment still need a place, so a segment starting at 0 is
    // made for them.
    if (m_segments.empty()) m_segments.push_back({0});
    Segment& segment = m_segments.back();
    // Only a segment's first frame sets the discontinuity flag and time, which are read from the
    // output sample; without a time, firstTime keeps its initial value.
    if (segment.frames.empty()) {
      segment.firstIsDiscontinuity = out->IsDiscontinuity() == S_OK;
      REFERENCE_TIME start = -1, stop = -1;
      if (SUCCEEDED(out->GetTime(&start, &stop))) segment.firstTime = start;
    }
    segment.frames.push_back(frame);
  }
  ++received;
  return S_OK;
}

HRESULT CRecordingTransform::EndOfStream() {
  ++endsOfStream;
  return CTransformFilter::EndOfStream();
}

HRESULT CRecordingTransform::BeginFlush() {
  ++flushes;
  return CTransformFilter::BeginFlush();
}

HRESULT CRecordingTransform::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  {
    CAutoLock lock(&m_record);
    // A segment is recorded even if no frame follows, so its frame list can be empty.
    m_segments.push_back({start});
  }
  return CTransformFilter::NewSegment(start, stop, rate);
}

std::vector<CRecordingTransform::Segment> CRecordingTransform::Segments() {
  // Returns a copy made under the lock, so a test can read it while the streaming thread goes on
  // appending.
  CAutoLock lock(&m_record);
  return m_segments;
}
