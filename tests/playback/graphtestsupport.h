// What the graph builder's tests share: a graph of Wine's Filter Graph Manager, its filters and
// connections as sorted text, and a run to the end of the media.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "comsupport/comptr.h"
#include "tests/support/comscope.h"
#include "tests/support/graphrun.h"
#include "dshowbase/dshowutil.h"

namespace graphtest {

using graphrun::NewGraph;
using graphrun::RunGraphToCompletion;
using graphrun::Wide;

inline std::wstring FilterName(IBaseFilter* pFilter) {
  FILTER_INFO info = {};
  pFilter->QueryFilterInfo(&info);
  if (info.pGraph != NULL) info.pGraph->Release();
  return info.achName;
}

inline std::vector<CComPtr<IBaseFilter>> GraphFilters(IGraphBuilder* pGraph) {
  std::vector<CComPtr<IBaseFilter>> filters;
  CComPtr<IEnumFilters> pEnum;
  pGraph->EnumFilters(&pEnum);
  for (CComPtr<IBaseFilter> pFilter; pEnum->Next(1, &pFilter, NULL) == S_OK; pFilter.Release())
    filters.push_back(pFilter);
  return filters;
}

// Every filter by name, and every connection as "filter.pin > filter.pin", sorted.
inline std::vector<std::wstring> GraphState(IGraphBuilder* pGraph) {
  std::vector<std::wstring> state;
  for (const CComPtr<IBaseFilter>& pFilter : GraphFilters(pGraph)) {
    state.push_back(FilterName(pFilter));
    CComPtr<IEnumPins> pPins;
    pFilter->EnumPins(&pPins);
    for (CComPtr<IPin> pPin; pPins->Next(1, &pPin, NULL) == S_OK; pPin.Release()) {
      CComPtr<IPin> pPeer;
      PIN_DIRECTION direction;
      if (pPin->QueryDirection(&direction) != S_OK || direction != PINDIR_OUTPUT || FAILED(pPin->ConnectedTo(&pPeer)))
        continue;
      state.push_back(FilterName(pFilter) + L"." + std::wstring(PinDisplayName(pPin)) + L" > " +
                      std::wstring(FilterDisplayName(PinOwnerFilter(pPeer))) + L"." +
                      std::wstring(PinDisplayName(pPeer)));
    }
  }
  std::sort(state.begin(), state.end());
  return state;
}

inline std::wstring Joined(const std::vector<std::wstring>& items) {
  std::wstring text;
  for (const std::wstring& item : items) text += item + L"; ";
  return text;
}

inline bool GraphHasClass(IGraphBuilder* pGraph, REFCLSID clsid) {
  for (const CComPtr<IBaseFilter>& pFilter : GraphFilters(pGraph)) {
    if (FilterClassId(pFilter) == clsid) return true;
  }
  return false;
}

// The filter without outputs at the end of the chain that begins at the output pin; null when the
// pin leads nowhere.
inline IBaseFilter* FirstRendererBehind(IPin* pOut) {
  for (int depth = 0; pOut != NULL && depth < 16; ++depth) {
    CComPtr<IPin> pPeer;
    if (FAILED(pOut->ConnectedTo(&pPeer))) return NULL;
    IBaseFilter* pFilter = PinOwnerFilter(pPeer);
    pOut = FirstPinOfDirection(pFilter, PINDIR_OUTPUT);
    if (pOut == NULL) return pFilter;
  }
  return NULL;
}

}  // namespace graphtest
