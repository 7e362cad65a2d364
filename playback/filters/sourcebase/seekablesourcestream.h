// CSeekableSourceStream: the output stream "Output" of a source whose file cuts into numbered,
// equally long frames. It streams on its own thread, seeks in media time and plays at a rate;
// the concrete stream writes frame n into a sample through FillFrame and sets, in its
// constructor, the frame time and the file's length (SetFrameTimeAndDuration).
//
// Frames are numbered from the media position and do not depend on the rate; the time stamps
// count from the start of the segment being played and are divided by the rate. Every start or
// seek delivers a new segment, and the first sample after it carries the discontinuity mark.
//
// A frame is filled outside the shared lock: a long catch-up (decoding from a key frame far back)
// holds up no position query and no seek, and a seek or a stop cuts it short.
#pragma once

#include <atomic>

#include "dshowbase/source.h"
#include "dshowbase/sourceseeking.h"

class CSeekableSourceStream : public CSourceStream, public CSourceSeeking {
public:
  CSeekableSourceStream(LPCTSTR pName, CSource* pFilter, HRESULT* phr);
  ~CSeekableSourceStream() override;

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT FillBuffer(IMediaSample* pSample) override;
  // Notes the counters after each frame downstream took, for a restart that must lose none.
  HRESULT Deliver(IMediaSample* pSample) override;
  HRESULT OnThreadCreate() override;
  HRESULT OnThreadStartPlay() override;
  // A frame being filled gives up first, so that the thread soon stands still.
  HRESULT Inactive() override;

  // Start and stop land inside the file; the times handed back (AM_SEEKING_ReturnTime) are
  // those that were kept.
  STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) override;
  // A rate that is not above 0 (NaN too) is refused with E_INVALIDARG and nothing changes.
  STDMETHODIMP SetRate(double dRate) override;

protected:
  // Writes frame nFrame at the start of pBuffer, whose capacity cbLength holds on entry, and sets
  // cbLength to the bytes written: S_OK with a frame, S_FALSE at the end, or an error; anything
  // but S_OK ends the stream. Called on the streaming thread without the shared lock; a long
  // catch-up looks at StopRequested between its steps and gives up when it is set (what it then
  // answers is not delivered).
  virtual HRESULT FillFrame(IMediaSample* pSample, int nFrame, BYTE* pBuffer, long& cbLength) = 0;
  // Set while a seek or a stop waits for the streaming thread.
  bool StopRequested() const { return m_bStopRequested.load(); }

  // For the concrete stream's constructor; rtFrameTime must be above 0.
  void SetFrameTimeAndDuration(REFERENCE_TIME rtFrameTime, REFERENCE_TIME rtDuration);
  // For DecideBufferSize: one buffer of cbBuffer bytes, E_FAIL when the allocator grants less.
  static HRESULT SetOneBuffer(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties, long cbBuffer);
  // Flushes, stops and restarts the streaming thread, when there is one, so that a new segment
  // follows; while the thread stands still, the counters move to the start (bFromStart) or back
  // to the frame after the last one downstream took, since frames filled after it were flushed.
  void RestartAfterSeek(bool bFromStart);

  // Moves the next sample's time stamp and media position on by `rtBy` (whole frames), under
  // m_csShared: a stream that is asked to catch up skips frames.
  void SkipAhead(REFERENCE_TIME rtBy) {
    m_rtSampleTime += rtBy;
    m_rtPosition += rtBy;
  }

  HRESULT ChangeStart() override;
  HRESULT ChangeStop() override;
  HRESULT ChangeRate() override { return S_OK; }

  // Guards start, stop, rate and duration (it is the seeking base's lock) and the fields below.
  CCritSec m_csShared;

private:
  // Start and stop inside the file: a seek before its start or past its end lands on the edge.
  void ClampPositions();
  // Asks a frame being filled to give up while the streaming thread is stopped.
  HRESULT StopThread();
  // Moves the counters, the delivered ones too, under m_csShared.
  void MoveCounters(REFERENCE_TIME rtSampleTime, REFERENCE_TIME rtPosition);

  REFERENCE_TIME m_rtFrameTime = 0;
  REFERENCE_TIME m_rtSampleTime = 0;           // of the next sample, from the start of the segment
  REFERENCE_TIME m_rtPosition = 0;             // media time of the next frame
  REFERENCE_TIME m_rtDeliveredSampleTime = 0;  // the two above, after the last frame delivered
  REFERENCE_TIME m_rtDeliveredPosition = 0;
  bool m_bDiscontinuity = false;
  std::atomic<bool> m_bStopRequested{false};
};
