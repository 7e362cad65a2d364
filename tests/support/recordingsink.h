// CRecordingSink: a renderer of our own for the filter tests that keeps everything that reaches
// its one input pin, in order: every sample's bytes, times and flags, the new segments, the
// flushes and the end of the stream. It can hold samples back (HoldAfter) to fill the queues
// upstream, or keep the samples themselves (KeepSamples), and takes any media type unless told
// which major type it wants.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "comsupport/comptr.h"
#include "dshowbase/amevent.h"
#include "dshowbase/basefilter.h"
#include "dshowbase/inputpin.h"

struct RecordedSample {
  std::string bytes;
  bool bHasTime = false;
  REFERENCE_TIME start = 0, stop = 0;
  bool bSyncPoint = false, bDiscontinuity = false, bPreroll = false;
  size_t segment = 0;  // index into Segments(); samples before the first new segment count 0
};

struct RecordedSegment {
  REFERENCE_TIME start, stop;
  double rate;
};

class CRecordingSink : public CBaseFilter, public IAMFilterMiscFlags {
 public:
  explicit CRecordingSink(const GUID& majorType = GUID_NULL)
      : CBaseFilter(TEXT("recording sink"), nullptr, &m_lock, CLSID_NULL), m_pin(this, &m_lock), m_major(majorType) {}

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IAMFilterMiscFlags) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
  }
  // A renderer: the graph waits for its EC_COMPLETE.
  STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }
  IPin* Input() { return &m_pin; }

  // As a renderer's, the end of a stream that came before the graph ran is told once it runs:
  // the graph manager counts the renderers' EC_COMPLETE from Run on.
  STDMETHODIMP Run(REFERENCE_TIME start) override {
    const HRESULT hr = CBaseFilter::Run(start);
    CAutoLock lock(&m_completeLock);
    if (SUCCEEDED(hr) && m_bCompletePending) SendComplete();
    return hr;
  }
  STDMETHODIMP Stop() override {
    {
      CAutoLock lock(&m_completeLock);
      m_bCompletePending = false;
    }
    return CBaseFilter::Stop();
  }

  // From the n-th sample on, Receive waits until LetGo or a flush.
  void HoldAfter(size_t n) {
    CAutoLock lock(&m_recordLock);
    m_holdAfter = n;
    m_released.Reset();
  }
  void LetGo() { m_released.Set(); }

  // From now on the samples themselves are kept, their buffers not given back, across flushes
  // too (as a peer that queues its samples does), until GiveBackSamples.
  void KeepSamples() {
    CAutoLock lock(&m_recordLock);
    m_bKeepSamples = true;
  }
  void GiveBackSamples() {
    std::vector<CComPtr<IMediaSample>> kept;
    {
      CAutoLock lock(&m_recordLock);
      m_bKeepSamples = false;
      kept.swap(m_kept);
    }
  }

  // The alignment its pin asks of an allocator, before it is connected (none by default).
  void AskForAlignment(LONG alignment) { m_alignment = alignment; }

  // Each sample goes to the handler (on the streaming thread) instead of being kept.
  void HandSamplesTo(std::function<void(const RecordedSample&)> handler) { m_handler = std::move(handler); }

  bool WaitForEndOfStream(DWORD timeoutMs = 20000) { return m_ended.Wait(timeoutMs) != FALSE; }
  // Waits until at least `count` samples have arrived.
  bool WaitForSamples(size_t count, DWORD timeoutMs = 20000) {
    for (const DWORD started = ::GetTickCount(); ::GetTickCount() - started < timeoutMs; ::Sleep(5)) {
      if (Samples().size() >= count) return true;
    }
    return false;
  }

  std::vector<RecordedSample> Samples() {
    CAutoLock lock(&m_recordLock);
    return m_samples;
  }
  std::vector<RecordedSegment> Segments() {
    CAutoLock lock(&m_recordLock);
    return m_segments;
  }
  // What came, in order: "S" a sample, "N" a new segment, "B" and "E" a begin and an end flush,
  // "Z" the end of the stream.
  std::string Events() {
    CAutoLock lock(&m_recordLock);
    return m_events;
  }
  int BeginFlushes() { return Count('B'); }
  int EndFlushes() { return Count('E'); }

 private:
  int Count(char event) {
    CAutoLock lock(&m_recordLock);
    int n = 0;
    for (char e : m_events) n += e == event;
    return n;
  }

  class CRecordingPin : public CBaseInputPin {
   public:
    CRecordingPin(CRecordingSink* sink, CCritSec* lock)
        : CBaseInputPin(TEXT("recording pin"), sink, lock, &m_hr, L"In"), m_sink(sink) {}
    HRESULT CheckMediaType(const CMediaType* pmt) override {
      return m_sink->m_major == GUID_NULL || pmt->majortype == m_sink->m_major ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override {
      if (m_sink->m_alignment == 0) return CBaseInputPin::GetAllocatorRequirements(props);
      *props = {};
      props->cbAlign = m_sink->m_alignment;
      return S_OK;
    }
    STDMETHODIMP Receive(IMediaSample* sample) override {
      HRESULT hr = CBaseInputPin::Receive(sample);
      BYTE* data = nullptr;
      if (hr != S_OK || FAILED(sample->GetPointer(&data))) return hr;
      RecordedSample r;
      r.bytes.assign(reinterpret_cast<const char*>(data), sample->GetActualDataLength());
      r.bHasTime = SUCCEEDED(sample->GetTime(&r.start, &r.stop));
      r.bSyncPoint = sample->IsSyncPoint() == S_OK;
      r.bDiscontinuity = sample->IsDiscontinuity() == S_OK;
      r.bPreroll = sample->IsPreroll() == S_OK;
      bool bHold;
      {
        CAutoLock lock(&m_sink->m_recordLock);
        r.segment = m_sink->m_segments.empty() ? 0 : m_sink->m_segments.size() - 1;
        m_sink->m_events += 'S';
        if (m_sink->m_bKeepSamples) m_sink->m_kept.emplace_back(sample);
        if (m_sink->m_handler) m_sink->m_handler(r);
        else m_sink->m_samples.push_back(std::move(r));
        bHold = m_sink->m_samples.size() >= m_sink->m_holdAfter;
      }
      if (bHold) m_sink->m_released.Wait();
      return S_OK;
    }
    STDMETHODIMP EndOfStream() override {
      m_sink->Note('Z');
      m_sink->m_ended.Set();
      // As a renderer: the graph completes when each of its renderers has said so.
      CAutoLock lock(&m_sink->m_completeLock);
      if (m_sink->m_State == State_Running)
        m_sink->SendComplete();
      else
        m_sink->m_bCompletePending = true;
      return S_OK;
    }
    STDMETHODIMP BeginFlush() override {
      m_sink->Note('B');
      CBaseInputPin::BeginFlush();
      // A held sample goes back at once, as a renderer's does.
      m_sink->m_released.Set();
      return S_OK;
    }
    STDMETHODIMP EndFlush() override {
      m_sink->Note('E');
      {
        CAutoLock lock(&m_sink->m_recordLock);
        if (m_sink->m_holdAfter != kNever) m_sink->m_released.Reset();
      }
      return CBaseInputPin::EndFlush();
    }
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override {
      CAutoLock lock(&m_sink->m_recordLock);
      m_sink->m_segments.push_back({start, stop, rate});
      m_sink->m_events += 'N';
      return S_OK;
    }

   private:
    HRESULT m_hr = S_OK;
    CRecordingSink* m_sink;
  };

  void SendComplete() {
    m_bCompletePending = false;
    NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
  }

  void Note(char event) {
    CAutoLock lock(&m_recordLock);
    m_events += event;
  }

  static constexpr size_t kNever = static_cast<size_t>(-1);

  CCritSec m_lock;
  CRecordingPin m_pin;
  GUID m_major;
  LONG m_alignment = 0;
  CCritSec m_recordLock;
  std::vector<RecordedSample> m_samples;
  std::vector<RecordedSegment> m_segments;
  std::string m_events;
  std::function<void(const RecordedSample&)> m_handler;
  size_t m_holdAfter = kNever;
  bool m_bKeepSamples = false;
  std::vector<CComPtr<IMediaSample>> m_kept;
  CAMEvent m_released{TRUE};
  CAMEvent m_ended{TRUE};
  CCritSec m_completeLock;
  bool m_bCompletePending = false;  // an end of stream before Run
};
