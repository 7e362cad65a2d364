// A source of one audio output that delivers what the caller pushes, from the caller's thread;
// its pin answers IMediaSeeking and counts the position, rate and time-format calls that reach it.
#pragma once

#include <atomic>
#include <cstring>
#include <vector>

#include "dshowbase/basefilter.h"
#include "dshowbase/mediatype.h"
#include "dshowbase/outputpin.h"

// Pushes samples from the test thread; answers IMediaSeeking on its pin to count SetPositions.
class CPushSource : public CBaseFilter {
public:
  class CPin : public CBaseOutputPin, public IMediaSeeking {
  public:
    CPin(CPushSource* pFilter, HRESULT* phr)
        : CBaseOutputPin(TEXT("push"), pFilter, &pFilter->m_cs, phr, L"Audio 2"), m_pSource(pFilter) {}
    // Both bases bring their own IUnknown; this defines the three methods once for the pin and
    // forwards them to its owner.
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
      // The base class does not know that the pin has this interface, so without this branch a
      // query from downstream would fail and no call would be counted.
      if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
      return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
    }
    // Compared with the filter's type at the time of the call, so only that one type connects.
    HRESULT CheckMediaType(const CMediaType* pmt) override { return *pmt == m_pSource->m_type ? S_OK : S_FALSE; }
    HRESULT GetMediaType(int n, CMediaType* pmt) override {
      // The single type is at position 0; any other position ends the enumeration.
      if (n != 0) return VFW_S_NO_MORE_ITEMS;
      *pmt = m_pSource->m_type;
      return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES*) override {
      // Four buffers of 65536 bytes, whatever the peer asked for. While downstream keeps all four,
      // the next Push waits for a free one.
      ALLOCATOR_PROPERTIES want = {4, 65536, 1, 0}, actual = {};
      return pAlloc->SetProperties(&want, &actual);
    }
    STDMETHODIMP GetCapabilities(DWORD* p) override { *p = AM_SEEKING_CanSeekAbsolute; return S_OK; }
    STDMETHODIMP CheckCapabilities(DWORD*) override { return S_OK; }
    STDMETHODIMP IsFormatSupported(const GUID* p) override { return *p == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE; }
    STDMETHODIMP QueryPreferredFormat(GUID* p) override { *p = TIME_FORMAT_MEDIA_TIME; return S_OK; }
    STDMETHODIMP GetTimeFormat(GUID* p) override { *p = TIME_FORMAT_MEDIA_TIME; return S_OK; }
    STDMETHODIMP IsUsingTimeFormat(const GUID* p) override { return *p == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE; }
    STDMETHODIMP SetTimeFormat(const GUID*) override { ++m_nSetTimeFormat; return S_OK; }
    // One second in units of 100 ns, the same as the stop position.
    STDMETHODIMP GetDuration(LONGLONG* p) override { *p = 10000000; return S_OK; }
    STDMETHODIMP GetStopPosition(LONGLONG* p) override { *p = 10000000; return S_OK; }
    STDMETHODIMP GetCurrentPosition(LONGLONG* p) override { *p = 0; return S_OK; }
    STDMETHODIMP ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) override { return E_NOTIMPL; }
    // Nothing moves: the call is counted and its start noted, while GetCurrentPosition still
    // answers 0. A call without a start is counted but leaves m_lastStart as it was.
    STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD, LONGLONG*, DWORD) override {
      ++m_nSetPositions;
      if (pCurrent != NULL) m_lastStart = *pCurrent;
      return S_OK;
    }
    STDMETHODIMP GetPositions(LONGLONG* c, LONGLONG* s) override { if (c) *c = 0; if (s) *s = 10000000; return S_OK; }
    STDMETHODIMP GetAvailable(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
    STDMETHODIMP SetRate(double) override { ++m_nSetRate; return S_OK; }
    STDMETHODIMP GetRate(double* p) override { *p = 1.0; return S_OK; }
    STDMETHODIMP GetPreroll(LONGLONG* p) override { *p = 0; return S_OK; }

    // Runs the whole delivery on the caller's thread, so it returns only when downstream's Receive
    // does, and hands back that result. Null times make a sample without time stamps.
    HRESULT Push(const std::vector<BYTE>& bytes, REFERENCE_TIME* pStart, REFERENCE_TIME* pStop) {
      IMediaSample* pSample = nullptr;
      HRESULT hr = GetDeliveryBuffer(&pSample, nullptr, nullptr, 0);
      if (FAILED(hr)) return hr;
      BYTE* p = nullptr;
      pSample->GetPointer(&p);
      std::memcpy(p, bytes.data(), bytes.size());
      // Buffers are reused, so the length has to be set each time or downstream would read bytes
      // beyond the pushed ones.
      pSample->SetActualDataLength(static_cast<long>(bytes.size()));
      pSample->SetTime(pStart, pStop);
      hr = Deliver(pSample);
      // Gives up only this reference; a peer that kept the sample still holds its buffer.
      pSample->Release();
      return hr;
    }
    // The counters are atomic because a seek may arrive on another thread than the one that reads
    // them.
    std::atomic<int> m_nSetPositions{0};
    std::atomic<int> m_nSetRate{0};
    std::atomic<int> m_nSetTimeFormat{0};
    // Stays -1 until a SetPositions call brings a start, which tells "none yet" from a seek to 0.
    LONGLONG m_lastStart = -1;

  private:
    CPushSource* m_pSource;
  };

  explicit CPushSource(const CMediaType& mt)
      : CBaseFilter(TEXT("push source"), nullptr, &m_cs, GUID_NULL), m_type(mt), m_pin(this, &m_hr) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }
  CPin& Pin() { return m_pin; }

  CCritSec m_cs;
  CMediaType m_type;
  HRESULT m_hr = S_OK;
  // Declared last because members are built in this order: the pin's constructor is given the
  // lock, the filter and m_hr, and these have to exist before it.
  CPin m_pin;
};

