// The RealAudio and RealVideo decoder tests' graph: our RealMedia source over a file, a decoder on
// one of its pins and a recording sink behind it.
#pragma once

#include <string>
#include <vector>

#include "comsupport/comptr.h"
#include "playback/filters/realmedia/rmsplitter.h"
#include "tests/support/graphrun.h"
#include "tests/support/recordingsink.h"

// TDecoder: the decoder filter, made as the catalogue makes it, from an outer unknown and an HRESULT.
template <class TDecoder>
struct RealDecoderGraph {
  CComPtr<IGraphBuilder> graph = graphrun::NewGraph();
  CRecordingSink* sink = new CRecordingSink;
  CComPtr<IBaseFilter> pSource, pDecoder, pSink;

  RealDecoderGraph() : pSink(static_cast<IBaseFilter*>(sink)) {
    HRESULT hr = S_OK;
    pDecoder = static_cast<IBaseFilter*>(new TDecoder(nullptr, &hr));
  }
  CComPtr<IPin> DecoderIn() { return graphrun::PinsOf(pDecoder, PINDIR_INPUT)[0]; }
  CComPtr<IPin> DecoderOut() { return graphrun::PinsOf(pDecoder, PINDIR_OUTPUT)[0]; }

  HRESULT Load(const std::string& path) {
    HRESULT hr = S_OK;
    pSource = static_cast<IBaseFilter*>(new CRmSourceFilter(nullptr, &hr));
    if (FAILED(hr)) return hr;
    CComQIPtr<IFileSourceFilter> pLoad(pSource);
    hr = pLoad->Load(graphrun::Wide(path).c_str(), nullptr);
    if (SUCCEEDED(hr)) hr = graph->AddFilter(pSource, L"source");
    if (SUCCEEDED(hr)) hr = graph->AddFilter(pDecoder, L"decoder");
    if (SUCCEEDED(hr)) hr = graph->AddFilter(pSink, L"sink");
    return hr;
  }
  HRESULT ConnectDecoder(size_t pin = 0) {
    const auto outputs = graphrun::PinsOf(pSource, PINDIR_OUTPUT);
    if (pin >= outputs.size()) return E_FAIL;
    return graph->ConnectDirect(outputs[pin], DecoderIn(), NULL);
  }
  // The decoder's output to the sink, with that type or one they agree on; the graph then runs
  // without a clock.
  HRESULT ConnectSink(const CMediaType* pmt = nullptr) {
    const HRESULT hr = graph->ConnectDirect(DecoderOut(), sink->Input(), pmt);
    return SUCCEEDED(hr) ? graphrun::RemoveClock(graph) : hr;
  }
  CMediaType InputType() {
    AM_MEDIA_TYPE mt = {};
    DecoderIn()->ConnectionMediaType(&mt);
    CMediaType type(mt);
    FreeMediaType(mt);
    return type;
  }
  std::vector<CMediaType> OutputTypes() {
    std::vector<CMediaType> types;
    CComPtr<IEnumMediaTypes> pEnum;
    if (FAILED(DecoderOut()->EnumMediaTypes(&pEnum))) return types;
    for (AM_MEDIA_TYPE* pmt = nullptr; pEnum->Next(1, &pmt, NULL) == S_OK;) {
      types.emplace_back(*pmt);
      DeleteMediaType(pmt);
    }
    return types;
  }
};
