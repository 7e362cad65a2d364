// CBaseFilter: a filter's state, clock, graph membership and pin enumeration. The derived filter
// owns its pins and answers GetPinCount and GetPin; the lock it hands in guards the state.
#pragma once

#include "classlib/critsec.h"
#include "dshowbase/dshowdecls.h"
#include "dshowbase/unknown.h"

#include <string>

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter {
public:
  CBaseFilter(LPCTSTR name, LPUNKNOWN outer, CCritSec* lock, REFCLSID clsid);
  CBaseFilter(LPCTSTR name, LPUNKNOWN outer, CCritSec* lock, REFCLSID clsid, HRESULT* phr);
  ~CBaseFilter() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IPersist
  STDMETHODIMP GetClassID(CLSID* clsid) override;
  // IMediaFilter
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME start) override;
  STDMETHODIMP GetState(DWORD milliseconds, FILTER_STATE* state) override;
  STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
  STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;
  // IBaseFilter
  STDMETHODIMP EnumPins(IEnumPins** pins) override;
  STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
  STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  STDMETHODIMP QueryVendorInfo(LPWSTR* vendorInfo) override;

  virtual int GetPinCount() = 0;
  virtual CBasePin* GetPin(int n) = 0;  // not AddRef'd; null outside 0..count-1

  // Posts an event to the graph (EC_COMPLETE carries this filter as its second parameter).
  HRESULT NotifyEvent(long eventCode, LONG_PTR param1, LONG_PTR param2);
  // Stream time: the clock's time less the start time of Run; VFW_E_NO_CLOCK without a clock.
  HRESULT StreamTime(REFERENCE_TIME& streamTime);

  BOOL IsActive() {
    CAutoLock lock(m_pLock);
    return m_State != State_Stopped;
  }
  BOOL IsStopped() { return m_State == State_Stopped; }
  IFilterGraph* GetFilterGraph() { return m_pGraph; }
  // Enumerators fall out of step when the set of pins changes.
  void IncrementPinVersion() { ::InterlockedIncrement(&m_PinVersion); }
  LONG GetPinVersion() { return m_PinVersion; }

protected:
  FILTER_STATE m_State = State_Stopped;
  IReferenceClock* m_pClock = nullptr;  // owned reference
  REFERENCE_TIME m_tStart = 0;
  CLSID m_clsid;
  CCritSec* m_pLock;
  std::wstring m_name;
  // Not referenced: the graph holds the filter, not the reverse.
  IFilterGraph* m_pGraph = nullptr;
  IMediaEventSink* m_pSink = nullptr;
  volatile LONG m_PinVersion = 1;
};
