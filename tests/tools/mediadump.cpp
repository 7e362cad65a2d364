// mediadump FILE [--filter NAME] [--dump DIR]: opens FILE through the engine's own source choice,
// or through the filter of our catalogue named NAME (a source loads the file; a splitter takes it
// from the system's file source), plays every output into a recording sink of ours with no clock,
// then prints one JSON line per stream: its pin, major type and subtype by name, the samples
// delivered, the duration and the first and last sample times (100 ns). --dump writes each
// sample's bytes to DIR\s<stream>_<sample>.bin. A reader of ours whose one output offers bytes
// (a disc reader) plays through the system's filters where they take it, into sinks of ours in
// place of their renderers (a line for each, with its samples), or is read whole (into
// DIR\s0_0.bin). Exit 0, or 1 with a one-line reason.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "comsupport/comptr.h"
#include "dshowbase/dshowutil.h"
#include "dshowbase/mediatype.h"
#include "playback/filters/catalogue.h"
#include "playback/filters/support/filterguids.h"
#include "playback/filters/support/fourcc.h"
#include "playback/graphbuilder.h"
#include "tests/support/graphrun.h"
#include "tests/support/recordingsink.h"

namespace {

int Refuse(const std::string& reason, HRESULT hr) {
  printf("refused: %s (0x%08lX)\n", reason.c_str(), static_cast<unsigned long>(hr));
  return 1;
}

std::string GuidText(REFGUID guid) { return std::string(CString(TextFromGuid(guid))); }

bool IsInAGraph(IBaseFilter* pFilter) {
  FILTER_INFO info = {};
  if (FAILED(pFilter->QueryFilterInfo(&info)) || !info.pGraph) return false;
  info.pGraph->Release();
  return true;
}

struct GuidName {
  const GUID* guid;
  const char* name;
};

// The name of the table's row for the GUID; null when it has none.
template <size_t N>
const char* NameIn(const GuidName (&table)[N], REFGUID guid) {
  for (const GuidName& row : table) {
    if (guid == *row.guid) return row.name;
  }
  return nullptr;
}

std::string MajorTypeName(REFGUID major) {
  static const GuidName names[] = {
      {&MEDIATYPE_Video, "Video"}, {&MEDIATYPE_Audio, "Audio"}, {&MEDIATYPE_Stream, "Stream"},
      {&MEDIATYPE_Text, "Text"}, {&MEDIATYPE_Midi, "Midi"}, {&MEDIATYPE_Interleaved, "Interleaved"},
      {&MEDIATYPE_Subtitle, "Subtitle"}};
  if (const char* name = NameIn(names, major)) return name;
  DWORD fourcc = 0;
  return IsFourCCGuid(major, &fourcc) ? std::string(FourCCText(fourcc)) : GuidText(major);
}

// A four-character code where the subtype has one, a wave format tag as "0x" and four digits.
std::string SubtypeName(REFGUID subtype) {
  static const GuidName names[] = {
      {&MEDIASUBTYPE_RGB24, "RGB24"}, {&MEDIASUBTYPE_RGB32, "RGB32"}, {&MEDIASUBTYPE_RGB565, "RGB565"},
      {&MEDIASUBTYPE_RGB555, "RGB555"}, {&MEDIASUBTYPE_RGB8, "RGB8"}, {&MEDIASUBTYPE_Avi, "Avi"},
      {&MEDIASUBTYPE_MPEG1System, "MPEG1System"}, {&MEDIASUBTYPE_MPEG2_PROGRAM, "MPEG2Program"},
      {&MEDIASUBTYPE_WAVE, "WAVE"}, {&GUID_NULL, "None"}};
  if (const char* name = NameIn(names, subtype)) return name;
  DWORD fourcc = 0;
  if (!IsFourCCGuid(subtype, &fourcc)) return GuidText(subtype);
  if (fourcc < 0x10000) {
    char tag[8];
    snprintf(tag, sizeof tag, "0x%04lX", static_cast<unsigned long>(fourcc));
    return tag;
  }
  return std::string(FourCCText(fourcc));
}

std::string JsonText(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 ? '?' : c;
  return out;
}

// What one stream delivered; the sink's handler fills it on the streaming thread.
struct StreamFigures {
  CCritSec lock;
  long samples = 0;
  REFERENCE_TIME first = -1, last = -1;
  std::string dumpPrefix;  // empty: no dump
  bool bDumpFailed = false;

  void Take(const RecordedSample& sample) {
    CAutoLock hold(&lock);
    if (sample.bHasTime) {
      if (first < 0) first = sample.start;
      last = sample.start;
    }
    if (!dumpPrefix.empty()) bDumpFailed |= !Write(dumpPrefix + std::to_string(samples) + ".bin", sample.bytes);
    ++samples;
  }

  static bool Write(const std::string& path, const std::string& bytes) {
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = bytes.empty() || ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL);
    ::CloseHandle(file);
    return ok && written == bytes.size();
  }
};

const OwnFilterRow* RowNamed(const std::string& name) {
  for (const OwnFilterRow& row : OwnFilterCatalogue()) {
    if (row.pConstruct && CString(CStringW(row.pszName)).CompareNoCase(name.c_str()) == 0) return &row;
  }
  return nullptr;
}

// The filter whose outputs are the file's streams, in the graph.
HRESULT OpenStreams(IGraphBuilder* pGraph, const std::string& path, const std::string& filterName,
                    CComPtr<IBaseFilter>& pStreams, std::string& reason) {
  const CStringW wide(path.c_str());
  if (filterName.empty()) {
    CPlayerSettings settings;
    CGraphBuilderFile builder(pGraph, NULL, settings);
    HRESULT hr = builder.OpenMediaSource(CString(path.c_str()), pStreams);
    if (FAILED(hr) || !pStreams) return reason = "no source opens it", FAILED(hr) ? hr : E_FAIL;
    if (!IsInAGraph(pStreams)) hr = pGraph->AddFilter(pStreams, L"source");
    return reason = "AddFilter", hr;
  }
  const OwnFilterRow* row = RowNamed(filterName);
  if (!row) return reason = "no filter of the catalogue is named " + filterName, E_INVALIDARG;
  pStreams = row->pConstruct();
  if (!pStreams) return reason = filterName + " cannot be made", E_FAIL;
  HRESULT hr = S_OK;
  if (FAILED(hr = pGraph->AddFilter(pStreams, row->pszName))) return reason = "AddFilter", hr;
  if (row->bSource) {
    CComQIPtr<IFileSourceFilter> pLoad(pStreams);
    hr = pLoad ? pLoad->Load(wide, NULL) : E_NOINTERFACE;
    return reason = filterName + " does not load it", hr;
  }
  CComPtr<IBaseFilter> pFile;
  if (FAILED(hr = pGraph->AddSourceFilter(wide, wide, &pFile))) return reason = "the system's file source", hr;
  std::vector<CComPtr<IPin>> outs = graphrun::PinsOf(pFile, PINDIR_OUTPUT);
  std::vector<CComPtr<IPin>> ins = graphrun::PinsOf(pStreams, PINDIR_INPUT);
  if (outs.empty() || ins.empty()) return reason = filterName + " takes no file", E_FAIL;
  hr = pGraph->ConnectDirect(outs[0], ins[0], NULL);
  return reason = filterName + " does not take it", hr;
}

// The renderers that a Render put in, each put aside for a recording sink of ours on the same
// upstream pin and type, so that what reaches them is counted (the streams' figures, with the
// upstream pins).
HRESULT SinksForRenderers(IGraphBuilder* pGraph, std::vector<std::unique_ptr<StreamFigures>>& figures,
                          std::vector<CComPtr<IPin>>& upstreams) {
  std::vector<CComPtr<IBaseFilter>> renderers;
  CComPtr<IEnumFilters> pFilters;
  if (FAILED(pGraph->EnumFilters(&pFilters))) return E_FAIL;
  for (CComPtr<IBaseFilter> pFilter; pFilters->Next(1, &pFilter, NULL) == S_OK; pFilter.Release()) {
    if (graphrun::PinsOf(pFilter, PINDIR_OUTPUT).empty() && !CComQIPtr<IFileSourceFilter>(pFilter))
      renderers.push_back(pFilter);
  }
  for (IBaseFilter* pRenderer : renderers) {
    for (const CComPtr<IPin>& pInput : graphrun::PinsOf(pRenderer, PINDIR_INPUT)) {
      CComPtr<IPin> pUpstream;
      if (FAILED(pInput->ConnectedTo(&pUpstream)) || !pUpstream) continue;
      CMediaType mt;
      HRESULT hr = pInput->ConnectionMediaType(&mt);
      if (FAILED(hr) || FAILED(hr = pGraph->Disconnect(pUpstream)) || FAILED(hr = pGraph->Disconnect(pInput))) return hr;
      figures.push_back(std::make_unique<StreamFigures>());
      StreamFigures* f = figures.back().get();
      auto* sink = new CRecordingSink;
      sink->HandSamplesTo([f](const RecordedSample& sample) { f->Take(sample); });
      CComPtr<IBaseFilter> pSink(static_cast<IBaseFilter*>(sink));
      if (FAILED(hr = pGraph->AddFilter(pSink, NULL)) || FAILED(hr = pGraph->ConnectDirect(pUpstream, sink->Input(), &mt)))
        return hr;
      upstreams.push_back(pUpstream);
    }
    pGraph->RemoveFilter(pRenderer);
  }
  return figures.empty() ? E_FAIL : S_OK;
}

// A source of bytes (a pull pin): rendered by the engine's graph builder, as the media pane does
// it, through the system's filters where they take its stream, into sinks of ours in place of the
// renderers (a line for each stream that reached one, with its samples: the pictures of a video
// decoder), otherwise read whole through IAsyncReader (into DIR\s0_0.bin with --dump).
int DumpByteStream(IGraphBuilder* pGraph, IPin* pOutput, const std::string& dumpDir) {
  AM_MEDIA_TYPE mt = {};
  CComPtr<IEnumMediaTypes> pTypes;
  AM_MEDIA_TYPE* pType = NULL;
  if (SUCCEEDED(pOutput->EnumMediaTypes(&pTypes)) && pTypes->Next(1, &pType, NULL) == S_OK) {
    mt = *pType;
    mt.pbFormat = NULL;
    mt.cbFormat = 0;
    mt.pUnk = NULL;
    DeleteMediaType(pType);
  }
  const std::string subtype = JsonText(SubtypeName(mt.subtype));
  CPlayerSettings settings;
  CGraphBuilderFile builder(pGraph, NULL, settings);
  if (SUCCEEDED(builder.RenderOutputPin(pOutput))) {
    std::vector<std::unique_ptr<StreamFigures>> figures;
    std::vector<CComPtr<IPin>> upstreams;
    HRESULT hr = SinksForRenderers(pGraph, figures, upstreams);
    if (FAILED(hr)) return Refuse("the renderers could not be put aside", hr);
    graphrun::RemoveClock(pGraph);
    if (!graphrun::RunGraphToCompletion(pGraph, 60000, true)) return Refuse("the graph did not complete", E_FAIL);
    printf("{\"stream\":0,\"pin\":\"Output\",\"major\":\"Stream\",\"subtype\":\"%s\",\"played\":\"system\"}\n",
           subtype.c_str());
    for (size_t n = 0; n < figures.size(); ++n) {
      AM_MEDIA_TYPE mt = {};
      upstreams[n]->ConnectionMediaType(&mt);
      printf("{\"rendered\":%u,\"pin\":\"%s\",\"major\":\"%s\",\"subtype\":\"%s\",\"samples\":%ld,"
             "\"first\":%lld,\"last\":%lld}\n",
             static_cast<unsigned>(n), JsonText(std::string(CString(PinDisplayName(upstreams[n])))).c_str(),
             JsonText(MajorTypeName(mt.majortype)).c_str(), JsonText(SubtypeName(mt.subtype)).c_str(),
             figures[n]->samples, static_cast<long long>(figures[n]->first), static_cast<long long>(figures[n]->last));
      FreeMediaType(mt);
    }
    return 0;
  }
  CComQIPtr<IAsyncReader> pReader(pOutput);
  LONGLONG total = 0, available = 0;
  HRESULT hr = pReader->Length(&total, &available);
  if (FAILED(hr)) return Refuse("the reader gives no length", hr);
  std::string bytes;
  const bool bKeep = !dumpDir.empty();
  std::string chunk(1 << 16, '\0');
  LONGLONG read = 0;
  for (; read < total; read += static_cast<LONG>(chunk.size())) {
    const LONG length = static_cast<LONG>(std::min<LONGLONG>(static_cast<LONGLONG>(chunk.size()), total - read));
    chunk.resize(static_cast<size_t>(length));
    if ((hr = pReader->SyncRead(read, length, reinterpret_cast<BYTE*>(&chunk[0]))) != S_OK)
      return Refuse("a read inside the length fails", FAILED(hr) ? hr : E_FAIL);
    if (bKeep) bytes += chunk;
  }
  BYTE past = 0;
  if (pReader->SyncRead(total, 1, &past) == S_OK) return Refuse("a read past the length succeeds", E_FAIL);
  if (bKeep) {
    ::CreateDirectoryA(dumpDir.c_str(), NULL);
    if (!StreamFigures::Write(dumpDir + "\\s0_0.bin", bytes)) return Refuse("the bytes could not be written to " + dumpDir, E_FAIL);
  }
  printf("{\"stream\":0,\"pin\":\"Output\",\"major\":\"Stream\",\"subtype\":\"%s\",\"played\":\"none\",\"bytes\":%lld}\n",
         subtype.c_str(), static_cast<long long>(read));
  return 0;
}

int Dump(const std::string& path, const std::string& filterName, const std::string& dumpDir) {
  CComPtr<IGraphBuilder> pGraph;
  HRESULT hr = pGraph.CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER);
  if (FAILED(hr)) return Refuse("no filter graph", hr);
  CComPtr<IBaseFilter> pStreams;
  std::string reason;
  if (FAILED(hr = OpenStreams(pGraph, path, filterName, pStreams, reason))) return Refuse(reason, hr);

  std::vector<CComPtr<IPin>> outputs = graphrun::PinsOf(pStreams, PINDIR_OUTPUT);
  if (outputs.empty()) return Refuse("no streams", E_FAIL);
  std::vector<std::unique_ptr<StreamFigures>> figures;
  std::vector<CComPtr<IBaseFilter>> sinks;
  // One of our readers (the disc readers) offers bytes for the system's parsers; the system's own
  // file source offers the bytes of a file no source of ours took.
  const bool bOwnReader = FindConstructibleOwnFilter(FilterClassId(pStreams)) != nullptr;
  if (bOwnReader && outputs.size() == 1 && CComQIPtr<IAsyncReader>(outputs[0])) return DumpByteStream(pGraph, outputs[0], dumpDir);
  for (size_t n = 0; n < outputs.size(); ++n) {
    if (CComQIPtr<IAsyncReader>(outputs[n])) return Refuse("the source's bytes need a parser: name one with --filter", E_FAIL);
    figures.push_back(std::make_unique<StreamFigures>());
    if (!dumpDir.empty()) figures.back()->dumpPrefix = dumpDir + "\\s" + std::to_string(n) + "_";
    auto* sink = new CRecordingSink;
    StreamFigures* f = figures.back().get();
    sink->HandSamplesTo([f](const RecordedSample& sample) { f->Take(sample); });
    sinks.emplace_back(static_cast<IBaseFilter*>(sink));
    if (FAILED(hr = pGraph->AddFilter(sinks.back(), NULL)) || FAILED(hr = pGraph->ConnectDirect(outputs[n], sink->Input(), NULL))) {
      return Refuse("a stream does not connect", hr);
    }
  }
  if (!dumpDir.empty()) ::CreateDirectoryA(dumpDir.c_str(), NULL);
  graphrun::RemoveClock(pGraph);
  if (!graphrun::RunGraphToCompletion(pGraph, 60000, true)) return Refuse("the graph did not complete", E_FAIL);

  LONGLONG duration = -1;
  if (CComQIPtr<IMediaSeeking> pSeeking = pStreams) pSeeking->GetDuration(&duration);
  std::string delivered;
  for (size_t n = 0; n < outputs.size(); ++n) {
    AM_MEDIA_TYPE mt = {};
    outputs[n]->ConnectionMediaType(&mt);
    const StreamFigures& f = *figures[n];
    printf("{\"stream\":%u,\"pin\":\"%s\",\"major\":\"%s\",\"subtype\":\"%s\",\"samples\":%ld,\"duration\":%lld,"
           "\"first\":%lld,\"last\":%lld}\n",
           static_cast<unsigned>(n), JsonText(std::string(CString(PinDisplayName(outputs[n])))).c_str(),
           JsonText(MajorTypeName(mt.majortype)).c_str(), JsonText(SubtypeName(mt.subtype)).c_str(), f.samples,
           static_cast<long long>(duration), static_cast<long long>(f.first), static_cast<long long>(f.last));
    FreeMediaType(mt);
    if (f.bDumpFailed) return Refuse("a sample could not be written to " + dumpDir, E_FAIL);
    delivered += (n ? "," : "") + std::to_string(f.samples);
  }
  printf("{\"delivered\":[%s]}\n", delivered.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path, filterName, dumpDir;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--filter" && i + 1 < argc) filterName = argv[++i];
    else if (arg == "--dump" && i + 1 < argc) dumpDir = argv[++i];
    else if (path.empty() && arg.compare(0, 2, "--") != 0) path = arg;
    else path.clear(), i = argc;
  }
  if (path.empty()) {
    fprintf(stderr, "usage: mediadump FILE [--filter NAME] [--dump DIR]\n");
    return 2;
  }
  if (FAILED(::CoInitialize(NULL))) return Refuse("no COM", E_FAIL);
  const int status = Dump(path, filterName, dumpDir);
  ::CoUninitialize();
  return status;
}
