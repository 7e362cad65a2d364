// The sub-picture queues: the one without a thread renders on demand inside the look-up; the
// render-ahead one fills a list of ready pictures on a low-priority worker thread.
#pragma once

#include <deque>

#include "dshowbase/amevent.h"
#include "dshowbase/amthread.h"
#include "playback/presenters/subpicture.h"

class CSubPictureQueueBase : public CUnknown, public ISubPictureQueue {
public:
  // E_FAIL in *phr without an allocator.
  CSubPictureQueueBase(ISubPictureAllocator* pAllocator, HRESULT* phr);
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  STDMETHODIMP SetSubPictureSource(ISubPictureSource* pSource) override;
  STDMETHODIMP GetSubPictureSource(ISubPictureSource** ppSource) override;
  STDMETHODIMP SetFPS(double fps) override;
  STDMETHODIMP SetTime(REFERENCE_TIME rtNow) override;

protected:
  // Renders the segment [start, stop) of the source into the sub-picture; S_FALSE: nothing drawn.
  HRESULT RenderTo(ISubPictureSurface* pSubPic, ISubPictureSource* pSource, REFERENCE_TIME rtStart,
                   REFERENCE_TIME rtStop, double fps);
  CComPtr<ISubPictureSource> Source();

  CCritSec m_csQueueLock;
  CComPtr<ISubPictureSource> m_pSource;
  double m_fps = 25.0;
  REFERENCE_TIME m_rtNow = 0;
  CComPtr<ISubPictureAllocator> m_pAllocator;
};

class CDirectSubPictureQueue : public CSubPictureQueueBase {
public:
  CDirectSubPictureQueue(ISubPictureAllocator* pAllocator, HRESULT* phr);

  STDMETHODIMP Invalidate(REFERENCE_TIME rtInvalidate) override;
  STDMETHODIMP_(bool) LookupSubPicture(REFERENCE_TIME rtNow, ISubPictureSurface** ppSubPic) override;
  STDMETHODIMP GetStatsOf(int index, REFERENCE_TIME& start, REFERENCE_TIME& stop) override;
  STDMETHODIMP GetStats(int& count, REFERENCE_TIME& now, REFERENCE_TIME& start, REFERENCE_TIME& stop) override;

private:
  bool RenderCached(ISubPictureSource* pSource, REFERENCE_TIME rtNow);

  CCritSec m_csLock;
  CComPtr<ISubPictureSurface> m_pSubPic;
};

class CRenderAheadSubPictureQueue : public CSubPictureQueueBase, private CAMThread {
public:
  // E_INVALIDARG in *phr, and no thread, for a buffer count below 1.
  CRenderAheadSubPictureQueue(ISubPictureAllocator* pAllocator, int nMaxSubPic, HRESULT* phr);
  ~CRenderAheadSubPictureQueue() override;

  STDMETHODIMP SetFPS(double fps) override;
  STDMETHODIMP SetTime(REFERENCE_TIME rtNow) override;
  STDMETHODIMP Invalidate(REFERENCE_TIME rtInvalidate) override;
  STDMETHODIMP_(bool) LookupSubPicture(REFERENCE_TIME rtNow, ISubPictureSurface** ppSubPic) override;
  STDMETHODIMP GetStatsOf(int index, REFERENCE_TIME& start, REFERENCE_TIME& stop) override;
  STDMETHODIMP GetStats(int& count, REFERENCE_TIME& now, REFERENCE_TIME& start, REFERENCE_TIME& stop) override;

  // Segments that start this far after now are left for a later pass.
  static const REFERENCE_TIME kRenderAheadLimit = 600000000;  // 60 s

private:
  DWORD ThreadProc() override;
  // Drops what now has passed; answers how far the list reaches.
  REFERENCE_TIME Trim(REFERENCE_TIME rtNow);
  void RenderAhead(REFERENCE_TIME rtNow, REFERENCE_TIME rtReach);
  void ApplyInvalidation();
  int ListLength();

  int m_nMaxSubPic;
  std::deque<CComPtr<ISubPictureSurface>> m_queue;  // in time order, under m_csQueueLock
  REFERENCE_TIME m_rtInvalidate = 0;
  volatile bool m_fInvalidate = false;
  REFERENCE_TIME m_rtQueueStart = 0;  // the time of the last trimming
  CAMEvent m_eventQuit, m_eventWake;
};
