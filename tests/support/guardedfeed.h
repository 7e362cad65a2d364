// Hostile samples into a filter and its output into guarded memory: an allocator whose samples end
// against a page the process may not touch, a renderer that takes no other, a source without a
// thread whose pin the test feeds itself, and the feeder that hands an input pin bytes ending
// against such a page, so that a read or a write one byte past a sample faults at once.
#pragma once

#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "comsupport/comptr.h"
#include "dshowbase/basefilter.h"
#include "dshowbase/inputpin.h"
#include "dshowbase/memallocator.h"
#include "dshowbase/outputpin.h"
#include "tests/support/allocationwatch.h"
#include "tests/support/graphrun.h"
#include "tests/support/guardedbuffer.h"

// An allocator whose every sample ends against a page the process may not touch, so that a write
// one byte past a sample faults at once. It counts the lengths set on its samples that their
// buffers cannot hold: the sample refuses them, but a filter that asks has lost track of its output.
class CGuardedAllocator : public CBaseAllocator {
public:
  CGuardedAllocator() : CBaseAllocator(TEXT("guarded allocator"), nullptr, nullptr) {}
  ~CGuardedAllocator() override {
    CAutoLock lock(&m_cs);
    Free();
  }
  LONG LengthsPastTheBuffer() const { return m_lengthsPast; }

protected:
  HRESULT Alloc() override {
    Free();
    for (LONG i = 0; i < m_lCount; ++i) {
      m_buffers.push_back(std::make_unique<CGuardedBuffer>(std::string(static_cast<size_t>(m_lSize), '\0')));
      if (!m_buffers.back()->Data()) {
        Free();
        return E_OUTOFMEMORY;
      }
      CSample* sample = new CSample(this, m_buffers.back()->Data(), m_lSize);
      m_allSamples.push_back(sample);
      m_lFree.push_back(sample);
    }
    return S_OK;
  }
  void Free() override {
    for (CMediaSample* sample : m_allSamples) delete sample;
    m_allSamples.clear();
    m_lFree.clear();
    m_buffers.clear();
  }

private:
  class CSample : public CMediaSample {
  public:
    CSample(CGuardedAllocator* owner, BYTE* p, LONG cb)
        : CMediaSample(TEXT("guarded sample"), owner, nullptr, p, cb), m_owner(owner) {}
    STDMETHODIMP SetActualDataLength(LONG length) override {
      if (length < 0 || length > GetSize()) ::InterlockedIncrement(&m_owner->m_lengthsPast);
      return CMediaSample::SetActualDataLength(length);
    }

  private:
    CGuardedAllocator* m_owner;
  };

  std::vector<std::unique_ptr<CGuardedBuffer>> m_buffers;
  volatile LONG m_lengthsPast = 0;
};

// A source with one output of a given type and no thread of its own: the test hands the decoder's
// input pin samples itself, from its thread, as a source's streaming thread would.
class CFeedSource : public CBaseFilter {
public:
  explicit CFeedSource(const CMediaType& type)
      : CBaseFilter(TEXT("feed source"), nullptr, &m_lock, CLSID_NULL), m_type(type), m_pin(this) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }
  IPin* Output() { return &m_pin; }

private:
  class CPin : public CBaseOutputPin {
  public:
    explicit CPin(CFeedSource* source)
        : CBaseOutputPin(TEXT("feed pin"), source, &source->m_lock, &m_hr, L"Out"), m_source(source) {}
    HRESULT CheckMediaType(const CMediaType* pmt) override {
      return *pmt == m_source->m_type ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int n, CMediaType* pmt) override {
      if (n != 0) return VFW_S_NO_MORE_ITEMS;
      *pmt = m_source->m_type;
      return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES*) override {
      ALLOCATOR_PROPERTIES want = {1, 1, 1, 0}, actual = {};
      return pAlloc->SetProperties(&want, &actual);
    }

  private:
    HRESULT m_hr = S_OK;
    CFeedSource* m_source;
  };

  CCritSec m_lock;
  CMediaType m_type;
  CPin m_pin;
};

struct Output {
  std::string bytes;
  bool bTimed = false;
  REFERENCE_TIME start = 0, stop = 0;
};

// A renderer of one major type that takes no allocator but its guarded one. It counts what arrives and keeps the
// bytes and times only when told to, so that while the mutation run watches it allocates nothing.
class CGuardedSink : public CBaseFilter {
public:
  explicit CGuardedSink(const GUID& majorType)
      : CBaseFilter(TEXT("guarded sink"), nullptr, &m_lock, CLSID_NULL),
        m_majorType(majorType),
        m_allocator(new CGuardedAllocator),
        m_pAllocator(static_cast<IMemAllocator*>(m_allocator)),
        m_pin(this) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }
  IPin* Input() { return &m_pin; }

  void Keep(bool bKeep) { m_bKeep = bKeep; }
  void Forget() {
    m_outputs.clear();
    m_count = 0;
    m_backwards = 0;
  }
  const std::vector<Output>& Outputs() const { return m_outputs; }
  long Count() const { return m_count; }
  long StopsBeforeStarts() const { return m_backwards; }
  LONG LengthsPastTheBuffer() const { return m_allocator->LengthsPastTheBuffer(); }

private:
  class CPin : public CBaseInputPin {
  public:
    explicit CPin(CGuardedSink* sink) : CBaseInputPin(TEXT("guarded pin"), sink, &sink->m_lock, &m_hr, L"In"), m_sink(sink) {}
    HRESULT CheckMediaType(const CMediaType* pmt) override {
      return pmt->majortype == m_sink->m_majorType ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override {
      if (!ppAllocator) return E_POINTER;
      *ppAllocator = m_sink->m_pAllocator;
      (*ppAllocator)->AddRef();
      return S_OK;
    }
    // Output into any other allocator's samples would not be guarded.
    STDMETHODIMP NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override {
      return pAllocator == m_sink->m_pAllocator ? CBaseInputPin::NotifyAllocator(pAllocator, bReadOnly) : E_FAIL;
    }
    STDMETHODIMP Receive(IMediaSample* sample) override {
      HRESULT hr = CBaseInputPin::Receive(sample);
      BYTE* data = nullptr;
      if (hr != S_OK || FAILED(sample->GetPointer(&data))) return hr;
      ++m_sink->m_count;
      REFERENCE_TIME start = 0, stop = 0;
      const bool bTimed = SUCCEEDED(sample->GetTime(&start, &stop));
      if (bTimed && stop < start) ++m_sink->m_backwards;
      if (m_sink->m_bKeep) {
        Output out;
        out.bytes.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(sample->GetActualDataLength()));
        out.bTimed = bTimed;
        out.start = start;
        out.stop = stop;
        m_sink->m_outputs.push_back(std::move(out));
      }
      return S_OK;
    }

  private:
    HRESULT m_hr = S_OK;
    CGuardedSink* m_sink;
  };

  CCritSec m_lock;
  GUID m_majorType;
  CGuardedAllocator* m_allocator;
  CComPtr<IMemAllocator> m_pAllocator;
  CPin m_pin;
  bool m_bKeep = true;
  std::vector<Output> m_outputs;
  long m_count = 0, m_backwards = 0;
};

// One sample of the test's own, pointed in turn at each input's bytes, copied to end against a
// guard page: into a buffer kept for the purpose, or one of their own for the largest.
class CSampleFeeder {
public:
  static const size_t kArena = 1 << 17;

  CSampleFeeder() : m_arena(std::string(kArena, '\0')) {}
  ~CSampleFeeder() {
    if (m_pSample) m_pSample->Release();
    if (m_pAllocator) m_pAllocator->Decommit();
  }
  bool Ready() {
    if (m_pSample) return true;
    m_pAllocator = static_cast<IMemAllocator*>(new CGuardedAllocator);
    ALLOCATOR_PROPERTIES want = {1, 1, 1, 0}, actual = {};
    IMediaSample* pSample = nullptr;
    if (FAILED(m_pAllocator->SetProperties(&want, &actual)) || FAILED(m_pAllocator->Commit()) ||
        FAILED(m_pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0)))
      return false;
    m_pSample = static_cast<CMediaSample*>(pSample);
    return true;
  }
  HRESULT Push(IMemInputPin* pInput, const BYTE* p, size_t cb, bool bSync, bool bTimed, REFERENCE_TIME start) {
    BYTE* at = nullptr;
    std::unique_ptr<CGuardedBuffer> own;
    if (cb <= kArena) {
      at = m_arena.Data() + kArena - cb;
      if (cb) memcpy(at, p, cb);
    } else {
      allocation_watch::Unwatched unwatched;
      own.reset(new CGuardedBuffer(std::string(reinterpret_cast<const char*>(p), cb)));
      at = own->Data();
    }
    m_pSample->ResetProperties();
    m_pSample->SetPointer(at, static_cast<LONG>(cb));
    m_pSample->SetActualDataLength(static_cast<LONG>(cb));
    m_pSample->SetTime(bTimed ? &start : nullptr, nullptr);
    m_pSample->SetSyncPoint(bSync);
    return pInput->Receive(m_pSample);
  }

private:
  CComPtr<IMemAllocator> m_pAllocator;
  CMediaSample* m_pSample = nullptr;
  CGuardedBuffer m_arena;
};

// A filter between a feed source of one input type and a guarded sink of its output's major type,
// in a graph without a clock; the test pushes the filter's input samples itself.
class CGuardedFeedGraph {
public:
  CGuardedFeedGraph(const CMediaType& inputType, const GUID& outputMajorType)
      : m_source(new CFeedSource(inputType)),
        m_sink(new CGuardedSink(outputMajorType)),
        m_pSource(static_cast<IBaseFilter*>(m_source)),
        m_pSink(static_cast<IBaseFilter*>(m_sink)) {}
  ~CGuardedFeedGraph() { Stop(); }

  // The filter's first input to the source and its first output to the sink.
  HRESULT Connect(IBaseFilter* pFilter) {
    const HRESULT hr = ConnectInput(pFilter);
    return SUCCEEDED(hr) ? ConnectOutput(nullptr) : hr;
  }
  // The input alone, so that the test can choose among the output's types.
  HRESULT ConnectInput(IBaseFilter* pFilter) {
    m_pFilter = pFilter;
    HRESULT hr = m_graph ? S_OK : E_FAIL;
    if (SUCCEEDED(hr)) hr = m_graph->AddFilter(m_pSource, L"feed");
    if (SUCCEEDED(hr)) hr = m_graph->AddFilter(m_pFilter, L"filter");
    if (SUCCEEDED(hr)) hr = m_graph->AddFilter(m_pSink, L"sink");
    m_pInputPin = FirstPin(PINDIR_INPUT);
    m_pOutputPin = FirstPin(PINDIR_OUTPUT);
    if (SUCCEEDED(hr)) hr = m_pInputPin && m_pOutputPin ? S_OK : E_FAIL;
    if (SUCCEEDED(hr)) hr = m_graph->ConnectDirect(m_source->Output(), m_pInputPin, NULL);
    m_pInput = m_pInputPin;
    if (SUCCEEDED(hr)) hr = m_pInput && m_feeder.Ready() ? S_OK : E_FAIL;
    return hr;
  }
  // The output to the sink with that type (null: the first that connects).
  HRESULT ConnectOutput(const AM_MEDIA_TYPE* pType) {
    const HRESULT hr = m_graph->ConnectDirect(m_pOutputPin, m_sink->Input(), pType);
    return SUCCEEDED(hr) ? graphrun::RemoveClock(m_graph) : hr;
  }
  // Streaming afresh, the sink's record forgotten.
  HRESULT Run() {
    Stop();
    m_sink->Forget();
    CComQIPtr<IMediaControl> pControl(m_graph);
    const HRESULT hr = pControl ? pControl->Run() : E_FAIL;
    m_bRunning = SUCCEEDED(hr);
    return hr;
  }
  void Stop() {
    if (!m_bRunning) return;
    CComQIPtr<IMediaControl> pControl(m_graph);
    pControl->Stop();
    m_bRunning = false;
  }
  HRESULT Push(const BYTE* p, size_t cb, bool bSync, bool bTimed, REFERENCE_TIME start) {
    return m_feeder.Push(m_pInput, p, cb, bSync, bTimed, start);
  }
  HRESULT NewSegment(REFERENCE_TIME start) { return m_pInputPin->NewSegment(start, MAXLONGLONG, 1.0); }

  IPin* OutputPin() const { return m_pOutputPin; }
  IBaseFilter* Filter() const { return m_pFilter; }
  CGuardedSink& Sink() { return *m_sink; }

private:
  CComPtr<IPin> FirstPin(PIN_DIRECTION direction) {
    const std::vector<CComPtr<IPin>> pins = graphrun::PinsOf(m_pFilter, direction);
    return pins.empty() ? nullptr : pins[0];
  }

  CComPtr<IGraphBuilder> m_graph = graphrun::NewGraph();
  CFeedSource* m_source;
  CGuardedSink* m_sink;
  CComPtr<IBaseFilter> m_pSource, m_pSink, m_pFilter;
  CComPtr<IPin> m_pInputPin, m_pOutputPin;
  CComQIPtr<IMemInputPin> m_pInput;
  CSampleFeeder m_feeder;
  bool m_bRunning = false;
};
