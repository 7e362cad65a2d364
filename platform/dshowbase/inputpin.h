// CBaseInputPin: an input pin that takes samples through IMemInputPin. Receive checks the state
// and a type change; the derived pin processes the sample after calling it.
#pragma once

#include "dshowbase/basepin.h"

class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
  CBaseInputPin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR pinName);
  ~CBaseInputPin() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IMemInputPin
  STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
  STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP ReceiveMultiple(IMediaSample** samples, long count, long* processed) override;
  STDMETHODIMP ReceiveCanBlock() override;

  // IPin: flushing is a state of the pin; derived pins pass flushes on after these.
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;

  HRESULT BreakConnect() override;
  HRESULT Inactive() override;

  // S_OK while samples may be taken, S_FALSE while flushing, an error when stopped or failed.
  virtual HRESULT CheckStreaming();
  // Hands a quality message upstream (to the sink that was set, else to the peer).
  HRESULT PassNotify(Quality& quality);

  BOOL IsReadOnly() const { return m_bReadOnly; }
  BOOL IsFlushing() const { return m_bFlushing; }
  // The properties of the sample that Receive is taking.
  AM_SAMPLE2_PROPERTIES* SampleProps() { return &m_SampleProps; }

protected:
  IMemAllocator* m_pAllocator = nullptr;  // owned reference
  BOOL m_bReadOnly = FALSE;
  volatile BOOL m_bFlushing = FALSE;
  AM_SAMPLE2_PROPERTIES m_SampleProps = {};

private:
  HRESULT ReadSampleProps(IMediaSample* sample);
  CMediaType m_sampleType;  // a changed type read from a plain IMediaSample
};
