// Graphs of Wine's Filter Graph Manager for the filter tests: a new graph, a filter's pins, a
// connection to a null renderer, and a run to the end of the media without a clock.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "comsupport/comptr.h"

namespace graphrun {

inline std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Null when Wine's graph manager cannot be made.
inline CComPtr<IGraphBuilder> NewGraph() {
  CComPtr<IGraphBuilder> pGraph;
  pGraph.CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER);
  return pGraph;
}

inline std::vector<CComPtr<IPin>> PinsOf(IBaseFilter* pFilter, PIN_DIRECTION direction) {
  std::vector<CComPtr<IPin>> pins;
  CComPtr<IEnumPins> pEnum;
  if (FAILED(pFilter->EnumPins(&pEnum))) return pins;
  for (CComPtr<IPin> pPin; pEnum->Next(1, &pPin, NULL) == S_OK; pPin.Release()) {
    PIN_DIRECTION dir;
    if (SUCCEEDED(pPin->QueryDirection(&dir)) && dir == direction) pins.push_back(pPin);
  }
  return pins;
}

// Adds Wine's null renderer and connects the output pin to it.
inline HRESULT ConnectNullRenderer(IGraphBuilder* pGraph, IPin* pOut) {
  CComPtr<IBaseFilter> pNull;
  HRESULT hr = pNull.CoCreateInstance(CLSID_NullRenderer, NULL, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr)) hr = pGraph->AddFilter(pNull, NULL);
  if (FAILED(hr)) return hr;
  std::vector<CComPtr<IPin>> inputs = PinsOf(pNull, PINDIR_INPUT);
  return inputs.empty() ? E_FAIL : pGraph->ConnectDirect(pOut, inputs[0], NULL);
}

// Without a clock the graph runs as fast as its filters go.
inline HRESULT RemoveClock(IGraphBuilder* pGraph) {
  CComQIPtr<IMediaFilter> pMediaFilter(pGraph);
  return pMediaFilter ? pMediaFilter->SetSyncSource(NULL) : E_NOINTERFACE;
}

// Takes the graph's events until one of `codes` comes (0 when none came in time). Events are
// taken off the queue, so that a later wait does not see this one's.
inline long WaitForEvent(IGraphBuilder* pGraph, std::initializer_list<long> codes, DWORD timeoutMs) {
  CComPtr<IMediaEvent> pEvent;  // mingw's headers give IMediaEvent no __uuidof
  pGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&pEvent));
  if (!pEvent) return 0;
  for (const DWORD started = ::GetTickCount(); ::GetTickCount() - started < timeoutMs;) {
    long code = 0;
    LONG_PTR param1 = 0, param2 = 0;
    if (pEvent->GetEvent(&code, &param1, &param2, 100) != S_OK) continue;
    pEvent->FreeEventParams(code, param1, param2);
    for (long wanted : codes) {
      if (code == wanted) return code;
    }
  }
  return 0;
}

// Runs the graph until EC_COMPLETE (or, with bErrorEnds, EC_ERRORABORT) comes, then stops it;
// false when it does not come in time.
inline bool RunGraphToCompletion(IGraphBuilder* pGraph, DWORD timeoutMs = 30000, bool bErrorEnds = false) {
  CComQIPtr<IMediaControl> pControl(pGraph);
  if (!pControl || FAILED(pControl->Run())) return false;
  const long code = bErrorEnds ? WaitForEvent(pGraph, {EC_COMPLETE, EC_ERRORABORT}, timeoutMs)
                               : WaitForEvent(pGraph, {EC_COMPLETE}, timeoutMs);
  pControl->Stop();
  return code != 0;
}

}  // namespace graphrun
