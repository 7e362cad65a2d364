// A recording sink that stands where the DirectSound renderer would (it reports that class id,
// as the switcher's "Out" only connects to an audio renderer): it keeps every sample with its
// times and type, can hold a sample like a renderer waiting for its clock or keep every buffer
// as a peer that queues its samples does, and passes seeking on upstream as a renderer does.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "comsupport/comptr.h"
#include "dshowbase/amevent.h"
#include "dshowbase/basefilter.h"
#include "dshowbase/inputpin.h"
#include "dshowbase/mediaposition.h"
#include "dshowbase/mediatype.h"
#include "dshowbase/memallocator.h"

struct Recorded {
  std::vector<BYTE> bytes;
  REFERENCE_TIME start = 0, stop = 0;
  bool bTimed = false;
  bool bHasType = false;
  CMediaType type;
  long bufferSize = 0;  // the sample's whole buffer, as the upstream allocator made it
};

// An allocator that tells when a request for a buffer finds none free (the peer holds every
// one): the upstream's delivery is then under way and waits.
class CWatchedAllocator : public CMemAllocator {
public:
  CWatchedAllocator() : CMemAllocator(TEXT("watched allocator"), nullptr, &m_hr) {}
  STDMETHODIMP GetBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd, DWORD dwFlags) override {
    {
      CAutoLock lock(&m_cs);
      if (m_bCommitted && m_lFree.empty()) m_eStarved.Set();
    }
    return CMemAllocator::GetBuffer(ppSample, pStart, pEnd, dwFlags);
  }
  bool WaitUntilStarved() { return m_eStarved.Wait(5000) != FALSE; }

private:
  HRESULT m_hr = S_OK;
  CAMEvent m_eStarved{TRUE};
};

class CRecordingRenderer : public CBaseFilter {
public:
  class CPin : public CBaseInputPin {
  public:
    CPin(CRecordingRenderer* pFilter, HRESULT* phr)
        : CBaseInputPin(TEXT("rec"), pFilter, &pFilter->m_cs, phr, L"Audio Input pin"), m_pSink(pFilter) {}
    HRESULT CheckMediaType(const CMediaType* pmt) override { return *pmt->Type() == MEDIATYPE_Audio ? S_OK : S_FALSE; }
    STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override {
      if (!m_pSink->m_pWatched) return CBaseInputPin::GetAllocator(ppAllocator);
      if (ppAllocator == nullptr) return E_POINTER;
      *ppAllocator = m_pSink->m_watched;
      (*ppAllocator)->AddRef();
      return S_OK;
    }
    STDMETHODIMP Receive(IMediaSample* pSample) override {
      HRESULT hr = CBaseInputPin::Receive(pSample);
      if (hr != S_OK) return hr;
      Recorded r;
      BYTE* p = nullptr;
      pSample->GetPointer(&p);
      r.bytes.assign(p, p + pSample->GetActualDataLength());
      r.bufferSize = pSample->GetSize();
      r.bTimed = SUCCEEDED(pSample->GetTime(&r.start, &r.stop));
      AM_MEDIA_TYPE* pmt = nullptr;
      if (pSample->GetMediaType(&pmt) == S_OK && pmt != nullptr) {
        r.bHasType = true;
        r.type = *pmt;
        DeleteMediaType(pmt);
      }
      size_t count = 0;
      {
        CAutoLock lock(&m_pSink->m_csSamples);
        m_pSink->m_samples.push_back(r);
        count = m_pSink->m_samples.size();
        if (m_pSink->m_bKeep) m_pSink->m_kept.emplace_back(pSample);
      }
      m_pSink->m_eReceived.Set();
      // Held like a renderer waiting for its clock, until a flush or LetGo.
      if (count >= m_pSink->m_nHoldAfter) m_pSink->m_eLetGo.Wait(5000);
      return S_OK;
    }
    STDMETHODIMP EndOfStream() override {
      m_pSink->m_eEnded.Set();
      return S_OK;
    }
    STDMETHODIMP BeginFlush() override {
      m_pSink->m_eLetGo.Set();
      return CBaseInputPin::BeginFlush();
    }
    STDMETHODIMP EndFlush() override { ++m_pSink->m_nFlushes; return CBaseInputPin::EndFlush(); }

  private:
    CRecordingRenderer* m_pSink;
  };

  CRecordingRenderer()
      : CBaseFilter(TEXT("recording renderer"), nullptr, &m_cs, CLSID_DSoundRender),
        m_pin(this, &m_hr),
        m_seeking(TEXT("recording renderer seeking"), GetOwner(), &m_hr, &m_pin) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IMediaSeeking || riid == IID_IMediaPosition) return m_seeking.NonDelegatingQueryInterface(riid, ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
  }
  // Paused, it stays in transition like a renderer still waiting for its first sample: GetState
  // waits as long as it is asked to (5 s at most) and answers VFW_S_STATE_INTERMEDIATE.
  void NeverCue() { m_bNeverCued = true; }
  STDMETHODIMP GetState(DWORD ms, FILTER_STATE* pState) override {
    const HRESULT hr = CBaseFilter::GetState(ms, pState);
    if (hr != S_OK || !m_bNeverCued || *pState != State_Paused) return hr;
    ::Sleep(ms < 5000 ? ms : 5000);
    return VFW_S_STATE_INTERMEDIATE;
  }
  // Before connecting: the upstream gets a watched allocator of ours (Watched) instead of the
  // system's.
  void OfferWatchedAllocator() {
    m_pWatched = new CWatchedAllocator;
    m_watched = m_pWatched;
  }
  CWatchedAllocator* Watched() const { return m_pWatched; }
  // From now on the samples are kept, their buffers not given back (across flushes too), until
  // GiveBackSamples.
  void KeepSamples() {
    CAutoLock lock(&m_csSamples);
    m_bKeep = true;
  }
  void GiveBackSamples() {
    CAutoLock lock(&m_csSamples);
    m_bKeep = false;
    m_kept.clear();  // each goes back to its allocator, which takes no lock of ours
  }
  void HoldAfter(size_t n) { m_nHoldAfter = n; m_eLetGo.Reset(); }
  void LetGo() { m_nHoldAfter = SIZE_MAX; m_eLetGo.Set(); }
  bool WaitForSamples(size_t n) {
    for (DWORD t0 = ::GetTickCount(); ::GetTickCount() - t0 < 5000;) {
      if (Samples().size() >= n) return true;
      m_eReceived.Wait(50);
    }
    return false;
  }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }
  std::vector<Recorded> Samples() {
    CAutoLock lock(&m_csSamples);
    return m_samples;
  }

  CCritSec m_cs;
  CCritSec m_csSamples;
  std::vector<Recorded> m_samples;
  bool m_bKeep = false;
  std::vector<CComPtr<IMediaSample>> m_kept;
  CWatchedAllocator* m_pWatched = nullptr;
  CComPtr<IMemAllocator> m_watched;
  std::atomic<int> m_nFlushes{0};
  std::atomic<size_t> m_nHoldAfter{SIZE_MAX};
  std::atomic<bool> m_bNeverCued{false};
  CAMEvent m_eLetGo{TRUE};
  CAMEvent m_eReceived{FALSE};
  CAMEvent m_eEnded{TRUE};
  HRESULT m_hr = S_OK;
  CPin m_pin;
  CPosPassThru m_seeking;
};

