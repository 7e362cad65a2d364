// avidump FILE: opens FILE with our AVI source, plays it through a graph whose every output ends in
// a null renderer with no clock, then prints one JSON line per stream (stream type, subtype or
// four-character code, chunk count, duration in 100 ns) and one line with the samples our splitter
// delivered per stream. Exit 0, or 1 with a one-line reason when the file is refused.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "comsupport/comptr.h"
#include "playback/filters/avi/avisplitter.h"

namespace {

std::string FourCCText(DWORD fourcc) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    char c = static_cast<char>(fourcc >> (8 * i));
    text += c >= 0x20 && c < 0x7F && c != '"' && c != '\\' ? c : '?';
  }
  return text;
}

// The four-character code of the stream's data: the video compression or the wave format tag.
std::string SubtypeText(const CAviFile::strm_t& s) {
  if (s.IsVideo() && s.m_strf.size() >= 20) {
    DWORD compression;
    memcpy(&compression, &s.m_strf[16], 4);
    return compression == BI_RGB ? "RGB" : FourCCText(compression);
  }
  if (s.IsAudio() && s.m_strf.size() >= 2) {
    char tag[8];
    wsprintfA(tag, "%04X", s.m_strf[0] | s.m_strf[1] << 8);
    return tag;
  }
  return FourCCText(s.m_strh.fccHandler);
}

int Refuse(const char* reason, HRESULT hr) {
  printf("refused: %s (0x%08lX)\n", reason, static_cast<unsigned long>(hr));
  return 1;
}

bool RunToCompletion(IGraphBuilder* pGraph) {
  CComQIPtr<IMediaControl> pControl(pGraph);
  CComPtr<IMediaEvent> pEvent;
  pGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&pEvent));
  if (!pControl || !pEvent || FAILED(pControl->Run())) return false;
  bool bComplete = false;
  for (DWORD started = GetTickCount(); !bComplete && GetTickCount() - started < 60000;) {
    long code = 0;
    LONG_PTR param1 = 0, param2 = 0;
    if (pEvent->GetEvent(&code, &param1, &param2, 100) != S_OK) continue;
    pEvent->FreeEventParams(code, param1, param2);
    bComplete = code == EC_COMPLETE || code == EC_ERRORABORT;
  }
  pControl->Stop();
  return bComplete;
}

int Dump(const char* path) {
  CComPtr<IGraphBuilder> pGraph;
  HRESULT hr = pGraph.CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER);
  if (FAILED(hr)) return Refuse("no filter graph", hr);
  hr = E_FAIL;
  auto* source = new CAviSourceFilter(nullptr, &hr);
  CComPtr<IBaseFilter> pSource(static_cast<IBaseFilter*>(source));
  CComQIPtr<IFileSourceFilter> pLoad(pSource);
  std::wstring wide(path, path + strlen(path));
  if (FAILED(hr) || FAILED(hr = pLoad->Load(wide.c_str(), NULL))) return Refuse("not an AVI file it can open", hr);
  if (FAILED(hr = pGraph->AddFilter(pSource, L"Avi Source"))) return Refuse("AddFilter", hr);

  CComPtr<IEnumPins> pEnum;
  pSource->EnumPins(&pEnum);
  for (CComPtr<IPin> pOut; pEnum->Next(1, &pOut, NULL) == S_OK; pOut.Release()) {
    CComPtr<IBaseFilter> pNull;
    CComPtr<IEnumPins> pNullPins;
    CComPtr<IPin> pIn;
    if (FAILED(hr = pNull.CoCreateInstance(CLSID_NullRenderer, NULL, CLSCTX_INPROC_SERVER)) ||
        FAILED(hr = pGraph->AddFilter(pNull, NULL)) || FAILED(hr = pNull->EnumPins(&pNullPins)) ||
        pNullPins->Next(1, &pIn, NULL) != S_OK || FAILED(hr = pGraph->ConnectDirect(pOut, pIn, NULL))) {
      return Refuse("cannot connect a null renderer", hr);
    }
  }
  CComQIPtr<IMediaFilter>(pGraph)->SetSyncSource(NULL);
  if (!RunToCompletion(pGraph)) return Refuse("the graph did not complete", E_FAIL);

  // Printed after the run: an index rebuilt by scanning is complete only then.
  const CAviFile* file = source->File();
  std::string delivered;
  for (size_t n = 0; n < file->m_strms.size(); ++n) {
    const CAviFile::strm_t& s = *file->m_strms[n];
    printf("{\"stream\":%u,\"type\":\"%s\",\"subtype\":\"%s\",\"chunks\":%u,\"duration\":%lld}\n",
           static_cast<unsigned>(n), FourCCText(s.m_strh.fccType).c_str(), SubtypeText(s).c_str(),
           static_cast<unsigned>(s.m_cs.size()),
           static_cast<long long>(s.TimeOfChunk(static_cast<INT64>(s.m_cs.size()), s.m_totalsize)));
    CBaseSplitterOutputPin* pin = source->GetOutputPinOfTrack(static_cast<DWORD>(n));
    delivered += (n ? "," : "") + std::to_string(pin ? pin->DeliveredSamples() : 0);
  }
  printf("{\"delivered\":[%s]}\n", delivered.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: avidump FILE\n");
    return 2;
  }
  if (FAILED(CoInitialize(NULL))) return Refuse("no COM", E_FAIL);
  int status = Dump(argv[1]);
  CoUninitialize();
  return status;
}
