// The splitter base: a filter that reads a file through IAsyncReader on one demultiplexing thread
// and hands each packet to the output pin of its track, where a queue and a delivery thread of the
// pin's own keep a slow branch from holding up the others. Seeking, open progress, content strings,
// key-frame times and chapters are answered here or by the derived splitter.
//
// Lock map, outermost first; a lock is never taken around one above it.
// - Filter lock (the filter itself, which every pin shares): state changes, seeks, rate changes,
//   loads, the pins and the file. It is held while the demultiplexing thread or a delivery thread
//   is told to end and waited for, so neither thread takes it.
// - A pin's delivery lock (m_csDeliverLock): a packet or the end of the stream on its way to the
//   peer, and the pin's delivery-thread state that a flush resets; an end flush takes it. The
//   begin flush has made the peer hand samples back at once and sends a wait for a buffer away,
//   so it is soon free. A derived pin's own lock (the RealMedia pin's assembly) is taken inside
//   it, never around it.
// - The queue lock (m_csQueues, the filter's, for every pin): the pins' queues, their counts,
//   delivery results, flush counts and the condition variables the threads wait on for each other.
//   Held over no call out of the splitter.
// - A pin's pool lock (in CPayloadPool): the payload arrays kept for the demultiplexer. Held over
//   nothing else.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "classlib/strings.h"
#include "comsupport/comptr.h"
#include "dshowbase/amevent.h"
#include "dshowbase/amthread.h"
#include "dshowbase/basefilter.h"
#include "dshowbase/condvar.h"
#include "dshowbase/outputpin.h"
#include "playback/filters/splitterbase/packet.h"
#include "playback/filters/splitterbase/payloadpool.h"
#include "playback/filters/splitterbase/splitterinterfaces.h"
#include "playback/filters/support/sourceinterfaces.h"

class CBaseSplitterFilter;

class CSplitterInputPin : public CBasePin {
 public:
  CSplitterInputPin(CBaseSplitterFilter* pFilter, CCritSec* pLock, HRESULT* phr);
  ~CSplitterInputPin() override;

  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  HRESULT CheckConnect(IPin* pPin) override;
  HRESULT CompleteConnect(IPin* pPin) override;
  HRESULT BreakConnect() override;
  // The source upstream never flushes this pin.
  STDMETHODIMP BeginFlush() override { return S_OK; }
  STDMETHODIMP EndFlush() override { return S_OK; }

  HRESULT GetAsyncReader(IAsyncReader** ppReader);

 private:
  CComPtr<IAsyncReader> m_pAsyncReader;
};

class CBaseSplitterOutputPin : public CBaseOutputPin, public IMediaSeeking, protected CAMThread {
 public:
  CBaseSplitterOutputPin(const std::vector<CMediaType>& mts, LPCWSTR pName, CBaseFilter* pFilter,
                         CCritSec* pLock, HRESULT* phr);
  ~CBaseSplitterOutputPin() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  HRESULT Active() override;
  HRESULT Inactive() override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties) override;
  // The pin's own allocator first, the peer's when the peer refuses it.
  HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) override;
  // Final: a derived pin resets its own state in ResetAfterFlush, which keeps its lock inside the
  // delivery lock on every path.
  HRESULT DeliverBeginFlush() final;
  HRESULT DeliverEndFlush() final;
  HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

  // IMediaSeeking: the filter's answers, through the pin's own COM identity.
  STDMETHODIMP GetCapabilities(DWORD* pCapabilities) override;
  STDMETHODIMP CheckCapabilities(DWORD* pCapabilities) override;
  STDMETHODIMP IsFormatSupported(const GUID* pFormat) override;
  STDMETHODIMP QueryPreferredFormat(GUID* pFormat) override;
  STDMETHODIMP GetTimeFormat(GUID* pFormat) override;
  STDMETHODIMP IsUsingTimeFormat(const GUID* pFormat) override;
  STDMETHODIMP SetTimeFormat(const GUID* pFormat) override;
  STDMETHODIMP GetDuration(LONGLONG* pDuration) override;
  STDMETHODIMP GetStopPosition(LONGLONG* pStop) override;
  STDMETHODIMP GetCurrentPosition(LONGLONG* pCurrent) override;
  STDMETHODIMP ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                 const GUID* pSourceFormat) override;
  STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) override;
  STDMETHODIMP GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;
  STDMETHODIMP GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;
  STDMETHODIMP SetRate(double dRate) override;
  STDMETHODIMP GetRate(double* pdRate) override;
  STDMETHODIMP GetPreroll(LONGLONG* pllPreroll) override;

  // The packet is handed over; a null packet marks the end of the stream. Demultiplexing thread.
  HRESULT QueuePacket(std::unique_ptr<Packet> p);
  HRESULT QueueEndOfStream() { return QueuePacket(nullptr); }
  // Samples the peer took since the pin was made (for the test drivers: no renderer counts them).
  LONG DeliveredSamples() const { return m_nDelivered; }
  // A payload array of `size` bytes for a packet of this pin, to be filled whole.
  std::vector<BYTE> TakePayload(size_t size) { return m_payloads.Take(size); }
  // How far into the segment the peer has been given samples, in media time; -1 before the first.
  REFERENCE_TIME DeliveredMediaTime() const { return m_rtDeliveredMedia; }
  bool QueueIsEmpty();

  // A pin's queue holds about this many packets (or bytes) before the demultiplexer waits for it,
  // unless another pin has nothing queued: then it may hold up to the hard caps. A demultiplexer
  // that waited goes on once the queue is down to half of what held it up, so that it wakes once
  // a batch, not once a packet.
  static constexpr size_t kMaxQueuedPackets = 500;
  static constexpr size_t kMaxQueuedBytes = CPayloadPool::kMostKeptBytes;
  static constexpr size_t kHardCapPackets = 10000;
  static constexpr size_t kHardCapBytes = 64 * 1024 * 1024;

 protected:
  virtual HRESULT SendPacket(std::unique_ptr<Packet> p);
  // Run under the delivery lock at every end flush, after the queue was emptied: a derived pin
  // drops what it keeps of the packets before the flush.
  virtual void ResetAfterFlush() {}

  const std::vector<CMediaType>& OfferedTypes() const { return m_mts; }
  // The start (file time) and the rate of the pin's current segment.
  REFERENCE_TIME SegmentStart() const { return m_rtStart; }
  double SegmentRate() const { return m_dRate; }

 private:
  // The splitter decides, under the queue lock, when its demultiplexer waits for a queue.
  friend class CBaseSplitterFilter;
  using Batch = std::deque<std::unique_ptr<Packet>>;

  // Ends the delivery thread: when the pin goes inactive, and at the filter's last release before
  // any class of the pin or the filter is torn down.
  void StopDeliveryThread();
  DWORD ThreadProc() override;
  void QueueTextRendererPrimer();
  CBaseSplitterFilter* Splitter() const;
  CCritSec& QueueLock() const;
  // Under the queue lock: whether the demultiplexer must wait before it queues another packet;
  // `bWaited` once it has waited (it then waits for half the limits).
  bool MustWait(bool bAnotherPinStarves, bool bWaited) const;
  // Delivery thread: waits for queued packets and takes them all, with the count of flushes begun
  // when they were taken; false when the thread is to end.
  bool TakeQueue(Batch& batch, unsigned& flushCount);
  // Delivery thread: the next packet of the batch leaves the queue's count; false when it goes
  // unsent (a flush began since the batch was taken, a delivery failed, the thread is to end).
  bool StartDelivery(const Packet* p, unsigned flushCount);
  // Delivery thread: a failed delivery ends the pin's delivery, unless a flush began meanwhile.
  void KeepDeliveryResult(HRESULT hr, unsigned flushCount);
  void DeliverBatch(Batch& batch, unsigned flushCount);
  // Delivery thread: whether the packet being sent is to be given up (a flush, a failed delivery,
  // the thread's end).
  bool IsSendingCancelled() const;
  HRESULT GrowBuffers(long length);
  // A sample of the allocator holding the packet's payload: the payload itself when the allocator
  // carries payloads, else a copy (the buffers grown when they are too small). The payload's
  // array goes to the pool either way.
  HRESULT TakePayloadIntoSample(Packet& p, CComPtr<IMediaSample>& pSample);
  // A buffer of the allocator, waited for only until a flush begins or the thread is told to end
  // (S_FALSE then): a peer may keep its samples across a flush, whose end waits for this thread.
  HRESULT GetBufferUnlessFlushed(IMediaSample** ppSample);
  // Sends away a delivery thread that waits in the allocator for a buffer the peer holds.
  void InterruptBufferWait();
  // Delivery thread: whether the packet starts at or past the segment's stop, which may have moved
  // earlier since the packet was queued.
  bool IsPastTheStop(const Packet& p) const;
  HRESULT DeliverPacket(std::unique_ptr<Packet> p);

  std::vector<CMediaType> m_mts;
  // Held while a packet or the end of the stream is handed to the peer, which an end flush waits
  // for: Wine's renderers deadlock when an EndFlush meets an EndOfStream still in progress.
  CCritSec m_csDeliverLock;
  // Under the splitter's queue lock: the packets queued and not yet taken, and the count (packets
  // and payload bytes) of those not yet being delivered, taken or not; the delivery result.
  Batch m_queue;
  size_t m_queuedPackets = 0;
  size_t m_queuedBytes = 0;
  std::atomic<HRESULT> m_hrDeliver{S_OK};  // read unlocked by the delivery thread between steps
  bool m_bDeliveryWaits = false;   // the delivery thread sleeps on m_cvWork for packets
  std::atomic<bool> m_bStopping{false};  // the delivery thread is to end
  // Packets queued to a sleeping delivery thread, a flush begun, the thread to end.
  CConditionVariable m_cvWork;
  std::atomic<unsigned> m_flushCount{0};  // begin flushes so far (changed under the queue lock)
  // The delivery thread waits in the allocator: a flush or the thread's end decommits it.
  std::atomic<bool> m_bAwaitingBuffer{false};
  std::atomic<bool> m_fFlushing{false};
  bool m_bPeerFlushing = false;      // a begin flush reached the peer, and its end flush is owed
  std::atomic<bool> m_bThreadRunning{false};
  std::atomic<bool> m_bLeaving{false};     // from Inactive: the allocator stays decommitted
  bool m_bCarriesPayloads = false;         // the allocator is a CPayloadAllocator
  unsigned m_sendingFlushCount = 0;        // delivery thread: the flush count of the packet it sends
  std::atomic<bool> m_bEndedAtStop{false}; // this segment's stream ended at its stop
  bool m_bDiscontinuityOwed = false;       // delivery thread: a dropped packet's discontinuity
  REFERENCE_TIME m_rtStart = 0;
  double m_dRate = 1.0;
  std::atomic<REFERENCE_TIME> m_rtDeliveredMedia{-1};
  std::atomic<LONG> m_nDelivered{0};
  CPayloadPool m_payloads;  // the arrays of delivered packets, for the next ones
};

class CBaseSplitterFilter : public CBaseFilter,
                            public CCritSec,
                            protected CAMThread,
                            public CFileSourceFilterImpl,
                            public IMediaSeeking,
                            public COpenProgressImpl,
                            public CMediaContentImpl,
                            public IChapterInfo,
                            public IKeyFrameInfo {
 public:
  CBaseSplitterFilter(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr, const CLSID& clsid);
  ~CBaseSplitterFilter() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME tStart) override;

  virtual HRESULT CreateStreamPins(IAsyncReader* pAsyncReader) = 0;

  // IFileSourceFilter
  STDMETHODIMP Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;

  // IMediaSeeking
  STDMETHODIMP GetCapabilities(DWORD* pCapabilities) override;
  STDMETHODIMP CheckCapabilities(DWORD* pCapabilities) override;
  STDMETHODIMP IsFormatSupported(const GUID* pFormat) override;
  STDMETHODIMP QueryPreferredFormat(GUID* pFormat) override;
  STDMETHODIMP GetTimeFormat(GUID* pFormat) override;
  STDMETHODIMP IsUsingTimeFormat(const GUID* pFormat) override;
  STDMETHODIMP SetTimeFormat(const GUID* pFormat) override;
  STDMETHODIMP GetDuration(LONGLONG* pDuration) override = 0;
  STDMETHODIMP GetStopPosition(LONGLONG* pStop) override;
  STDMETHODIMP GetCurrentPosition(LONGLONG*) override { return E_NOTIMPL; }
  STDMETHODIMP ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) override { return E_NOTIMPL; }
  STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) override;
  STDMETHODIMP GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;
  STDMETHODIMP GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;
  STDMETHODIMP SetRate(double dRate) override;
  STDMETHODIMP GetRate(double* pdRate) override;
  STDMETHODIMP GetPreroll(LONGLONG* pllPreroll) override;

  // IChapterInfo: no chapters.
  STDMETHODIMP_(UINT) GetChapterCount(UINT) override { return 0; }
  STDMETHODIMP_(UINT) GetChapterId(UINT, UINT) override { return 0xFFFFFFFF; }
  STDMETHODIMP_(UINT) GetChapterCurrentId() override { return 0xFFFFFFFF; }
  STDMETHODIMP GetChapterInfo(UINT, void* pElement) override { return pElement ? S_OK : E_POINTER; }
  STDMETHODIMP_(BSTR) GetChapterStringInfo(UINT, const char*, const char*) override { return nullptr; }

  // IKeyFrameInfo: the derived splitters answer.
  STDMETHODIMP CountKeyFrames(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP FillKeyFrameTimes(const GUID*, REFERENCE_TIME*, UINT*) override { return E_NOTIMPL; }

 protected:
  enum { CMD_EXIT, CMD_SEEK };
  // EmitPacket's answer once every pin has passed the segment's stop: the demultiplexer stops.
  static constexpr HRESULT kSegmentEnded = HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);

  virtual bool PrepareDemux() = 0;
  virtual void SeekDemux(REFERENCE_TIME rt) = 0;
  virtual HRESULT RunDemux() = 0;
  HRESULT EmitPacket(std::unique_ptr<Packet> p);
  // A payload array of `size` bytes for a packet of the track, to be filled whole.
  std::vector<BYTE> NewPayload(DWORD track, size_t size) const;

  // Keeps the file that the derived splitter parsed, in place of the one kept before, and hands
  // it back. The demultiplexing thread, which reads the file, ends before that one goes; the base
  // keeps the file until the thread has ended for good, so that no splitter frees it under it.
  template <class File>
  File* KeepFile(std::unique_ptr<File> file) {
    File* kept = file.get();
    ReplaceFile(ParsedFile(file.release(), [](void* p) { delete static_cast<File*>(p); }));
    return kept;
  }

  void AddOutputPin(DWORD track, std::unique_ptr<CBaseSplitterOutputPin> pin);
  bool HasOutputPins() const { return !m_pOutputs.empty(); }

 public:
  CBaseSplitterOutputPin* GetOutputPinOfTrack(DWORD track) const {
    auto found = m_pPinMap.find(track);
    return found == m_pPinMap.end() ? nullptr : found->second;
  }

 protected:
  void RemoveOutputPins();
  // The media time shown now: the segment's start plus the furthest that a pin has handed
  // downstream (not what the demultiplexer has read ahead); the asked-for start while stopped.
  REFERENCE_TIME CurrentPosition() const;
  // The source forms have no input pin.
  void DeleteInputPin();
  // The duration became known while the file was read (index built, packets scanned): the stop
  // follows it unless a caller has set one. Demultiplexing thread, before the first segment.
  void RaiseStopWithDuration(REFERENCE_TIME duration);

  // The running segment (start, stop; the stop may move while it runs), and the one asked for.
  REFERENCE_TIME m_rtStart = 0;
  std::atomic<REFERENCE_TIME> m_rtStop{0};
  REFERENCE_TIME m_rtNewStart = 0;
  std::atomic<REFERENCE_TIME> m_rtNewStop{0};
  double m_dRate = 1.0;
  // Only a stop that a caller set cuts the streams: the file's own duration may be short of its data.
  std::atomic<bool> m_bStopSet{false};

 private:
  friend class CBaseSplitterOutputPin;

  using ParsedFile = std::unique_ptr<void, void (*)(void*)>;

  // The last reference went: every thread ends while the derived splitter and its pins are whole.
  void OnFinalRelease() override;
  // Under the filter lock.
  void StopDemuxThread();
  void ReplaceFile(ParsedFile file);
  DWORD ThreadProc() override;
  // Runs a step of the demultiplexer: a class-library exception ends it as a failed read would,
  // and memory that the file's sizes asked for and could not be had ends it with an error event.
  template <class Result, class Function>
  Result RunStep(Function f, Result failed);
  void RunSegments();
  void EndPinAtStop(std::vector<CBaseSplitterOutputPin*>::iterator active);
  // Demultiplexing thread, under the queue lock: whether an active pin other than `pin` has
  // nothing queued.
  bool AnotherPinStarves(const CBaseSplitterOutputPin* pin) const;
  // Under the queue lock, when a pin's queue gave up a packet: wakes a demultiplexer that waits
  // for room once what it waits for has come.
  void NoteQueueDrained(const CBaseSplitterOutputPin* pin);
  // Under the queue lock: wakes a demultiplexer that waits for room to look again.
  void WakeProducer();
  void Restart(REFERENCE_TIME rtStart);
  void DeliverBeginFlushToAll();
  void DeliverEndFlushToAll();

  // Before the pins, which reach it until their threads end. The queue lock: every pin's queue, its counts, delivery result and the waits on them, and the
  // demultiplexer's wait for room below. One for all pins, so that the demultiplexer sees every
  // queue at once when it decides to wait; it is held over no call out of the splitter.
  CCritSec m_csQueues;
  CConditionVariable m_cvRoom;  // a queue drained, another ran dry, a flush or a failure came
  const CBaseSplitterOutputPin* m_pRoomWanted = nullptr;  // the pin the demultiplexer waits on
  bool m_bRoomWantedWhileStarving = false;  // another pin starved when it began to wait
  ParsedFile m_pFile{nullptr, [](void*) {}};
  std::unique_ptr<CSplitterInputPin> m_pInput;
  std::vector<std::unique_ptr<CBaseSplitterOutputPin>> m_pOutputs;
  std::map<DWORD, CBaseSplitterOutputPin*> m_pPinMap;
  std::vector<DWORD> m_bDiscontinuitySent;
  std::vector<CBaseSplitterOutputPin*> m_pActivePins;
  CAMEvent m_eEndFlush;
  std::atomic<bool> m_bCutAtStop{false};  // a pin of this segment ended at its stop
  std::atomic<bool> m_fFlushing{false};
  std::atomic<bool> m_bDemuxRunning{false};
};
